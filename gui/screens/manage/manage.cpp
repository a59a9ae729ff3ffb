#include "screens/manage/manage.hpp"
#include "model/commands_automation.hpp"
#include "model/commands_goals.hpp"
#include "model/commands_insights.hpp"
#include "model/commands_lessons.hpp"
#include "model/commands_workspace.hpp"
#include "screens/manage/manage_audit.hpp"
#include "screens/manage/manage_backends.hpp"
#include "screens/manage/manage_deployment.hpp"
#include "screens/manage/manage_lessons.hpp"
#include "screens/manage/manage_memory.hpp"
#include "screens/manage/manage_migration.hpp"
#include "screens/manage/manage_orchestrations.hpp"
#include "screens/manage/manage_permissions.hpp"
#include "screens/manage/manage_sessions.hpp"
#include "screens/manage/manage_tools.hpp"
#include "screens/screen_widgets.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage_automation.hpp"
#include "screens/manage/manage_collections.hpp"
#include "screens/manage/manage_config.hpp"
#include "screens/manage/manage_evals.hpp"
#include "screens/manage/manage_goals.hpp"
#include "screens/manage/manage_webhooks.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;

void fit_next_item_width(float width) {
    // The panel is often narrower than a form's preferred widths: a field
    // gives way rather than running past the edge. In a wrapping row it
    // keeps its width and moves to the next line instead of shrinking to
    // what is left of this one (a sliver that cuts its text and hint).
    const float line = kit::Row::wrap_line_width();
    const float room = line > 0 ? line : ImGui::GetContentRegionAvail().x;
    ImGui::SetNextItemWidth(std::min(width, std::max(room, 40.0f)));
}

void manage_text_field(const char* id, const char* hint, float width, std::string& value,
                       int flags) {
    fit_next_item_width(width);
    input_with_hint(id, hint, value, flags);
    kit::record_last_item(id + 2, hint);
}

void skeleton_cards(int n) {
    for (int i = 0; i < n; ++i) {
        kit::skeleton_list(2);
        kit::space(4);
    }
}

std::uint32_t name_accent() {
    return kit::legible(kit::palette().accent);
}

