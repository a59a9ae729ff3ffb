#include "screens/manage/manage_rows.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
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
