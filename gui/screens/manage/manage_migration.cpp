// The Manage window's Migration tab: the server's migration and setup
// tools, and the deployment's environment variables.

#include "screens/manage/manage_migration.hpp"
#include "model/commands_workspace.hpp"
#include "screens/manage/manage.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/chat/message.hpp"
#include "components/kit.hpp"
#include "components/text_scale.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage_format.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/manage/manage_tools.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Row options shared by the tab's form rows, with wrapping turned on so a row's items may move
// onto further lines rather than run past the card.
constexpr kit::RowOptions kForm{.wrap = true};
// The spinner and its caption share this warning colour, so a running tool reads as one line.
constexpr ImU32 kRunningColor = kit::COLOR_WARNING;

}  // namespace

// ---- Migration ------------------------------------------------------------------

const std::array<std::string_view, 9> migration_tools = {"repo_scan",
                                                         "repo_analyze",
                                                         "schema_migrate",
                                                         "generate_ordyn_resource",
                                                         "generate_client_code",
                                                         "ingest_api",
                                                         "migrate_with_plan",
                                                         "undo_migration",
                                                         "set_env_var"};

namespace {

// Puts a spinner and the given caption on one row and records the caption under
// "migration_running". Both the path tools and the environment-variable form use it, so the two
// running states differ only in their text.
void running_line(const char* text) {
    kit::Row row("migration_running_row");
    row.item([] { kit::chat::spinner(12, kRunningColor); });
    row.item([&] {
        kit::text(text, kit::text_scale::detail, kRunningColor);
        kit::record_last_item("migration_running", text);
    });
    row.end();
}

// Field captions use label scale in the palette's plain text colour.
void label(std::string_view text) {
    kit::text(text, kit::text_scale::label, kit::palette().text);
}

}  // namespace

