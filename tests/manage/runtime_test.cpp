/*
 * Drives the Orchestrations, Migration, Backends and Sessions tabs of the Manage panel through the
 * frame fixture, and calls the free helpers they use directly: the trace row parser and the
 * session export file naming. Each fixture test selects a tab, feeds JSON of sound and broken
 * shapes into state(), renders frames and clicks items by id. It then checks labels, enabled
 * flags, pending confirmations and the commands drained by sent(). Several tests show that a click
 * reads the tab's current fields, trimmed, while the fields keep what was typed until the server
 * accepts a form.
 */
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "../frame/frame_fixture.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_backends.hpp"
#include "screens/manage/manage_migration.hpp"
#include "screens/manage/manage_orchestrations.hpp"
#include "screens/manage/manage_sessions.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;
using Json = nlohmann::json;

// Opens the panel on the chat screen and drains the commands that showing queued.
class ManageRuntime : public frame_tests::FrameTestBase {
  protected:
    ManageRuntime() {
        app->manage_open = true;
        show(screen::Chat{});
        sent();
    }
    // Three frames give the new tab time to lay out and draw its items.
    void select(screens::ManageTab tab) {
        app->manage_tab = static_cast<std::uint8_t>(tab);
        ui.frames(3);
    }
    // An id that is not found gives "<absent>", so a failed comparison prints a readable value
    // instead of reading an empty optional.
    std::string label(const char* id) {
        const auto item = ui.find(id);
        return item ? item->label : std::string("<absent>");
    }
};

// Each field is read leniently. call_depth takes an int or a plain numeric string, while 2.0,
// "+-1" and an out-of-range string all give 0. tokens rejects "-4" but accepts "+7". success is
// true only for boolean true or the exact string "true". tools_used may be an array or a
// JSON-encoded string with spaces around it. Cost micros print as dollars with six decimals (1500
// → $0.001500), and anything that is not an object gives the defaults.
TEST(ManageRuntimeTraces, RowsReadAnyJsonShape) {
    struct Case {
        const char* element;
        std::int64_t depth;
        const char* tools;
        bool success;
        const char* meta;
    };
    const Case cases[] = {
        {R"({"agent_id":"a","call_depth":"2","tokens":12,"cost_usd_micros":1500,
             "turn_at":"t1","success":true,"tools_used":["x","y"]})",
         2, "x, y", true, "tokens=12 cost=$0.001500 depth=2 @ t1"},
        {R"({"call_depth":2.0,"success":"true","tools_used":"[\"p\", \"q\"]  "})", 0, "p, q", true,
         "tokens=0 cost=$0.000000 depth=0 @ "},
        {R"({"call_depth":-3,"success":"True","tools_used":[],"cost_usd_micros":2500000})", -3, "",
         false, "tokens=0 cost=$2.500000 depth=-3 @ "},
        {R"({"call_depth":"+-1","tokens":"-4","tools_used":["a","b","c","d","e","f","g"]})", 0,
         "a, b, c, d, e, \u2026+2", false, "tokens=0 cost=$0.000000 depth=0 @ "},
        {R"({"call_depth":"99999999999999999999","tokens":"+7"})", 0, "", false,
         "tokens=7 cost=$0.000000 depth=0 @ "},
        {R"("not an object")", 0, "", false, "tokens=0 cost=$0.000000 depth=0 @ "},
    };
    for (const auto& c : cases) {
        const auto row = screens::trace_row(Json::parse(c.element));
        EXPECT_EQ(row.call_depth, c.depth) << c.element;
        EXPECT_EQ(row.tools, c.tools) << c.element;
        EXPECT_EQ(row.success, c.success) << c.element;
        EXPECT_EQ(screens::trace_meta_line(row), c.meta) << c.element;
    }
}

