#include <chrono>
#include <future>
#include <thread>

#include "app_fixture.hpp"
#include "client/session_file.hpp"
#include "worker/worker.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
using app_tests::AppTest;
class AppStart : public AppTest {};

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
        delete_session();
        save_session(c.saved);
        auto app = make_app();
        const auto out = sent();
        if (!c.restores) {
            EXPECT_TRUE(out.empty());
            EXPECT_TRUE(std::holds_alternative<screen::Login>(expect_lock(app->shared)->screen));
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        const auto* restore = get_if<cmd::RestoreSession>(&out[0]);
        ASSERT_NE(restore, nullptr);
        EXPECT_EQ(restore->session, c.saved);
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
                 app->history_window_open || app->showcase.showcase_confirm_open);
    EXPECT_TRUE(app->toasts.empty() && app->composer.queued_messages.empty());
    EXPECT_EQ(app->background.stars.size(), 100u);
    const std::pair<const std::string&, const char*> forms[] = {
        {app->agent_form.agent_form_perm_default, "allow"},
        {app->agent_form.agent_form_perm_write, "confirm"},
        {app->agent_form.agent_form_perm_files, "confirm"},
        {app->agent_form.agent_form_perm_shell, "deny"},
        {app->deploy_form.deploy_form_module, "ordyn-server"},
        {app->deploy_form.deploy_form_env, "development"},
        {app->task_form.task_form_trigger_kind, "interval"},
        {app->task_form.task_form_action_kind, "chat"},
        {app->trigger_form.trigger_form_event, "insert"},
        {app->trigger_form.trigger_form_prompt, "New {{event}} on {{collection}}: {{record}}"},
        {app->webhook_form.webhook_form_event, "trigger.fired"},
    };
    for (const auto& [value, expected] : forms)
        EXPECT_EQ(value, expected);
}

TEST_F(AppStart, ClosingTheWindowEndsTheWorkerEvenWithoutACommand) {
    std::promise<void> done;
    auto finished = done.get_future();
    AppOptions options;
    options.gpu_textures = false;
    options.install_fonts = false;
    options.start_release_check = [](SharedHandle) {};
    options.start_worker = [&done](ordyn_gui::worker::CommandReceiver rx, SharedHandle shared) {
        std::thread([rx = std::move(rx), shared, done = std::move(done)]() mutable {
            ordyn_gui::worker::run_worker(std::move(rx), shared);
            done.set_value();
        }).detach();
    };
    auto app = std::make_unique<App>(CreationContext{}, options);
    EXPECT_NE(finished.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    app.reset();
    EXPECT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
