#pragma once
// The body of the bottom logs panel.

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void logs_panel(app::App& app);

}  // namespace ordyn_gui::screens
