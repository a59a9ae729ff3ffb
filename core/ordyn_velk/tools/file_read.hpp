#pragma once
// file_read: the agent reads a text file, whole (cut at a byte budget) or as
// a window of lines. Only regular files are read, and the file is streamed:
// memory holds what is returned, never the rest of the file. A window of
// lines holding more than kMaxLineModeBytes is refused.

#include <cstdint>

#include <nlohmann/json.hpp>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::tools {

inline constexpr std::uint64_t kMaxLineModeBytes = 64ULL << 20;

ToolResult file_read(const nlohmann::json& args, const config::ToolsConfig& config);

}  // namespace ordyn_velk::tools
