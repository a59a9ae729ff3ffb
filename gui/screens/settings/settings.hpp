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

#include "screens/cached_rows.hpp"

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

struct TokenTotals {
    std::uint64_t prompt = 0;
    std::uint64_t completion = 0;
    std::uint64_t total = 0;
};
// session.token_usage of a metrics value; anything missing or not an
// unsigned integer counts as 0.
TokenTotals session_token_totals(const std::optional<nlohmann::json>& metrics);

// The key and value texts are cleaned to draw (valid UTF-8, no control
// characters, bounded length); the widget id is our own.
struct StatusRow {
    std::string key;
    std::string value;
    bool known = false;  // one of the ten keys shown first, with the accent label
    std::string id;      // "settings_status_{key}" when the key is plain
};
// The rows of the Server Status card: the known keys in their order, then
// the others in key order (long compact JSON cut at 80 bytes + "...").
std::vector<StatusRow> server_status_rows(const nlohmann::json& status);

// What the Session Usage and Server Status cards draw, read once per change
// of their caches.
struct SettingsRows {
    Parsed<TokenTotals> usage;
    Parsed<std::optional<std::vector<StatusRow>>> status;  // none: no status yet
};

}  // namespace ordyn_gui::screens
