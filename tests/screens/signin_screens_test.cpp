/*
 * Drives the sign-in screens and checks what each state draws and what each click sends. The login
 * fixture opens on the login screen. Tests set fields on the object from state() or on app, then
 * look for widgets by id or label and click them. Commands the screen emits are read back through
 * sent(), and pages it opens through opened. That lets each test check whether a click opened a
 * page, queued a worker command, or did neither. The account status tests build that screen from a
 * title, a message and an optional email, and check which sections the title turns on.
 */
#include <stop_token>
#include <string>
#include <vector>

#include <imgui.h>

#include "../frame/frame_fixture.hpp"
#include "components/icons.hpp"
#include "ordyn_velk/discovery.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace icons = ordyn_gui::components::icons;

class LoginScreen : public frame_tests::FrameTestBase {
  protected:
    // Every test starts on the login screen, so state changes below act on it without a show call.
    LoginScreen() { show(screen::Login{}); }

    // Keeps only StartLogin commands from everything sent, in send order. Tests use it to count
    // sign-in attempts while ignoring other commands.
    std::vector<cmd::StartLogin> logins() {
        std::vector<cmd::StartLogin> out;
        for (auto& c : sent()) {
            if (auto* l = ordyn_velk::get_if<cmd::StartLogin>(&c)) out.push_back(*l);
        }
        return out;
    }
};

TEST_F(LoginScreen, StatesFollowDeviceCodeAndToken) {
    struct Case {
        const char* name;
        bool code;
        bool token;
        bool error;
        const char* shown;      // present
        const char* not_shown;  // absent
    };
    // Each row sets the code, token and error flags, then names one widget that must appear and
    // one that must not. For example, the third row sets both code and token and expects the
    // device code card: a pending prompt wins over discovery.
    const Case cases[] = {
        {"idle", false, false, false, "Login", "login_discovering"},
        {"code", true, false, false, "device_code_card", "Login"},
        {"code beats token", true, true, false, "device_code_card", "login_discovering"},
        {"discovering", false, true, false, "login_discovering", "Login"},
        // A failed discovery keeps the token: the button comes back with the failure.
        {"token with failure", false, true, true, "login_failed", "login_discovering"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The state edits happen in their own block, so the handle from state() is gone before
            // anything is drawn or checked.
            auto s = state();
            // Both fields are reset because all rows share one fixture; without this, a code set
            // by an earlier row would carry into the next.
            s->device_code.reset();
            s->access_token.reset();
            if (c.code) s->device_code = DeviceCodePrompt{"ABCD-EFGH", "https://idp.test/activate"};
            if (c.token) s->access_token = "token";
        }
        // login_error sits on app, not in the state, and is set or cleared on every row for the
        // same reason.
        app->login_error = c.error ? std::optional<std::string>("discovery failed") : std::nullopt;
        ui.frames(3);
        EXPECT_TRUE(ui.find(c.shown));
        EXPECT_FALSE(ui.find(c.not_shown));
    }
}

TEST_F(LoginScreen, DeviceCodeCardShowsTheCodeAndOpensTheVerificationPage) {
    state()->device_code = DeviceCodePrompt{"WXYZ-1234", "https://idp.test/activate"};
    ui.frames(3);
    ASSERT_TRUE(ui.find("device_code_user_code"));
    EXPECT_EQ(ui.find("device_code_user_code")->label, "WXYZ-1234");
    EXPECT_EQ(ui.find("device_code_waiting")->label, "Waiting for authentication…");
    ASSERT_TRUE(ui.click("device_code_link"));
    ui.frames(2);
    // Opening the verification page is local: the address lands in opened and no worker command is
    // queued.
    EXPECT_EQ(opened, std::vector<std::string>{"https://idp.test/activate"});
    EXPECT_TRUE(sent().empty());
}

