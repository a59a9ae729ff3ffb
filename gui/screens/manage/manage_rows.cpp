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

}  // namespace

const Json* items_or_empty(const Json& answer) {
    const Json* items = jr::items_of(answer);
    return items && !items->empty() ? items : nullptr;
}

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

}  // namespace ordyn_gui::screens
