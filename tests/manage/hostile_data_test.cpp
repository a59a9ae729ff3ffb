// Every Manage tab drawn over server answers made to break it: wrong types,
// missing members, huge lists, records of many keys, deep nesting, invalid
// UTF-8, control characters and texts that would change a widget's id. The
// tabs must draw without a toolkit assertion or an escaping exception, give
// every widget an id of its own and show the server's text as text.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "hostile_text.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_collections.hpp"
#include "screens/manage/manage_evals.hpp"
#include "screens/manage/manage_goals_state.hpp"
#include "screens/manage/manage_memory.hpp"
#include "screens/manage/manage_sessions.hpp"

#include <imgui_internal.h>

namespace {

using Json = nlohmann::json;
namespace screens = ordyn_gui::screens;

Json deep(int levels) {
    Json v = "bottom";
    for (int i = 0; i < levels; ++i)
        v = Json::array({std::move(v)});
    return v;
}

// The members any Manage list reads.
const char* const kKeys[] = {"id",
                             "name",
                             "title",
                             "status",
                             "description",
                             "customer_id",
                             "agent_id",
                             "url",
                             "event_type",
                             "collection",
                             "cron_expression",
                             "function_label",
                             "timezone",
                             "key",
                             "value",
                             "action",
                             "target_type",
                             "target_id",
                             "created_at",
                             "changes",
                             "eval_id",
                             "case_index",
                             "dismissed",
                             "prompt",
                             "category",
                             "role",
                             "content",
                             "last_activity",
                             "message_count",
                             "invocation_count",
                             "delivery_count",
                             "failure_count",
                             "enabled",
                             "pass_rate",
                             "passed",
                             "total_cases",
                             "started_at",
                             "case_count",
                             "signature_header",
                             "call_depth",
                             "tokens",
                             "cost_usd_micros",
                             "turn_at",
                             "success",
                             "tools_used",
                             "chat_id",
                             "level",
                             "steps",
                             "plan",
                             "variables",
                             "default",
                             "source",
                             "type",
                             "tokens_today",
                             "cost_today_usd",
                             "task_id",
                             "read",
                             "write",
                             "delete_resolved",
                             "parameters"};

// Every value a member may take: each hostile text, then each value of the
// wrong shape, and the flag form {"type": "bool", "value": …} the server
// writes for some switches; without `large`, only the small ones. The huge
// array stays out: a huge list is a shape of its own below, and one per
// member would make every cache gigabytes.
std::vector<Json> hostile_values(bool large) {
    std::vector<Json> out;
    for (const auto& h : ordyn_testing::hostile_texts()) {
        if (large || h.text.size() <= 1000) out.emplace_back(Json::string_t(h.text));
    }
    for (const auto& v : ordyn_testing::hostile_json_values()) {
        if (v.name == "huge array") continue;
        if (!large && (v.name == "deep nesting" || v.name == "wide object")) continue;
        out.push_back(v.value);
    }
    out.emplace_back(Json{{"type", "bool"}, {"value", "###x"}});
    return out;
}

// `count` list entries: objects with every member, cycling through the
// values so each member meets each of them, and a few entries that are no
// object at all. Past the first 4 entries the large values stay out, so
// that a list stays a list of many entries, not of many megabytes.
Json hostile_list(std::size_t count) {
    const std::vector<Json> all = hostile_values(true);
    const std::vector<Json> light = hostile_values(false);
    Json list = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<Json>& values = i < 4 ? all : light;
        Json item = Json::object();
        std::size_t k = 0;
        for (const char* key : kKeys)
            item[key] = values[(i + k++) % values.size()];
        list.push_back(std::move(item));
    }
    list.push_back(42);
    list.push_back(nullptr);
    list.push_back("item");
    list.push_back(Json::array());
    list.push_back(Json::object());
    return list;
}

// A record of 70 keys, beyond the toolkit's 64 table columns.
Json wide_record() {
    Json record = Json::object();
    for (int i = 0; i < 70; ++i)
        record["field_" + std::to_string(100 + i)] = "##" + std::to_string(i);
    return record;
}

