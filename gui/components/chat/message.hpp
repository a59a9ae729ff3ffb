#pragma once
// The pieces of a transcript message that are not Markdown: the footer
// texts, the streaming turn's counters and timer texts, the transcript's
// colours and its small spinner.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <imgui.h>

#include "ordyn_velk/api/stream_types.hpp"

namespace ordyn_gui::components::chat {

using MonoTime = std::chrono::steady_clock::time_point;

// What the transcript saw of the streaming turn on the previous frame; all
// zero outside a turn. The clock is the monotonic clock unless a test sets
// its own.
struct StreamProgress {
    std::uint64_t text_len = 0;
    std::uint64_t thinking_len = 0;
    std::uint64_t tool_calls = 0;
    std::uint64_t received = 0;  // the count of events received, as last seen
    std::function<MonoTime()> clock;

    MonoTime now() const { return clock ? clock() : std::chrono::steady_clock::now(); }
    void reset() { text_len = thinking_len = tool_calls = received = 0; }
};

// "59s", "1m 00s", "2m 05s".
std::string elapsed_text(std::chrono::steady_clock::duration elapsed);
// "~{}s left" while the turn is younger than the average of finished turns,
// "longer than usual…" after; none before any turn has finished.
std::optional<std::string> remaining_text(std::uint64_t total_ms, std::uint32_t count,
                                          std::chrono::steady_clock::duration elapsed);
// The stall warning once nothing has arrived for 30 s.
std::optional<std::string> stall_text(std::chrono::steady_clock::duration idle);

// The footer's token counts ("12 prompt / 30 completion / 42 total") and
// duration ("999ms", "2.4s"); none when there is nothing to show.
std::optional<std::string> token_usage_text(
    const std::optional<ordyn_velk::api::TokenUsage>& usage);
std::optional<std::string> duration_text(std::optional<std::uint64_t> ms);

struct TranscriptColors {
    ImU32 reply_fill, reply_stroke, reply_text, dim, user_fill, thinking_fill;
};
TranscriptColors transcript_colors();
inline constexpr ImU32 kAgentNameColor = IM_COL32(0xc0, 0x84, 0xfc, 0xff);
inline constexpr ImU32 kStallColor = IM_COL32(0xfb, 0xbf, 0x24, 0xff);

// A turning arc of `size` points as one item.
void spinner(float size, ImU32 color);

}  // namespace ordyn_gui::components::chat
