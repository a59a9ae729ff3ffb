#include <chrono>
#include <string>
#include <vector>

#include "app/frame.hpp"
#include "app/top_bar.hpp"
#include "components/layout.hpp"
#include "frame_fixture.hpp"

namespace {

using namespace ordyn_gui::app;
namespace kit = ordyn_gui::components;
namespace ui_pace = ordyn_gui::ui;

class Frame : public frame_tests::FrameTestBase {
  protected:
    // Draws a frame after the previous frames' requests are forgotten and
    // tells whether it asked to be followed at once. The wait is read from
    // the frame's start, so a slow frame (a sanitizer build on a busy
    // machine) does not eat its 16 ms pacing and read as "at once".
    bool frame_asks_at_once() {
        const auto before = ui_pace::Clock::now();
        ui_pace::take_wait_seconds(before);
        ui.frame();
        return ui_pace::take_wait_seconds(before) == 0.0;
    }
};

TEST_F(Frame, RepaintRuleFollowsWorkInProgressAndTransitions) {
    using Set = void (*)(SharedState&);
    const std::pair<const char*, Set> flags[] = {
        {"streaming", [](SharedState& s) { s.streaming = true; }},
        {"device code",
         [](SharedState& s) {
             s.device_code = DeviceCodePrompt{"AB-CD", "u"};
         }},
        {"pending tool", [](SharedState& s) { s.pending_tool = PendingToolCall{}; }},
        {"connecting", [](SharedState& s) { s.connecting = true; }},
        {"deployments", [](SharedState& s) { s.deployments_loading = true; }},
        {"agents", [](SharedState& s) { s.agents_loading = true; }},
        {"manage list", [](SharedState& s) { s.panel_loading = true; }},
    };
    EXPECT_FALSE(needs_immediate_repaint(SharedState{}));
    for (const auto& [name, set] : flags) {
        SharedState s;
        set(s);
        EXPECT_TRUE(needs_immediate_repaint(s)) << name;
    }

    // The frame itself: 16 ms pacing when idle, at once while busy or
    // while a transition runs.
    ui.frames(40);
    EXPECT_FALSE(frame_asks_at_once());
    const double wait = ui_pace::take_wait_seconds(ui_pace::Clock::now());
    EXPECT_LT(wait, 0.0);  // taken already: nothing left
    // Measured from the frame's start, so a slow frame (a sanitizer build on
    // a busy machine) does not eat the 16 ms and read as "at once".
    const auto before = ui_pace::Clock::now();
    ui.frame();
    const double took = std::chrono::duration<double>(ui_pace::Clock::now() - before).count();
    const double paced = ui_pace::take_wait_seconds(before);
    EXPECT_GT(paced, 0.0);
    EXPECT_LE(paced, 0.016 + took);

    state()->connecting = true;
    EXPECT_TRUE(frame_asks_at_once());
    state()->connecting = false;
    ui.frames(3);
    EXPECT_FALSE(frame_asks_at_once());

    state()->screen = screen::VelkServers{};
    EXPECT_TRUE(frame_asks_at_once());
    ui.frames(25);  // 0.42 s later the transition is over
    EXPECT_FALSE(app->screen_transition);
    EXPECT_FALSE(frame_asks_at_once());
}

TEST_F(Frame, ManageWindowShowsOnlyOnTheChatScreen) {
    app->manage_open = true;
    show(screen::Chat{});
    EXPECT_TRUE(ui.find("manage_tabs/0"));
    show(screen::Agents{});
    EXPECT_FALSE(ui.find("manage_tabs/0"));
    EXPECT_TRUE(app->manage_open);
    sent();
    show(screen::Chat{});
    EXPECT_TRUE(ui.find("manage_tabs/0"));
    EXPECT_TRUE(sent().empty());  // shown again without a new request

    // With both panels open the settings panel takes the right edge.
    app->settings_open = true;
    ui.frames(2);
    const auto settings = ui.find("settings_screen");
    const auto manage = ui.find("manage_tabs/0");
    ASSERT_TRUE(settings && manage);
    EXPECT_GT(settings->min.x, manage->max.x);
}

TEST_F(Frame, ShowcaseSwitchReadsTheVariableEveryFrame) {
    struct Case {
        std::optional<std::string_view> value;
        bool on;
    };
    for (const Case& c :
         {Case{"true", true}, Case{"1", true}, Case{"TRUE", false}, Case{"yes", false},
          Case{" 1", false}, Case{"", false}, Case{std::nullopt, false}}) {
        EXPECT_EQ(showcase_value_on(c.value), c.on) << c.value.value_or("<unset>");
    }

    app->pending_confirm = confirm::DeleteMemory{"k"};
    {
        ordyn_testing::ScopedEnv on("ORDYN_SHOWCASE", "1");
        show(screen::Chat{});
        EXPECT_TRUE(ui.find("showcase_theme_Dark"));
        EXPECT_FALSE(ui.find(std::string(kSettingsLabel)));
        EXPECT_FALSE(ui.find("delete_memory_confirm"));
        EXPECT_TRUE(app->pending_confirm);  // neither drawn nor dropped
    }
    ui.frame();
    EXPECT_FALSE(ui.find("showcase_theme_Dark"));
    EXPECT_TRUE(ui.find(std::string(kSettingsLabel)));
    EXPECT_TRUE(ui.find("delete_memory_confirm"));
}

TEST_F(Frame, ClickedLinksOpenOnePerFrameAndOnlyOnTheWeb) {
    ui.frames(2);
    kit::queue_link("https://one.example");
    kit::queue_link("file:///etc/passwd");
    kit::queue_link("http://three.example");
    ui.frame();
    EXPECT_EQ(opened, std::vector<std::string>{"https://one.example"});
    EXPECT_EQ(kit::pending_links(), 2u);
    ui.frame();  // the file address is taken and refused
    EXPECT_EQ(opened.size(), 1u);
    ui.frame();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://one.example", "http://three.example"}));
    EXPECT_EQ(kit::pending_links(), 0u);
}

}  // namespace