// Without a browser the user still has all it takes: the address as text,
// both copied with a click, the reason the page did not open, and a way back.
TEST_F(LoginScreen, DeviceCodeCardGivesTheAddressCopiesAndCancels) {
    // The test keeps its own stop_source. Copies of a std::stop_source share one stop state, so a
    // stop requested through the copy stored in signin_cancel shows up here.
    std::stop_source cancel;
    {
        auto s = state();
        s->device_code =
            DeviceCodePrompt{"WXYZ-1234", "https://idp.test/activate", "could not start xdg-open"};
        s->signin_cancel = cancel;
    }
    ui.frames(3);
    ASSERT_TRUE(ui.find("device_code_address"));
    EXPECT_EQ(ui.find("device_code_address")->label, "https://idp.test/activate");
    ASSERT_TRUE(ui.find("device_code_open_failed"));
    EXPECT_EQ(ui.find("device_code_open_failed")->label, "could not start xdg-open");

    struct Case {
        const char* button;
        const char* copied;
    };
    const Case cases[] = {{"device_code_copy_code", "WXYZ-1234"},
                          {"device_code_copy_address", "https://idp.test/activate"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ui.click(c.button)) << c.button;
        // ImGui's clipboard calls act on the current context, so the screen's context must be made
        // current before reading what the button copied.
        ImGui::SetCurrentContext(ui.context());
        EXPECT_STREQ(ImGui::GetClipboardText(), c.copied);
    }

    // Cancel must request the stop, drop the device code and bring back the Login button, all
    // without a worker command.
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_TRUE(cancel.stop_requested());
    EXPECT_FALSE(state()->device_code);
    ui.frames(2);
    EXPECT_TRUE(ui.find("Login"));
    EXPECT_TRUE(sent().empty());

    // Opened fine: no note.
    state()->device_code = DeviceCodePrompt{"WXYZ-1234", "https://idp.test/activate", std::nullopt};
    ui.frames(3);
    EXPECT_FALSE(ui.find("device_code_open_failed"));
}

TEST_F(LoginScreen, ClickingLoginClearsTheFailureAndSendsEveryClick) {
    // APP_URL is unset so the first login carries the default dashboard address.
    ordyn_testing::ScopedEnv app_url{"APP_URL", std::nullopt};
    app->login_error = "device code request failed";
    ui.frames(2);
    ASSERT_TRUE(ui.find("login_failed"));
    ASSERT_TRUE(ui.click("Login"));
    EXPECT_FALSE(app->login_error);
    EXPECT_FALSE(ui.find("login_failed"));  // gone in the click's own frame
    // The second click is sent too; the screen does not hold back repeat logins, so two StartLogin
    // commands are expected.
    ASSERT_TRUE(ui.click("Login"));
    const auto sent_logins = logins();
    ASSERT_EQ(sent_logins.size(), 2u);
    EXPECT_EQ(sent_logins[0].app_url, ordyn_velk::discovery::kDefaultAppUrl);
}

TEST_F(LoginScreen, AFailedReconnectShowsWhyAndTriesTheSameSessionAgain) {
    const SessionState saved{.velk_server_url = "https://v.example",
                             .session_token = "tok",
                             .agent_id = "a1",
                             .auth0_refresh_token = "rt"};
    // The raw failure holds a status code and a server phrase. The label below shows the same
    // status rewritten into plain words with the code in brackets, plus a line saying the saved
    // session stays.
    state()->reconnect_failure =
        ReconnectFailure{"Server health check failed: HTTP 503: busy", saved, true};
    ui.frames(3);
    ASSERT_TRUE(ui.find("reconnect_failed"));
    EXPECT_EQ(ui.find("reconnect_failed")->label,
              "Server health check failed: The server could not handle the request (HTTP "
              "503).\nYour saved session is kept.");
    ASSERT_TRUE(ui.find("Login"));  // signing in afresh stays possible

    ASSERT_TRUE(ui.click("Try again"));
    ui.frames(1);
    // The button rests while the restore runs: a second click sends nothing.
    EXPECT_FALSE(ui.find("Try again")->enabled);
    ASSERT_TRUE(ui.click("Try again"));
    // Exactly one command is expected: a RestoreSession carrying the saved session unchanged, with
    // skip_chat set. This shows the disabled button swallowed the second click.
    const auto out = sent();
    ASSERT_EQ(out.size(), 1u);
    const auto* restore = ordyn_velk::get_if<cmd::RestoreSession>(&out[0]);
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->session, saved);
    EXPECT_TRUE(restore->skip_chat);

    // The worker's outcome replaces the notice.
    {
        auto s = state();
        s->connecting = false;
        s->reconnect_failure.reset();
        // session_expired stands in for the worker's outcome; the test only checks that the
        // reconnect notice and its button are gone.
        s->session_expired = true;
    }
    ui.frames(3);
    EXPECT_FALSE(ui.find("reconnect_failed"));
    EXPECT_FALSE(ui.find("Try again"));
}

TEST_F(LoginScreen, AnEndedSessionSaysSoUntilTheNextSignIn) {
    state()->session_expired = true;
    ui.frames(3);
    ASSERT_TRUE(ui.find("session_expired_notice"));
    EXPECT_EQ(ui.find("session_expired_notice")->label,
              "Your session expired. Please sign in again.");

    // A new sign-in clears the flag in the state itself, not only the notice, and sends one
    // StartLogin.
    ASSERT_TRUE(ui.click("Login"));
    ui.frames(1);
    EXPECT_FALSE(ui.find("session_expired_notice"));
    EXPECT_FALSE(state()->session_expired);
    EXPECT_EQ(logins().size(), 1u);
}

