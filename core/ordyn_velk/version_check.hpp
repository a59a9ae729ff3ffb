#pragma once
// Release versions: parsing and comparison (and, beside them, the throttled
// check for a newer release).

#include <compare>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ordyn_velk::version_check {

inline constexpr std::string_view kCurrentVersion = "0.24.1";

using VersionNumber = std::vector<std::uint64_t>;

// Splits at every "." into unsigned numbers; a part that is not plain digits
// (an optional leading "+" allowed) or overflows counts as 0. Never empty.
VersionNumber parse_version(std::string_view text);

// Part by part, a missing part counting as 0.
std::strong_ordering compare_versions(const VersionNumber& a, const VersionNumber& b);

}  // namespace ordyn_velk::version_check
