#pragma once
// Manage window tabs: Tasks, Triggers, Schedules.

#include "model/worker_events.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

void tasks_tab(WindowState& app);
void triggers_tab(WindowState& app);
void schedules_tab(WindowState& app);

// The server's answer to a create form's entry (the Webhooks tab's two
// forms included): taken, the form empties; either way it may send again.
void entry_form_answered(WindowState& app, worker::ev::EntryForm form, bool accepted);

}  // namespace ordyn_gui::screens