// Draws the tab in three cards: the tool picker with its description, the inputs for the chosen
// tool, and the last result. The description comes from the tool list that the Tools tab also
// parses. tool_running is read once under the lock, so every widget in the frame sees the same
// value. Commands leave through app.send, and their answers come back on later frames through
// SharedState::tool_result.
void migration_tab(WindowState& app) {
    MigrationTabState& state = app.tabs.get<MigrationTabState>();
    const kit::Palette& pal = kit::palette();
    // An index past the nine entries falls back to the first tool, so the lookup on the next line
    // never reads out of range.
    if (state.tool >= migration_tools.size()) state.tool = 0;
    const std::string_view tool = migration_tools[state.tool];
    // The tool list is parsed into the Tools tab's own cached rows, so both tabs share one parse
    // of SharedState::tools. Until that answer exists, tools is empty and no description is shown.
    const auto& tools =
        read_rows(app.shared, app.tabs.get<ToolsTabState>().rows, &app::SharedState::tools,
                  [](const Json& answer) { return parse_tools(answer); });
    const std::string description = tools ? tool_description(*tools, tool) : std::string();
    const bool running = app::expect_lock(app.shared)->tool_running;

    kit::card({.id = "migration_tool_select"}, [&] {
        kit::text("Migration Tool", kit::text_scale::label, pal.text, kit::FontFace::Bold);
        // A std::string copy gives the combo the null-terminated text it needs, which a
        // string_view does not promise.
        const std::string preview(tool);
        fit_next_item_width(220);
        if (kit::im::begin_combo("##migration_tool", preview.c_str())) {
            for (std::size_t i = 0; i < migration_tools.size(); ++i) {
                const std::string name(migration_tools[i]);
                // A click changes state.tool at once, but this frame keeps drawing the tool read
                // at the top. The new choice shows from the next frame.
                if (kit::im::selectable(name.c_str(), i == state.tool)) state.tool = i;
                kit::record_last_item("migration_tool_" + name, name);
            }
            ImGui::EndCombo();
        }
        kit::record_last_item("migration_tool", preview);
        if (!description.empty()) {
            kit::text_wrapped(description, kit::text_scale::detail, pal.text_dim);
            kit::record_last_item("migration_description", description);
        }
    });
    kit::space(4);

    kit::card({.id = "migration_run"}, [&] {
        // Every tool except set_env_var takes a single path. This branch returns early, so the
        // name/value form below is drawn only for set_env_var.
        if (tool != "set_env_var") {
            bool run = false;
            kit::Row row("migration_path_row", kForm);
            row.item([&] { label("Path:"); });
            row.item([&] {
                fit_next_item_width(200);
                kit::im::input_text_with_hint("##migration_path", "/path/to/project", &state.path);
                kit::record_last_item("migration_path", state.path);
            });
            row.item([&] {
                // While a tool runs, the Run button is replaced by the running line, so no second
                // run can start from this card.
                if (running) {
                    running_line("Running...");
                } else {
                    run = kit::button("Run##migration", kit::ButtonVariant::Primary,
                                      kit::ButtonSize::Small, !blank(state.path));
                }
            });
            row.end();
            const kit::RequiredField fields[] = {{"path", blank(state.path)}};
            kit::required_fields_hint(fields);
            // The path is tested again here as well as in the button's enabled flag, and it is
            // sent trimmed: "  /src/app " goes out as "/src/app".
            if (run && !blank(state.path)) {
                app.send(cmd::ExecuteTool{std::string(tool),
                                          Json{{"path", std::string(trim(state.path))}}});
            }
            return;
        }
        {
            kit::Row row("migration_env_name_row", kForm);
            row.item([&] { label("Name:"); });
            row.item([&] {
                fit_next_item_width(180);
                kit::im::input_text_with_hint("##migration_env_name", "STRIPE_SECRET_KEY",
                                              &state.env_name);
                kit::record_last_item("migration_env_name", state.env_name);
            });
            row.end();
        }
        {
            kit::Row row("migration_env_value_row", kForm);
            row.item([&] { label("Value:"); });
            row.item([&] {
                fit_next_item_width(180);
                kit::im::input_text_with_hint("##migration_env_value", "sk_live_xxxxxxxxxxxxxxxx",
                                              &state.env_value, ImGuiInputTextFlags_Password);
                // Unlike the other fields, the masked value is recorded by id only, without its
                // text.
                kit::record_last_item("migration_env_value");
            });
            row.end();
        }
        kit::space(2);
        const kit::RequiredField fields[] = {{"name", blank(state.env_name)},
                                             {"value", blank(state.env_value)}};
        kit::required_fields_hint(fields);
        // Shows the server's refusal of the last Set sent from this form, if there was one.
        refusal_line("migration_env_refusal", state.env_submission.refusal);
        // While a tool runs, none of the three action buttons are drawn.
        if (running) {
            running_line("Setting...");
            return;
        }
        bool set = false, list = false, del = false;
        kit::Row row("migration_env_actions", kForm);
        row.item([&] {
            // Set needs a name, a value, and no earlier Set still in flight.
            set = kit::button(
                "Set##migration_env", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                !blank(state.env_name) && !blank(state.env_value) && !state.env_submission.sending);
        });
        row.item([&] {
            list = kit::button("List##migration_env", kit::ButtonVariant::Ghost,
                               kit::ButtonSize::Small);
        });
        row.item([&] {
            del = kit::button("Delete##migration_env", kit::ButtonVariant::Destructive,
                              kit::ButtonSize::Small, !blank(state.env_name));
        });
        row.end();
        // The name is trimmed once for Set and Delete. A name made only of spaces counts as empty,
        // so neither action fires for it.
        const std::string name(trim(state.env_name));
        // At most one action goes out per frame, checked in the order Set, List, Delete. Set is
        // marked as coming from the form, and sent() records the submission; while its sending
        // flag is up, the Set button stays disabled.
        if (set && !name.empty() && !blank(state.env_value) && !state.env_submission.sending) {
            app.send(cmd::ExecuteTool{
                "set_env_var", Json{{"name", name}, {"value", std::string(trim(state.env_value))}},
                /*from_form=*/true});
            state.env_submission.sent();
        } else if (list) {
            // Listing reuses the set_env_var tool with nothing but list:true.
            app.send(cmd::ExecuteTool{"set_env_var", Json{{"list", true}}});
        } else if (del && !name.empty()) {
            // Delete sends nothing on its own. It queues a confirmation for the trimmed name, and
            // the deletion happens only through that dialog.
            app.pending_confirm = app::PendingConfirm{app::confirm::DeleteEnvVar{name}};
        }
    });
    kit::space(8);

    // The tool's answer is flattened into JSON tree lines cached in state.result. While no answer
    // exists, the whole result card is skipped.
    const auto& result = read_rows(app.shared, state.result, &app::SharedState::tool_result,
                                   [](const Json& answer) { return kit::json_tree_lines(answer); });
    if (result) {
        kit::card({.id = "migration_result"}, [&] {
            kit::text("Result", kit::text_scale::label, pal.text, kit::FontFace::Bold);
            kit::space(2);
            // As tall as the tree, at most 400 px; taller results scroll.
            ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 400));
            // A transparent child background lets the scroll area blend into the card behind it.
            ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
            ImGui::BeginChild("##migration_result_scroll", ImVec2(0, 0), false,
                              ImGuiWindowFlags_AlwaysAutoResize);
            kit::json_lines_view(*result);
            ImGui::EndChild();
            ImGui::PopStyleColor();
        });
        kit::record_last_item("migration_result");
    }
}

}  // namespace ordyn_gui::screens
