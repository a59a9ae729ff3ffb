#pragma once
// What the Agents screen's agent form keeps between frames: its texts, its
// collection ticks and the permission levels, with the levels a new agent
// starts with.

#include <string>
#include <vector>

namespace ordyn_gui::screens {

struct AgentFormState {
    // The collection ticks, and the collection names they belong to (a tick
    // follows its name, not its position).
    std::vector<bool> collections;
    std::vector<std::string> collection_names;
    std::string perm_default = "allow";
    std::string perm_write = "confirm";
    std::string perm_files = "confirm";
    std::string perm_shell = "deny";
    std::string name;
    std::string provider;
    std::string model;
    std::string description;
    std::string system_prompt;
    std::string max_snippets;
    std::string min_score;
    std::string search_fields;
};

// The agent editor's admin cards (limits, capabilities, public access); they
// keep what was typed across agents.
struct AgentAdminState {
    std::string agent_limits_tokens;
    std::string agent_limits_calls;
    std::string agent_limits_cost;
    bool agent_limits_enabled = true;
    bool agent_caps_grounding = false;
    bool agent_caps_attachments = false;
    bool agent_public_enabled = false;
    bool agent_public_anonymous = false;
    std::string agent_public_origins;
};

}  // namespace ordyn_gui::screens
