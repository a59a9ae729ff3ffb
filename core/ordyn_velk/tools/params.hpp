#pragma once
// Reading a tool call's arguments. Arguments that are not an object have no
// parameters at all; a value of the wrong JSON type counts as absent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::tools::params {

inline const nlohmann::json* find(const nlohmann::json& args, const char* key) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

inline std::optional<std::string> string(const nlohmann::json& args, const char* key) {
    const auto* v = find(args, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// A non-negative integer; fractions, negatives and other types are absent.
inline std::optional<std::uint64_t> u64(const nlohmann::json& args, const char* key) {
    const auto* v = find(args, key);
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    }
    return std::nullopt;
}

inline std::optional<bool> boolean(const nlohmann::json& args, const char* key) {
    const auto* v = find(args, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// A failure of the ToolExecution kind, the form of every argument, sandbox
// and most I/O failures.
inline Unexpected<ToolError> exec_error(std::string message) {
    return unexpected(ToolError::tool_execution(std::move(message)));
}

// A path's text for messages and results (invalid UTF-8 replaced).
std::string display(const std::filesystem::path& path);

}  // namespace ordyn_velk::tools::params
