#pragma once
// One-line display texts of the Manage window: counts with thousands
// separators, any JSON value as a short text, and free text on one line.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ordyn_gui::screens {

// 1234567 -> "1,234,567".
std::string format_thousands(std::uint64_t n);

// A JSON value as grid text: strings bare, null empty, typed values
// ({"type", "value"}) unwrapped once, arrays as "[a, b]" (at most five
// items, then ", …+N"), other objects as compact JSON.
std::string value_to_text(const nlohmann::json* value);

// Compact JSON; ill-formed UTF-8 replaced, a value nested too deep to show
// drawn as "…".
std::string json_text(const nlohmann::json& value);
// The same, indented by two spaces a level.
std::string json_pretty(const nlohmann::json& value);

// Line breaks turned into spaces; past 240 characters cut with "…".
std::string to_single_line(std::string_view text);

}  // namespace ordyn_gui::screens
