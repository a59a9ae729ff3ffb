#pragma once
// file_copy, file_move and file_delete: the agent rearranges files. Links
// are acted on, never followed: deleting or moving a link touches the link
// alone, and a link inside a copied directory is copied as a link, so no
// content from outside the sandbox is ever pulled into it.

#include <cstdint>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::tools {

ToolResult file_copy(const nlohmann::json& args, const config::ToolsConfig& config);
ToolResult file_move(const nlohmann::json& args, const config::ToolsConfig& config);
ToolResult file_delete(const nlohmann::json& args, const config::ToolsConfig& config);

}  // namespace ordyn_velk::tools
