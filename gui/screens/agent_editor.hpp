#pragma once
// The agent form of the Agents screen's "New agent" tab: create an agent, or
// edit the one in App.editing_agent_id.

#include <span>
#include <string>

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void agent_editor_window(app::App& app, std::span<const std::string> providers,
                         std::span<const std::string> models,
                         std::span<const std::string> collection_names);

// Empties the form and sets the permission defaults.
void reset_agent_form(app::App& app);

}  // namespace ordyn_gui::screens
