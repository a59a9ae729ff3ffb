#pragma once
// What the agent editor's Usage and Recent traces cards draw, read from
// their caches once per change (the window keeps them between frames).

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/cached_rows.hpp"

namespace ordyn_gui::screens {

// One trace as the Recent traces card shows it; the texts are cleaned to
// draw (valid UTF-8, no control characters, bounded length).
struct AgentTraceRow {
    std::string created_at;
    std::string status;
    std::string token_count = "0";
    std::string detail;  // "· {status} · {token_count} tokens"
};
// The first ten traces of the "items" array (empty when there is none).
std::vector<AgentTraceRow> agent_trace_rows(const std::optional<nlohmann::json>& traces);

// What the Usage and Recent traces cards draw, read once per change of
// their caches.
struct AgentAdminRows {
    Parsed<std::optional<std::string>> usage_line;  // none: not loaded yet
    Parsed<std::vector<AgentTraceRow>> traces;
};

}  // namespace ordyn_gui::screens
