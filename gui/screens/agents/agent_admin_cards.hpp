#pragma once
// The platform-admin section under the agent editor while an agent is
// edited: daily limits, capabilities, the public customer endpoint, today's
// usage and recent per-turn traces.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/commands_agents.hpp"
#include "model/shared_state.hpp"
#include "screens/cached_rows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

// Separator, heading, explanation and the five cards for `agent_id`.
void agent_admin_section(WindowState& app, const std::string& agent_id);

// What "Apply limits" sends for these texts.
worker::cmd::SetAgentLimits agent_limits_command(std::string_view tokens, std::string_view calls,
                                                 std::string_view cost, bool enabled,
                                                 const std::string& agent_id);
// The origins text split at commas, trimmed, empty pieces dropped.
std::vector<std::string> split_origins(std::string_view text);

// "today  ·  tokens {}  ·  calls {}  ·  cost ${:.6}" from a usage value.
std::string agent_usage_line(const nlohmann::json& usage);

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
