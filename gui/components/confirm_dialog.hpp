#pragma once
// The confirm dialog: a centred modal that asks before a destructive action.
// It keeps no state: the caller draws it every frame while it holds a
// pending confirmation and drops that on Confirmed or Cancelled.

#include <cstdint>
#include <string>

#include "components/buttons.hpp"

namespace ordyn_gui::components {

enum class ConfirmOutcome : std::uint8_t { Cancelled = 0, Confirmed = 1, Open = 2 };

struct ConfirmDialog {
    std::string id{};  // identity of the dialog's layers
    std::string title{};
    std::string message{};
    std::string confirm_label{};
    std::string cancel_label{};
    ButtonVariant confirm_variant = ButtonVariant::Destructive;
    // Why the confirmed action failed, said under the message (the dialog
    // stays for another try); empty when nothing failed.
    std::string error{};
    // The confirmed action is on its way: the confirm button waits.
    bool busy = false;
};

// Dims the screen, draws the dialog and reports this frame's outcome:
// a button's click, else Cancelled for Escape or a click outside the dialog.
ConfirmOutcome confirm_dialog(const ConfirmDialog& dialog);

// The dialog's content width on a screen this wide: half of it, 320..560.
float confirm_dialog_width(float screen_width);

}  // namespace ordyn_gui::components
