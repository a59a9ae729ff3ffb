/*
 * Checks how screen changes are routed and animated, and how the Velk servers, Agents and Chat
 * screens turn app state into drawn items and worker commands. Pure helpers such as
 * transition_look, running_count, stat_tile_width, the tag and tick helpers and
 * pending_tool_summary are checked against tables of cases. Frame tests write shared state through
 * state(), draw it with show() or ui.frame(), look items up with ui.find and act with ui.click.
 * sent() drains the queued commands, so a test calls it once to discard earlier ones and again to
 * read what one click queued.
 */
#include <cmath>
#include <string>
#include <vector>

#include "app/frame.hpp"
#include "app/router.hpp"
#include "frame_fixture.hpp"
#include "screens/agents/agents.hpp"
#include "screens/chat/chat_layout.hpp"
#include "screens/connection/velk_servers.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;

class Router : public frame_tests::FrameTestBase {};

// The table spans a 0.35 s fade from `started`, and the expected offset is always 20 × (1 −
// opacity): half way, 20 × 0.125 = 2.5. A start still in the future gives the opening look, while
// a null transition or any time past 0.35 s gives the settled one.
TEST_F(Router, TransitionLookValuesAlongTheFade) {
    struct Case {
        const char* name;
        std::optional<ScreenTransition> transition;
        double now;
        float opacity, offset;
    };
    const Case cases[] = {
        {"none", std::nullopt, 5.0, 1.0f, 0.0f},
        {"start", ScreenTransition{"Login", 10.0}, 10.0, 0.0f, 20.0f},
        {"half way", ScreenTransition{"Login", 10.0}, 10.175, 0.875f, 2.5f},
        {"end", ScreenTransition{"Login", 10.0}, 10.35, 1.0f, 0.0f},
        {"after", ScreenTransition{"Login", 10.0}, 11.0, 1.0f, 0.0f},
        {"start in the future", ScreenTransition{"Login", 12.0}, 10.0, 0.0f, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TransitionLook look = transition_look(c.transition, c.now);
        EXPECT_NEAR(look.opacity, c.opacity, 1e-4);
        EXPECT_NEAR(look.offset, c.offset, 1e-3);
    }
    // The last fraction of the slide snaps into place.
    const TransitionLook late = transition_look(ScreenTransition{"Login", 0.0}, 0.35 * 0.83);
    EXPECT_GE(late.eased, 0.995f);
    EXPECT_LE(late.offset, 0.1f);
}

// track_screen returns true while a transition runs. Its first call only records the screen's key.
// A call with another key starts a transition stamped with that call's time and empties the
// transcript layout cache. The call at started + 0.35 returns false and drops the transition.
TEST_F(Router, ScreenChangesStartTransitionsThatTheFrameClears) {
    (void)app->transcript_layout_cache.prepared("A *reply*");
    // The first frame on Login starts nothing.
    EXPECT_FALSE(track_screen(*app, screen::Login{}, 1.0));
    EXPECT_FALSE(app->screen_transition);
    EXPECT_FALSE(app->transcript_layout_cache.empty());

    EXPECT_TRUE(track_screen(*app, screen::VelkServers{}, 2.0));
    ASSERT_TRUE(app->screen_transition);
    EXPECT_EQ(app->screen_transition->previous_key, "Login");
    EXPECT_EQ(app->screen_transition->started, 2.0);
    EXPECT_TRUE(app->transcript_layout_cache.empty());
    EXPECT_TRUE(track_screen(*app, screen::VelkServers{}, 2.34));
    EXPECT_FALSE(track_screen(*app, screen::VelkServers{}, 2.35));
    EXPECT_FALSE(app->screen_transition);

    // Another account-status text is another screen.
    track_screen(*app, screen::AccountStatus{"Account Pending Approval", "a", std::nullopt}, 3.0);
    // std::nullopt and {} are both an empty optional, so the call at 4.0 repeats the same key and
    // starts nothing; only the second field changing at 5.0 does.
    EXPECT_FALSE(
        track_screen(*app, screen::AccountStatus{"Account Pending Approval", "a", {}}, 4.0));
    EXPECT_TRUE(
        track_screen(*app, screen::AccountStatus{"Account Pending Approval", "b", {}}, 5.0));
}

// Measures a server card at rest, then comes back from Agents. On the frame that sees the change
// the card sits 20 points lower, and 30 frames later it is back within 0.01 of where it rested.
TEST_F(Router, ANewScreenStartsTransparentAndTwentyPointsLower) {
    {
        auto s = state();
        s->velk_servers = {DiscoveredDatabase{"velk-a", "running", "https://a.example"}};
    }
    show(screen::VelkServers{});
    const float settled = ui.find("server_card_velk-a")->min.y;
    show(screen::Agents{});
    state()->screen = screen::VelkServers{};
    ui.frame();  // the change is seen: this frame is the transition's start
    EXPECT_NEAR(ui.find("server_card_velk-a")->min.y, settled + 20.0f, 0.5f);
    ui.frames(30);
    EXPECT_NEAR(ui.find("server_card_velk-a")->min.y, settled, 0.01f);
}

TEST_F(Router, VelkServerFrameStates) {
    // APP_URL is the address both dashboard buttons open, checked against `opened` below.
    ordyn_testing::ScopedEnv dashboard("APP_URL", "https://dash.example");
    const DiscoveredDatabase db{"ordyn-main", "running"};
    struct Case {
        const char* name;
        std::vector<DiscoveredDatabase> servers, databases;
        bool connecting;
        const char* shows;  // an item only this state draws
    };
    const Case cases[] = {
        {"nothing", {}, {}, false, "Open Dashboard to Deploy"},
        {"databases only", {}, {db}, false, "Deploy a Velk Server"},
        {"connecting hides the list", {{"velk-a", "running"}}, {db}, true, nullptr},
        {"servers", {{"velk-a", "running"}}, {db}, false, "server_card_velk-a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto s = state();
            s->velk_servers = c.servers;
            s->databases = c.databases;
            s->connecting = c.connecting;
        }
        show(screen::VelkServers{});
        for (const char* item : {"Open Dashboard to Deploy", "Deploy a Velk Server",
                                 "server_card_velk-a", "db_info"}) {
            // Each case names at most one of the four items, and db_info comes only with the
            // server card. For "connecting hides the list" shows is null, so every item is
            // expected absent.
            const bool expected =
                c.shows &&
                (std::string(item) == c.shows ||
                 (std::string(item) == "db_info" && std::string(c.shows) == "server_card_velk-a"));
            EXPECT_EQ(ui.find(item).has_value(), expected) << item;
        }
    }

    // Both dashboard buttons open the dashboard; Connect sends the record.
    state()->connecting = false;
    state()->velk_servers.clear();
    state()->databases.clear();
    show(screen::VelkServers{});
    ASSERT_TRUE(ui.click("Open Dashboard to Deploy"));
    EXPECT_EQ(opened, std::vector<std::string>{"https://dash.example"});

    state()->velk_servers = {DiscoveredDatabase{"velk-a", "running", "https://a.example"}};
    ui.frames(2);
    sent();
    ASSERT_TRUE(ui.click("velk-a/action"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::ConnectServer{"https://a.example", "velk-a"}}));
}

