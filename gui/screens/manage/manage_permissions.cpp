// The Manage window's Permissions tab: the levels that gate each tool and
// each collection, and the tools allowed for this session.

#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/text_scale.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/commands_workspace.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_permissions.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Any level other than the three known words gets the muted tone.
kit::BadgeTone level_tone(std::string_view level) {
    if (level == "deny") return kit::BadgeTone::Error;
    if (level == "confirm") return kit::BadgeTone::Warning;
    if (level == "allow") return kit::BadgeTone::Success;
    return kit::BadgeTone::Muted;
}

// A level the server names outside the three known words is drawn as a ghost button.
kit::ButtonVariant level_variant(std::string_view level) {
    if (level == "allow") return kit::ButtonVariant::Success;
    if (level == "confirm") return kit::ButtonVariant::Secondary;
    if (level == "deny") return kit::ButtonVariant::Destructive;
    return kit::ButtonVariant::Ghost;
}

}  // namespace

// Cycles allow → confirm → deny → allow; any unknown level restarts at "allow".
std::string next_level(std::string_view level) {
    if (level == "allow") return "confirm";
    if (level == "confirm") return "deny";
    return "allow";
}

// The default level is "default", or "allow" when that key is missing, and it fills every tool or
// collection that names no level of its own. view.tools stays empty when "tools" is absent, which
// hides its card, whereas an empty array gives a card with no rows. Each row key comes from
// RowKeys, given the name and the row's position.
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
        // This order is the read, write, delete argument order of SetCollectionPermission.
        static constexpr std::string_view kOps[kPermissionOps] = {"read", "write", "delete"};
        RowKeys keys;
        for (const Json& c : *collections) {
            PermissionCollectionRow row;
            row.name = jr::string_or(c, "name", "?");
            row.key = keys.key(row.name, view.collections.size());
            row.shown = row_text(row.name, 200);
            for (std::size_t op = 0; op < kPermissionOps; ++op) {
                // The explicit level is what the collection itself sets. The shown level is the
                // server's "<op>_resolved" if present, else the explicit level, else the default.
                // For example, {"read":"deny"} with no "read_resolved" shows "deny", and a missing
                // "write" shows the default.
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
        // Entries that are not strings are skipped.
        for (const Json& a : *approvals)
            if (a.is_string())
                view.approvals.push_back(row_text(a.get_ref<const std::string&>(), 200));
    }
    return view;
}

