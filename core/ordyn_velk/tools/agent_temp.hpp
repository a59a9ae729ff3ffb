#pragma once
// agent_temp: each agent's private scratch directory under the client home
// (agents/<agent id>), where it can create, list and clean working folders.
// It has its own confinement instead of the sandbox root: the agent id must
// be one plain name, `subdir` may not climb out, and no symbolic link below
// the scratch directory is followed.

#include <string_view>

#include <nlohmann/json.hpp>

#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::tools {

ToolResult agent_temp(const nlohmann::json& args, std::string_view agent_id);

}  // namespace ordyn_velk::tools
