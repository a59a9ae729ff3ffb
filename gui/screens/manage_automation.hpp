#pragma once
// Manage window tabs: Tasks, Triggers, Schedules.

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

void tasks_tab(WindowState& app);
void triggers_tab(WindowState& app);
void schedules_tab(WindowState& app);

}  // namespace ordyn_gui::screens
