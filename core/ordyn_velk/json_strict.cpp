/*
 * Parses reply text into nlohmann::json after a bracket-depth check; `parse` also tracks member
 * names per open object to reject repeats, and errors come back as strings with the library's tag
 * removed. ObjectReader then reads typed members of one parsed object: member() finds a key or
 * records a missing field, read() checks the type, and required/optional combine the two. Once
 * error_ is set, every later call returns early, so a caller can chain reads and check error()
 * once at the end.
 */
#include "ordyn_velk/json_strict.hpp"

#include <set>
#include <vector>

#include <fmt/format.h>

namespace ordyn_velk::json_strict {

using nlohmann::json;

// Skips brackets inside strings by tracking string and escape state. It returns true at the first
// opening bracket past the limit: with limit 2, "[[[" returns at the third '[', while "[[]][[]]"
// peaks at 2 and returns false.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // A backslash escapes exactly one character, so `\"` stays inside the string while in
            // `\\"` the quote ends it.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > limit) return true;
                break;
            case ']':
            case '}':
                // Stray closers are clamped at zero so text like "]]][" cannot wrap the unsigned
                // counter; the parser rejects such text afterwards.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

std::string exception_text(std::string_view what) {
    // Only a leading "[...] " tag is cut: "[x] bad token" gives "bad token", and text without "] "
    // is returned whole.
    if (!what.empty() && what.front() == '[') {
        if (auto close = what.find("] "); close != std::string_view::npos) {
            what.remove_prefix(close + 2);
        }
    }
    return std::string(what);
}

namespace {

std::string too_deep() {
    return fmt::format("nested deeper than {} levels", kMaxNesting);
}

}  // namespace

Expected<json, std::string> parse_outside(std::string_view text) {
    // Checked before parsing so that an over-deep value is never built at all.
    if (nested_deeper_than(text)) return unexpected(too_deep());
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        return unexpected(exception_text(e.what()));
    }
}

Expected<json, std::string> parse(std::string_view text) {
    if (nested_deeper_than(text)) return unexpected(too_deep());
    // One set of seen keys per currently open object, kept as a stack that mirrors nesting. The
    // same key in sibling or nested objects is therefore not a repeat.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    auto watch = [&](int, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                open_objects.emplace_back();
                break;
            case json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            case json::parse_event_t::key:
                // insert().second is false when the innermost object already holds the key. Only
                // the first repeat is kept, so the message names the earliest one in document
                // order.
                if (!open_objects.empty() && parsed.is_string() &&
                    !open_objects.back().insert(parsed.get<std::string>()).second && !duplicate) {
                    duplicate = parsed.get<std::string>();
                }
                break;
            default:
                break;
        }
        // Returning true keeps every value. Parsing runs to the end, so a syntax error later in
        // the text is reported instead of the duplicate.
        return true;
    };
    try {
        json value = json::parse(text.begin(), text.end(), watch);
        if (duplicate) return unexpected(fmt::format("duplicate field `{}`", *duplicate));
        return value;
    } catch (const json::exception& e) {
        return unexpected(exception_text(e.what()));
    }
}

std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case json::value_t::number_integer:
            // Signed and unsigned integers are both described as "integer", so the message does
            // not reveal how the library stored the number.
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case json::value_t::number_float:
            return fmt::format("floating point `{}`", value.get<double>());
        case json::value_t::string:
            return "string";
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

// For a non-object, object_ stays null and error_ is set, which turns every later member read into
// a no-op.
ObjectReader::ObjectReader(const json& value, std::string_view expected_name) {
    if (value.is_object()) {
        object_ = &value;
    } else {
        error_ = fmt::format("invalid type: {}, expected {}", describe(value), expected_name);
    }
}

const json* ObjectReader::member(const char* key, bool required) {
    // The first error wins; later calls neither overwrite it nor read anything.
    if (error_ || !object_) return nullptr;
    auto it = object_->find(key);
    if (it == object_->end()) {
        if (required) error_ = fmt::format("missing field `{}`", key);
        return nullptr;
    }
    return &*it;
}

bool ObjectReader::read(const char* key, const json& v, std::string& out) {
    if (!v.is_string()) {
        error_ = fmt::format("invalid type: {}, expected a string for `{}`", describe(v), key);
        return false;
    }
    out = v.get<std::string>();
    return true;
}

bool ObjectReader::read(const char* key, const json& v, std::uint64_t& out) {
    // Unsigned values are taken as they are and non-negative signed ones are converted. Negative
    // integers such as -3 and any floating point value such as 2.5 set a type error.
    if (v.is_number_unsigned()) {
        out = v.get<std::uint64_t>();
        return true;
    }
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
        out = static_cast<std::uint64_t>(v.get<std::int64_t>());
        return true;
    }
    error_ = fmt::format("invalid type: {}, expected u64 for `{}`", describe(v), key);
    return false;
}

void ObjectReader::required(const char* key, std::string& out) {
    if (const json* v = member(key, true)) read(key, *v, out);
}

void ObjectReader::required(const char* key, std::uint64_t& out) {
    if (const json* v = member(key, true)) read(key, *v, out);
}

void ObjectReader::optional(const char* key, std::optional<std::string>& out) {
    const json* v = member(key, false);
    // An absent or null member leaves `out` untouched rather than resetting it. A present member
    // of the wrong type sets error_ and also leaves `out` as it was.
    if (!v || v->is_null()) return;
    std::string s;
    if (read(key, *v, s)) out = std::move(s);
}

void ObjectReader::optional(const char* key, std::optional<std::uint64_t>& out) {
    const json* v = member(key, false);
    if (!v || v->is_null()) return;
    std::uint64_t n = 0;
    if (read(key, *v, n)) out = n;
}

}  // namespace ordyn_velk::json_strict
