/*
 * Turns counts, JSON values and free text into short single-line strings for the Manage window.
 * Every JSON path first checks nesting depth with an explicit stack and only then dumps or walks
 * the value, so a value nested past 64 levels becomes an ellipsis instead of deep recursion.
 * value_to_text unwraps a typed value once and hands it to plain_text, which comes back through
 * value_to_text for each array item and falls back to compact JSON for objects.
 */
#include "screens/manage/manage_format.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace ordyn_gui::screens {

using Json = nlohmann::json;

// A comma goes before digit i when the digits still to come number a multiple of three. For
// 1234567 (7 digits) the commas land before indexes 1 and 4, giving "1,234,567", and 0 stays "0".
std::string format_thousands(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

namespace {

// Writing JSON out recurses once per level: a value nested deeper than a
// grid cell could ever show is drawn as an ellipsis instead.
constexpr std::size_t kMaxDepth = 64;

// Depth-first with its own stack, so the check itself does not recurse. Only arrays and objects
// count, and the root is depth 0: with a limit of 64, an array at depth 64 returns true, while
// scalars at any depth are ignored.
bool nested_deeper_than(const Json& v, std::size_t limit) {
    std::vector<std::pair<const Json*, std::size_t>> stack{{&v, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->is_structured()) continue;
        if (depth >= limit) return true;
        for (const Json& child : *node)
            stack.emplace_back(&child, depth + 1);
    }
    return false;
}

std::string compact(const Json& v) {
    if (nested_deeper_than(v, kMaxDepth)) return "\u2026";
    try {
        // An indent of -1 gives compact output, and ill-formed UTF-8 in strings is replaced
        // instead of thrown.
        return v.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& e) {
        // Any other exception from dump becomes bracketed text in the cell.
        return fmt::format("[error: {}]", e.what());
    }
}

// Steps after unwrapping: scalars, arrays (recursing through
// value_to_text), other objects as compact JSON.
std::string plain_text(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return {};
        case Json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case Json::value_t::string:
            return v.get<std::string>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return compact(v);
        case Json::value_t::array: {
            std::string out = "[";
            // At most five items are shown: a seven-item array reads "[1, 2, 3, 4, 5, …+2]".
            const std::size_t shown = std::min<std::size_t>(v.size(), 5);
            for (std::size_t i = 0; i < shown; ++i) {
                if (i) out += ", ";
                out += value_to_text(&v[i]);
            }
            if (v.size() > 5) out += fmt::format(", \u2026+{}", v.size() - 5);
            out += "]";
            return out;
        }
        default:
            return compact(v);
    }
}

}  // namespace

std::string json_text(const Json& value) {
    return compact(value);
}

std::string json_pretty(const Json& value) {
    if (nested_deeper_than(value, kMaxDepth)) return "\u2026";
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string value_to_text(const Json* value) {
    if (!value) return {};
    if (nested_deeper_than(*value, kMaxDepth)) return "\u2026";
    // Only an object with both "type" and "value" is unwrapped; one with "type" alone falls
    // through and is shown whole.
    if (value->is_object() && value->contains("type")) {
        auto it = value->find("value");
        if (it != value->end()) return plain_text(*it);
    }
    return plain_text(*value);
}

std::string to_single_line(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\r', ' ');
    std::replace(out.begin(), out.end(), '\n', ' ');
    // Line breaks are already spaces here. A text of at most 31 bytes cannot hold more than 240
    // characters, so it skips the scan.
    if (out.size() <= 31) return out;
    // Count characters (UTF-8 lead bytes) up to the 241st.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Continuation bytes (10xxxxxx) are not counted. At the 241st lead byte the text is cut
        // before that byte, so 300 ASCII letters keep 240 plus "…".
        if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) {
            if (chars == 240) {
                out.resize(i);
                out += "\u2026";
                return out;
            }
            ++chars;
        }
    }
    return out;
}

}  // namespace ordyn_gui::screens
