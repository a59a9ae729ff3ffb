#pragma once
// What the Agents screen's agent form keeps between frames: its texts, its
// collection ticks and the permission levels, with the levels a new agent
// starts with.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "screens/form_submission.hpp"

namespace ordyn_gui::screens {

struct AgentFormState {
    // The collection ticks, and the collection names they belong to (a tick
    // follows its name, not its position).
    std::vector<bool> collections;
    std::vector<std::string> collection_names;
    // The level each permission row shows; empty while the tools of a row
    // hold different levels (the row is mixed and nothing is selected).
    std::string perm_default = "allow";
    std::string perm_write = "confirm";
    std::string perm_files = "confirm";
    std::string perm_shell = "deny";
    // The rows whose level the user picked here: only those change the
    // levels of their tools.
    bool write_picked = false;
    bool files_picked = false;
    bool shell_picked = false;
    // The permissions of the agent as they were loaded (an object), null for
    // a new agent. A save starts from them, so a level the user did not
    // pick stays what it was, tool by tool.
    nlohmann::json stored_permissions;
    std::string name;
    std::string provider;
    std::string model;
    std::string description;
    std::string system_prompt;
    std::string max_snippets;
    std::string min_score;
    std::string search_fields;
    FormSubmission submission;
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
