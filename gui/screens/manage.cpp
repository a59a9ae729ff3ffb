/*
 * Draws the Manage side window: a header with Refresh, a description, a wrapping tab bar and the
 * body of the selected tab. The selected tab lives in `app.manage_tab` as a byte, and every read
 * goes through manage_tab_of, so a value past Migration acts as Memory. refresh_manage_tab marks
 * the panel as loading and sends the selected tab's Load command or commands. It runs on Refresh
 * and after a tab click has stored the new index. Small helpers used by the tabs' forms, such as
 * field widths and the name colour, sit here too.
 */
#include "screens/manage.hpp"
#include "model/commands_automation.hpp"
#include "model/commands_goals.hpp"
#include "model/commands_insights.hpp"
#include "model/commands_workspace.hpp"
#include "screens/screen_widgets.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage_automation.hpp"
#include "screens/manage_collections.hpp"
#include "screens/manage_config.hpp"
#include "screens/manage_goals.hpp"
#include "screens/manage_insights.hpp"
#include "screens/manage_runtime.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;

// Values up to Migration are cast directly; anything above it, for example 200, becomes Memory.
ManageTab manage_tab_of(std::uint8_t index) {
    return index <= static_cast<std::uint8_t>(ManageTab::Migration) ? static_cast<ManageTab>(index)
                                                                    : ManageTab::Memory;
}

// For example, a 220-wide field with 150 left on the line gets 150, and with 20 left it gets the
// 40 floor. A positive wrap-line width takes the place of the room left.
void fit_next_item_width(float width) {
    // The panel is often narrower than a form's preferred widths: a field
    // gives way rather than running past the edge. In a wrapping row it
    // keeps its width and moves to the next line instead of shrinking to
    // what is left of this one (a sliver that cuts its text and hint).
    const float line = kit::Row::wrap_line_width();
    const float room = line > 0 ? line : ImGui::GetContentRegionAvail().x;
    ImGui::SetNextItemWidth(std::min(width, std::max(room, 40.0f)));
}

// `id + 2` drops the first two characters, the "##" that hides the label, so `id` must be at least
// two characters long. The hint is recorded with the remaining id.
void manage_text_field(const char* id, const char* hint, float width, std::string& value,
                       int flags) {
    fit_next_item_width(width);
    input_with_hint(id, hint, value, flags);
    kit::record_last_item(id + 2, hint);
}

std::uint32_t name_accent() {
    return kit::palette().accent;
}

// Every tab except Sessions sets `panel_loading` and then sends one or two Load commands. Sessions
// returns before the flag is touched.
void refresh_manage_tab(WindowState& app) {
    using ordyn_velk::utf8::trim;
    // Sessions: the tab loads its list with its own button, and no answer
    // to a request sent here would clear the loading flag (the window would
    // repaint without end).
    if (manage_tab_of(app.manage_tab) == ManageTab::Sessions) return;
    // Set before the first send, so a quick answer cannot clear it first.
    app::expect_lock(app.shared)->panel_loading = true;
    switch (manage_tab_of(app.manage_tab)) {
        case ManageTab::Memory:
            app.send(cmd::LoadMemory{});
            break;
        case ManageTab::Collections:
            app.send(cmd::LoadCollections{});
            break;
        case ManageTab::Goals:
            app.send(cmd::LoadGoals{});
            break;
        case ManageTab::Templates:
            app.send(cmd::LoadGoalTemplates{});
            break;
        case ManageTab::Tasks:
            app.send(cmd::LoadTasks{});
            break;
        case ManageTab::Triggers:
            app.send(cmd::LoadTriggers{});
            break;
        case ManageTab::Schedules:
            app.send(cmd::LoadSchedules{});
            break;
        case ManageTab::Webhooks:
            app.send(cmd::LoadWebhooks{});
            // Webhooks needs two lists; the loading flag is set once for both sends.
            app.send(cmd::LoadWebhookReceivers{});
            break;
        case ManageTab::Audit:
            app.send(cmd::LoadAuditLog{});
            break;
        case ManageTab::Evals:
            app.send(cmd::LoadEvals{});
            break;
        case ManageTab::Sessions:
            break;
        case ManageTab::Orchestrations:
            app.send(
                cmd::LoadOrchestrationTree{std::string(trim(app.orchestrations_tab.orch_chat_id))});
            break;
        case ManageTab::Lessons:
            app.send(cmd::LoadLessons{std::string(trim(app.lessons_tab.lessons_agent_id)),
                                      app.lessons_tab.include_retired_lessons});
            break;
        case ManageTab::Backends: {
            // A blank category is sent as nullopt, not as an empty string.
            const std::string_view category = trim(app.backends_tab.backends_category);
            app.send(cmd::LoadBackendTemplates{
                category.empty() ? std::nullopt : std::optional<std::string>(category)});
            break;
        }
        case ManageTab::Deployment:
            app.send(cmd::LoadDeploymentStats{});
            break;
        case ManageTab::Tools:
        // Migration reloads the same tools list as Tools.
        case ManageTab::Migration:
            app.send(cmd::LoadTools{});
            break;
        case ManageTab::Permissions:
            app.send(cmd::LoadPermissions{});
            break;
        case ManageTab::Config:
            app.send(cmd::LoadConfig{});
            // The webhook section may ask for its list once more.
            app.config_tab.webhook_configs_asked = false;
            break;
    }
}

