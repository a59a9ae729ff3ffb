#pragma once
// Generic views of JSON values the server returns without a screen of their
// own: a flat metrics object, and an indented tree of any value down to a
// fixed depth. Object members are shown in ascending key order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ordyn_gui::components {

// From this depth on, `json_tree` shows a value as one line of compact JSON.
inline constexpr int JSON_TREE_MAX_DEPTH = 4;

void metrics_view(const nlohmann::json& value);
void json_tree(const nlohmann::json& value, int depth = 0);

// One line of the tree, its text fit to draw (valid UTF-8, no control
// characters, bounded length): a value read once, when it arrives, is
// drawn from its lines.
struct JsonLine {
    enum class Tone : std::uint8_t { Plain, Dim, True, Compact };
    int indent = 0;
    bool bullet = false;  // an array element
    std::string key;      // "{key}:", or empty
    std::string value;
    Tone tone = Tone::Plain;
};
// The lines `json_tree(value, depth)` draws.
std::vector<JsonLine> json_tree_lines(const nlohmann::json& value, int depth = 0);
// Draws the lines; only those in view cost more than a cursor move.
void json_lines_view(const std::vector<JsonLine>& lines);
// "{key}:" at 11 pt bold in the muted colour.
void json_key_label(std::string_view key);
// Draws a scalar and returns true; draws nothing for arrays and objects.
bool json_value_leaf(const nlohmann::json& value);

// Compact JSON text ("" when it cannot be serialised), and the text a
// scalar leaf shows.
std::string compact_json(const nlohmann::json& value);
std::string json_leaf_text(const nlohmann::json& value);

}  // namespace ordyn_gui::components
