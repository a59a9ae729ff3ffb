/*
 * Checks the agent admin cards: the pure helpers that turn typed limit texts, origin lists, usage
 * JSON and trace JSON into commands or display rows, and the cards as drawn on the agents screen
 * in edit mode. The screen tests click through an ImGui harness and read back the worker commands
 * the clicks queued. Usage and trace data come from shared state, which the test writes directly.
 */
#include <string>
#include <vector>

#include "screens/agents/agent_admin_cards.hpp"
#include "screens_fixture.hpp"

namespace {

using namespace ordyn_gui::app;
using namespace ordyn_gui::screens;
using screens_tests::agent;
namespace cmd = ordyn_gui::worker::cmd;
using Json = nlohmann::json;

TEST(AgentAdmin, LimitTextsBecomeTheLimitsCommand) {
    struct Case {
        const char* tokens;
        const char* calls;
        const char* cost;
        bool enabled;
        cmd::SetAgentLimits expected;
    };
    // Empty texts give no limit. "1,000" is rejected because of the comma, "+20" gives 20, and
    // "$$2.5" gives 2.5 because leading dollar signs are skipped. " 5000 " is trimmed to 5000. The
    // enabled flag and agent id are passed through unchanged.
    const Case cases[] = {
        {"", "", "", true, {std::nullopt, std::nullopt, std::nullopt, "a1", true}},
        {"1,000", "+20", "$$2.5", false, {std::nullopt, 20, 2.5, "a1", false}},
        {" 5000 ", "x", "abc", true, {5000, std::nullopt, std::nullopt, "a1", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tokens) + "|" + c.calls + "|" + c.cost);
        EXPECT_EQ(agent_limits_command(c.tokens, c.calls, c.cost, c.enabled, "a1"), c.expected);
    }
}

TEST(AgentAdmin, OriginsSplitAtCommas) {
    // Each origin is trimmed, and the empty pieces from ", ," or a trailing comma are dropped. An
    // empty text gives no origins at all.
    EXPECT_EQ(split_origins("*"), std::vector<std::string>{"*"});
    EXPECT_TRUE(split_origins("").empty());
    EXPECT_EQ(split_origins(" https://a.test , ,https://b.test,"),
              (std::vector<std::string>{"https://a.test", "https://b.test"}));
}

TEST(AgentAdmin, UsageLineCountsOnlyNonNegativeIntegers) {
    struct Case {
        Json usage;
        const char* line;
    };
    // Only non-negative integers count, so -4, 2.5 and "9" each show as 0. A "today" that is not
    // an object, or a root that is not an object, shows all zeros. Cost is micro-dollars shown
    // with six decimals: 1500000 gives $1.500000.
    const Case cases[] = {
        {Json{{"today", {{"token_count", 1200}, {"call_count", 3}, {"cost_usd_micros", 1500000}}}},
         "today  ·  tokens 1200  ·  calls 3  ·  cost $1.500000"},
        {Json{{"today", {{"token_count", -4}, {"call_count", 2.5}, {"cost_usd_micros", "9"}}}},
         "today  ·  tokens 0  ·  calls 0  ·  cost $0.000000"},
        {Json{{"today", 7}}, "today  ·  tokens 0  ·  calls 0  ·  cost $0.000000"},
        {Json::array(), "today  ·  tokens 0  ·  calls 0  ·  cost $0.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usage.dump());
        EXPECT_EQ(agent_usage_line(c.usage), c.line);
    }
}

TEST(AgentAdmin, TraceRowsTakeTheFirstTenWithFallbacks) {
    Json items = Json::array();
    for (int i = 0; i < 15; ++i)
        items.push_back(
            {{"created_at", "t" + std::to_string(i)}, {"status", "ok"}, {"token_count", i}});
    // The first three items each damage one field: a missing status, a token_count that is not a
    // number, and a created_at that is not a string. Each must fall back on its own, without
    // dropping the row.
    items[0].erase("status");
    items[1]["token_count"] = "many";
    items[2]["created_at"] = 5;
    const auto rows = agent_trace_rows(Json{{"items", items}});
    // Of the 15 items, only the first 10 become rows. Token counts come back as text, so row 9
    // shows "9".
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].status, "?");
    EXPECT_EQ(rows[1].token_count, "0");
    EXPECT_EQ(rows[2].created_at, "?");
    EXPECT_EQ(rows[9].created_at, "t9");
    EXPECT_EQ(rows[9].token_count, "9");
    EXPECT_TRUE(agent_trace_rows(std::nullopt).empty());
    // No payload, an "items" that is not an array, or a root that is not an object each give no
    // rows.
    EXPECT_TRUE(agent_trace_rows(Json{{"items", Json::object()}}).empty());
    EXPECT_TRUE(agent_trace_rows(Json::array()).empty());
}

