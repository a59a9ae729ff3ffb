#pragma once
// The top bar: logo, product name, the breadcrumb of the selected velk
// server, deployment and agent (each segment a way back to that level), and
// at the right the user menu: Logout, Settings and, on the chat screen,
// Manage.

#include <string>
#include <string_view>

#include "components/icons.hpp"
#include "components/layout.hpp"
#include "components/tabs.hpp"
#include "model/shared_records.hpp"

namespace ordyn_gui::app {

class App;

// The buttons' labels, which are also their ids.
inline const std::string kLogoutLabel = std::string(components::icons::kLogout) + " Logout";
inline const std::string kSettingsLabel = std::string(components::icons::kSettings) + " Settings";
inline constexpr std::string_view kManageLabel = "Manage";

// The pill-shaped card across the panel, holding `top_bar`.
void top_bar_row(App& app, const Screen& screen);
// Logo, title and breadcrumb, then the user menu from the right edge.
void top_bar(App& app, const Screen& screen);
// The user menu's buttons, drawn into the bar's row from its right edge.
void user_menu(App& app, const Screen& screen, components::Row& row);

// Going back to the level of a clicked breadcrumb segment: the screen and
// the selections below it change under the lock, then the list of that
// level is asked for again (servers, deployments; nothing for the agent).
void apply_breadcrumb_click(App& app, components::BreadcrumbSegment segment);

}  // namespace ordyn_gui::app
