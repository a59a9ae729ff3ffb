#pragma once
// One tool call of a reply as the transcript shows it, built from the chat
// stream's tool events or from a stored message. The shared model keeps
// these in its messages and the widget kit draws them, so the record lives
// below both.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ordyn_velk::api {

enum class ToolCallStatus : std::uint8_t { Failed, Succeeded, Running };

struct ToolCallEntry {
    std::string name;
    std::optional<std::string> summary;  // result summary or error
    std::optional<nlohmann::json> params;
    ToolCallStatus status = ToolCallStatus::Running;
    bool operator==(const ToolCallEntry&) const = default;
};

}  // namespace ordyn_velk::api
