/*
 * Draws the Collections tab as a placeholder notice under the shared "manage_tab_body" id; app
 * goes unused.
 */
#include "screens/manage_collections.hpp"

#include "app/app.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

void collections_tab(app::App& app) {
    (void)app;
    placeholder("manage_tab_body", "Collections", "This tab is not available yet.");
}

}  // namespace ordyn_gui::screens
