/*
 * Trims a finished reply to kStreamTextCap bytes on a character boundary and appends a note of all
 * bytes lost, those cut while streaming plus any cut here.
 */
#include "model/stream_text.hpp"

#include <fmt/format.h>

namespace ordyn_gui::app {

namespace {

// The line that ends a cut reply, saying how much was lost.
std::string cut_note(std::uint64_t cut) {
    const double mib = static_cast<double>(cut) / (1024.0 * 1024.0);
    // Below 1 MiB the amount rounds up to whole KiB: 1500 bytes gives (1500 + 1023) / 1024 = 2
    // KiB.
    const std::string amount =
        mib >= 1.0 ? fmt::format("{:.1f} MiB", mib) : fmt::format("{} KiB", (cut + 1023) / 1024);
    return fmt::format(
        "_(The rest of this reply, {}, was cut: a reply is kept to at most {} MiB.)_", amount,
        kStreamTextCap >> 20);
}

}  // namespace

void cut_reply(std::string& text, std::uint64_t cut_before) {
    std::uint64_t cut = cut_before;
    if (text.size() > kStreamTextCap) {
        const std::size_t kept = ordyn_velk::utf8::floor_char_boundary(text, kStreamTextCap);
        cut += text.size() - kept;
        text.resize(kept);
    }
    if (cut == 0) return;
    text += (text.empty() ? "" : "\n\n") + cut_note(cut);
}

}  // namespace ordyn_gui::app