TEST_F(LoginScreen, DashboardAddressComesFromAppUrlUnlessBlank) {
    struct Case {
        std::optional<std::string> env;
        std::string expected;
    };
    // A value of only spaces counts as unset, so both the unset row and the blank row expect the
    // default address.
    const Case cases[] = {
        {std::nullopt, std::string(ordyn_velk::discovery::kDefaultAppUrl)},
        {"   ", std::string(ordyn_velk::discovery::kDefaultAppUrl)},
        {"https://dash.example.test", "https://dash.example.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env.value_or("(unset)"));
        // Declared inside the loop, so each row sets APP_URL just before its own click.
        ordyn_testing::ScopedEnv app_url{"APP_URL", c.env};
        ASSERT_TRUE(ui.click("Login"));
        const auto sent_logins = logins();
        ASSERT_EQ(sent_logins.size(), 1u);
        EXPECT_EQ(sent_logins[0].app_url, c.expected);
    }
}

class AccountStatusScreen : public frame_tests::FrameTestBase {
  protected:
    void show_status(std::string title, std::optional<std::string> email = std::nullopt) {
        // The message is fixed, so only the title and the email vary between cases.
        show(screen::AccountStatus{std::move(title), "We are looking into it.", std::move(email)});
    }
};

TEST_F(AccountStatusScreen, TitleDecidesIconAndSections) {
    struct Case {
        const char* title;
        const char* icon;
        bool what_next;
        bool dashboard;
    };
    // The rows fit these rules. A title containing Pending gets the clock icon and the what-next
    // section. One containing Terms gets the dashboard button, and both can apply at once. Blocked
    // gets the prohibit icon. Anything else, including a lowercase pending, gets the warning icon.
    const Case cases[] = {
        {"Account Pending Approval", icons::kClockFace, true, false},
        {"Account Blocked", icons::kProhibit, false, false},
        {"Terms of Service Required", icons::kWarning, false, true},
        {"Account Issue", icons::kWarning, false, false},
        {"account pending", icons::kWarning, false, false},  // case-sensitive
        {"Pending Terms", icons::kClockFace, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        show_status(c.title);
        ASSERT_TRUE(ui.find("account_status_icon"));
        EXPECT_EQ(ui.find("account_status_icon")->label, c.icon);
        EXPECT_EQ(ui.find("account_status_title")->label, c.title);
        EXPECT_EQ(ui.find("account_status_message")->label, "We are looking into it.");
        EXPECT_EQ(ui.find("what_next").has_value(), c.what_next);
        EXPECT_EQ(ui.find("Open Dashboard").has_value(), c.dashboard);
        // No email is passed here, so the notify line must be absent in every row.
        EXPECT_FALSE(ui.find("account_status_email"));
        EXPECT_TRUE(ui.find("Log Out"));
    }
}

TEST_F(AccountStatusScreen, EmailLineLogOutAndDashboard) {
    // A lone space counts as blank, so Open Dashboard must open the default address.
    ordyn_testing::ScopedEnv app_url{"APP_URL", " "};
    show_status("Terms of Service Required", "ada@example.test");
    ASSERT_TRUE(ui.find("account_status_email"));
    EXPECT_EQ(ui.find("account_status_email")->label,
              "We'll notify ada@example.test when your account is ready.");

    ASSERT_TRUE(ui.click("Open Dashboard"));
    EXPECT_EQ(opened, std::vector<std::string>{std::string(ordyn_velk::discovery::kDefaultAppUrl)});
    EXPECT_TRUE(sent().empty());

    // Log Out, unlike the dashboard button, goes to the worker as exactly one Logout command.
    ASSERT_TRUE(ui.click("Log Out"));
    const auto commands = sent();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(ordyn_velk::get_if<cmd::Logout>(&commands[0]));
}

// A browser that cannot be started is told, with the address to open.
TEST_F(AccountStatusScreen, ADashboardThatCannotBeOpenedIsTold) {
    ordyn_testing::ScopedEnv app_url{"APP_URL", " "};
    // The launcher is replaced by one that always fails, so the click takes the failure path.
    ordyn_velk::platform::set_launcher_for_tests(
        [](const std::vector<std::string>&) { return false; });
    show_status("Terms of Service Required");
    ASSERT_TRUE(ui.click("Open Dashboard"));
    // The failure shows as one warning toast that names the address, so the user can still open it
    // by hand.
    ASSERT_EQ(app->toasts.size(), 1u);
    EXPECT_EQ(app->toasts[0].kind, ordyn_gui::components::ToastKind::Warning);
    EXPECT_NE(app->toasts[0].message.find(std::string(ordyn_velk::discovery::kDefaultAppUrl)),
              std::string::npos)
        << app->toasts[0].message;
    EXPECT_NE(app->toasts[0].message.find("could not start"), std::string::npos);
}

}  // namespace
