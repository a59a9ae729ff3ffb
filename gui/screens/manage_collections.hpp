#pragma once
// Manage window tabs: Collections.

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void collections_tab(app::App& app);

}  // namespace ordyn_gui::screens