// With no chats loaded there is no recent-chats combo, and an empty chat id disables Load tree.
TEST_F(ManageRuntime, OrchestrationsLoadsTheTrimmedChatAndShowsItsTree) {
    select(screens::ManageTab::Orchestrations);
    sent();
    state()->panel_loading = false;
    ui.frames(2);
    EXPECT_FALSE(ui.find("orch_recent_chats"));
    EXPECT_TRUE(ui.find("orch_empty"));
    EXPECT_FALSE(ui.find("Load tree")->enabled);

    // Only the first chat is well formed. The combo preview shows the typed text as it stands,
    // followed by "…".
    state()->chats = {Json{{"chat_id", "0123456789abcdef-long"}, {"title", "Plan"}}, Json("x"),
                      Json{{"chat_id", ""}}};
    app->tabs.get<screens::OrchestrationsTabState>().chat_id = " abc ";
    ui.frames(2);
    EXPECT_EQ(label("orch_recent_chats"), " abc \u2026");
    // Load tree trims the id to "abc" and sets panel_loading, so the result area shows the loading
    // text until data arrives.
    ASSERT_TRUE(ui.click("Load tree"));
    EXPECT_TRUE(state()->panel_loading);
    EXPECT_EQ(sent(), std::vector<Command>{cmd::LoadOrchestrationTree{"abc"}});
    ui.frames(2);
    EXPECT_EQ(label("orch_result"), "Loading\u2026");
    ASSERT_TRUE(ui.click("Refresh chats"));
    EXPECT_EQ(sent(), std::vector<Command>{cmd::LoadChats{}});

    // The empty-result message quotes the chat id now in the field ("edited"), not the one that
    // was loaded.
    state()->panel_loading = false;
    state()->orchestration_tree = Json{{"traces", Json::array()}};
    app->tabs.get<screens::OrchestrationsTabState>().chat_id = "edited";
    ui.frames(2);
    EXPECT_EQ(label("orch_result"),
              "No A2A traces found for chat_id 'edited'. The chat may not have fanned out via "
              "call_agent, or the trace records may have been pruned.");

    // Identical traces are not merged: each gets its own indexed row. A trace without tools_used
    // shows no tools line.
    const Json same = {{"agent_id", "worker"}, {"success", true}};
    state()->orchestration_tree = Json{{"traces", Json::array({same, same})}};
    app->tabs.get<screens::OrchestrationsTabState>().chat_id.clear();
    ui.frames(2);
    EXPECT_EQ(label("orch_recent_chats"), "(pick one)");
    EXPECT_EQ(label("orch_result"), "2 turns in execution order");
    EXPECT_EQ(label("orch_row_0_status"), "ok");
    EXPECT_TRUE(ui.find("orch_row_1"));
    EXPECT_FALSE(ui.find("orch_row_0_tools"));
}

