#include "screens/logs.hpp"

#include "app/app.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::screens {

void logs_panel(app::App& app) {
    (void)app;
    components::text("Logs", 13, components::palette().text, components::FontFace::Bold);
}

}  // namespace ordyn_gui::screens