class AgentAdminCards : public screens_tests::AgentsScreenBase {
  protected:
    // Opens a card in edit mode from the list tab. Each frame call lets clicks and state changes
    // take effect before the next step. Draining sent() afterwards means each test reads back only
    // the commands from its own clicks.
    void edit(const std::string& id) {
        app->agents_screen.agents_tab = 0;
        ui.frames(2);
        ASSERT_TRUE(ui.click("agent_edit_" + id));
        ui.frames(3);
        (void)sent();  // the models request of the edit
    }
};

TEST_F(AgentAdminCards, OnlyInEditModeAndEachButtonSendsItsCommand) {
    set_agents({agent("a1", "One"), agent("a2", "Two")});
    app->agents_screen.agents_tab = 1;
    ui.frames(2);
    // The New agent tab without an edit draws none of the admin cards.
    EXPECT_FALSE(ui.find("agent_admin_heading"));

    edit("a1");
    ASSERT_TRUE(ui.find("agent_limits_a1"));
    ASSERT_TRUE(ui.click("agent_limits_enabled"));  // untick
    // With all three limit texts empty, the unticked box sends a command with no limits and
    // enabled set to false.
    ASSERT_TRUE(ui.click("Apply limits"));
    EXPECT_EQ(sent_of<cmd::SetAgentLimits>(),
              (std::vector<cmd::SetAgentLimits>{
                  {std::nullopt, std::nullopt, std::nullopt, "a1", false}}));

    ASSERT_TRUE(ui.click("agent_caps_attachments"));
    ASSERT_TRUE(ui.click("Apply capabilities"));
    EXPECT_EQ(sent_of<cmd::SetAgentCapabilities>(),
              (std::vector<cmd::SetAgentCapabilities>{{"a1", false, true}}));

    type_into("agent_public_origins", "*");
    ASSERT_TRUE(ui.click("agent_public_enabled"));
    ASSERT_TRUE(ui.click("Apply public config"));
    EXPECT_EQ(sent_of<cmd::SetAgentPublicConfig>(),
              (std::vector<cmd::SetAgentPublicConfig>{{"a1", {"*"}, true, false}}));

    ASSERT_TRUE(ui.click("Refresh##agent_usage"));
    ASSERT_TRUE(ui.click("Refresh##agent_traces"));
    const auto commands = sent();
    // Exactly two commands are pending here, so the earlier sent_of checks left none behind. The
    // usage load comes before the traces load, in click order.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(ordyn_velk::get_if<cmd::LoadAgentUsage>(&commands[0])->agent_id, "a1");
    EXPECT_EQ(ordyn_velk::get_if<cmd::LoadAgentTraces>(&commands[1])->agent_id, "a1");
}

TEST_F(AgentAdminCards, CachesAreSharedAcrossAgentsUntilRefreshed) {
    set_agents({agent("a1", "One"), agent("a2", "Two")});
    edit("a1");
    // Before any load, each card shows a prompt to press Refresh instead of empty rows.
    EXPECT_EQ(ui.find("agent_usage_text")->label, "Click Refresh to load today's totals.");
    EXPECT_EQ(ui.find("agent_traces_text")->label, "Click Refresh to load recent per-turn traces.");
    {
        // The braces end s, and any hold it has on the shared state, before frames are drawn.
        auto s = state();
        s->agent_usage = Json{{"today", {{"token_count", 5}}}};
        s->agent_traces =
            Json{{"items", Json::array({{{"created_at", "2026-01-01"}, {"token_count", 4}}})}};
    }
    app->agent_admin.agent_limits_tokens = "900";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Cancel Edit"));
    edit("a2");
    // Agent two shows agent one's totals and keeps the typed limit.
    ASSERT_TRUE(ui.find("agent_usage_a2"));
    EXPECT_EQ(ui.find("agent_usage_text")->label,
              "today  ·  tokens 5  ·  calls 0  ·  cost $0.000000");
    // The trace item has no status, so it shows "?" between the separators.
    EXPECT_EQ(ui.find("agent_trace_0")->label, "· ? · 4 tokens");
    EXPECT_EQ(ui.find("agent_trace_0_time")->label, "2026-01-01");
    // The typed limit lives in app->agent_admin and not per agent, so Cancel Edit and a second
    // edit keep it.
    EXPECT_EQ(app->agent_admin.agent_limits_tokens, "900");
}

}  // namespace
