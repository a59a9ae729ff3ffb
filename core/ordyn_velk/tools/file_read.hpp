#pragma once
// file_read: the agent reads a text file, whole (cut at a byte budget) or as
// a window of lines. Only regular files are read, and the file is streamed:
// memory holds what is returned, never the rest of the file. The budget is
// at most kMaxReadBytes whatever the call asks, and only the budget is read
// (the lines counted are those of the part read). A window of lines holding
// more than kMaxLineModeBytes is refused. A read still going after the time
// limit (a file under /proc that never ends, a slow device) fails; counting
// the lines after a window stops there quietly.

#include <chrono>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::tools {

inline constexpr std::uint64_t kMaxLineModeBytes = 64ULL << 20;
inline constexpr std::uint64_t kMaxReadBytes = 64ULL << 20;

struct ReadLimits {
    std::chrono::milliseconds time{10'000};
};

ToolResult file_read(const nlohmann::json& args, const config::ToolsConfig& config);
ToolResult file_read(const nlohmann::json& args, const config::ToolsConfig& config,
                     const ReadLimits& limits);

}  // namespace ordyn_velk::tools
