/*
 * Draws the Evals tab as a placeholder notice under "manage_tab_body", leaving app unused.
 */
#include "screens/manage_insights.hpp"

#include "app/app.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

void evals_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Evals", "This tab is not available yet.");
}

}  // namespace ordyn_gui::screens
