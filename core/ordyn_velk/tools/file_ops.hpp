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

// Copies the tree below `source` into `destination` (created when missing,
// merged into when present; same-named files replaced).
Expected<void, ToolError> copy_dir_recursive(const std::filesystem::path& source,
                                             const std::filesystem::path& destination);

// The number of entries below a directory (files, directories and links; a
// link is not descended into). An unreadable directory counts 0.
std::uint64_t count_dir_items(const std::filesystem::path& dir);

}  // namespace ordyn_velk::tools