// The tool index follows the tab's own tool list, not the server's order: index 1 runs
// repo_analyze even though it comes first in state()->tools. A description that is not a string is
// not shown.
TEST_F(ManageRuntime, MigrationRunsTheSelectedToolOnTheTrimmedPath) {
    state()->tools = Json{
        {"tools", Json::array({Json{{"name", "repo_analyze"}, {"description", 5}},
                               Json{{"name", "repo_scan"}, {"description", "Scans a repo"}}})}};
    select(screens::ManageTab::Migration);
    EXPECT_EQ(label("migration_description"), "Scans a repo");
    EXPECT_FALSE(ui.find("Run##migration")->enabled);

    // A path of spaces only keeps Run disabled. The padded path goes out trimmed as "/srv/app".
    app->tabs.get<screens::MigrationTabState>().path = "   ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Run##migration")->enabled);
    app->tabs.get<screens::MigrationTabState>().path = "  /srv/app ";
    app->tabs.get<screens::MigrationTabState>().tool = 1;
    ui.frames(2);
    EXPECT_FALSE(ui.find("migration_description"));  // not a string
    ASSERT_TRUE(ui.click("Run##migration"));
    EXPECT_EQ(sent(),
              (std::vector<Command>{cmd::ExecuteTool{"repo_analyze", Json{{"path", "/srv/app"}}}}));

    // While a tool runs, Run is hidden. Index 8 is the environment-variable tool, so the running
    // text changes and the env buttons are hidden.
    state()->tool_running = true;
    ui.frames(2);
    EXPECT_FALSE(ui.find("Run##migration"));
    EXPECT_EQ(label("migration_running"), "Running...");
    app->tabs.get<screens::MigrationTabState>().tool = 8;
    ui.frames(2);
    EXPECT_EQ(label("migration_running"), "Setting...");
    EXPECT_FALSE(ui.find("List##migration_env"));

    // Once the result arrives, index 8 shows the env form with no path field. Set and Delete stay
    // disabled until a name is typed, and List sends the list request.
    state()->tool_running = false;
    state()->tool_result = Json{{"ok", true}};
    ui.frames(3);
    EXPECT_TRUE(ui.find("migration_result"));
    EXPECT_FALSE(ui.find("migration_path"));
    EXPECT_FALSE(ui.find("Set##migration_env")->enabled);
    EXPECT_FALSE(ui.find("Delete##migration_env")->enabled);
    ASSERT_TRUE(ui.click("List##migration_env"));

    app->tabs.get<screens::MigrationTabState>().env_name = " STRIPE_KEY ";
    app->tabs.get<screens::MigrationTabState>().env_value = " sk_1 ";
    ui.frames(2);
    // Name and value are sent trimmed, with the extra flag set to true.
    ASSERT_TRUE(ui.click("Set##migration_env"));
    EXPECT_EQ(sent(),
              (std::vector<Command>{
                  cmd::ExecuteTool{"set_env_var", Json{{"list", true}}},
                  cmd::ExecuteTool{"set_env_var", Json{{"name", "STRIPE_KEY"}, {"value", "sk_1"}},
                                   true}}));
    // The value stays until the server has it; then only the name does.
    EXPECT_EQ(app->tabs.get<screens::MigrationTabState>().env_value, " sk_1 ");
    push_ui_event(*state(),
                  ordyn_gui::worker::ev::FormAccepted{ordyn_gui::worker::ev::EntryForm::EnvVar});
    ui.frames(2);
    EXPECT_EQ(app->tabs.get<screens::MigrationTabState>().env_name, " STRIPE_KEY ");
    EXPECT_EQ(app->tabs.get<screens::MigrationTabState>().env_value, "");

    // Delete only queues a confirmation, carrying the trimmed name.
    ui.frames(2);
    ASSERT_TRUE(ui.click("Delete##migration_env"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(*app->pending_confirm, PendingConfirm{confirm::DeleteEnvVar{"STRIPE_KEY"}});
    app->pending_confirm.reset();

    // Going back to index 0 brings the path field back, holding the text exactly as typed.
    app->tabs.get<screens::MigrationTabState>().tool = 0;
    ui.frames(2);
    EXPECT_EQ(label("migration_path"), "  /srv/app ");
}

// Each label of the Backends header sits level with its field, and the
// header stays inside the panel.
TEST_F(ManageRuntime, BackendsHeaderLabelsAreLevelWithTheirFields) {
    select(screens::ManageTab::Backends);
    const auto refresh = ui.find("Refresh##backends");
    ASSERT_TRUE(refresh);
    // The Refresh button's window is the panel, and its inner right edge is the limit that every
    // header item must stay within.
    const ImGuiWindow* panel = ImGui::FindWindowByID(refresh->window);
    ASSERT_TRUE(panel);
    const float right = panel->InnerRect.Max.x;
    struct Case {
        const char* label;
        const char* field;
    };
    // Searches every recorded item for a Text record with the given id, so a label is never
    // confused with a widget of the same name.
    auto text_run = [&](std::string_view id) -> std::optional<ordyn_gui::components::ItemRecord> {
        for (const auto& item : ui.all_items())
            if (item.kind == ordyn_gui::components::ItemKind::Text && item.id == id) return item;
        return std::nullopt;
    };
    for (const Case& c : {Case{"text:Category:", "backends_category"},
                          Case{"text:Apply prefix:", "backends_prefix"}}) {
        const auto label = text_run(c.label);
        const auto field = ui.find(c.field);
        ASSERT_TRUE(label.has_value()) << c.label;
        ASSERT_TRUE(field.has_value()) << c.field;
        // Centres within 2 pixels count as level.
        EXPECT_NEAR(label->center().y, field->center().y, 2.0f) << c.label;
        EXPECT_LE(field->max.x, right) << c.field;
    }
    EXPECT_LE(refresh->max.x, right);
    // Refresh must sit to the right of the category field, not overlap it.
    EXPECT_GE(refresh->min.x, ui.find("backends_category")->max.x);
}

// A category of spaces only sends std::nullopt, and Refresh marks the panel as loading.
TEST_F(ManageRuntime, BackendsListPreviewApplyAndResult) {
    app->tabs.get<screens::BackendsTabState>().category = "   ";
    select(screens::ManageTab::Backends);
    EXPECT_EQ(label("backends_status"), "No templates available.");
    ASSERT_TRUE(ui.click("Refresh##backends"));
    EXPECT_EQ(sent(), std::vector<Command>{cmd::LoadBackendTemplates{std::nullopt}});
    EXPECT_TRUE(state()->panel_loading);
    ui.frames(2);
    EXPECT_EQ(label("backends_status"), "Loading\u2026");

    state()->panel_loading = false;
    // The category 3 is shown as text, and CRLF in a description becomes two spaces. The nameless
    // card shows an empty name and no category or description lines.
    state()->backend_templates =
        Json{{"templates",
              Json::array(
                  {Json{{"name", "auth"}, {"category", 3}, {"description", "Users\r\nand roles"}},
                   Json{{"description", ""}}})}};
    app->tabs.get<screens::BackendsTabState>().prefix = "  ";
    ui.frames(3);
    EXPECT_EQ(label("backend_card_0_category"), "3");
    EXPECT_EQ(label("backend_card_0_description"), "Users  and roles");
    EXPECT_EQ(label("backend_card_1_name"), "");
    EXPECT_FALSE(ui.find("backend_card_1_category"));
    EXPECT_FALSE(ui.find("backend_card_1_description"));
    // Preview on the nameless card asks for "". Dry-run with a blank prefix sends "" and true,
    // while Apply sends the trimmed "acme_" and false. None of these three sets panel_loading.
    ASSERT_TRUE(ui.click("Preview##backend_card_1"));
    ASSERT_TRUE(ui.click("Dry-run##backend_card_0"));
    app->tabs.get<screens::BackendsTabState>().prefix = " acme_ ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Apply##backend_card_0"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::LoadBackendTemplate{""},
                                            cmd::ApplyBackendTemplate{"auth", "", true},
                                            cmd::ApplyBackendTemplate{"auth", "acme_", false}}));
    EXPECT_FALSE(state()->panel_loading);

    // The padded category goes out trimmed as "crm".
    app->tabs.get<screens::BackendsTabState>().category = " crm ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Refresh##backends"));
    EXPECT_EQ(sent(), std::vector<Command>{cmd::LoadBackendTemplates{"crm"}});
    EXPECT_TRUE(state()->panel_loading);
    ui.frames(2);
    EXPECT_TRUE(ui.find("backend_card_0"));  // the old list stays while loading

    // A body without "templates" gives the empty status. The result is pretty-printed with
    // two-space indents and sorted keys.
    state()->panel_loading = false;
    state()->backend_templates = Json{{"other", 1}};
    state()->backend_template_result = Json{{"b", 1}, {"a", true}};
    ui.frames(3);
    EXPECT_EQ(label("backends_status"), "No templates available.");
    EXPECT_EQ(label("backends_result"), "{\n  \"a\": true,\n  \"b\": 1\n}");
}

