/*
 * Draws the Tasks, Triggers and Schedules tabs as one placeholder body under the shared
 * "manage_tab_body" id saying the tab is not available yet; none of the three reads the app it is
 * given.
 */
#include "screens/manage_automation.hpp"

#include "app/app.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

void tasks_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Tasks", "This tab is not available yet.");
}

void triggers_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Triggers", "This tab is not available yet.");
}

void schedules_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Schedules", "This tab is not available yet.");
}

}  // namespace ordyn_gui::screens
