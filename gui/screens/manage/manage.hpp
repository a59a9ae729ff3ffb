#pragma once
// The Manage side window of the chat screen: the header with Refresh, the
// tab bar, the selected tab's body, and the refresh of the selected tab's
// list. The tabs are one table (manage.cpp): a tab's label, its body and
// the list it loads; the enum below names the rows in their order.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

enum class ManageTab : std::uint8_t {
    Memory = 0,  // the order of the tab bar
    Collections,
    Goals,
    Templates,
    Tasks,
    Triggers,
    Schedules,
    Webhooks,
    Audit,
    Evals,
    Sessions,
    Orchestrations,
    Lessons,
    Backends,
    Deployment,
    Tools,
    Permissions,
    Config,
    Migration,
};

// The tab bar's labels, in the order of ManageTab (from the one table of
// tabs in manage.cpp).
std::span<const std::string_view> manage_tab_labels();

// The tab an App.manage_tab value stands for (out of range: Memory).
ManageTab manage_tab_of(std::uint8_t index);

void manage_screen(WindowState& app);

// Shared by the tabs' forms: true when `text` is empty after trimming.
using ordyn_velk::utf8::blank;
// The next item's width: `width`, or the width left on the line when that
// is less.
void fit_next_item_width(float width);
// A single-line field `width` wide (at most the width left) with a hint; `id` starts with "##" and
// the rest is its test id.
void manage_text_field(const char* id, const char* hint, float width, std::string& value,
                       int flags = 0);
// `n` grey placeholder cards, while a tab's list is on its way.
void skeleton_cards(int n);

// The colour of names of things the agent uses (tools, variables, keys):
// violet, orange in the Retro theme.
std::uint32_t name_accent();

// Marks a Manage list as loading and asks for the list of App.manage_tab
// (two lists for Webhooks). Called when the window opens, by its Refresh
// and on a change of tab.
void refresh_manage_tab(WindowState& app);

}  // namespace ordyn_gui::screens
