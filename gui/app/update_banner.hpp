#pragma once
// The one-line notice at the top of the window that a newer release exists:
// a label, Download (opens the release's download address in the browser;
// the banner stays) and Dismiss (gone for the rest of the run).

#include <string>
#include <string_view>

#include "model/shared_records.hpp"
#include "model/shared_state.hpp"

namespace ordyn_gui::app {

// "Update available: ordyn-velk-gui v{current} -> v{latest}".
std::string update_banner_label(const UpdateNotice& notice);

enum class BannerClick { None, Download, Dismiss };

// Draws the row (black text on the amber panel the frame provides) and
// reports this frame's click.
BannerClick update_banner_row(const UpdateNotice& notice);

// Marks the notice dismissed for the rest of the run.
void dismiss_update(const SharedHandle& shared);

// The row and its actions: Download hands the address to the system's
// opener (a failure is ignored), Dismiss hides the banner from the next
// frame on.
void update_banner(const UpdateNotice& notice, const SharedHandle& shared);

}  // namespace ordyn_gui::app
