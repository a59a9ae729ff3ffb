#pragma once
// What the Manage window's smaller tabs keep between frames: their form
// texts, filters and selections, with the values a form starts with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ordyn_gui::screens {

// Sessions tab: the agent filter and the customer whose sessions are open.
struct SessionsTabState {
    std::string agent_id;
    std::optional<std::string> open_customer;
};

// Backends tab: the category listed and the key prefix.
struct BackendsTabState {
    std::string category;
    std::string prefix;
};

// Migration tab: the tool picked and its inputs.
struct MigrationTabState {
    std::size_t tool = 0;  // index into screens::migration_tools
    std::string path;
    std::string env_name;
    std::string env_value;
};

// The Permissions tab's collection form.
struct PermissionsTabState {
    std::string collection_name;
};

}  // namespace ordyn_gui::screens
