#pragma once
// The core library's error: what a local tool, sign-in or discovery reports
// when it fails. Its display text is what the agent finally sees for a tool
// failure, so the texts are fixed.

#include <string>
#include <string_view>

namespace ordyn_velk::error {

class ToolError {
  public:
    enum class Kind {
        ToolNotFound,
        ToolExecution,
        ConfigError,
        NoActiveChat,
        Serialization,
        Agent,
        Unauthorized,
        NotFound,
        ServiceUnavailable,
    };

    static ToolError tool_not_found(std::string name) {
        return {Kind::ToolNotFound, std::move(name)};
    }
    static ToolError tool_execution(std::string message) {
        return {Kind::ToolExecution, std::move(message)};
    }
    static ToolError config_error(std::string message) {
        return {Kind::ConfigError, std::move(message)};
    }
    static ToolError no_active_chat() { return {Kind::NoActiveChat, {}}; }
    // Carries the JSON library's own error text.
    static ToolError serialization(std::string json_error) {
        return {Kind::Serialization, std::move(json_error)};
    }
    static ToolError agent(std::string message) { return {Kind::Agent, std::move(message)}; }
    static ToolError unauthorized() { return {Kind::Unauthorized, {}}; }
    static ToolError not_found() { return {Kind::NotFound, {}}; }
    static ToolError service_unavailable() { return {Kind::ServiceUnavailable, {}}; }

    ToolError() = default;

    Kind kind() const { return kind_; }
    // The payload text; empty for the variants that carry none.
    const std::string& detail() const { return detail_; }
    // "tool execution failed: missing 'path' param", "no active chat", ...
    std::string to_string() const;

    bool operator==(const ToolError&) const = default;

  private:
    ToolError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_ = Kind::ToolExecution;
    std::string detail_;
};

}  // namespace ordyn_velk::error
