#pragma once
// The Manage window's Deployment tab as one unit: the velk server's
// read-only roll-up as read from its answer, and its body.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/cached_rows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct TopAgentRow {
    bool enabled = true;
    std::string name;
    std::string agent_id;  // at most 20 bytes
    std::uint64_t tokens_today = 0;
    double cost_today_usd = 0;
};

struct DeploymentStats {
    std::uint64_t agents_total = 0, agents_enabled = 0, agents_paused = 0;
    std::uint64_t total_tokens = 0, total_calls = 0;
    double total_cost_usd = 0;
    std::vector<TopAgentRow> top_agents;
    std::uint64_t schedules = 0, gemini_caches = 0;
};

DeploymentStats parse_deployment_stats(const nlohmann::json& answer);

// "$" and the amount with exactly six decimals.
std::string format_usd(double amount);

// The roll-up as last read from its cache.
struct DeploymentTabState {
    Parsed<std::optional<DeploymentStats>> rows;
};

void deployment_stats_tab(WindowState& app);

}  // namespace ordyn_gui::screens
