/*
 * Formats the transcript's timing, stall, token and duration texts, picks the transcript colours
 * for the current theme, and draws the spinner with Dear ImGui. The functions share no state.
 */
#include "components/chat/message.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include <imgui_internal.h>

#include "components/theme.hpp"

namespace ordyn_gui::components::chat {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string elapsed_text(std::chrono::steady_clock::duration elapsed) {
    // A negative duration is clamped to zero. For 125 s, s / 60 is 2 and s % 60 is 5, giving "2m
    // 05s".
    const auto s = std::max<long long>(duration_cast<seconds>(elapsed).count(), 0);
    if (s < 60) return std::to_string(s) + "s";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lldm %02llds", s / 60, s % 60);
    return buf;
}

std::optional<std::string> remaining_text(std::uint64_t total_ms, std::uint32_t count,
                                          std::chrono::steady_clock::duration elapsed) {
    if (count == 0) return std::nullopt;
    const std::uint64_t avg = total_ms / count;
    const auto ms = std::max<long long>(duration_cast<milliseconds>(elapsed).count(), 0);
    const auto elapsed_ms = static_cast<std::uint64_t>(ms);
    // Rounded to the nearest second: with an average of 12000 ms and 4300 ms elapsed, (7700 + 500)
    // / 1000 gives "~8s left". Once the elapsed time reaches the average, the text switches.
    if (elapsed_ms < avg) return "~" + std::to_string((avg - elapsed_ms + 500) / 1000) + "s left";
    return std::string("longer than usual\u2026");
}

std::optional<std::string> stall_text(std::chrono::steady_clock::duration idle) {
    const auto s = std::max<long long>(duration_cast<seconds>(idle).count(), 0);
    // At 29 s there is still no warning; the first warning comes at 30 s.
    if (s <= 29) return std::nullopt;
    return "no events for " + std::to_string(s) +
           "s \u2014 server may be slow or wedged. Press Stop to abort.";
}

std::optional<std::string> token_usage_text(
    const std::optional<ordyn_velk::api::TokenUsage>& usage) {
    if (!usage) return std::nullopt;
    std::vector<std::string> parts;
    if (usage->prompt_tokens) parts.push_back(std::to_string(*usage->prompt_tokens) + " prompt");
    if (usage->completion_tokens)
        parts.push_back(std::to_string(*usage->completion_tokens) + " completion");
    if (usage->total_tokens) parts.push_back(std::to_string(*usage->total_tokens) + " total");
    if (parts.empty()) return std::nullopt;
    // The two leading spaces separate the text from what precedes it in the footer. Absent fields
    // are skipped, while a present zero is still shown.
    std::string out = "  ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += " / ";
        out += parts[i];
    }
    return out;
}

std::optional<std::string> duration_text(std::optional<std::uint64_t> ms) {
    if (!ms) return std::nullopt;
    // 999 gives "  999ms"; 2400 gives "  2.4s" through the one-decimal format.
    if (*ms < 1000) return "  " + std::to_string(*ms) + "ms";
    char buf[48];
    std::snprintf(buf, sizeof buf, "  %.1fs", static_cast<double>(*ms) / 1000.0);
    return buf;
}

TranscriptColors transcript_colors() {
    const Palette& p = palette();
    // Dark defaults. Light changes only the thinking fill; Retro changes the user fill and the
    // thinking fill.
    TranscriptColors c{p.panel, p.outline, p.text, p.text_dim, rgb(0x5828d3), rgb(0x231937)};
    switch (current_theme()) {
        case ThemeMode::Light:
            c.thinking_fill = rgb(0xebe6f5);
            break;
        case ThemeMode::Retro:
            c.user_fill = rgb(0xff1493);
            c.thinking_fill = IM_COL32(0, 40, 0, 180);
            break;
        default:
            break;
    }
    return c;
}

void spinner(float size, ImU32 color) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    // Dummy reserves the space even when the item is off screen; only the drawing is skipped.
    if (!ImGui::IsItemVisible()) return;
    const float r = size * 0.5f - 1.5f;
    const ImVec2 c(p.x + size * 0.5f, p.y + size * 0.5f);
    // The arc's start advances 6 radians per second and spans three quarters of a circle in 20
    // segments.
    const float t = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PathArcTo(c, r, t, t + IM_PI * 1.5f, 20);
    dl->PathStroke(color, 0, 2.0f);
}

}  // namespace ordyn_gui::components::chat