// One answer that every list reads its own members from.
Json union_answer(std::size_t count) {
    Json list = hostile_list(count);
    Json wide = Json::array({wide_record(), wide_record()});
    for (const auto& item : list)
        wide.push_back(item);
    Json names = Json::array();
    for (const auto& h : ordyn_testing::hostile_texts())
        names.push_back(h.text);
    names.push_back(42);
    Json answer = Json::object();
    for (const char* key :
         {"items", "tasks", "templates", "goals", "traces", "messages", "memories", "tools",
          "webhooks", "collections", "top_agents_by_cost_today", "session_approvals"}) {
        answer[key] = list;
    }
    answer["records"] = wide;
    answer["active"] = names;
    answer["available"] = names;
    answer["memory"] = wide_record();
    answer["fields"] = wide_record();
    answer["schema"] = Json{{"fields", wide_record()}};
    answer["count"] = -5;
    answer["active_count"] = "x";
    answer["agents"] = Json{{"total", "many"}, {"enabled", -3}};
    answer["spend_today"] = Json{{"total_cost_usd", "free"}};
    answer["default"] = "###x";
    answer["goal"] = list[0];
    for (const auto& h : ordyn_testing::hostile_texts())
        answer[h.text.empty() ? std::string("empty") : h.text] = h.text;
    return answer;
}

struct Shape {
    const char* name;
    std::function<Json()> make;
};

const Shape kShapes[] = {
    {"every_member_hostile", [] { return union_answer(24); }},
    {"huge_list", [] { return union_answer(200); }},
    {"list_as_answer",
     [] {
         Json l = hostile_list(30);
         l.insert(l.begin(), wide_record());
         return l;
     }},
    {"string", [] { return Json("###x"); }},
    {"number", [] { return Json(-1); }},
    {"null", [] { return Json(nullptr); }},
    {"deep",
     [] {
         Json a = union_answer(3);
         // As deep as the client lets an answer through.
         a["items"][0]["name"] = deep(256);
         a["memory"]["deep"] = deep(256);
         return a;
     }},
};

// Every panel cache at once.
void fill_caches(ordyn_gui::app::SharedState& s, const Json& answer) {
    for (std::optional<Json>* cache : {&s.orchestration_tree,
                                       &s.memory_entries,
                                       &s.collections_info,
                                       &s.goals,
                                       &s.tasks,
                                       &s.tools,
                                       &s.permissions,
                                       &s.config,
                                       &s.webhook_configs,
                                       &s.triggers,
                                       &s.schedules,
                                       &s.audit_log,
                                       &s.evals,
                                       &s.eval_runs,
                                       &s.deployment_stats,
                                       &s.customer_memory,
                                       &s.customer_sessions,
                                       &s.customer_transcript,
                                       &s.webhooks,
                                       &s.webhook_receivers,
                                       &s.lessons,
                                       &s.backend_templates,
                                       &s.backend_template_result,
                                       &s.collection_page,
                                       &s.goal_templates,
                                       &s.goal_detail,
                                       &s.tool_result}) {
        *cache = answer;
    }
    // A few chats for the Orchestrations tab's picker; the chat list beside
    // the panel is not what this test is about.
    const Json* chats =
        answer.is_object() && answer.contains("items") ? &answer.at("items") : nullptr;
    s.chats.clear();
    for (std::size_t i = 0; chats && chats->is_array() && i < chats->size() && i < 8; ++i)
        s.chats.push_back((*chats)[i]);
}

class ManageHostileData : public frame_tests::FrameTestBase {
  protected:
    ManageHostileData() {
        app->manage_open = true;
        show(ordyn_gui::app::screen::Chat{});
    }

    // The other screens drawn beside the panel have sweeps of their own.
    static bool in_manage_panel(ImGuiID window) {
        const ImGuiWindow* w = ImGui::FindWindowByID(window);
        return w && std::string_view(w->Name).find("manage_panel") != std::string_view::npos;
    }

    std::vector<std::string> repeated_ids() const {
        return FrameTestBase::repeated_ids(in_manage_panel);
    }
};

