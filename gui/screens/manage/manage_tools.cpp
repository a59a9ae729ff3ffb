// The Manage window's Tools tab: what the agent can call, read-only.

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
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/manage/manage_tools.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// A collapsed card with a one-line description, and the space below it.
constexpr float kToolCardHeight = 80;

// Draws the header row, the description, and a collapsible list of parameters when the tool has
// any.
void tool_card(const ToolRow& tool) {
    const kit::Palette& pal = kit::palette();
    const kit::DataIdScope scope(tool.key);
    kit::card({.id = "tool_" + tool.key}, [&] {
        // A long name takes the line and its source badge goes below it.
        kit::Row row("tool_head_" + tool.key, kit::RowOptions{.wrap = true});
        row.item([&] {
            kit::text_elided(tool.shown, kit::Row::wrap_line_width(), kit::text_scale::label,
                             kit::legible(kit::COLOR_ACCENT), kit::FontFace::MonoBold);
        });
        // There is no badge when the source is empty or "unknown". "server" is Info, "client" is
        // Success, and any other source is Muted.
        if (!tool.source.empty() && tool.source != "unknown") {
            row.item([&] {
                const kit::BadgeTone tone = tool.source == "server"   ? kit::BadgeTone::Info
                                            : tool.source == "client" ? kit::BadgeTone::Success
                                                                      : kit::BadgeTone::Muted;
                kit::badge({.text = tool.source,
                            .tone = tone,
                            .small = true,
                            .max_width = kit::Row::wrap_line_width()});
            });
        }
        row.end();
        if (!tool.description.empty())
            kit::text_wrapped(tool.description, kit::text_scale::detail, pal.text_muted);
        // This return ends only the card's body; the space below the card is still added.
        if (!tool.params) return;
        bool open = false;
        {
            kit::FontScope f(9);
            ImGui::PushStyleColor(ImGuiCol_Text, pal.text_dim);
            // params_node ends in "###tool_params_{key}", so the node's id ignores the label. The
            // tree keeps its open state when the parameter count changes.
            open = kit::im::tree_node_ex(tool.params_node.c_str(), ImGuiTreeNodeFlags_None);
            ImGui::PopStyleColor();
            kit::record_last_item("tool_params_" + tool.key, tool.params_label);
        }
        // TreePop is reached only when the node reported open, which matches tree_node_ex's
        // contract; returning before it keeps the tree stack even.
        if (!open) return;
        for (const ToolParamRow& p : *tool.params) {
            kit::Row prow("tool_param_" + tool.key + "_" + p.key, kit::RowOptions{.wrap = true});
            prow.item([&] {
                kit::text_elided(p.name, kit::Row::wrap_line_width(), kit::text_scale::detail,
                                 name_accent(), kit::FontFace::Mono);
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

// With no "tools" array this gives an empty list, which the tab draws as no cards rather than as
// loading.
std::vector<ToolRow> parse_tools(const Json& answer) {
    std::vector<ToolRow> rows;
    const Json* tools = jr::array_member(answer, "tools");
    if (!tools) return rows;
    rows.reserve(tools->size());
    RowKeys keys;
    for (const Json& tool : *tools) {
        ToolRow row;
        row.name = jr::optional_string(tool, "name");
        // A tool without a name is keyed and shown as "?". Duplicate names take index keys, so two
        // "search" tools never share a card id.
        row.key = keys.key(row.name.value_or("?"), rows.size());
        row.shown = row_text(row.name.value_or("?"), 200);
        row.source = row_string(tool, "source", {}, 40);
        row.description = row_string(tool, "description");
        const Json* params = jr::object_member(tool, "parameters");
        // Parameters are read only when "parameters" is an object with a "properties" object;
        // otherwise `params` stays nullopt and no tree node is drawn.
        const Json* props = params ? jr::object_member(*params, "properties") : nullptr;
        if (props) {
            std::vector<std::string_view> required;
            // Non-string entries are skipped. The views point into `answer` and are only used
            // during this parse.
            if (const Json* req = jr::array_member(*params, "required")) {
                for (const Json& r : *req)
                    if (r.is_string()) required.push_back(r.get_ref<const std::string&>());
            }
            std::vector<ToolParamRow> params_rows;
            params_rows.reserve(props->size());
            RowKeys param_keys;
            // nlohmann::json keeps object members in key order, so parameters are listed
            // alphabetically.
            for (auto it = props->begin(); it != props->end(); ++it) {
                ToolParamRow p;
                p.key = param_keys.key(it.key(), params_rows.size());
                p.name = row_text(it.key(), 200);
                p.type = row_string(it.value(), "type", "?", 80);
                // The two leading spaces indent the description under its parameter name.
                if (const std::string d = row_string(it.value(), "description"); !d.empty())
                    p.description = "  " + d;
                // Matches the raw property name, not its shortened display text.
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

// A tool without a name never matches. With duplicate names, the first one's description is
// returned, and an empty string when none match.
std::string tool_description(const std::vector<ToolRow>& tools, std::string_view name) {
    for (const ToolRow& t : tools)
        if (t.name == name) return t.description;
    return {};
}

void tools_tab(WindowState& app) {
    ToolsTabState& state = app.tabs.get<ToolsTabState>();
    const auto& tools = read_rows(app.shared, state.rows, &app::SharedState::tools,
                                  [](const Json& answer) { return parse_tools(answer); });
    // Three placeholder cards show until the tools answer has been read.
    if (!tools) {
        skeleton_cards(3);
        return;
    }
    // The list is rebuilt only when the rows were read again. Cards not yet measured count as 80
    // pixels, and draw calls tool_card just for the indices in view.
    state.cards.sync(state.rows.version, *tools, kToolCardHeight);
    state.cards.list.draw([&](std::size_t i) { tool_card((*tools)[i]); });
}

}  // namespace ordyn_gui::screens
