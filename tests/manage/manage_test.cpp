/*
 * Drives the Manage panel's formatting helpers and its data tabs through the frame fixture: each
 * test sets fields on state() or on a tab's state in app->tabs, renders frames, clicks items by
 * id, and then checks the commands that sent() hands back, any pending confirmation, and what each
 * tab shows. Within a test, sent() returns only what was queued since its last call, so
 * expectations cover just the clicks in between. Tab inputs are often padded with spaces to check
 * that commands carry the trimmed text, while the fields keep what was typed.
 */
#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_audit.hpp"
#include "screens/manage/manage_backends.hpp"
#include "screens/manage/manage_deployment.hpp"
#include "screens/manage/manage_format.hpp"
#include "screens/manage/manage_lessons.hpp"
#include "screens/manage/manage_memory.hpp"
#include "screens/manage/manage_orchestrations.hpp"
#include "screens/manage/manage_permissions.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;
using Json = nlohmann::json;

// Thousands are grouped in threes with commas; UINT64_MAX checks that the widest value, 20 digits,
// keeps all six separators.
TEST(ManageFormat, ThousandsValuesAndSingleLines) {
    struct Thousands {
        std::uint64_t n;
        const char* text;
    };
    for (const auto& c :
         {Thousands{0, "0"}, Thousands{100, "100"}, Thousands{999, "999"}, Thousands{1000, "1,000"},
          Thousands{1234567, "1,234,567"}, Thousands{UINT64_MAX, "18,446,744,073,709,551,615"}}) {
        EXPECT_EQ(screens::format_thousands(c.n), c.text);
    }

    // A {"type","value"} wrapper is shown as its value, and a null value as empty text. A wrapper
    // without "value" is dumped whole, and the "o" case checks that only one level is unwrapped.
    // Arrays show at most five items and then "…+N" (7 items give +2), and objects print with
    // their keys sorted.
    struct Value {
        Json v;
        const char* text;
    };
    const Value values[] = {
        {Json{{"type", "s"}, {"value", "abc"}}, "abc"},
        {Json{{"type", "s"}, {"value", nullptr}}, ""},
        {Json{{"type", "s"}}, R"({"type":"s"})"},
        {Json{{"type", "o"}, {"value", Json{{"type", "x"}, {"value", 1}}}},
         R"({"type":"x","value":1})"},
        {Json::array({"a", nullptr, 3}), "[a, , 3]"},
        {Json::array(), "[]"},
        {Json::array({1, 2, 3, 4, 5, 6, 7}), "[1, 2, 3, 4, 5, \u2026+2]"},
        {Json::array({Json::array({1}), Json::array(), Json::array(), Json::array(), Json::array(),
                      Json::array({9})}),
         "[[1], [], [], [], [], \u2026+1]"},
        {true, "true"},
        {2.5, "2.5"},
        {Json{{"b", 1}, {"a", "x"}}, R"({"a":"x","b":1})"},
    };
    for (const auto& c : values)
        EXPECT_EQ(screens::value_to_text(&c.v), c.text) << c.v.dump();
    EXPECT_EQ(screens::value_to_text(nullptr), "");

    // "\r\n" becomes two spaces, one for each character. The 240 cap counts letters, not bytes:
    // 241 two-byte "é" (482 bytes) are cut to 240 letters plus "…", while exactly 240 letters stay
    // as they are.
    EXPECT_EQ(screens::to_single_line("a\r\nb"), "a  b");
    std::string two_byte;
    for (int i = 0; i < 241; ++i)
        two_byte += "é";
    std::string cut;
    for (int i = 0; i < 240; ++i)
        cut += "é";
    EXPECT_EQ(screens::to_single_line(two_byte), cut + "\u2026");
    const std::string exact(240, 'x');
    EXPECT_EQ(screens::to_single_line(exact), exact);
}

// Opens the panel on the chat screen and drains what the first show queued, so each test starts
// with an empty command list.
class Manage : public frame_tests::FrameTestBase {
  protected:
    Manage() {
        app->manage_open = true;
        show(screen::Chat{});
        sent();
    }
};

