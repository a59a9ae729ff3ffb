#pragma once
// The body of the right settings panel: theme, chat display toggles, the
// connection overview, the session's token usage with "Compact now", the
// server's self-reported status, the last captured turn, the version.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/settings/settings_rows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

// True when the theme or the reasoning toggle changed in this frame; the
// caller keeps them in the GUI settings file.
bool settings_screen(WindowState& app);

// The "Chat" row's value: the first 8 bytes of the id (whole characters
// only) and the message count; "-" without a chat.
std::string chat_row_value(const std::optional<std::string>& chat_id, std::size_t messages);

}  // namespace ordyn_gui::screens
