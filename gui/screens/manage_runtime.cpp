/*
 * Draws the Sessions, Orchestrations, Config, Backends and Migration tabs as the same placeholder
 * notice; each function ignores app and passes the shared body id "manage_tab_body", its own tab
 * title and a not-available message to placeholder.
 */
#include "screens/manage_runtime.hpp"

#include "app/app.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

void sessions_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Sessions", "This tab is not available yet.");
}

void orchestrations_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Orchestrations", "This tab is not available yet.");
}

void config_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Config", "This tab is not available yet.");
}

void backends_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Backends", "This tab is not available yet.");
}

void migration_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Migration", "This tab is not available yet.");
}

}  // namespace ordyn_gui::screens