// The stored inputs are padded with spaces: the commands must carry "chat-7" and "a1" trimmed, and
// a category of spaces only must become std::nullopt.
TEST_F(Manage, RefreshSendsTheSelectedTabsLists) {
    app->tabs.get<screens::OrchestrationsTabState>().chat_id = "  chat-7 ";
    app->tabs.get<screens::LessonsTabState>().agent_id = " a1 ";
    app->tabs.get<screens::LessonsTabState>().include_retired = true;
    app->tabs.get<screens::BackendsTabState>().category = "   ";
    struct Case {
        screens::ManageTab tab;
        std::vector<Command> commands;
    };
    const Case cases[] = {
        {screens::ManageTab::Memory, {cmd::LoadMemory{}}},
        {screens::ManageTab::Webhooks, {cmd::LoadWebhooks{}, cmd::LoadWebhookReceivers{}}},
        {screens::ManageTab::Orchestrations, {cmd::LoadOrchestrationTree{"chat-7"}}},
        {screens::ManageTab::Lessons, {cmd::LoadLessons{"a1", true}}},
        {screens::ManageTab::Backends, {cmd::LoadBackendTemplates{std::nullopt}}},
        {screens::ManageTab::Migration, {cmd::LoadTools{}}},
        {screens::ManageTab::Sessions, {}},
    };
    for (const auto& c : cases) {
        app->manage_tab = static_cast<std::uint8_t>(c.tab);
        // Cleared before each refresh so the check below sees only this tab's effect: loading is
        // set only when at least one command went out, so Sessions leaves it false.
        state()->panel_loading = false;
        screens::refresh_manage_tab(*app);
        EXPECT_EQ(sent(), c.commands) << static_cast<int>(c.tab);
        EXPECT_EQ(state()->panel_loading, !c.commands.empty());
    }
    app->manage_tab = 200;  // out of range: Memory
    screens::refresh_manage_tab(*app);
    EXPECT_EQ(sent(), std::vector<Command>{cmd::LoadMemory{}});
}

