// The Manage window's Tools and Permissions tabs: what the agent can call,
// and the levels that gate each tool and each collection.

#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/text_scale.hpp"
#include "model/commands_workspace.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/manage/manage_tabs_state.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// A collapsed card with a one-line description, and the space below it.
constexpr float kToolCardHeight = 80;

void skeletons(int n) {
    for (int i = 0; i < n; ++i) {
        kit::skeleton_list(2);
        kit::space(4);
    }
}

kit::BadgeTone level_tone(std::string_view level) {
    if (level == "deny") return kit::BadgeTone::Error;
    if (level == "confirm") return kit::BadgeTone::Warning;
    if (level == "allow") return kit::BadgeTone::Success;
    return kit::BadgeTone::Muted;
}

kit::ButtonVariant level_variant(std::string_view level) {
    if (level == "allow") return kit::ButtonVariant::Success;
    if (level == "confirm") return kit::ButtonVariant::Secondary;
    if (level == "deny") return kit::ButtonVariant::Destructive;
    return kit::ButtonVariant::Ghost;
}

void tool_card(const ToolRow& tool) {
    const kit::Palette& pal = kit::palette();
    const kit::DataIdScope scope(tool.key);
    kit::card({.id = "tool_" + tool.key}, [&] {
        kit::Row row("tool_head_" + tool.key);
        row.item([&] {
            kit::text(tool.shown, kit::text_scale::label, kit::COLOR_ACCENT,
                      kit::FontFace::MonoBold);
        });
        if (!tool.source.empty() && tool.source != "unknown") {
            row.item([&] {
                const kit::BadgeTone tone = tool.source == "server"   ? kit::BadgeTone::Info
                                            : tool.source == "client" ? kit::BadgeTone::Success
                                                                      : kit::BadgeTone::Muted;
                kit::badge({.text = tool.source, .tone = tone, .small = true});
            });
        }
        row.end();
        if (!tool.description.empty())
            kit::text_wrapped(tool.description, kit::text_scale::detail, pal.text_muted);
        if (!tool.params) return;
        bool open = false;
        {
            kit::FontScope f(9);
            ImGui::PushStyleColor(ImGuiCol_Text, pal.text_dim);
            open = ImGui::TreeNodeEx(tool.params_node.c_str(), ImGuiTreeNodeFlags_None);
            ImGui::PopStyleColor();
            kit::record_last_item("tool_params_" + tool.key, tool.params_label);
        }
        if (!open) return;
        for (const ToolParamRow& p : *tool.params) {
            kit::Row prow("tool_param_" + tool.key + "_" + p.key);
            prow.item([&] {
                kit::text(p.name, kit::text_scale::detail, name_accent(), kit::FontFace::Mono);
            });
            prow.item([&] {
                kit::text(p.type, kit::text_scale::detail, pal.text_dim, kit::FontFace::Mono);
            });
            if (p.required) {
                prow.item([&] {
                    kit::badge(
                        {.text = "required", .tone = kit::BadgeTone::Warning, .small = true});
                });
            }
            prow.end();
            if (!p.description.empty())
                kit::text_wrapped(p.description, kit::text_scale::detail, pal.text_muted);
        }
        ImGui::TreePop();
    });
    kit::space(8);
}

}  // namespace

std::string next_level(std::string_view level) {
    if (level == "allow") return "confirm";
    if (level == "confirm") return "deny";
    return "allow";
}

void tools_tab(WindowState& app) {
    const auto& tools = read_rows(app.shared, app.manage_rows.tools, &app::SharedState::tools,
                                  [](const Json& answer) { return parse_tools(answer); });
    if (!tools) {
        skeletons(3);
        return;
    }
    app.tool_cards.sync(app.manage_rows.tools.version, *tools, kToolCardHeight);
    app.tool_cards.list.draw([&](std::size_t i) { tool_card((*tools)[i]); });
}

void permissions_tab(WindowState& app) {
    const std::optional<PermissionsView>& doc =
        read_rows(app.shared, app.manage_rows.permissions, &app::SharedState::permissions,
                  [](const Json& answer) { return parse_permissions(answer); });
    if (!doc) {
        skeletons(5);
        return;
    }
    const kit::Palette& pal = kit::palette();
    const std::string& fallback = doc->fallback;

    // 1. Default level.
    kit::card({.id = "perm_default"}, [&] {
        kit::Row row("perm_default_row");
        row.item(
            [&] { kit::text("Default:", kit::text_scale::body, pal.text, kit::FontFace::Bold); });
        row.item([&] { kit::badge({.text = doc->fallback_shown, .tone = level_tone(fallback)}); });
        row.item_right([&] {
            if (kit::button("Change", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
                app.send(cmd::SetToolPermission{"default", next_level(fallback)});
            }
        });
        row.item_right([&] {
            if (kit::button("Reset All", kit::ButtonVariant::Outline, kit::ButtonSize::Small)) {
                app.send(cmd::ResetPermissions{});
            }
        });
    });
    kit::space(8);

    // 2. Per-tool levels.
    if (doc->tools) {
        kit::card({.id = "perm_tools", .title = "Tool Permissions"}, [&] {
            for (const PermissionToolRow& t : *doc->tools) {
                const kit::DataIdScope scope(t.key);
                kit::Row row("perm_tool_" + t.key);
                row.item([&] {
                    kit::text(t.shown, kit::text_scale::label, pal.text, kit::FontFace::Mono);
                });
                row.item_right([&] {
                    if (kit::data_button(t.level_shown, "perm_tool_level_" + t.key,
                                         level_variant(t.level), kit::ButtonSize::Small)) {
                        app.send(cmd::SetToolPermission{t.name, next_level(t.level)});
                    }
                });
                row.space_right(2);
                row.item_right([&] {
                    if (kit::button("reset", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
                        app.send(cmd::ResetToolPermission{t.name});
                    }
                    kit::record_last_item("perm_tool_reset_" + t.key, "reset");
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
                kit::text(c.shown, kit::text_scale::label, pal.text, kit::FontFace::MonoBold);
            });
            for (std::size_t op = 0; op < kPermissionOps; ++op) {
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
        const bool named = !trim(app.tabs.get<PermissionsTabState>().perm_collection_name).empty();
        bool add = false;
        kit::Row row("perm_add_row", kit::RowOptions{.wrap = true});
        row.item([&] {
            fit_next_item_width(140);
            ImGui::InputTextWithHint("##perm_collection_name", "Collection name",
                                     &app.tabs.get<PermissionsTabState>().perm_collection_name);
            kit::record_last_item("perm_collection_name");
        });
        row.item([&] {
            add = kit::button("Add Override", kit::ButtonVariant::Outline, kit::ButtonSize::Small,
                              named);
        });
        row.end();
        const kit::RequiredField fields[] = {{"collection name", !named}};
        kit::required_fields_hint(fields);
        if (add && named) {
            app.send(cmd::SetCollectionPermission{
                std::string(trim(app.tabs.get<PermissionsTabState>().perm_collection_name)),
                "allow", "confirm", "confirm"});
            app.tabs.get<PermissionsTabState>().perm_collection_name.clear();
        }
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
