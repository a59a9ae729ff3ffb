#pragma once
// The chat screen's floating windows: Rename Chat, Merge Strategy and Chat
// History. They are drawn at the end of the chat side panel, so they exist
// only on the chat screen.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/shared_records.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

// The merge strategies in the order of `App.merge_chat.merge_strategy`; the request
// carries the name in lower case.
inline constexpr std::array<std::string_view, 4> kMergeStrategies = {"Chronological", "Summarized",
                                                                     "LatestOnly", "Interleaved"};
std::string merge_strategy_request_name(std::size_t index);

// What the history window shows of one stored message.
struct HistoryMessageView {
    std::string role;  // in capitals
    std::string time;  // "created_at", else "timestamp"
    std::optional<std::uint64_t> tokens;
    std::string model;
    std::string content;  // cut to 500 bytes and "…"
};
HistoryMessageView history_message_view(const app::Json& message);

// Each window while its App field says so.
void chat_windows(WindowState& app);

}  // namespace ordyn_gui::screens
