#pragma once
// One chat turn and the decisions on its tool calls: the commands the screens send to this group of
// worker arms.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/command_sink.hpp"

namespace ordyn_gui::worker {

using Json = nlohmann::json;

namespace cmd {

struct SendMessage {
    static constexpr std::string_view kName = "SendMessage";
    std::string message;
    std::optional<std::string> chat_id;
    bool operator==(const SendMessage&) const = default;
};
struct StopChat {
    static constexpr std::string_view kName = "StopChat";
    bool operator==(const StopChat&) const = default;
};
struct ToolDecision {
    static constexpr std::string_view kName = "ToolDecision";
    std::string call_id;
    std::string chat_id;
    std::string tool_name;
    std::optional<std::string> message;
    Json params;
    bool approved = false;
    bool allow_always = false;
    bool operator==(const ToolDecision&) const = default;
};
struct RetryMessage {
    static constexpr std::string_view kName = "RetryMessage";
    bool operator==(const RetryMessage&) const = default;
};

}  // namespace cmd

// clang-format off
using ChatTurnCommands = CommandGroup<2,
    cmd::SendMessage,
    cmd::StopChat,
    cmd::ToolDecision,
    cmd::RetryMessage>;

namespace cmd {
template <class T>
    requires ChatTurnCommands::contains<T>
ChatTurnCommands command_group(const T*);
// clang-format on
}  // namespace cmd

}  // namespace ordyn_gui::worker
