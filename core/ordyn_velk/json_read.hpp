#pragma once
// Reading members of JSON that came from a server: every accessor takes any
// value (an object or not) and answers with a fallback when the member is
// missing or of another type, so a reply of the wrong shape is drawn as
// "nothing there" instead of throwing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ordyn_velk::json_read {

using Json = nlohmann::json;

// The member `key` of `value` when `value` is an object that has it.
inline const Json* member(const Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// The member `key` when it is a string, an array, an object or a boolean.
inline const Json* string_member(const Json& value, std::string_view key) {
    const Json* m = member(value, key);
    return m && m->is_string() ? m : nullptr;
}
inline const Json* array_member(const Json& value, std::string_view key) {
    const Json* m = member(value, key);
    return m && m->is_array() ? m : nullptr;
}
inline const Json* object_member(const Json& value, std::string_view key) {
    const Json* m = member(value, key);
    return m && m->is_object() ? m : nullptr;
}

// The member's text in place when it is a string.
inline const std::string* string_value(const Json& value, std::string_view key) {
    const Json* m = string_member(value, key);
    return m ? m->get_ptr<const std::string*>() : nullptr;
}

// The member's text, or `fallback` when it is missing or not a string.
inline std::string string_or(const Json& value, std::string_view key, std::string_view fallback) {
    const Json* m = string_member(value, key);
    return m ? m->get<std::string>() : std::string(fallback);
}

// The member's text when it is a string.
inline std::optional<std::string> optional_string(const Json& value, std::string_view key) {
    const Json* m = string_member(value, key);
    if (!m) return std::nullopt;
    return m->get<std::string>();
}

// The member's text when it is a string that is not empty.
inline std::optional<std::string> non_empty_string(const Json& value, std::string_view key) {
    const Json* m = string_member(value, key);
    if (!m || m->get_ref<const std::string&>().empty()) return std::nullopt;
    return m->get<std::string>();
}

// The member as a boolean, or `fallback`.
inline bool bool_or(const Json& value, std::string_view key, bool fallback) {
    const Json* m = member(value, key);
    return m && m->is_boolean() ? m->get<bool>() : fallback;
}

// The member as a number of any JSON kind (integer, unsigned or float).
inline std::optional<double> number(const Json& value, std::string_view key) {
    const Json* m = member(value, key);
    if (!m || !m->is_number()) return std::nullopt;
    return m->get<double>();
}

inline double number_or(const Json& value, std::string_view key, double fallback) {
    return number(value, key).value_or(fallback);
}

// The member as a signed integer (integer JSON numbers only).
inline std::optional<std::int64_t> integer(const Json& value, std::string_view key) {
    const Json* m = member(value, key);
    if (!m) return std::nullopt;
    if (m->is_number_unsigned()) {
        const auto u = m->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (m->is_number_integer()) return m->get<std::int64_t>();
    return std::nullopt;
}

// The member as a count: a non-negative integer JSON number; fractions and
// negatives are none.
inline std::optional<std::uint64_t> count(const Json& value, std::string_view key) {
    const Json* m = member(value, key);
    if (!m) return std::nullopt;
    if (m->is_number_unsigned()) return m->get<std::uint64_t>();
    if (m->is_number_integer()) {
        const auto i = m->get<std::int64_t>();
        if (i >= 0) return static_cast<std::uint64_t>(i);
    }
    return std::nullopt;
}

// The member as a count, else 0.
inline std::uint64_t count_or_zero(const Json& value, std::string_view key) {
    return count(value, key).value_or(0);
}

// The "items" array of a list answer (or the answer itself when it is an
// array); null for anything else.
inline const Json* items_of(const Json& answer) {
    if (answer.is_array()) return &answer;
    return array_member(answer, "items");
}

}  // namespace ordyn_velk::json_read
