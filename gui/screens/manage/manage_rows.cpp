#include "screens/manage/manage_rows.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage_collections.hpp"
#include "screens/manage/manage_format.hpp"

namespace ordyn_gui::screens {

namespace jr = ordyn_velk::json_read;
namespace utf8 = ordyn_velk::utf8;
using Json = nlohmann::json;

namespace {

// Printable ASCII without "#", the one character the toolkit reads in an id.
bool plain_id(std::string_view id) {
    if (id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return c > ' ' && c < 0x7f && c != '#'; });
}

// A flag given either as a boolean or as {"type": "bool", "value": …}.
bool enabled_flag(const Json& object) {
    const Json* v = jr::member(object, "enabled");
    if (v && v->is_object()) v = jr::member(*v, "value");
    return !(v && v->is_boolean()) || v->get<bool>();
}

const Json* items_or_empty(const Json& answer) {
    const Json* items = jr::items_of(answer);
    return items && !items->empty() ? items : nullptr;
}

}  // namespace

std::string row_text(std::string_view raw, std::size_t max_chars, bool keep_lines) {
    return utf8::display_text(raw, max_chars, keep_lines);
}

std::string row_string(const Json& object, std::string_view key, std::string_view fallback,
                       std::size_t max_chars) {
    const Json* v = jr::string_member(object, key);
    return row_text(v ? std::string_view(v->get_ref<const std::string&>()) : fallback, max_chars);
}

std::optional<std::string> row_optional(const Json& object, std::string_view key) {
    const Json* v = jr::string_member(object, key);
    if (!v || v->get_ref<const std::string&>().empty()) return std::nullopt;
    return row_text(v->get_ref<const std::string&>());
}

std::string RowKeys::key(std::string_view id, std::size_t index) {
    std::string out = plain_id(id) ? std::string(id) : fmt::format("row{}", index);
    // "row3" may also be a plain id given by the server: the second comer
    // takes an index key that no plain id below can claim again.
    if (!taken_.insert(out).second) {
        out = fmt::format("row{}", index);
        while (!taken_.insert(out).second)
            out += "_";
    }
    return out;
}