void manage_screen(WindowState& app) {
    if (kit::section_header("Manage", kit::SectionAction{"Refresh", true})) {
        refresh_manage_tab(app);
    }
    kit::text_wrapped(
        "Everything about how the agent behaves on this deployment. Memory holds facts the agent "
        "remembers across chats; Collections decide what data it can retrieve for RAG; Goals and "
        "Templates drive multi-step planning; Tasks runs work on a schedule; Tools lists what the "
        "agent can call; Permissions gates each one; Config edits the runtime settings; Webhooks "
        "fire on events.",
        kit::text_scale::label, kit::palette().text_muted);
    kit::space(4);
    const ManageTab current = manage_tab_of(app.manage_tab);
    // The strip wraps as if the scroll bar were always there: when a long
    // tab brings the bar up, the tabs stay where the pointer found them.
    const float room = ImGui::GetContentRegionAvail().x;
    // When the bar is showing, the available width already excludes it; otherwise its width is
    // taken off. For example, 600 available and a bar 14 wide give a 586 strip either way.
    const float strip_width =
        ImGui::GetCurrentWindow()->ScrollbarY ? room : room - ImGui::GetStyle().ScrollbarSize;
    std::optional<std::size_t> clicked;
    // The strip is never narrower than 40.
    kit::framed(kit::FrameStyle{}, kit::FrameWidth::exact(std::max(strip_width, 40.0f)), [&] {
        clicked = kit::tab_bar("manage_tabs", std::span<const std::string_view>(kManageTabLabels),
                               static_cast<std::size_t>(current));
    });
    if (clicked) {
        // Any clicked index past 18 is stored as 0, which is Memory.
        app.manage_tab = *clicked >= 1 && *clicked <= 18 ? static_cast<std::uint8_t>(*clicked) : 0;
        // The refresh runs after the new index is stored, so it loads the list of the tab just
        // chosen.
        refresh_manage_tab(app);
    }
    kit::space(8);
    // The body is drawn after any refresh on this frame, so it already sees the loading flag.
    switch (manage_tab_of(app.manage_tab)) {
        case ManageTab::Memory:
            memory_tab(app);
            break;
        case ManageTab::Tools:
            tools_tab(app);
            break;
        case ManageTab::Audit:
            audit_tab(app);
            break;
        case ManageTab::Deployment:
            deployment_stats_tab(app);
            break;
        case ManageTab::Permissions:
            permissions_tab(app);
            break;
        case ManageTab::Collections:
            collections_tab(app);
            break;
        case ManageTab::Goals:
            goals_tab(app);
            break;
        case ManageTab::Templates:
            templates_tab(app);
            break;
        case ManageTab::Tasks:
            tasks_tab(app);
            break;
        case ManageTab::Triggers:
            triggers_tab(app);
            break;
        case ManageTab::Schedules:
            schedules_tab(app);
            break;
        case ManageTab::Webhooks:
            webhooks_tab(app);
            break;
        case ManageTab::Lessons:
            lessons_tab(app);
            break;
        case ManageTab::Evals:
            evals_tab(app);
            break;
        case ManageTab::Sessions:
            sessions_tab(app);
            break;
        case ManageTab::Orchestrations:
            orchestrations_tab(app);
            break;
        case ManageTab::Config:
            config_tab(app);
            break;
        case ManageTab::Backends:
            backends_tab(app);
            break;
        case ManageTab::Migration:
            migration_tab(app);
            break;
    }
}

}  // namespace ordyn_gui::screens
