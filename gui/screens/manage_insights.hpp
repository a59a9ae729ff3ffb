#pragma once
// Manage window tabs: Webhooks, Lessons, Evals.

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void webhooks_tab(app::App& app);
void lessons_tab(app::App& app);
void evals_tab(app::App& app);

}  // namespace ordyn_gui::screens
