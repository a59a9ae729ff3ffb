/*
 * Draws the agent form as a placeholder titled "Edit agent" while App.editing_agent_id is set,
 * else "New agent", and sets the form's four permission levels to allow, confirm, confirm and
 * deny.
 */
#include "screens/agent_editor.hpp"

#include "app/app.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

void agent_editor_window(app::App& app, std::span<const std::string> providers,
                         std::span<const std::string> models,
                         std::span<const std::string> collection_names) {
    (void)providers;
    (void)models;
    (void)collection_names;
    placeholder("create_agent_form", app.editing_agent_id ? "Edit agent" : "New agent");
}

void reset_agent_form(app::App& app) {
    app.agent_form_perm_default = "allow";
    app.agent_form_perm_write = "confirm";
    app.agent_form_perm_files = "confirm";
    app.agent_form_perm_shell = "deny";
}

}  // namespace ordyn_gui::screens