// Only the exact status "running" counts, so "Running", "running " and "" are skipped, giving 2 of
// 5. Tiles share the width with 8-point gaps and are floored to at least 80: 200 wide for 3 gives
// floor(184 / 3) = 61, raised to 80.
TEST_F(Router, VelkServersRunningCountAndTileWidth) {
    const std::vector<DiscoveredDatabase> servers = {
        {"a", "running"}, {"b", "Running"}, {"c", "running "}, {"d", "running"}, {"e", ""}};
    EXPECT_EQ(screens::running_count(servers), 2u);
    EXPECT_EQ(screens::stat_tile_width(916, 3), 300.0f);  // floor((916 - 16) / 3)
    EXPECT_EQ(screens::stat_tile_width(917, 2), 454.0f);  // floor((917 - 8) / 2)
    EXPECT_EQ(screens::stat_tile_width(200, 3), 80.0f);   // never below 80
}

// Tags come back once each and sorted. The signature must change when tags move between agents,
// even though the set {a, b} stays the same. filter_agents returns pointers into the list, matches
// case-sensitively, and returns every agent when no filter is given.
TEST_F(Router, AgentsTagCacheFilterAndCollectionTicks) {
    std::vector<AgentEntry> agents(2);
    agents[0].id = "a1";
    agents[0].tags = {"b", "a"};
    agents[1].id = "a2";
    agents[1].tags = {"b"};
    EXPECT_EQ(screens::collect_agent_tags(agents), (std::vector<std::string>{"a", "b"}));

    // Moving a tag to the next agent changes the signature.
    auto moved = agents;
    moved[0].tags = {"b"};
    moved[1].tags = {"a", "b"};
    EXPECT_NE(screens::agent_tags_signature(agents), screens::agent_tags_signature(moved));
    EXPECT_EQ(screens::agent_tags_signature(agents), screens::agent_tags_signature(agents));

    const auto tagged = screens::filter_agents(agents, std::string("a"));
    ASSERT_EQ(tagged.size(), 1u);
    EXPECT_EQ(tagged[0]->id, "a1");
    EXPECT_EQ(screens::filter_agents(agents, std::nullopt).size(), 2u);
    EXPECT_TRUE(screens::filter_agents(agents, std::string("A")).empty());

    // A tick belongs to its collection's name, never to a position.
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<bool> ticks;
        std::vector<std::string> after;
        std::vector<bool> expected;
    };
    const Case cases[] = {
        {"same list", {"x", "y"}, {true, false}, {"x", "y"}, {true, false}},
        {"reordered", {"x", "y"}, {true, false}, {"y", "x"}, {false, true}},
        {"renamed other", {"x", "y"}, {false, true}, {"z", "y"}, {false, true}},
        {"renamed ticked", {"x", "y"}, {true, false}, {"z", "y"}, {false, false}},
        {"grown", {"x", "y"}, {true, true}, {"x", "y", "z"}, {true, true, false}},
        {"first sight", {}, {}, {"x", "y"}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case copies its inputs, because sync_collection_ticks rewrites both vectors. In
        // "reordered", x's tick follows x to index 1, and `names` always ends equal to `after`.
        std::vector<bool> ticks = c.ticks;
        std::vector<std::string> names = c.before;
        screens::sync_collection_ticks(ticks, names, c.after);
        EXPECT_EQ(ticks, c.expected);
        EXPECT_EQ(names, c.after);
    }
}

