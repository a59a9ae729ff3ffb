// The Manage window's Audit tab: who changed which agent, trigger or
// webhook, filtered by target type, action and target id.

#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/commands_insights.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_audit.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;
namespace jr = ordyn_velk::json_read;
namespace utf8 = ordyn_velk::utf8;

namespace {

// Matching is exact and case-sensitive; any other action, such as "Create", gets the Muted tone.
kit::BadgeTone action_tone(std::string_view action) {
    if (action == "create") return kit::BadgeTone::Success;
    if (action == "delete") return kit::BadgeTone::Error;
    if (action == "update") return kit::BadgeTone::Info;
    return kit::BadgeTone::Muted;
}

// A field that is empty or only whitespace means "any" and becomes nullopt; otherwise the trimmed
// text is sent.
std::optional<std::string> filter_value(const std::string& buffer) {
    const std::string_view v = trim(buffer);
    return v.empty() ? std::nullopt : std::optional<std::string>(v);
}

// Like manage_text_field: `id` starts with two characters that are dropped when the item is
// recorded, so it needs at least two.
void filter_field(const char* id, const char* hint, float width, std::string& value) {
    fit_next_item_width(width);
    kit::im::input_text_with_hint(id, hint, &value);
    kit::record_last_item(id + 2, hint);
}

// All ids in the card derive from `entry.key`, which parse_audit builds through RowKeys for each
// row.
void audit_card(const AuditRow& entry) {
    const kit::Palette& pal = kit::palette();
    const std::string& id = entry.key;
    kit::card({.id = id, .hoverable = true}, [&] {
        {
            kit::Row row(id + "_row", kit::RowOptions{.wrap = true});
            row.item([&] {
                kit::badge({.text = entry.action,
                            .tone = action_tone(entry.action),
                            .max_width = kit::Row::wrap_line_width()});
            });
            // The target type takes what is left on the line, but at least 40, and is elided past
            // that.
            row.item([&] {
                kit::text_elided(entry.target_type, std::max(row.remaining_width(), 40.0f),
                                 kit::kDefaultTextSize, pal.text, kit::FontFace::Bold);
            });
            row.item([&] {
                kit::text_elided(entry.created_at, kit::Row::wrap_line_width(),
                                 kit::text_scale::detail, pal.text_dim);
            });
            // The row is ended before the target id, so the id starts on its own line under the
            // row.
            row.end();
        }
        kit::text_elided(entry.target_id, ImGui::GetContentRegionAvail().x, kit::text_scale::label,
                         pal.text_muted);
        // The changes text shows only when the entry carried a string `changes` member, and it is
        // recorded under the key with "_changes" added.
        if (entry.changes) {
            kit::text_wrapped(*entry.changes, kit::text_scale::detail, pal.text_dim);
            kit::record_last_item(id + "_changes", *entry.changes);
        }
    });
}

}  // namespace

void audit_tab(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::card({.id = "audit_filter"}, [&] {
        kit::text_wrapped("Filter the audit log. Empty fields mean \"any\".",
                          kit::text_scale::label, pal.text_muted);
        kit::space(2);
        // The buttons only set flags inside the row; the commands are sent after row.end, once the
        // row is finished.
        bool apply = false, clear = false;
        // Wraps: the window is narrower than the three fields and buttons.
        kit::Row row("audit_filter_row", kit::RowOptions{.wrap = true});
        row.item([&] {
            filter_field("##audit_filter_target_type", "target_type (agent, trigger, webhook, ...)",
                         220, app.tabs.get<AuditTabState>().target_type);
        });
        row.item([&] {
            filter_field("##audit_filter_action", "action (create, update, delete, ...)", 180,
                         app.tabs.get<AuditTabState>().action);
        });
        row.item([&] {
            filter_field("##audit_filter_target_id", "target_id", 160,
                         app.tabs.get<AuditTabState>().target_id);
        });
        row.item([&] {
            apply =
                kit::button("Apply##audit", kit::ButtonVariant::Primary, kit::ButtonSize::Small);
        });
        row.item([&] {
            clear =
                kit::button("Clear##audit", kit::ButtonVariant::Secondary, kit::ButtonSize::Small);
        });
        row.end();
        // The command takes target type, target id and action, in that order, which is not the
        // order of the fields on screen.
        if (apply) {
            app.send(
                cmd::LoadAuditLogFiltered{filter_value(app.tabs.get<AuditTabState>().target_type),
                                          filter_value(app.tabs.get<AuditTabState>().target_id),
                                          filter_value(app.tabs.get<AuditTabState>().action)});
        } else if (clear) {
            // Clear empties all three fields and reloads the unfiltered log.
            app.tabs.get<AuditTabState>().target_type.clear();
            app.tabs.get<AuditTabState>().action.clear();
            app.tabs.get<AuditTabState>().target_id.clear();
            app.send(cmd::LoadAuditLog{});
        }
    });
    kit::space(8);

    // read_rows reads `audit_log` from the shared state and turns the answer into rows with
    // parse_audit.
    const auto& entries =
        read_rows(app.shared, app.tabs.get<AuditTabState>().rows, &app::SharedState::audit_log,
                  [](const Json& answer) { return parse_audit(answer); });
    // A list that has not loaded and an empty list both show the same "No audit entries" line.
    if (!entries || entries->empty()) {
        kit::text_wrapped("No audit entries match the current filter.", kit::text_scale::label,
                          pal.text_dim);
        return;
    }
    for (std::size_t i = 0; i < entries->size(); ++i) {
        // The position scopes each card's ImGui ids, on top of the card's own key.
        ImGui::PushID(static_cast<int>(i));
        audit_card((*entries)[i]);
        ImGui::PopID();
    }
}

std::vector<AuditRow> parse_audit(const Json& answer) {
    std::vector<AuditRow> rows;
    // An answer with no items yields an empty list.
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& entry : *items) {
        AuditRow row;
        // Missing fields become "?" and are capped at 40, 200, 200 and 80 for action, target type,
        // target id and time.
        row.action = row_string(entry, "action", "?", 40);
        row.target_type = row_string(entry, "target_type", "?", 200);
        row.target_id = row_string(entry, "target_id", "?", 200);
        row.created_at = row_string(entry, "created_at", "?", 80);
        // The key base joins the first 8 characters of the target id with the first 20 of the
        // time. For example, "agent-12345" gives "audit_agent-12_…". RowKeys gets this base
        // together with the row's position.
        row.key = keys.key(fmt::format("audit_{}_{}", utf8::first_chars(row.target_id, 8),
                                       utf8::first_chars(row.created_at, 20)),
                           rows.size());
        // Changes are kept only when the member is a string, and they are capped at 200.
        if (const Json* changes = jr::string_member(entry, "changes"))
            row.changes = row_text(changes->get_ref<const std::string&>(), 200);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace ordyn_gui::screens
