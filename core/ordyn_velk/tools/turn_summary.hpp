#pragma once
// turn_summary: checks and tidies the short summary an agent writes at the
// end of a turn (what it understood, the next steps, up to five options) and
// returns it, so it travels back as a tool result. Touches nothing.

#include <nlohmann/json.hpp>

#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::tools {

// Never a ToolError: an empty `understood` is a failed outcome.
ToolResult turn_summary(const nlohmann::json& args);

}  // namespace ordyn_velk::tools