// While agents_loading is set no tab bar is drawn. Once it is cleared, two frames consume the
// scroll-to-top request and rebuild the sorted tag list. Tag 0 is "a": the first click filters to
// a1 and a second click clears the filter.
TEST_F(Router, AgentsFrameTabsFilterAndScrollRequest) {
    {
        auto s = state();
        s->deployment_subdomain = "prod";
        s->agents.resize(2);
        s->agents[0].id = "a1";
        s->agents[0].name = "One";
        s->agents[0].tags = {"b", "a"};
        s->agents[1].id = "a2";
        s->agents[1].name = "Two";
        s->agents[1].tags = {"b"};
        s->agents_loading = true;
    }
    show(screen::Agents{});
    EXPECT_FALSE(ui.find("agents_tabs/0"));  // loading: no tab bar

    state()->agents_loading = false;
    app->agents_screen.scroll_agents_to_top = true;
    ui.frames(2);
    EXPECT_FALSE(app->agents_screen.scroll_agents_to_top);
    EXPECT_EQ(app->agents_screen.agent_tags, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(ui.find("agent_a1"));
    ASSERT_TRUE(ui.find("agent_a2"));

    ASSERT_TRUE(ui.click("agent_tag_0"));  // "a"
    ui.frame();
    EXPECT_EQ(app->agents_screen.agent_tag_filter, "a");
    EXPECT_TRUE(ui.find("agent_a1"));
    EXPECT_FALSE(ui.find("agent_a2"));
    ASSERT_TRUE(ui.click("agent_tag_0"));  // again: all
    EXPECT_FALSE(app->agents_screen.agent_tag_filter);

    // Leaving the form while editing abandons the edit; the selected tab does not.
    app->agents_screen.agents_tab = 1;
    app->agents_screen.editing_agent_id = "a1";
    app->agent_form.perm_shell = "allow";
    ui.frames(2);
    ASSERT_TRUE(ui.click("agents_tabs/1"));
    EXPECT_EQ(app->agents_screen.editing_agent_id, "a1");
    ASSERT_TRUE(ui.click("agents_tabs/2"));
    EXPECT_EQ(app->agents_screen.agents_tab, 2u);
    EXPECT_FALSE(app->agents_screen.editing_agent_id);
    EXPECT_EQ(app->agent_form.perm_shell, "deny");

    // Connecting shows only the placeholder.
    state()->connecting = true;
    ui.frame();
    EXPECT_FALSE(ui.find("agents_tabs/0"));
}

// Known tool names, matched case-sensitively, get their own form, with "?" or "." standing in for
// a missing or non-string field. File sizes count UTF-8 bytes, so "héllo" is 6. Other tools show
// the params' JSON cut to 120 bytes plus "...": with 113 x's the dump is 121 bytes, and its 120th
// byte is the closing quote.
TEST_F(Router, ChatPendingToolSummary) {
    struct Case {
        const char* tool;
        Json params;
        std::string summary;
    };
    const Json exact = Json{{"k", std::string(112, 'x')}};  // {"k":"..."} is 120 bytes
    const Case cases[] = {
        {"shell_exec", Json{{"command", "ls -la"}}, "$ ls -la"},
        {"shell_exec", Json{{"command", 3}}, ""},
        {"file_write", Json{{"path", "a.txt"}, {"content", "h\u00e9llo"}}, "a.txt (6 bytes)"},
        {"file_write", Json(nullptr), "? (0 bytes)"},
        {"dir_list", Json(nullptr), "."},
        {"dir_create", Json{{"path", "src"}}, "src"},
        {"file_read", Json(nullptr), "?"},
        {"file_delete", Json{{"path", 1}}, "?"},
        {"file_edit", Json{{"path", "a"}}, "edit a"},
        {"file_edit", Json{{"path", "a"}, {"action", "replace"}}, "replace a"},
        {"file_copy", Json{{"source", "a"}}, "a -> ?"},
        {"file_move", Json{{"source", "a"}, {"destination", "b"}}, "a -> b"},
        {"Shell_Exec", Json{{"command", "ls"}}, "{\"command\":\"ls\"}"},
        {"other", exact, exact.dump()},
        {"other", Json{{"k", std::string(113, 'x')}},
         "{\"k\":\"" + std::string(113, 'x') + "\"..."},
        // Byte 120 falls inside "é": the cut moves back to its first byte.
        {"other", Json{{"k", std::string(113, 'x') + "\u00e9"}},
         "{\"k\":\"" + std::string(113, 'x') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        EXPECT_EQ(screens::pending_tool_summary({c.tool, "id", "chat", c.params}), c.summary);
    }
}

// The typed message survives a parameter change under the same call id. A new id, or the pending
// call going away, empties it, and going away also clears the recorded id.
TEST_F(Router, ChatLayoutEmptiesThePromptMessageForEachNewCall) {
    show(screen::Chat{});
    EXPECT_TRUE(ui.find("chat_side_panel/resize"));
    const PendingToolCall first{"shell_exec", "call-1", "chat", Json{{"command", "ls"}}};
    state()->pending_tool = first;
    ui.frame();
    app->tool_prompt.tool_prompt_message = "typed";
    state()->pending_tool->params = Json{{"command", "pwd"}};  // same id, other parameters
    ui.frame();
    EXPECT_EQ(app->tool_prompt.tool_prompt_message, "typed");
    state()->pending_tool = PendingToolCall{"file_read", "call-2", "chat", Json(nullptr)};
    ui.frame();
    EXPECT_EQ(app->tool_prompt.tool_prompt_message, "");
    EXPECT_EQ(app->tool_prompt.tool_prompt_call_id, "call-2");
    app->tool_prompt.tool_prompt_message = "more";
    state()->pending_tool.reset();
    ui.frame();
    EXPECT_EQ(app->tool_prompt.tool_prompt_message, "");
    EXPECT_FALSE(app->tool_prompt.tool_prompt_call_id);
}

}  // namespace
