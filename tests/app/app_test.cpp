/*
 * Checks App construction and destruction without drawing: which command is sent at start, how
 * unreadable start files are handled, the initial field values, and that destroying the App ends
 * the worker. Commands sent by the App stay in the fixture's channel and are read with sent(). All
 * files live under the fixture's temporary home, so each case first clears what an earlier one
 * left.
 */
#include <chrono>
#include <future>
#include <thread>

#include <fstream>
#include <functional>

#include "app/gui_settings.hpp"
#include "app_fixture.hpp"
#include "client/session_file.hpp"
#include "odd_files.hpp"
#include "screens/manage/manage_automation.hpp"
#include "screens/manage/manage_webhooks.hpp"
#include "worker/worker.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
using app_tests::AppTest;
class AppStart : public AppTest {};

// Only server URL, token and agent ID decide: an empty string still counts as saved, since the
// all-empty case restores while leaving out any one of the three does not. Subdomain and chat ID
// are not required.
TEST_F(AppStart, ASavedSessionWithServerTokenAndAgentIsRestoredFirst) {
    struct Case {
        const char* name;
        SessionState saved;
        bool restores;
    };
    const Case cases[] = {
        {"complete",
         {.velk_server_url = "https://v.example",
          .velk_server_subdomain = "v",
          .session_token = "tok",
          .agent_id = "a1",
          .chat_id = "c1"},
         true},
        {"present but empty", {.velk_server_url = "", .session_token = "", .agent_id = ""}, true},
        {"no agent", {.velk_server_url = "https://v.example", .session_token = "tok"}, false},
        {"no token", {.velk_server_url = "https://v.example", .agent_id = "a1"}, false},
        {"no server", {.session_token = "tok", .agent_id = "a1"}, false},
        {"nothing saved", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same temporary home serves every case, so the previous case's file is removed first.
        delete_session();
        save_session(c.saved);
        auto app = make_app();
        // Draining the channel right after construction shows the restore is sent at start and is
        // the only command.
        const auto out = sent();
        if (!c.restores) {
            EXPECT_TRUE(out.empty());
            EXPECT_TRUE(std::holds_alternative<screen::Login>(expect_lock(app->shared)->screen));
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        const auto* restore = get_if<cmd::RestoreSession>(&out[0]);
        ASSERT_NE(restore, nullptr);
        // The command carries the saved session field for field.
        EXPECT_EQ(restore->session, c.saved);
    }
}

// A settings or session file that could not be read is moved aside at
// start, and the user is told once, in a toast and the log.
TEST_F(AppStart, UnreadableStartFilesAreSetAsideAndToldAtOnce) {
    namespace fs = std::filesystem;
    // Each helper returns a function that places one kind of bad file at a given path.
    auto write = [](const char* text) {
        return [text](const fs::path& at) { std::ofstream(at) << text; };
    };
    auto odd = [](ordyn_testing::OddFile kind) {
        return [kind](const fs::path& at) { ordyn_testing::place_odd_file(at, kind); };
    };
    struct Case {
        const char* name;
        const char* file;
        std::function<void(const fs::path&)> place;
        const char* told;
    };
    // Only the start and the end of the message are checked; the reason in between varies with the
    // kind of bad file.
    const std::string session = "Your saved session could not be read (";
    const std::string settings = "Your settings could not be read (";
    const Case cases[] = {
        {"session: a folder", "session.json", odd(ordyn_testing::OddFile::Folder),
         "); it was set aside as session.json.bad."},
        {"session: a FIFO", "session.json", odd(ordyn_testing::OddFile::Fifo),
         "); it was set aside as session.json.bad."},
        {"session: cut short", "session.json", write(R"({"velk_server_url": "https://v)"),
         "); it was set aside as session.json.bad."},
        {"settings: huge", "gui-settings.toml", odd(ordyn_testing::OddFile::Huge),
         "); they were set aside as gui-settings.toml.bad."},
        {"settings: a wrong type", "gui-settings.toml", write("theme_mode = 5\n"),
         "); they were set aside as gui-settings.toml.bad."},
    };
    // Both files live here, because the fixture points XDG_CONFIG_HOME at home/config.
    const fs::path dir = home.path() / "config" / "ordyn-velk";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the .bad file left by the previous case, which would otherwise be counted in the
        // checks below.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The bad file is placed before the App is built, since it is read during construction.
        c.place(dir / c.file);

        auto app = make_app();
        const std::string& opening = std::string(c.file) == "session.json" ? session : settings;
        ASSERT_EQ(app->toasts.size(), 1u);
        const std::string told = app->toasts[0].message;
        EXPECT_EQ(app->toasts[0].kind, ToastKind::Warning);
        EXPECT_TRUE(told.starts_with(opening)) << told;
        EXPECT_TRUE(told.ends_with(c.told)) << told;
        {
            auto s = expect_lock(app->shared);
            ASSERT_EQ(s->logs.size(), 1u);
            EXPECT_EQ(s->logs[0].message, told);
            EXPECT_EQ(s->logs[0].level, AppLogLevel::Warn);
        }
        // Nothing lost: the file stands aside, and the start went on from
        // defaults.
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / (std::string(c.file) + ".bad"))));
        // The original name is free, so the next start reads nothing there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.file)));
        // Dark is the default theme, showing the start went on from defaults.
        EXPECT_EQ(app->theme, ThemeMode::Dark);
        // No RestoreSession is sent, including when the bad file was the session.
        EXPECT_TRUE(sent().empty());
        // The first App is destroyed before the second is built.
        app.reset();

        // Said once: the next start finds nothing to set aside.
        auto next = make_app();
        // The .bad file is not read at start, so there is nothing left to tell.
        EXPECT_TRUE(next->toasts.empty());
    }
}

