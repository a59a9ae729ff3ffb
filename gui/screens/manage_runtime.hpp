#pragma once
// Manage window tabs: Sessions, Orchestrations, Config, Backends, Migration.

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void sessions_tab(app::App& app);
void orchestrations_tab(app::App& app);
void config_tab(app::App& app);
void backends_tab(app::App& app);
void migration_tab(app::App& app);

}  // namespace ordyn_gui::screens