// One answer shape per test, so each stays well inside a test's time.
class ManageHostileShapes : public ManageHostileData,
                            public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ManageHostileShapes, EveryTabDrawsHostileAnswersAsData) {
    struct Tab {
        std::uint8_t index;
        std::size_t memory_subtab = 0;
    };
    std::vector<Tab> tabs;
    for (std::uint8_t t = 0; t < screens::manage_tab_labels().size(); ++t)
        tabs.push_back({t});
    tabs.push_back({0, 1});  // customer memory

    {
        const Shape& shape = kShapes[GetParam()];
        // Filled once: the answers are large, and no tab changes them.
        fill_caches(*state(), shape.make());
        const Json answer = state()->tool_result.value_or(Json());
        for (const Tab& tab : tabs) {
            SCOPED_TRACE(std::string(shape.name) + " / " +
                         std::string(screens::manage_tab_labels()[tab.index]));
            app->manage_tab = tab.index;
            app->tabs.get<screens::MemoryTabState>().subtab = tab.memory_subtab;
            app->tabs.get<screens::CollectionsTabState>().browse_name = "c";
            app->tabs.get<screens::CollectionsTabState>().show_schema = true;
            app->tabs.get<screens::CollectionsTabState>().collection_schema = answer;
            app->tabs.get<screens::EvalsTabState>().expanded_id = "?";
            app->tabs.get<screens::SessionsTabState>().open_customer = "?";
            app->tabs.get<screens::SessionsTabState>().agent_id = "agent";
            app->tabs.get<screens::GoalsTabState>().goal_detail_id = "?";
            ASSERT_NO_THROW(ui.frames(1));
            EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ManageHostileShapes,
                         ::testing::Range<std::size_t>(0, std::size(kShapes)),
                         [](const auto& info) { return std::string(kShapes[info.param].name); });

// The texts that would have changed a widget's id are drawn whole, as text.
TEST_F(ManageHostileData, IdCharactersInServerTextAreShownAsText) {
    const Json answer = union_answer(40);
    struct Case {
        screens::ManageTab tab;
        const char* text;
    };
    const Case cases[] = {
        {screens::ManageTab::Collections, "Select##other"},  // a grid cell
        {screens::ManageTab::Collections, "###x"},
        {screens::ManageTab::Sessions, "###x"},  // a customer id
        {screens::ManageTab::Sessions, "%s%n%s%n%d"},
        {screens::ManageTab::Triggers, "Select##other"},  // a name
        {screens::ManageTab::Webhooks, "###x"},
        {screens::ManageTab::Goals, "Select##other"},        // a title
        {screens::ManageTab::Goals, "%s%n%s%n%d"},           // a status
        {screens::ManageTab::Permissions, "###x"},           // the default level
        {screens::ManageTab::Permissions, "Select##other"},  // a tool or collection name
        {screens::ManageTab::Migration, "Select##other"},    // a value in the result
        {screens::ManageTab::Migration, "###x:"},            // a key in the result
        {screens::ManageTab::Config, "Select##other"},
        {screens::ManageTab::Tools, "Select##other"},  // a name, a description
        {screens::ManageTab::Tools, "###x"},
        {screens::ManageTab::Tools, "%s%n%s%n%d"},
        {screens::ManageTab::Templates, "Select##other"},  // a title, a category
        {screens::ManageTab::Templates, "###x"},
        {screens::ManageTab::Templates, "%s%n%s%n%d"},
    };
    fill_caches(*state(), answer);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(screens::manage_tab_labels()[static_cast<int>(c.tab)]) + " " +
                     c.text);
        app->manage_tab = static_cast<std::uint8_t>(c.tab);
        app->tabs.get<screens::CollectionsTabState>().browse_name = "c";
        app->tabs.get<screens::CollectionsTabState>().collection_schema.reset();
        app->tabs.get<screens::SessionsTabState>().agent_id = "agent";
        ui.frames(3);
        EXPECT_TRUE(drawn_whole(c.text));
    }
}

// A tool's parameters are server keys: each is shown as text in a row of
// its own, and the section keeps one id however the tools are named.
TEST_F(ManageHostileData, ToolParametersShowHostileKeysAsText) {
    app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Tools);
    for (const auto& h : ordyn_testing::hostile_texts()) {
        SCOPED_TRACE(std::string(h.name));
        const Json props = {{h.text, {{"type", h.text}, {"description", h.text}}},
                            {h.text + "##2", {{"type", "string"}}},
                            {"plain", h.text}};
        state()->tools =
            Json{{"tools",
                  {{{"name", "t"}, {"parameters", {{"properties", props}, {"required", {h.text}}}}},
                   {{"name", h.text}, {"parameters", {{"properties", props}}}},
                   {{"name", h.text}, {"parameters", {{"properties", props}}}}}}};
        ui.frames(2);
        if (!ui.find("required")) ASSERT_TRUE(ui.click("tool_params_t"));
        ui.frames(2);
        EXPECT_TRUE(ui.find("required"));
        EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
        // The texts that would have changed a widget's id.
        if (h.text.size() < 100 &&
            (h.text.find('#') != std::string::npos || h.text.find('%') != std::string::npos))
            EXPECT_TRUE(drawn_whole(h.text)) << "parameter name";
    }
}

// A session card's three buttons act on their own customer, whatever the id.
TEST_F(ManageHostileData, SessionButtonsKeepTheirCustomer) {
    state()->customer_sessions = Json{
        {"items",
         {{{"customer_id", "a###x"}}, {{"customer_id", "b###x"}}, {{"customer_id", "a###x"}}}}};
    app->tabs.get<screens::SessionsTabState>().agent_id = "agent";
    app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Sessions);
    ui.frames(3);
    sent();
    ASSERT_TRUE(ui.click("Open##sess_row1"));
    ui.frames(2);
    EXPECT_EQ(app->tabs.get<screens::SessionsTabState>().open_customer, "b###x");
    EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
}

}  // namespace
