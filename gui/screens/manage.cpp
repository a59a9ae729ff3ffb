#include "screens/manage.hpp"

#include <vector>

#include "app/app.hpp"
#include "app/state_helpers.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;

void manage_screen(app::App& app) {
    placeholder("manage_screen", "Manage", "Tab " + std::to_string(app.manage_tab));
}

void refresh_manage_tab(app::App& app) {
    std::vector<worker::Command> commands;
    switch (app.manage_tab) {
        case 1:
            commands.emplace_back(cmd::LoadCollections{});
            break;
        case 2:
            commands.emplace_back(cmd::LoadGoals{});
            break;
        case 3:
            commands.emplace_back(cmd::LoadGoalTemplates{});
            break;
        case 4:
            commands.emplace_back(cmd::LoadTasks{});
            break;
        case 5:
            commands.emplace_back(cmd::LoadTriggers{});
            break;
        case 6:
            commands.emplace_back(cmd::LoadSchedules{});
            break;
        case 7:
            commands.emplace_back(cmd::LoadWebhooks{});
            commands.emplace_back(cmd::LoadWebhookReceivers{});
            break;
        case 8:
            commands.emplace_back(cmd::LoadAuditLog{});
            break;
        case 9:
            commands.emplace_back(cmd::LoadEvals{});
            break;
        // Sessions: the tab loads its list with its own button, and no
        // answer here would clear the loading flag.
        case 10:
            return;
        // The tabs' own fields (chat id, agent id, category) are not kept yet.
        case 11:
            commands.emplace_back(cmd::LoadOrchestrationTree{});
            break;
        case 12:
            commands.emplace_back(cmd::LoadLessons{});
            break;
        case 13:
            commands.emplace_back(cmd::LoadBackendTemplates{});
            break;
        case 14:
            commands.emplace_back(cmd::LoadDeploymentStats{});
            break;
        case 15:
            commands.emplace_back(cmd::LoadTools{});
            break;
        case 16:
            commands.emplace_back(cmd::LoadPermissions{});
            break;
        case 17:
            commands.emplace_back(cmd::LoadConfig{});
            break;
        case 18:
            commands.emplace_back(cmd::LoadTools{});
            break;
        default:
            commands.emplace_back(cmd::LoadMemory{});
            break;
    }
    app::expect_lock(app.shared)->panel_loading = true;
    for (auto& c : commands)
        app.send(std::move(c));
}

}  // namespace ordyn_gui::screens
