#pragma once
// file_write and file_edit: the agent creates, replaces or appends to a text
// file, or replaces, inserts or deletes whole lines of one. A replaced file
// is written beside the original and renamed over it, so a failure never
// leaves it half written; overwrite=false creates exclusively.
//
// Neither writes through a name that has other hard links (the change would
// reach every other name of the file), and file_edit refuses files larger
// than kMaxEditBytes, since it holds the whole file and its new text.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::tools {

inline constexpr std::uint64_t kMaxEditBytes = 64ULL << 20;

ToolResult file_write(const nlohmann::json& args, const config::ToolsConfig& config);
ToolResult file_edit(const nlohmann::json& args, const config::ToolsConfig& config);

}  // namespace ordyn_velk::tools
