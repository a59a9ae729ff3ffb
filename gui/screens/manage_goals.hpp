#pragma once
// Manage window tabs: Goals, Templates.

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void goals_tab(app::App& app);
void templates_tab(app::App& app);

}  // namespace ordyn_gui::screens
