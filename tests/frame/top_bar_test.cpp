/*
 * Checks the top bar. Breadcrumb segments step back to their level, clear the selections below it
 * and send that level's refresh command. An expired session removes every way back, the user
 * menu's items depend on the screen, and Settings and Manage load data only when opening.
 * select_everything fills every selection so each case starts from the same full state.
 */
#include <string>
#include <vector>

#include "app/top_bar.hpp"
#include "frame_fixture.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
using frame_tests::Command;

class TopBar : public frame_tests::FrameTestBase {
  protected:
    void select_everything() {
        auto s = state();
        s->velk_server_subdomain = "velk-prod";
        s->deployment_subdomain = "ordyn-main";
        s->agent_name = "Nova";
        s->agent_id = "agent-1";
        s->chat_id = "chat-9";
        s->model = "openai/gpt";
    }
};

TEST_F(TopBar, BreadcrumbSegmentsGoBackAndSendTheirLevelsCommand) {
    struct Case {
        const char* segment;
        Screen screen;
        std::vector<Command> commands;
        bool keeps_server, keeps_deployment, keeps_agent_name;
    };
    // Segment 0 clears server, deployment, agent name and model and sends RefreshLogin. Segment 1
    // keeps the server and sends RefreshDeployments. Segment 2 keeps everything and sends nothing.
    // Model always goes together with agent_name.
    const Case cases[] = {
        {"breadcrumb/0", screen::VelkServers{}, {cmd::RefreshLogin{}}, false, false, false},
        {"breadcrumb/1", screen::Deployments{}, {cmd::RefreshDeployments{}}, true, false, false},
        {"breadcrumb/2", screen::Agents{}, {}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        // Each case refills the selections and returns to Chat, then drains old commands so only
        // the click's command is compared.
        select_everything();
        show(screen::Chat{});
        sent();
        ASSERT_TRUE(ui.click(c.segment));
        EXPECT_EQ(sent(), c.commands);
        auto s = state();
        EXPECT_EQ(s->screen, c.screen);
        EXPECT_EQ(s->velk_server_subdomain.has_value(), c.keeps_server);
        EXPECT_EQ(s->deployment_subdomain.has_value(), c.keeps_deployment);
        EXPECT_EQ(s->agent_name.has_value(), c.keeps_agent_name);
        EXPECT_EQ(s->model.has_value(), c.keeps_agent_name);
        // Going back never touches the agent and the chat.
        EXPECT_EQ(s->agent_id, "agent-1");
        EXPECT_EQ(s->chat_id, "chat-9");
    }
}

// A session the server ended mid-chat leaves nothing of it within reach:
// no breadcrumb leads from the sign-in screen back to its server,
// deployment or agent, so no request goes out without a token.
TEST_F(TopBar, AnExpiredSessionLeavesNoWayBackToItsSelections) {
    // Selections, a deployment, a chat and a warning are set first, so the checks show the event
    // clearing all of them except the warning.
    select_everything();
    {
        auto s = state();
        s->deployments = {
            ordyn_velk::api::DeploymentRecord{.id = "dep-1", .subdomain = "ordyn-main"}};
        s->chats = {Json{{"chat_id", "chat-9"}, {"message_count", 3}}};
        push_log_str(*s, AppLogLevel::Warn, "Session expired \u2014 please log in again");
    }
    show(screen::Chat{});
    ASSERT_TRUE(ui.find("breadcrumb/1"));
    sent();

    {
        auto s = state();
        push_ui_event(*s, ordyn_gui::worker::ev::SessionExpired{});
    }
    // Thirty frames give the app time to handle the SessionExpired event before anything is
    // checked.
    ui.frames(30);

    for (const char* segment : {"breadcrumb/0", "breadcrumb/1", "breadcrumb/2"})
        EXPECT_FALSE(ui.find(segment)) << segment;
    EXPECT_FALSE(ui.find(std::string(kManageLabel)));
    EXPECT_FALSE(ui.find(std::string(kLogoutLabel)));
    EXPECT_TRUE(sent().empty());
    auto s = state();
    EXPECT_TRUE(std::holds_alternative<screen::Login>(s->screen));
    EXPECT_FALSE(s->velk_server_subdomain || s->deployment_subdomain || s->agent_name ||
                 s->agent_id || s->chat_id || s->model);
    EXPECT_TRUE(s->deployments.empty());
    EXPECT_TRUE(s->chats.empty());
    EXPECT_TRUE(s->session_expired);
    // Why it happened is still in the log.
    ASSERT_FALSE(s->logs.empty());
    EXPECT_EQ(s->logs.back().level, AppLogLevel::Warn);
}

TEST_F(TopBar, UserMenuDependsOnTheScreenAndEndsWithLogoutAtTheRight) {
    struct Case {
        const char* name;
        Screen screen;
        bool logout, manage;
    };
    // Login shows neither Logout nor Manage. Account status and Velk servers add Logout, and only
    // Chat also has Manage. Logout must lie right of Settings and Manage left of it.
    const Case cases[] = {
        {"login", screen::Login{}, false, false},
        {"account status", screen::AccountStatus{"Account Blocked", "No.", std::nullopt}, true,
         false},
        {"velk servers", screen::VelkServers{}, true, false},
        {"chat", screen::Chat{}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.screen);
        const auto settings = ui.find(std::string(kSettingsLabel));
        ASSERT_TRUE(settings);
        const auto logout = ui.find(std::string(kLogoutLabel));
        const auto manage = ui.find(std::string(kManageLabel));
        EXPECT_EQ(logout.has_value(), c.logout);
        EXPECT_EQ(manage.has_value(), c.manage);
        if (logout) EXPECT_GT(logout->min.x, settings->max.x);
        if (manage) EXPECT_LT(manage->max.x, settings->min.x);
    }
}

// Each button toggles its panel. Opening Settings sends LoadStatus then LoadMetrics, and opening
// Manage sends LoadMemory and sets panel_loading. Closing either sends nothing.
TEST_F(TopBar, SettingsAndManageLoadFreshDataOnlyWhenOpening) {
    show(screen::Chat{});
    sent();

    ASSERT_TRUE(ui.click(std::string(kSettingsLabel)));
    EXPECT_TRUE(app->settings_open);
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::LoadStatus{}, cmd::LoadMetrics{}}));
    ASSERT_TRUE(ui.click(std::string(kSettingsLabel)));
    EXPECT_FALSE(app->settings_open);
    EXPECT_TRUE(sent().empty());

    ASSERT_TRUE(ui.click(std::string(kManageLabel)));
    EXPECT_TRUE(app->manage_open);
    EXPECT_EQ(sent(), std::vector<Command>{cmd::LoadMemory{}});
    EXPECT_TRUE(state()->panel_loading);
    ASSERT_TRUE(ui.click(std::string(kManageLabel)));
    EXPECT_FALSE(app->manage_open);
    EXPECT_TRUE(sent().empty());

    ASSERT_TRUE(ui.click(std::string(kLogoutLabel)));
    EXPECT_EQ(sent(), std::vector<Command>{cmd::Logout{}});
}

}  // namespace
