#pragma once
// What a local tool gives back: a ToolOutcome (success with a result object,
// or an expected refusal with a bare message) or a ToolError.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ordyn_velk/error.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::tools {

using error::ToolError;

struct ToolOutcome {
    std::optional<std::string> error;
    nlohmann::json data;
    bool success = false;

    static ToolOutcome ok(nlohmann::json data) { return {std::nullopt, std::move(data), true}; }
    static ToolOutcome fail(std::string message) { return {std::move(message), nullptr, false}; }
};

using ToolResult = Expected<ToolOutcome, ToolError>;

}  // namespace ordyn_velk::tools
