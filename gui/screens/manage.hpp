#pragma once
// The Manage side window of the chat screen: its body, and the refresh of
// the selected tab's list.

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void manage_screen(app::App& app);

// Marks a Manage list as loading and asks for the list of App.manage_tab
// (two lists for Webhooks). Called when the window opens, by its Refresh
// and on a change of tab.
void refresh_manage_tab(app::App& app);

}  // namespace ordyn_gui::screens
