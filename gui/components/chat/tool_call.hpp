#pragma once
// The tool calls of one reply: a small card per call (status glyph, name,
// where it ran, its parameters as a key/value grid, the result summary),
// and runs of identical failures followed by a successful batch of the same
// shape folded into one "self-corrected" card. The only state is which cards
// are expanded, kept in the toolkit's per-identity memory.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include <nlohmann/json.hpp>

#include "components/badges.hpp"
#include "ordyn_velk/api/tool_call_entry.hpp"

namespace ordyn_gui::components::chat {

using Json = nlohmann::json;
using ordyn_velk::api::ToolCallEntry;
using ordyn_velk::api::ToolCallStatus;

// The message index the streaming reply uses.
inline constexpr std::uint64_t kStreamingMessageIndex = std::numeric_limits<std::uint64_t>::max();

// Draws the calls of one message, grouped.
void tool_calls_view(std::span<const ToolCallEntry> calls, std::uint64_t message_index);

// ---- The pieces, for tests and for the transcript -------------------------

// One entry of the view: a single call, or a self-correction group of the
// calls [first, first + count) of which the first `attempts` failed.
struct ToolViewEntry {
    std::size_t first = 0;
    std::size_t count = 1;
    std::size_t attempts = 0;
    bool group = false;
    bool operator==(const ToolViewEntry&) const = default;
};

std::vector<ToolViewEntry> group_tool_calls(std::span<const ToolCallEntry> calls);

// The shape of a run of calls: "collection:{}", "keys:{}#{}" or "idx:{}" per
// call (see the grouping rule); equal strings count once.
std::set<std::string> params_signature(std::span<const ToolCallEntry> calls);

// The first n characters (Unicode scalar values) when the text has more
// than n, otherwise none.
std::optional<std::string> truncate_chars(std::string_view text, std::size_t n);

// A name without its "ordyn:" prefix, and whether it had one (a tool of the
// server rather than of this machine).
struct ToolDisplayName {
    std::string_view name;
    bool server = false;
};
ToolDisplayName tool_display_name(std::string_view name);

// The exit status of a shell command that ran and exited non-zero, read from
// its result summary (the command's output, whose first key is "exit_code");
// none for any other call, a status of 0, or a summary without one. Such a
// call succeeded as a tool run, but the command failed.
std::optional<std::int64_t> failed_exit_status(const ToolCallEntry& call);

// How one parameter value is previewed in the grid.
struct ParamPreview {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    std::string text;                    // the label (or the badge's text)
    std::optional<std::string> tooltip;  // shown on hover
};
ParamPreview param_preview(const Json& value);

// The colours of the view in the current theme (straight alpha).
struct ToolCallColors {
    ImU32 card_fill, card_stroke, dim, muted, numbers, strings, failed_summary;
};
ToolCallColors tool_call_colors();

struct ToolStatusLook {
    const char* glyph;
    ImU32 color;
    BadgeTone tone;
};
ToolStatusLook tool_status_look(ToolCallStatus status);
// The look of a call: its status's, or the warning look for a command that
// exited non-zero.
ToolStatusLook tool_status_look(const ToolCallEntry& call);

void tool_status_row(const ToolCallEntry& call, std::uint64_t message_index, std::size_t call_index,
                     float width);
void tool_call_header(const char* glyph, ImU32 glyph_color, const ToolCallEntry& call,
                      BadgeTone tone);
void tool_params_grid(const Json& params, std::uint64_t message_index, std::size_t call_index);
void tool_group_card(std::span<const ToolCallEntry> group, std::size_t attempts,
                     std::uint64_t message_index, std::size_t first_call_index, float width);

// The toolkit ids of the expansion flags, also the registry ids of their
// buttons: "tc_expand/{message}/{call}" and "tc_collapse_expand/{message}/{call}".
std::string expand_id(std::uint64_t message_index, std::size_t call_index);
std::string group_expand_id(std::uint64_t message_index, std::size_t first_call_index);

}  // namespace ordyn_gui::components::chat
