#pragma once
// What a hostile or broken server puts where a screen expects a short name:
// for sweeps that feed every list, card and window such text and such
// values and check that the frame still draws, shows the text as data, and
// keeps one widget id per widget.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ordyn_testing {

struct HostileText {
    std::string_view name;  // for the failure message
    std::string text;
};

// Empty, "##", "###x", "%s%n", 10,000 characters, one unbroken 100 KB word,
// control characters, invalid UTF-8, right-to-left text, an embedded zero
// byte.
const std::vector<HostileText>& hostile_texts();

// Two ids that differ only before a "###": the toolkit's string ids would
// take them for one.
inline constexpr std::string_view kCollidingIdA = "alpha###same";
inline constexpr std::string_view kCollidingIdB = "beta###same";

// JSON of the wrong shape for a member: null, numbers (negative, a
// fraction, past a double's or a 64-bit integer's everyday range), a
// boolean, arrays and objects (empty, huge, wide, mixed), deep nesting, a
// string of invalid UTF-8 (as the parser's lenient mode keeps it).
struct HostileJson {
    std::string_view name;
    nlohmann::json value;
};
const std::vector<HostileJson>& hostile_json_values();

}  // namespace ordyn_testing
