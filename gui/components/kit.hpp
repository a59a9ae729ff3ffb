#pragma once
// The whole UI kit in one include, for screens.

#include "components/alerts.hpp"
#include "components/badges.hpp"
#include "components/buttons.hpp"
#include "components/cards.hpp"
#include "components/color.hpp"
#include "components/confirm_dialog.hpp"
#include "components/fonts.hpp"
#include "components/icons.hpp"
#include "components/json_views.hpp"
#include "components/layout.hpp"
#include "components/menus.hpp"
#include "components/registry.hpp"
#include "components/small_widgets.hpp"
#include "components/tabs.hpp"
#include "components/theme.hpp"
#include "components/toasts.hpp"
