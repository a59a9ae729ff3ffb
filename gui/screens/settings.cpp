/*
 * Draws the settings panel body as a placeholder card titled Settings.
 */
#include "screens/settings.hpp"

#include "app/app.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

void settings_screen(app::App& app) {
    (void)app;
    placeholder("settings_screen", "Settings");
}

}  // namespace ordyn_gui::screens