// Shows skeleton cards until a permissions answer has been parsed. After that it draws four cards
// from the parsed view: the default level, per-tool levels, per-collection levels with the add
// form, and session approvals. Every button only sends a command. The view changes once the
// server's next answer reaches SharedState::permissions.
void permissions_tab(WindowState& app) {
    PermissionsTabState& state = app.tabs.get<PermissionsTabState>();
    const std::optional<PermissionsView>& doc =
        read_rows(app.shared, state.rows, &app::SharedState::permissions,
                  [](const Json& answer) { return parse_permissions(answer); });
    if (!doc) {
        skeleton_cards(5);
        return;
    }
    const kit::Palette& pal = kit::palette();
    const std::string& fallback = doc->fallback;

    // 1. Default level.
    kit::card({.id = "perm_default"}, [&] {
        // The buttons first: the level gives way to them, not they to it.
        kit::Row row("perm_default_row");
        row.item_right([&] {
            if (kit::button("Change", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
                // Change moves the default one step along next_level.
                app.send(cmd::SetToolPermission{"default", next_level(fallback)});
            }
        });
        row.item_right([&] {
            if (kit::button("Reset All", kit::ButtonVariant::Outline, kit::ButtonSize::Small)) {
                app.send(cmd::ResetPermissions{});
            }
        });
        row.item(
            [&] { kit::text("Default:", kit::text_scale::body, pal.text, kit::FontFace::Bold); });
        row.item([&] {
            // Less the badge's own margins.
            const std::string shown = kit::elide_to_width(
                doc->fallback_shown, std::max(row.remaining_width() - 12, 40.0f),
                kit::text_scale::label);
            kit::badge({.text = shown, .tone = level_tone(fallback)});
            kit::whole_on_hover(shown, doc->fallback_shown);
        });
    });
    kit::space(8);

    // 2. Per-tool levels.
    if (doc->tools) {
        kit::card({.id = "perm_tools", .title = "Tool Permissions"}, [&] {
            for (const PermissionToolRow& t : *doc->tools) {
                const kit::DataIdScope scope(t.key);
                kit::Row row("perm_tool_" + t.key);
                row.item_right([&] {
                    // A level is a word; one the server made longer keeps a
                    // third of the row, its name and reset the rest.
                    const std::string level = kit::elide_to_width(
                        t.level_shown, std::max(row.remaining_width() / 3, 40.0f), 11);
                    if (kit::data_button(level, "perm_tool_level_" + t.key, level_variant(t.level),
                                         kit::ButtonSize::Small)) {
                        // Clicking a tool's level sends the next level in the cycle for that tool
                        // alone.
                        app.send(cmd::SetToolPermission{t.name, next_level(t.level)});
                    }
                    kit::whole_on_hover(level, t.level_shown);
                });
                row.space_right(2);
                row.item_right([&] {
                    if (kit::button("reset", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
                        app.send(cmd::ResetToolPermission{t.name});
                    }
                    kit::record_last_item("perm_tool_reset_" + t.key, "reset");
                });
                // After the buttons: the name gives way to them.
                row.item([&] {
                    kit::text_elided(t.shown, std::max(row.remaining_width(), 40.0f),
                                     kit::text_scale::label, pal.text, kit::FontFace::Mono);
                });
                row.end();
            }
        });
    }
    kit::space(8);

    // 3. Per-collection overrides.
    kit::card({.id = "perm_collections", .title = "Collection Permissions"}, [&] {
        static constexpr const char* kOps[kPermissionOps] = {"read", "write", "delete"};
        for (const PermissionCollectionRow& c : doc->collections) {
            const kit::DataIdScope scope(c.key);
            kit::Row row("perm_collection_" + c.key, kit::RowOptions{.wrap = true});
            row.item([&] {
                kit::text_elided(c.shown, kit::Row::wrap_line_width(), kit::text_scale::label,
                                 pal.text, kit::FontFace::MonoBold);
            });
            for (std::size_t op = 0; op < kPermissionOps; ++op) {
                // Levels a collection only inherits are drawn as ghost buttons, setting them apart
                // from levels the collection sets itself.
                const kit::ButtonVariant variant = c.explicit_levels[op]
                                                       ? level_variant(c.levels_shown[op])
                                                       : kit::ButtonVariant::Ghost;
                row.item([&] {
                    kit::text(fmt::format("{}:", kOps[op]), kit::text_scale::detail, pal.text_dim);
                });
                row.item([&] {
                    if (kit::data_button(c.levels_shown[op],
                                         fmt::format("perm_col_{}_{}", c.key, kOps[op]), variant,
                                         kit::ButtonSize::Small)) {
                        // The click cycles only this operation's explicit level: absent or unknown
                        // becomes allow, allow becomes confirm, confirm becomes deny, and deny is
                        // cleared back to inherited. The other two operations go out unchanged, so
                        // clicking read on {read: deny, write: allow} sends (none, allow, none).
                        std::array<std::optional<std::string>, kPermissionOps> values =
                            c.explicit_levels;
                        std::optional<std::string>& v = values[op];
                        if (!v || (*v != "allow" && *v != "confirm" && *v != "deny")) {
                            v = "allow";
                        } else if (*v == "deny") {
                            v.reset();
                        } else {
                            v = next_level(*v);
                        }
                        app.send(
                            cmd::SetCollectionPermission{c.name, values[0], values[1], values[2]});
                    }
                });
            }
            row.end();
        }
        // A name made only of spaces counts as unnamed.
        const bool named = !trim(state.collection_name).empty();
        const bool sending = state.form_submission.sending;
        bool add = false;
        kit::Row row("perm_add_row", kit::RowOptions{.wrap = true});
        row.item([&] {
            fit_next_item_width(140);
            kit::im::input_text_with_hint("##perm_collection_name", "Collection name",
                                          &state.collection_name);
            kit::record_last_item("perm_collection_name");
        });
        row.item([&] {
            add = kit::button("Add Override", kit::ButtonVariant::Outline, kit::ButtonSize::Small,
                              named && !sending);
        });
        row.end();
        const kit::RequiredField fields[] = {{"collection name", !named}};
        kit::required_fields_hint(fields);
        if (add && named && !sending) {
            // A new override starts at allow for read and confirm for write and delete. It is sent
            // as from the form, so a refusal shows on the line below and the button stays off
            // while the request is pending.
            app.send(cmd::SetCollectionPermission{std::string(trim(state.collection_name)), "allow",
                                                  "confirm", "confirm", /*from_form=*/true});
            state.form_submission.sent();
        }
        refusal_line("perm_form_refusal", state.form_submission.refusal);
    });

    // 4. Session approvals.
    if (!doc->approvals.empty()) {
        kit::space(8);
        kit::card({.id = "perm_session_approvals", .title = "Session Approvals"}, [&] {
            kit::text("Tools granted \"allow always\" this session:", kit::text_scale::detail,
                      pal.text_dim);
            for (const std::string& a : doc->approvals)
                kit::badge({.text = a, .tone = kit::BadgeTone::Success, .small = true});
        });
    }
}

}  // namespace ordyn_gui::screens