// The local-time stamp must equal UTC, so TZ is set and tzset() is called before formatting.
TEST(ManageRuntimeSessions, ExportFileNamesKeepToTheFolder) {
    ordyn_testing::ScopedEnv tz{"TZ", "UTC"};
    tzset();
    // 2025-03-14 09:15:02 UTC.
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1741943702));
    struct Case {
        const char* agent;
        const char* customer;
        const char* ext;
        const char* name;
    };
    // Agent and customer ids are each cut to 8 letters, counted as letters, not bytes (nine "é"
    // become eight). '/' and '.' become '_', so "../../etc" is cut to "../../et" and then gives
    // "______et".
    const Case cases[] = {
        {"agent-0123456789", "cust-abcdefghijk", "json",
         "ordyn-session-agent-01-cust-abc-20250314T091502.json"},
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", "?", "md",
         "ordyn-session-\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9-?-20250314T091502.md"},
        {"a/b", "../../etc", "md", "ordyn-session-a_b-______et-20250314T091502.md"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screens::session_export_file_name(c.agent, c.customer, when, c.ext), c.name);
    // The export path is built inside $HOME/Downloads.
    ordyn_testing::ScopedEnv home{"HOME", "/home/someone"};
    EXPECT_EQ(screens::session_export_path("a", "b", "md", when),
              "/home/someone/Downloads/ordyn-session-a-b-20250314T091502.md");
}

