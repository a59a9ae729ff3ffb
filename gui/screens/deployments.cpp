/*
 * Draws the deployments screen as a placeholder headed "Deployments"; the app is not read.
 */
#include "screens/deployments.hpp"

#include "app/app.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

void deployments_screen(app::App& app) {
    (void)app;
    placeholder("deployments_screen", "Deployments");
}

}  // namespace ordyn_gui::screens
