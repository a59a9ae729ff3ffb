// Every Manage list's parser, and those of the agent editor's and the
// Settings panel's cards, under arbitrary server answers. Besides not
// crashing: every text a row shows is valid UTF-8 without control
// characters, and the widget keys of one list are distinct.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ordyn_velk/utf8.hpp"
#include "screens/agents/agent_admin_cards.hpp"
#include "screens/manage/manage_audit.hpp"
#include "screens/manage/manage_automation.hpp"
#include "screens/manage/manage_backends.hpp"
#include "screens/manage/manage_collections.hpp"
#include "screens/manage/manage_config.hpp"
#include "screens/manage/manage_deployment.hpp"
#include "screens/manage/manage_evals.hpp"
#include "screens/manage/manage_goals.hpp"
#include "screens/manage/manage_lessons.hpp"
#include "screens/manage/manage_memory.hpp"
#include "screens/manage/manage_orchestrations.hpp"
#include "screens/manage/manage_permissions.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/manage/manage_sessions.hpp"
#include "screens/manage/manage_tools.hpp"
#include "screens/manage/manage_webhooks.hpp"
#include "screens/settings/settings.hpp"

namespace screens = ordyn_gui::screens;
using Json = nlohmann::json;

namespace {

// Traps on text that is not valid UTF-8 or that holds any byte below 0x20 or the byte 0x7f, so a
// tab or a line break in a row fails. Bytes of multi-byte sequences are all 0x80 or above and pass
// the byte loop.
void check_shown(std::string_view text) {
    if (!ordyn_velk::utf8::is_valid(text)) __builtin_trap();
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) __builtin_trap();
    }
}

// The same, where a text keeps its line breaks.
void check_lines(std::string_view text) {
    // A copy, since the view cannot be written. Only '\n' becomes a space: "a\nb" passes as "a b",
    // while "a\r\nb" still traps on the '\r'.
    std::string flat(text);
    for (char& c : flat)
        if (c == '\n') c = ' ';
    check_shown(flat);
}

// Takes any range whose rows have a `key` a string can be built from. insert reports false on a
// repeat, so two rows keyed "x" trap; an empty list passes.
template <class Rows>
void check_keys(const Rows& rows) {
    std::set<std::string> keys;
    for (const auto& row : rows)
        if (!keys.insert(row.key).second) __builtin_trap();
}