// Load stays disabled until an agent is known. Once state() has an agent, it is copied into the
// tab's agent_id.
TEST_F(ManageRuntime, SessionsListOpenHideAndExportWithTheCurrentAgent) {
    select(screens::ManageTab::Sessions);
    sent();
    EXPECT_FALSE(ui.find("Load sessions")->enabled);
    EXPECT_EQ(label("sessions_status"), "No sessions loaded.");

    state()->agent_id = "agent-1";
    ui.frames(2);
    EXPECT_EQ(app->tabs.get<screens::SessionsTabState>().agent_id, "agent-1");
    state()->customer_sessions =
        Json{{"items",
              Json::array({Json{{"customer_id", "c1"}, {"message_count", 3}}, Json{{"x", 1}}})}};
    app->tabs.get<screens::SessionsTabState>().open_customer = "old";
    ui.frames(3);
    // Loading sessions closes any transcript that was open. A session without customer_id is
    // listed as "?".
    ASSERT_TRUE(ui.click("Load sessions"));
    EXPECT_FALSE(app->tabs.get<screens::SessionsTabState>().open_customer);
    EXPECT_TRUE(ui.find("sess_?"));

    ui.frames(2);
    ASSERT_TRUE(ui.click("Open##sess_c1"));
    EXPECT_EQ(app->tabs.get<screens::SessionsTabState>().open_customer,
              std::optional<std::string>("c1"));
    ui.frames(2);
    EXPECT_EQ(label("sess_c1_transcript"), "Loading transcript\u2026");

    // The export below uses the tab's agent, edited after the load, trimmed to "agent-2", while
    // the earlier load and transcript used agent-1.
    app->tabs.get<screens::SessionsTabState>().agent_id = " agent-2 ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Export JSON##sess_?"));
    // Of 120 messages only the last 50 are shown: rows 70 to 119, labelled "71" to "120".
    Json messages = Json::array();
    for (int i = 1; i <= 120; ++i)
        messages.push_back(Json{{"role", i % 2 ? "user" : "User"}, {"content", std::to_string(i)}});
    state()->customer_transcript = Json{{"messages", messages}};
    ui.frames(3);
    EXPECT_FALSE(ui.find("sess_c1_msg_69"));
    EXPECT_EQ(label("sess_c1_msg_70"), "71");
    EXPECT_EQ(label("sess_c1_msg_119"), "120");

    // Hide only closes the transcript, so exactly three commands are expected: the load, the
    // transcript request and the export.
    ASSERT_TRUE(ui.click("Hide##sess_c1"));
    EXPECT_FALSE(app->tabs.get<screens::SessionsTabState>().open_customer);
    const auto commands = sent();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0], Command{cmd::LoadCustomerSessions{"agent-1"}});
    EXPECT_EQ(commands[1], (Command{cmd::LoadCustomerTranscript{"agent-1", "c1"}}));
    const auto* exported = ordyn_velk::get_if<cmd::ExportCustomerSession>(&commands[2]);
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->agent_id, "agent-2");
    EXPECT_EQ(exported->customer_id, "?");
    EXPECT_EQ(exported->format, "json");
    EXPECT_NE(exported->path.find("ordyn-session-agent-2-?-"), std::string::npos);

    // With no agent in either place, Open and both exports are disabled.
    state()->agent_id.reset();
    app->tabs.get<screens::SessionsTabState>().agent_id = "  ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Open##sess_c1")->enabled);
    EXPECT_FALSE(ui.find("Export MD##sess_c1")->enabled);
}

}  // namespace
