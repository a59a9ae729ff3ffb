#pragma once
// dir_create and dir_list: the agent makes a directory with its missing
// parents, or lists one, flat or recursively, filtered and sorted.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::tools {

ToolResult dir_create(const nlohmann::json& args, const config::ToolsConfig& config);

// The listing keeps up to `max_entries` entries that pass the hidden-name
// and pattern filters, scans at most kDirListScanLimit entries, and says
// `truncated` when matching entries were left out (or may have been, when
// the scan limit stopped it).
inline constexpr std::uint64_t kDirListScanLimit = 100'000;
ToolResult dir_list(const nlohmann::json& args, const config::ToolsConfig& config,
                    std::uint64_t scan_limit = kDirListScanLimit);

// "?" matches one character, "*" any run of characters; no escapes and no
// classes. The empty pattern matches only the empty text.
bool glob_match(std::u32string_view pattern, std::u32string_view text);

}  // namespace ordyn_velk::tools