std::optional<std::vector<TaskRow>> parse_tasks(const Json& answer) {
    const Json* tasks = jr::array_member(answer, "tasks");
    if (!tasks) return std::nullopt;
    std::vector<TaskRow> rows;
    rows.reserve(tasks->size());
    RowKeys keys;
    for (const Json& task : *tasks) {
        TaskRow row;
        row.id = jr::string_or(task, "id", jr::string_or(task, "task_id", "?"));
        row.key = keys.key(row.id, rows.size());
        row.name = row_string(task, "name", "unnamed");
        row.status = row_string(task, "status", "unknown", 40);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ToggleRow> parse_triggers(const Json& answer) {
    std::vector<ToggleRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& t : *items) {
        ToggleRow row;
        row.id = jr::string_or(t, "id", "?");
        row.key = keys.key(row.id, rows.size());
        row.name = row_string(t, "name", "(unnamed)");
        row.enabled = jr::bool_or(t, "enabled", true);
        row.detail =
            fmt::format("{} on {} \u2192 {}", row_string(t, "event_type", "?", 40),
                        row_string(t, "collection", "?", 200),
                        row_text(utf8::first_chars(jr::string_or(t, "agent_id", "?"), 12)));
        row.invocations = jr::count_or_zero(t, "invocation_count");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ToggleRow> parse_schedules(const Json& answer) {
    std::vector<ToggleRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& sch : *items) {
        ToggleRow row;
        row.id = jr::string_or(sch, "id", "?");
        row.key = keys.key(row.id, rows.size());
        row.name = row_string(sch, "name", "(unnamed)");
        row.enabled = jr::bool_or(sch, "enabled", true);
        row.detail = fmt::format("{}  \u2192  {}", row_string(sch, "cron_expression", "?", 200),
                                 row_string(sch, "function_label", "?", 200));
        if (const Json* d = jr::string_member(sch, "description"))
            row.description = row_text(d->get_ref<const std::string&>(), kRowTextChars, true);
        row.timezone = row_string(sch, "timezone", {}, 80);
        row.invocations = jr::count_or_zero(sch, "invocation_count");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<WebhookRow> parse_webhooks(const Json& answer) {
    std::vector<WebhookRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& item : *items) {
        WebhookRow row;
        row.id = jr::string_or(item, "id", "?");
        row.key = keys.key(row.id, rows.size());
        row.name = row_string(item, "name", "(unnamed)");
        row.event_type = row_string(item, "event_type", "?", 80);
        row.url = row_string(item, "url", "?");
        row.enabled = jr::bool_or(item, "enabled", true);
        row.deliveries = jr::count_or_zero(item, "delivery_count");
        row.failures = jr::count_or_zero(item, "failure_count");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ReceiverRow> parse_receivers(const Json& answer) {
    std::vector<ReceiverRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& item : *items) {
        ReceiverRow row;
        row.id = value_to_text(jr::member(item, "id"));
        row.key = keys.key(row.id, rows.size());
        row.name = row_text(value_to_text(jr::member(item, "name")));
        row.detail =
            row_text(fmt::format("fn: {}  \u2022  header: {}  \u2022  url: /api/webhook/{}",
                                 value_to_text(jr::member(item, "function_label")),
                                 value_to_text(jr::member(item, "signature_header")), row.name));
        row.enabled = enabled_flag(item);
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace {

std::string memory_value_text(const Json& v) {
    return row_text(v.is_string() ? v.get_ref<const std::string&>() : json_text(v));
}

}  // namespace

std::optional<std::vector<MemoryRow>> parse_chat_memory(const Json& answer) {
    const Json* memory = jr::object_member(answer, "memory");
    if (!memory) return std::nullopt;
    std::vector<MemoryRow> rows;
    RowKeys keys;
    for (auto it = memory->begin(); it != memory->end(); ++it) {
        rows.push_back({keys.key(it.key(), rows.size()), it.key(), row_text(it.key(), 200),
                        memory_value_text(it.value())});
    }
    return rows;
}

std::vector<MemoryRow> parse_customer_memory(const Json& answer) {
    std::vector<MemoryRow> rows;
    const Json* items = jr::array_member(answer, "memories");
    if (!items) return rows;
    RowKeys keys;
    static const Json kNull;
    for (const Json& item : *items) {
        const std::string name = jr::string_or(item, "key", "?");
        const Json* value = jr::member(item, "value");
        rows.push_back({keys.key(name, rows.size()), name, row_text(name, 200),
                        memory_value_text(value ? *value : kNull)});
    }
    return rows;
}

DeploymentStats parse_deployment_stats(const Json& answer) {
    static const Json kNone;
    auto object = [](const Json& parent, std::string_view key) -> const Json& {
        const Json* m = jr::object_member(parent, key);
        return m ? *m : kNone;
    };
    // Amounts that are not finite numbers count as nothing spent.
    auto amount = [](const Json& parent, std::string_view key) {
        const double v = jr::number_or(parent, key, 0.0);
        return std::isfinite(v) ? v : 0.0;
    };
    DeploymentStats out;
    const Json& agents = object(answer, "agents");
    out.agents_total = jr::count_or_zero(agents, "total");
    out.agents_enabled = jr::count_or_zero(agents, "enabled");
    out.agents_paused = jr::count_or_zero(agents, "paused");
    const Json& spend = object(answer, "spend_today");
    out.total_tokens = jr::count_or_zero(spend, "total_tokens");
    out.total_calls = jr::count_or_zero(spend, "total_calls");
    out.total_cost_usd = amount(spend, "total_cost_usd");
    if (const Json* top = jr::array_member(answer, "top_agents_by_cost_today")) {
        for (const Json& a : *top) {
            TopAgentRow row;
            row.enabled = jr::bool_or(a, "enabled", true);
            row.name = row_string(a, "name", "?", 200);
            const std::string id = jr::string_or(a, "agent_id", "?");
            row.agent_id = row_text(utf8::prefix_bytes(id, 20), 20);
            row.tokens_today = jr::count_or_zero(a, "tokens_today");
            row.cost_today_usd = amount(a, "cost_today_usd");
            out.top_agents.push_back(std::move(row));
        }
    }
    out.schedules = jr::count_or_zero(object(answer, "schedules"), "count");
    out.gemini_caches = jr::count_or_zero(object(answer, "gemini_caches"), "count");
    return out;
}

std::vector<AuditRow> parse_audit(const Json& answer) {
    std::vector<AuditRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& entry : *items) {
        AuditRow row;
        row.action = row_string(entry, "action", "?", 40);
        row.target_type = row_string(entry, "target_type", "?", 200);
        row.target_id = row_string(entry, "target_id", "?", 200);
        row.created_at = row_string(entry, "created_at", "?", 80);
        row.key = keys.key(fmt::format("audit_{}_{}", utf8::first_chars(row.target_id, 8),
                                       utf8::first_chars(row.created_at, 20)),
                           rows.size());
        if (const Json* changes = jr::string_member(entry, "changes"))
            row.changes = row_text(changes->get_ref<const std::string&>(), 200);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<EvalRow> parse_evals(const Json& answer) {
    std::vector<EvalRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& item : *items) {
        EvalRow row;
        row.id = jr::string_or(item, "id", "?");
        row.key = keys.key(row.id, rows.size());
        row.name = row_string(item, "name", "(unnamed)");
        row.case_count = jr::count_or_zero(item, "case_count");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<EvalRunRow> parse_eval_runs(const Json& answer, std::size_t limit) {
    std::vector<EvalRunRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    for (std::size_t i = 0; i < items->size() && i < limit; ++i) {
        const Json& run = (*items)[i];
        EvalRunRow row;
        row.pass_rate = jr::number_or(run, "pass_rate", 0.0);
        row.passed = jr::count_or_zero(run, "passed");
        row.total_cases = jr::count_or_zero(run, "total_cases");
        row.when =
            fmt::format("{} \u00b7 {}", row_string(run, "started_at", "?", 80),
                        row_text(utf8::first_chars(jr::string_or(run, "agent_id", "?"), 12), 12));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<BackendTemplateRow> parse_backend_templates(const Json& answer) {
    std::vector<BackendTemplateRow> rows;
    const Json* list = jr::array_member(answer, "templates");
    if (!list) return rows;
    for (const Json& t : *list) {
        BackendTemplateRow row;
        row.name = value_to_text(jr::member(t, "name"));
        row.shown = row_text(row.name, 200);
        row.category = row_text(value_to_text(jr::member(t, "category")), 40);
        row.description = row_text(to_single_line(value_to_text(jr::member(t, "description"))));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<SessionRow> parse_sessions(const Json& answer) {
    std::vector<SessionRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& session : *items) {
        SessionRow row;
        row.customer_id = jr::string_or(session, "customer_id", "?");
        row.key = keys.key(row.customer_id, rows.size());
        row.customer_shown = row_text(row.customer_id, 200);
        row.message_count = jr::count_or_zero(session, "message_count");
        row.last_activity = row_string(session, "last_activity", "?", 80);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::vector<TranscriptLine>> parse_transcript(const Json& answer, std::size_t tail) {
    const Json* messages = jr::array_member(answer, "messages");
    if (!messages || messages->empty()) return std::nullopt;
    std::vector<TranscriptLine> lines;
    const std::size_t first = messages->size() > tail ? messages->size() - tail : 0;
    for (std::size_t i = first; i < messages->size(); ++i) {
        const Json& m = (*messages)[i];
        const Json* content = jr::string_member(m, "content");
        lines.push_back({i, row_string(m, "role", "?", 40),
                         content ? row_text(content->get_ref<const std::string&>(), 20000, true)
                                 : std::string()});
    }
    return lines;
}

CollectionLists parse_collection_lists(const Json& info) {
    auto names = [&](std::string_view key) {
        std::vector<std::string> out;
        if (const Json* list = jr::array_member(info, key)) {
            for (const Json& v : *list)
                if (v.is_string()) out.push_back(v.get<std::string>());
        }
        return out;
    };
    CollectionLists lists;
    RowKeys keys;
    auto row = [&](std::string name) {
        const std::size_t index = lists.active.size() + lists.available.size();
        return CollectionName{keys.key(name, index), name, row_text(name, 200)};
    };
    const std::vector<std::string> active = names("active");
    for (const auto& name : active)
        lists.active.push_back(row(name));
    for (auto& name : names("available")) {
        if (std::find(active.begin(), active.end(), name) == active.end())
            lists.available.push_back(row(std::move(name)));
    }
    return lists;
}

RecordPage parse_record_page(const std::optional<Json>& schema, const Json& page) {
    RecordPage out;
    if (!page.is_array()) return out;
    out.size = page.size();
    std::vector<std::string> keys = browse_columns(schema, page);
    if (keys.size() > kGridColumns) {
        out.hidden_columns = keys.size() - kGridColumns;
        keys.resize(kGridColumns);
    }
    for (const auto& k : keys)
        out.columns.push_back(row_text(k, 40));
    out.records.reserve(page.size());
    out.cells.reserve(page.size());
    for (const Json& record : page) {
        std::vector<std::string> cells;
        cells.reserve(keys.size());
        for (const auto& k : keys)
            cells.push_back(row_text(collection_cell_text(jr::member(record, k)), 80));
        out.cells.push_back(std::move(cells));
        out.records.push_back(record);
    }
    return out;
}

PermissionsView parse_permissions(const Json& answer) {
    PermissionsView view;
    view.fallback = jr::string_or(answer, "default", "allow");
    view.fallback_shown = row_text(view.fallback, 40);
    if (const Json* tools = jr::array_member(answer, "tools")) {
        std::vector<PermissionToolRow> rows;
        rows.reserve(tools->size());
        RowKeys keys;
        for (const Json& t : *tools) {
            PermissionToolRow row;
            row.name = jr::string_or(t, "name", "?");
            row.key = keys.key(row.name, rows.size());
            row.shown = row_text(row.name, 200);
            row.level = jr::string_or(t, "level", view.fallback);
            row.level_shown = row_text(row.level, 40);
            rows.push_back(std::move(row));
        }
        view.tools = std::move(rows);
    }
    if (const Json* collections = jr::array_member(answer, "collections")) {
        static constexpr std::string_view kOps[kPermissionOps] = {"read", "write", "delete"};
        RowKeys keys;
        for (const Json& c : *collections) {
            PermissionCollectionRow row;
            row.name = jr::string_or(c, "name", "?");
            row.key = keys.key(row.name, view.collections.size());
            row.shown = row_text(row.name, 200);
            for (std::size_t op = 0; op < kPermissionOps; ++op) {
                row.explicit_levels[op] = jr::optional_string(c, kOps[op]);
                const std::string resolved =
                    jr::string_or(c, fmt::format("{}_resolved", kOps[op]),
                                  row.explicit_levels[op].value_or(view.fallback));
                row.levels_shown[op] = row_text(resolved, 40);
            }
            view.collections.push_back(std::move(row));
        }
    }
    if (const Json* approvals = jr::array_member(answer, "session_approvals")) {
        for (const Json& a : *approvals)
            if (a.is_string())
                view.approvals.push_back(row_text(a.get_ref<const std::string&>(), 200));
    }
    return view;
}

std::vector<ToolRow> parse_tools(const Json& answer) {
    std::vector<ToolRow> rows;
    const Json* tools = jr::array_member(answer, "tools");
    if (!tools) return rows;
    rows.reserve(tools->size());
    RowKeys keys;
    for (const Json& tool : *tools) {
        ToolRow row;
        row.name = jr::optional_string(tool, "name");
        row.key = keys.key(row.name.value_or("?"), rows.size());
        row.shown = row_text(row.name.value_or("?"), 200);
        row.source = row_string(tool, "source", {}, 40);
        row.description = row_string(tool, "description");
        const Json* params = jr::object_member(tool, "parameters");
        const Json* props = params ? jr::object_member(*params, "properties") : nullptr;
        if (props) {
            std::vector<std::string_view> required;
            if (const Json* req = jr::array_member(*params, "required")) {
                for (const Json& r : *req)
                    if (r.is_string()) required.push_back(r.get_ref<const std::string&>());
            }
            std::vector<ToolParamRow> params_rows;
            params_rows.reserve(props->size());
            RowKeys param_keys;
            for (auto it = props->begin(); it != props->end(); ++it) {
                ToolParamRow p;
                p.key = param_keys.key(it.key(), params_rows.size());
                p.name = row_text(it.key(), 200);
                p.type = row_string(it.value(), "type", "?", 80);
                if (const std::string d = row_string(it.value(), "description"); !d.empty())
                    p.description = "  " + d;
                p.required =
                    std::find(required.begin(), required.end(), it.key()) != required.end();
                params_rows.push_back(std::move(p));
            }
            row.params_label = fmt::format("Parameters ({})", props->size());
            row.params_node = fmt::format("{}###tool_params_{}", row.params_label, row.key);
            row.params = std::move(params_rows);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string tool_description(const std::vector<ToolRow>& tools, std::string_view name) {
    for (const ToolRow& t : tools)
        if (t.name == name) return t.description;
    return {};
}

}  // namespace ordyn_gui::screens
