#pragma once
// The Manage window's Orchestrations tab as one unit: the chat whose tree is
// shown, the sub-agent turns read from the server's answer, and its body.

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

// One sub-agent turn of a trace tree, as shown.
struct TraceRow {
    std::string agent_id;
    std::int64_t call_depth = 0;
    std::uint64_t tokens = 0;
    std::uint64_t cost_micros = 0;
    std::string turn_at;
    bool success = false;
    std::string tools;  // empty: no tools line
};

// A decimal integer with an optional sign ("+" only for unsigned); anything
// else, or an overflow, gives 0.
std::int64_t parse_signed(std::string_view text);
std::uint64_t parse_unsigned(std::string_view text);
// A JSON array of names joined with ", "; otherwise the text without its
// surrounding spaces and brackets.
std::string tools_text(std::string_view text);
TraceRow trace_row(const nlohmann::json& element);
// The "traces" of a tree answer as rows fit to draw.
std::vector<TraceRow> parse_traces(const nlohmann::json& tree);
// "tokens=… cost=$0.001500 depth=… @ …".
std::string trace_meta_line(const TraceRow& row);

// The chat whose orchestration tree is shown, and the tree as last read
// from its cache.
struct OrchestrationsTabState {
    std::string chat_id;
    Parsed<std::optional<std::vector<TraceRow>>> rows;
};

void orchestrations_tab(WindowState& app);

}  // namespace ordyn_gui::screens