namespace {

using ordyn_velk::utf8::trim;

// One Manage tab: its label, the body drawn while it is selected, and what
// it asks the worker for when it opens, on Refresh and on a change of tab
// (nullptr: the tab loads with its own button).
struct ManageTabEntry {
    ManageTab tab;
    std::string_view label;
    void (*draw)(WindowState&);
    void (*load)(WindowState&);
};

template <class Command>
constexpr void (*kSend)(WindowState&) = [](WindowState& app) { app.send(Command{}); };

// The tabs in the order of the bar.
constexpr ManageTabEntry kManageTabs[] = {
    {ManageTab::Memory, "Memory", memory_tab, kSend<cmd::LoadMemory>},
    {ManageTab::Collections, "Collections", collections_tab, kSend<cmd::LoadCollections>},
    {ManageTab::Goals, "Goals", goals_tab, kSend<cmd::LoadGoals>},
    {ManageTab::Templates, "Templates", templates_tab, kSend<cmd::LoadGoalTemplates>},
    {ManageTab::Tasks, "Tasks", tasks_tab, kSend<cmd::LoadTasks>},
    {ManageTab::Triggers, "Triggers", triggers_tab, kSend<cmd::LoadTriggers>},
    {ManageTab::Schedules, "Schedules", schedules_tab, kSend<cmd::LoadSchedules>},
    {ManageTab::Webhooks, "Webhooks", webhooks_tab,
     [](WindowState& app) {
         app.send(cmd::LoadWebhooks{});
         app.send(cmd::LoadWebhookReceivers{});
     }},
    {ManageTab::Audit, "Audit", audit_tab, kSend<cmd::LoadAuditLog>},
    {ManageTab::Evals, "Evals", evals_tab, kSend<cmd::LoadEvals>},
    // Its list comes with its own button: no answer to a request sent on
    // opening would clear the loading flag (the window would repaint
    // without end).
    {ManageTab::Sessions, "Sessions", sessions_tab, nullptr},
    {ManageTab::Orchestrations, "Orchestrations", orchestrations_tab,
     [](WindowState& app) {
         app.send(cmd::LoadOrchestrationTree{
             std::string(trim(app.tabs.get<OrchestrationsTabState>().chat_id))});
     }},
    {ManageTab::Lessons, "Lessons", lessons_tab,
     [](WindowState& app) {
         app.send(cmd::LoadLessons{std::string(trim(app.tabs.get<LessonsTabState>().agent_id)),
                                   app.tabs.get<LessonsTabState>().include_retired});
     }},
    {ManageTab::Backends, "Backends", backends_tab,
     [](WindowState& app) {
         const std::string_view category = trim(app.tabs.get<BackendsTabState>().category);
         app.send(cmd::LoadBackendTemplates{
             category.empty() ? std::nullopt : std::optional<std::string>(category)});
     }},
    {ManageTab::Deployment, "Deployment", deployment_stats_tab, kSend<cmd::LoadDeploymentStats>},
    {ManageTab::Tools, "Tools", tools_tab, kSend<cmd::LoadTools>},
    {ManageTab::Permissions, "Permissions", permissions_tab, kSend<cmd::LoadPermissions>},
    {ManageTab::Config, "Config", config_tab,
     [](WindowState& app) {
         app.send(cmd::LoadConfig{});
         // The webhook section may ask for its list once more.
         app.tabs.get<ConfigTabState>().webhook_configs_asked = false;
     }},
    {ManageTab::Migration, "Migration", migration_tab, kSend<cmd::LoadTools>},
};

constexpr bool rows_follow_the_enum() {
    for (std::size_t i = 0; i < std::size(kManageTabs); ++i) {
        if (static_cast<std::size_t>(kManageTabs[i].tab) != i) return false;
    }
    return true;
}
static_assert(rows_follow_the_enum(), "the Manage tabs' rows follow the order of ManageTab");
static_assert(std::size(kManageTabs) == static_cast<std::size_t>(ManageTab::Migration) + 1,
              "every Manage tab has its row");

constexpr auto kManageTabLabels = [] {
    std::array<std::string_view, std::size(kManageTabs)> labels{};
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i] = kManageTabs[i].label;
    return labels;
}();

const ManageTabEntry& selected_tab(const WindowState& app) {
    return kManageTabs[static_cast<std::size_t>(manage_tab_of(app.manage_tab))];
}

}  // namespace

std::span<const std::string_view> manage_tab_labels() {
    return kManageTabLabels;
}

ManageTab manage_tab_of(std::uint8_t index) {
    return index < std::size(kManageTabs) ? kManageTabs[index].tab : ManageTab::Memory;
}

void refresh_manage_tab(WindowState& app) {
    const ManageTabEntry& tab = selected_tab(app);
    if (!tab.load) return;
    // Set before the first send, so a quick answer cannot clear it first.
    app::expect_lock(app.shared)->panel_loading = true;
    tab.load(app);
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
    const float strip_width =
        ImGui::GetCurrentWindow()->ScrollbarY ? room : room - ImGui::GetStyle().ScrollbarSize;
    std::optional<std::size_t> clicked;
    kit::framed(kit::FrameStyle{}, kit::FrameWidth::exact(std::max(strip_width, 40.0f)), [&] {
        clicked =
            kit::tab_bar("manage_tabs", manage_tab_labels(), static_cast<std::size_t>(current));
    });
    if (clicked) {
        app.manage_tab =
            *clicked < std::size(kManageTabs) ? static_cast<std::uint8_t>(*clicked) : 0;
        refresh_manage_tab(app);
    }
    kit::space(8);
    selected_tab(app).draw(app);
}

}  // namespace ordyn_gui::screens
