#pragma once
// The settings panel's "Last Turn (raw)" card: the newest captured chat
// turn's badges, address and raw bodies, and a button that copies them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "components/badges.hpp"
#include "ordyn_velk/turn_capture.hpp"

namespace ordyn_gui::screens {

// The badges of a record that names no method or label of its own.
inline constexpr std::string_view kTurnCaptureMethod = "POST";
inline constexpr std::string_view kTurnCaptureLabel = "chat";

// Draws the card body from the newest capture (or the empty text).
void last_turn_card();
// The body for a given capture; none draws the empty text.
void last_turn_view(const std::optional<ordyn_velk::turn_capture::TurnCapture>& capture);

// Success below 400, Error from 400 up.
components::BadgeTone turn_status_tone(std::uint16_t status);

// What "Copy" puts on the clipboard.
std::string last_turn_copy_text(const ordyn_velk::turn_capture::TurnCapture& capture);

}  // namespace ordyn_gui::screens