// Every parser over one answer.
void parse_all(const Json& answer) {
    // No task list means the answer is not read as tasks, and nothing is checked.
    if (const auto tasks = screens::parse_tasks(answer)) {
        check_keys(*tasks);
        for (const auto& t : *tasks) {
            check_shown(t.name);
            check_shown(t.status);
        }
    }
    // Both results sit in one braced list, so they must be of one type. Their descriptions go
    // through check_lines, so line breaks are allowed there but not in name or detail.
    for (const auto& rows : {screens::parse_triggers(answer), screens::parse_schedules(answer)}) {
        check_keys(rows);
        for (const auto& r : rows) {
            check_shown(r.name);
            check_shown(r.detail);
            check_lines(r.description);
        }
    }
    const auto webhooks = screens::parse_webhooks(answer);
    check_keys(webhooks);
    for (const auto& w : webhooks)
        check_shown(w.url);
    const auto receivers = screens::parse_receivers(answer);
    check_keys(receivers);
    for (const auto& r : receivers)
        check_shown(r.detail);
    if (const auto memory = screens::parse_chat_memory(answer)) {
        check_keys(*memory);
        for (const auto& m : *memory)
            check_shown(m.value);
    }
    // For these lists only the keys are checked; the texts they show are not.
    check_keys(screens::parse_customer_memory(answer));
    for (const auto& a : screens::parse_deployment_stats(answer).top_agents)
        check_shown(a.name);
    check_keys(screens::parse_audit(answer));
    check_keys(screens::parse_evals(answer));
    // The result is dropped: here only a crash or a sanitizer report counts.
    screens::parse_eval_runs(answer, 10);
    for (const auto& l : screens::parse_lessons(answer).items)
        check_shown(l.prompt);
    screens::parse_backend_templates(answer);
    const auto sessions = screens::parse_sessions(answer);
    check_keys(sessions);
    for (const auto& s : sessions)
        check_shown(s.customer_shown);
    // Transcript content keeps its line breaks, so it is checked as lines.
    if (const auto lines = screens::parse_transcript(answer, 50)) {
        for (const auto& l : *lines)
            check_lines(l.content);
    }
    // One set spans both lists, so a collection key must be distinct across active and available
    // together, not only within each.
    const auto lists = screens::parse_collection_lists(answer);
    std::set<std::string> collection_keys;
    for (const auto* list : {&lists.active, &lists.available}) {
        for (const auto& c : *list)
            if (!collection_keys.insert(c.key).second) __builtin_trap();
    }
    // The same answer is passed as both arguments. At most kGridColumns columns may come back, and
    // every record needs exactly one cell per column.
    const auto page = screens::parse_record_page(answer, answer);
    if (page.columns.size() > screens::kGridColumns) __builtin_trap();
    for (const auto& record : page.cells) {
        if (record.size() != page.columns.size()) __builtin_trap();
        for (const auto& cell : record)
            check_shown(cell);
    }
    screens::parse_traces(answer);

    const auto goals = screens::parse_goal_list(answer);
    check_keys(goals.rows);
    for (const auto& g : goals.rows) {
        check_shown(g.title);
        check_shown(g.status);
        check_lines(g.description);
    }
    const auto detail = screens::parse_goal_detail(answer);
    check_shown(detail.title);
    // Steps are optional; the title is checked either way.
    if (detail.steps) {
        for (const auto& step : *detail.steps) {
            check_shown(step.description);
            check_shown(step.type);
        }
    }
    const auto permissions = screens::parse_permissions(answer);
    check_shown(permissions.fallback_shown);
    // Tools are optional, but the fallback text and the collection rows are always checked.
    if (permissions.tools) {
        check_keys(*permissions.tools);
        for (const auto& t : *permissions.tools) {
            check_shown(t.shown);
            check_shown(t.level_shown);
        }
    }
    check_keys(permissions.collections);
    for (const auto& c : permissions.collections)
        for (const auto& level : c.levels_shown)
            check_shown(level);
    // Config rows are told apart by widget_key, not by the key they show, and that shown key must
    // still be displayable.
    const auto config = screens::parse_config(answer);
    std::set<std::string> config_keys;
    for (const auto& row : config.rows) {
        check_shown(row.key);
        check_shown(row.text);
        if (!config_keys.insert(row.widget_key).second) __builtin_trap();
    }
    for (const auto& hook : screens::parse_webhook_configs(answer).rows)
        check_shown(hook.url_shown);
    const auto tools = screens::parse_tools(answer);
    check_keys(tools);
    for (const auto& t : tools) {
        check_shown(t.shown);
        check_shown(t.source);
        check_shown(t.description);
        if (t.params) {
            check_keys(*t.params);
            for (const auto& p : *t.params) {
                check_shown(p.name);
                check_shown(p.type);
                check_shown(p.description);
            }
        }
    }
    const auto templates = screens::parse_goal_templates(answer);
    check_keys(templates.rows);
    for (const auto& t : templates.rows) {
        check_shown(t.title);
        check_shown(t.description);
        check_shown(t.category);
        check_shown(t.source);
    }
    // Trace rows need no distinct keys, only displayable texts.
    for (const auto& trace : screens::agent_trace_rows(answer)) {
        check_shown(trace.created_at);
        check_shown(trace.detail);
    }
    check_shown(screens::agent_usage_line(answer));
    screens::session_token_totals(answer);
    // Status rows must be distinct by id.
    std::set<std::string> status_ids;
    for (const auto& row : screens::server_status_rows(answer)) {
        check_shown(row.key);
        check_shown(row.value);
        if (!status_ids.insert(row.id).second) __builtin_trap();
    }
    // The generic tree view of the whole answer must also show clean keys and values.
    for (const auto& line : ordyn_gui::components::json_tree_lines(answer)) {
        check_shown(line.key);
        check_shown(line.value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // With exceptions off, a parse error gives a discarded value instead of throwing.
    Json answer = Json::parse(bytes, nullptr, false);
    // What is not JSON still arrives as a text: invalid UTF-8 inside a
    // string is what a lenient reader keeps.
    if (answer.is_discarded()) answer = Json(std::string(bytes));
    // The bare answer first, as a parser sees a top-level list.
    parse_all(answer);
    // The lists sit under these members; the fuzzer need not find them.
    for (const char* key :
         {"items", "goals", "tools", "templates", "memories", "messages", "today", "session"})
        parse_all(Json{{key, answer}});
    // Every input counts as read; failures come only through the traps.
    return 0;
}
