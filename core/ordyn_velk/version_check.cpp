/*
 * Parses dotted release numbers into vectors of unsigned parts and orders two of them part by
 * part, with missing trailing parts counting as zero.
 */
#include "ordyn_velk/version_check.hpp"

#include <limits>

namespace ordyn_velk::version_check {

namespace {
std::uint64_t parse_part(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // The test runs before multiplying: value * 10 + digit exceeds the maximum exactly when
        // value > (max - digit) / 10.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}
}  // namespace

VersionNumber parse_version(std::string_view text) {
    VersionNumber out;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        // Every segment, empty ones too, adds a part: "1..x" gives {1, 0, 0} and "" gives {0}.
        out.push_back(
            parse_part(text.substr(start, dot == std::string_view::npos ? dot : dot - start)));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

std::strong_ordering compare_versions(const VersionNumber& a, const VersionNumber& b) {
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Padding with zeros makes "1.2" compare equal to "1.2.0".
        const std::uint64_t x = i < a.size() ? a[i] : 0;
        const std::uint64_t y = i < b.size() ? b[i] : 0;
        if (x != y) return x <=> y;
    }
    return std::strong_ordering::equal;
}

}  // namespace ordyn_velk::version_check
