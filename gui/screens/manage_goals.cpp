/*
 * Draws the Goals and Templates tabs as placeholder notices under the shared "manage_tab_body" id,
 * ignoring app in each.
 */
#include "screens/manage_goals.hpp"

#include "app/app.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

void goals_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Goals", "This tab is not available yet.");
}

void templates_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Templates", "This tab is not available yet.");
}

}  // namespace ordyn_gui::screens