// Clicking the tab that is already selected sends nothing, a new tab sends its list once, and
// Refresh sends that list again.
TEST_F(Manage, TabBarSwitchesAndRefreshesOnlyOnAChange) {
    ui.frames(2);
    ASSERT_TRUE(ui.click("Memory"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(ui.click("Tools"));
    EXPECT_EQ(app->manage_tab, static_cast<std::uint8_t>(screens::ManageTab::Tools));
    EXPECT_EQ(sent(), std::vector<Command>{cmd::LoadTools{}});
    ASSERT_TRUE(ui.click("Refresh"));
    EXPECT_EQ(sent(), std::vector<Command>{cmd::LoadTools{}});
}

// Set stays disabled while the key is empty. Rows are keyed by each entry of "memory", whatever
// the type of its value.
TEST_F(Manage, ChatMemoryFormListAndConfirmedDelete) {
    ui.frames(2);
    EXPECT_TRUE(ui.find("mem_form"));
    EXPECT_FALSE(ui.find("Set##mem_form")->enabled);

    state()->memory_entries = Json{{"memory", {{"b", 5}, {"a", "5"}, {"c", {{"x", 1}}}}}};
    app->tabs.get<screens::MemoryTabState>().key = "  color ";
    ui.frames(2);
    for (const char* id : {"mem_a", "mem_b", "mem_c"})
        EXPECT_TRUE(ui.find(id)) << id;
    // The key is trimmed to "color", and the value, left untouched, goes out as an empty JSON
    // string.
    ASSERT_TRUE(ui.click("Set##mem_form"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::SetMemory{"color", Json("")}}));
    answer_entry(ordyn_gui::worker::ev::EntryForm::Memory, true);  // emptied once the server has it
    EXPECT_EQ(app->tabs.get<screens::MemoryTabState>().key, "");
    ui.frames(3);  // the emptied key brings its hint: the list moves down

    // Delete only queues a confirmation naming the key; the command waits for that confirmation.
    ASSERT_TRUE(ui.click("mem_b_delete"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(*app->pending_confirm, PendingConfirm{confirm::DeleteMemory{"b"}});

    // A body without "memory" shows no rows at all.
    state()->memory_entries = Json{{"other", 1}};
    app->pending_confirm.reset();
    ui.frames(2);
    EXPECT_FALSE(ui.find("mem_a"));
}

// Subtab 1 is the customer scope. A memory without "key" is listed under "?".
TEST_F(Manage, CustomerMemoryUsesTheCurrentScope) {
    app->tabs.get<screens::MemoryTabState>().subtab = 1;
    app->tabs.get<screens::MemoryTabState>().customer_agent_id = "agent-1";
    app->tabs.get<screens::MemoryTabState>().customer_id = " cust-9 ";
    state()->customer_memory = Json{
        {"memories", Json::array({Json{{"key", "name"}, {"value", "Ada"}}, Json{{"value", 1}}})}};
    ui.frames(4);  // rows settle over a few frames
    EXPECT_TRUE(ui.find("cust_mem_name"));
    EXPECT_TRUE(ui.find("cust_mem_?"));
    ASSERT_TRUE(ui.click("Load##cust_mem"));

    // The agent is read when the button is clicked: Load used agent-1, while the delete after the
    // edit uses agent-2. The padded customer id reaches both commands trimmed.
    app->tabs.get<screens::MemoryTabState>().customer_agent_id = "agent-2";
    ui.frames(2);
    ASSERT_TRUE(ui.click("cust_mem_?_delete"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::LoadCustomerMemory{"agent-1", "cust-9"},
                                            cmd::DeleteCustomerMemory{"agent-2", "cust-9", "?"}}));

    // An agent id of spaces only disables every action that needs the scope.
    app->tabs.get<screens::MemoryTabState>().customer_agent_id = "  ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("cust_mem_name_delete")->enabled);
    EXPECT_FALSE(ui.find("Set##cust_mem")->enabled);

    state()->customer_memory = Json{{"memories", Json::array()}};
    ui.frames(2);
    EXPECT_FALSE(ui.find("cust_mem_name"));
}

// An empty session_approvals list shows no section. A tool without "level" shows the default as it
// was given ("Allow").
TEST_F(Manage, PermissionsCycleLevelsAndOverrides) {
    app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Permissions);
    state()->permissions = Json::parse(R"({
        "default": "Allow",
        "tools": [{"name": "file_read", "level": "deny"}, {"name": "shell_exec"}],
        "collections": [
            {"name": "users", "read_resolved": "deny", "delete": "deny", "write": "confirm"}],
        "session_approvals": []})");
    ui.frames(4);
    EXPECT_FALSE(ui.find("perm_session_approvals"));
    EXPECT_EQ(ui.find("perm_tool_level_shell_exec")->label, "Allow");  // the default
    EXPECT_EQ(ui.find("perm_col_users_read")->label, "deny");
    // The clicks run in this order and the expected list below follows it. Each level click sends
    // the next level in the cycle, and a reset sends the tool's name alone.
    for (const char* id : {"Change", "perm_tool_level_file_read", "perm_tool_level_shell_exec",
                           "perm_tool_reset_file_read", "perm_col_users_read",
                           "perm_col_users_delete", "Reset All"}) {
        ASSERT_TRUE(ui.click(id)) << id;
    }
    EXPECT_EQ(
        sent(),
        (std::vector<Command>{
            cmd::SetToolPermission{"default", "allow"},
            cmd::SetToolPermission{"file_read", "allow"},
            cmd::SetToolPermission{"shell_exec", "allow"}, cmd::ResetToolPermission{"file_read"},
            cmd::SetCollectionPermission{"users", "allow", "confirm", "deny"},
            cmd::SetCollectionPermission{"users", std::nullopt, "confirm", std::nullopt},
            cmd::ResetPermissions{}}));

    // Add Override needs a collection name. The name goes out trimmed with the flag set to true,
    // but the field keeps it until FormAccepted for CollectionOverride arrives.
    EXPECT_FALSE(ui.find("Add Override")->enabled);
    app->tabs.get<screens::PermissionsTabState>().collection_name = "  orders ";
    ui.frames(3);
    ASSERT_TRUE(ui.click("Add Override"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::SetCollectionPermission{
                          "orders", "allow", "confirm", "confirm", true}}));
    EXPECT_EQ(app->tabs.get<screens::PermissionsTabState>().collection_name, "  orders ");
    push_ui_event(*state(), ordyn_gui::worker::ev::FormAccepted{
                                ordyn_gui::worker::ev::EntryForm::CollectionOverride});
    ui.frames(2);
    EXPECT_EQ(app->tabs.get<screens::PermissionsTabState>().collection_name, "");
    // The cycle runs allow → confirm → deny → allow, as these two steps show.
    EXPECT_EQ(screens::next_level("confirm"), "deny");
    EXPECT_EQ(screens::next_level("deny"), "allow");
}

// No rows are shown before the tools load. A tool without "name" is listed as "?".
TEST_F(Manage, ToolsListTheirParametersWithRequiredMarks) {
    app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Tools);
    ui.frames(2);
    EXPECT_FALSE(ui.find("tool_?"));
    state()->tools = Json::parse(R"({"tools": [
        {"name": "file_read", "source": "client",
         "parameters": {"properties": {"path": {"type": "string"}, "limit": 5},
                        "required": ["path", "path", "nope", 3]}},
        {"description": "no name"}]})");
    // The count comes from the keys of "properties", two here, even though "limit" is not an
    // object. The duplicate, the unknown and the non-string entries in "required" must not break
    // the list.
    ui.frames(3);
    EXPECT_FALSE(ui.find("required"));  // parameters start collapsed
    EXPECT_TRUE(ui.find("tool_file_read"));
    EXPECT_TRUE(ui.find("tool_?"));
    EXPECT_EQ(ui.find("tool_params_file_read")->label, "Parameters (2)");
    // Expanding the parameters is local and sends no command.
    ASSERT_TRUE(ui.click("tool_params_file_read"));
    ui.frames(2);
    EXPECT_TRUE(ui.find("required"));
    EXPECT_TRUE(sent().empty());
}

