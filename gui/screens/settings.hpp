#pragma once
// The body of the right settings panel.

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void settings_screen(app::App& app);

}  // namespace ordyn_gui::screens
