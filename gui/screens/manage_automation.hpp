#pragma once
// Manage window tabs: Tasks, Triggers, Schedules.

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void tasks_tab(app::App& app);
void triggers_tab(app::App& app);
void schedules_tab(app::App& app);

}  // namespace ordyn_gui::screens
