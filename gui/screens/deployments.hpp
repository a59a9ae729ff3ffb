#pragma once
// The deployments screen with its windows, drawn whole by the router.

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void deployments_screen(app::App& app);

}  // namespace ordyn_gui::screens