// Apply trims the target type and sends a blank action as std::nullopt. Clear sends the unfiltered
// load and empties the filter field.
TEST_F(Manage, AuditFiltersAndEntries) {
    app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Audit);
    app->tabs.get<screens::AuditTabState>().target_type = "  agent ";
    app->tabs.get<screens::AuditTabState>().action = "   ";
    ui.frames(4);
    ASSERT_TRUE(ui.click("Apply##audit"));
    ASSERT_TRUE(ui.click("Clear##audit"));
    EXPECT_EQ(sent(),
              (std::vector<Command>{cmd::LoadAuditLogFiltered{"agent", std::nullopt, std::nullopt},
                                    cmd::LoadAuditLog{}}));
    EXPECT_EQ(app->tabs.get<screens::AuditTabState>().target_type, "");

    const std::string long_change(201, 'x');
    // A row's id joins the first 8 letters of target_id ("agent-01") and the first 20 of
    // created_at. Its changes line is elided at 200 letters. An item with no fields gets "?"
    // parts, and the bare 42 must not break the list.
    state()->audit_log =
        Json{{"items", Json::array({Json{{"action", "Create"},
                                         {"target_type", "agent"},
                                         {"target_id", "agent-0123456789"},
                                         {"created_at", "2026-12-14T10:00:00.123456Z"},
                                         {"changes", long_change}},
                                    Json{{"changes", Json{{"name", "x"}}}}, 42})}};
    ui.frames(3);
    EXPECT_TRUE(ui.find("audit_agent-01_2026-12-14T10:00:00."));
    EXPECT_EQ(ui.find("audit_agent-01_2026-12-14T10:00:00._changes")->label,
              std::string(200, 'x') + "\u2026");
    EXPECT_TRUE(ui.find("audit_?_?"));
    EXPECT_FALSE(ui.find("audit_?_?_changes"));  // a structured diff shows no line
    EXPECT_TRUE(ui.find("Create"));

    // elide counts letters, not bytes: 150 "é" are 300 bytes but fit within 200 letters, and a
    // string of exactly 200 letters is kept whole.
    std::string letters;
    for (int i = 0; i < 150; ++i)
        letters += "é";
    EXPECT_EQ(ordyn_velk::utf8::elide(letters, 200), letters);
    EXPECT_EQ(ordyn_velk::utf8::elide(std::string(200, 'y'), 200), std::string(200, 'y'));
}

// While no stats have loaded, only loading text is shown.
TEST_F(Manage, DeploymentRollupFallsBackOnEveryShape) {
    app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Deployment);
    ui.frames(2);
    EXPECT_FALSE(ui.find("deploy_agents"));  // loading text only

    // A stats value that is not an object falls back to zero in every field.
    state()->deployment_stats = Json("not an object");
    ui.frames(3);
    EXPECT_EQ(ui.find("deploy_spend_line")->label, "tokens 0 \u00b7 calls 0 \u00b7 cost $0.000000");
    EXPECT_FALSE(ui.find("deploy_top_id_0"));

    state()->deployment_stats = Json::parse(R"({
        "agents": {"total": 1234567, "enabled": 3, "paused": 1},
        "spend_today": {"total_tokens": 1234567, "total_calls": 12, "total_cost_usd": 2},
        "top_agents_by_cost_today": [
            {"agent_id": "abcdefghijklmnopqrstuvwxyz0123", "tokens_today": 1234567,
             "cost_today_usd": 0.1234567}],
        "schedules": {"count": 1234567}})");
    ui.frames(3);
    // Agent and schedule totals print raw, while spend tokens get separators. The agent id is cut
    // to 20 letters, and cost shows six decimals, so 0.1234567 rounds to $0.123457.
    EXPECT_EQ(ui.find("deploy_agents_total")->label, "total 1234567");
    EXPECT_EQ(ui.find("deploy_spend_line")->label,
              "tokens 1,234,567 \u00b7 calls 12 \u00b7 cost $2.000000");
    EXPECT_EQ(ui.find("deploy_top_id_0")->label, "abcdefghijklmnopqrst");
    EXPECT_EQ(ui.find("deploy_top_tokens_0")->label, "1,234,567 tokens");
    EXPECT_TRUE(ui.find("active"));  // no "enabled": active
    EXPECT_EQ(ui.find("deploy_infra_line")->label, "schedules 1234567 \u00b7 gemini caches 0");
    EXPECT_EQ(screens::format_usd(0.1234567), "$0.123457");
}

}  // namespace