TEST_F(AppStart, StartsWithItsInitialValues) {
    auto app = make_app();
    EXPECT_EQ(app->theme, ThemeMode::Dark);
    EXPECT_TRUE(app->show_thinking);
    EXPECT_EQ(app->last_screen_key, "Login");
    EXPECT_EQ(app->last_screen_key, screen_key(expect_lock(app->shared)->screen));
    EXPECT_FALSE(app->screen_transition || app->pending_confirm || app->login_error ||
                 app->logo_texture);
    EXPECT_FALSE(app->show_logs_panel || app->settings_open || app->manage_open ||
                 app->history_window_open || app->showcase.confirm_open);
    EXPECT_TRUE(app->toasts.empty() && app->composer.queued_messages.empty());
    // The background is built with the fixture's seed 7 and holds 100 stars.
    EXPECT_EQ(app->background.stars.size(), 100u);
    // Each pair binds a reference to a form field and the text it should start with.
    const std::pair<const std::string&, const char*> forms[] = {
        {app->agent_form.perm_default, "allow"},
        {app->agent_form.perm_write, "confirm"},
        {app->agent_form.perm_files, "confirm"},
        {app->agent_form.perm_shell, "deny"},
        {app->deploy_form.module, "ordyn-server"},
        {app->deploy_form.env, "development"},
        {app->tabs.get<ordyn_gui::screens::TaskFormState>().trigger_kind, "interval"},
        {app->tabs.get<ordyn_gui::screens::TaskFormState>().action_kind, "chat"},
        {app->tabs.get<ordyn_gui::screens::TriggerFormState>().event, "insert"},
        {app->tabs.get<ordyn_gui::screens::TriggerFormState>().prompt,
         "New {{event}} on {{collection}}: {{record}}"},
        {app->tabs.get<ordyn_gui::screens::WebhookFormState>().event, "trigger.fired"},
    };
    for (const auto& [value, expected] : forms)
        EXPECT_EQ(value, expected);
}

// Builds its own options instead of using make_app, so the real worker runs on its own thread, and
// the promise is fulfilled once run_worker returns.
TEST_F(AppStart, ClosingTheWindowEndsTheWorkerEvenWithoutACommand) {
    std::promise<void> done;
    auto finished = done.get_future();
    AppOptions options;
    options.gpu_textures = false;
    options.install_fonts = false;
    options.start_release_check = [](SharedHandle) {};
    options.start_worker = [&done](ordyn_gui::worker::CommandReceiver rx, SharedHandle shared) {
        // The thread is detached, so the future is the only way to learn that the worker ended.
        std::thread([rx = std::move(rx), shared, done = std::move(done)]() mutable {
            ordyn_gui::worker::run_worker(std::move(rx), shared);
            done.set_value();
        }).detach();
    };
    auto app = std::make_unique<App>(CreationContext{}, options);
    // The worker is still running after construction.
    EXPECT_NE(finished.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    // Destroying the App must be enough to end the worker; no command is sent first, and 10 s is
    // allowed.
    app.reset();
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
