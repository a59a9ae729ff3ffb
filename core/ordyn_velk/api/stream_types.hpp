/*
 * Defines the events of the chat-turn stream and the goal-step stream, each a thin wrapper around
 * a std::variant of one struct per event kind. An event converts implicitly from any single
 * alternative, so a producer can hand over a Chunk or a Done wherever an event is expected.
 * Consumers test the kind with is<T>() or fetch it with get_if<T>(), which yields null for every
 * other kind. is_terminal picks out Done and Error as the last event of a stream.
 */
#pragma once
// The events of the two server-sent-event streams: one chat turn
// (`StreamEvent`) and one step of a goal's plan (`GoalStreamEvent`).
// Plain values, copied freely; Done and Error end their stream.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

namespace ordyn_velk::api {

// Token counts of one reply, as the server reports them.
struct TokenUsage {
    // Each count may be missing independently of the others, and nothing here checks that the
    // total equals the prompt count plus the completion count.
    std::optional<std::uint32_t> prompt_tokens;
    std::optional<std::uint32_t> completion_tokens;
    std::optional<std::uint32_t> total_tokens;
    bool operator==(const TokenUsage&) const = default;
};

// One event of the chat stream.
struct StreamEvent {
    struct Chunk {
        std::string content;
        bool operator==(const Chunk&) const = default;
    };
    struct Thinking {
        std::string content;
        bool operator==(const Thinking&) const = default;
    };
    struct ToolCall {
        std::string tool;
        // The arguments stay raw JSON, so any shape a tool uses passes through without being
        // decoded.
        std::optional<nlohmann::json> params;
        bool operator==(const ToolCall&) const = default;
    };
    struct ToolResult {
        std::string tool;
        // A default-constructed result reads as a failure until success is set.
        bool success = false;
        std::optional<std::string> summary;
        bool operator==(const ToolResult&) const = default;
    };
    struct ConfirmTool {
        std::string tool;
        std::string call_id;
        std::string chat_id;
        std::optional<nlohmann::json> params;
        bool operator==(const ConfirmTool&) const = default;
    };
    struct Done {
        std::string chat_id;
        std::optional<TokenUsage> token_usage;
        std::optional<std::uint64_t> execution_time_ms;
        std::optional<std::uint32_t> context_window;
        bool operator==(const Done&) const = default;
    };
    struct Error {
        std::string error;
        bool operator==(const Error&) const = default;
    };
    struct Heartbeat {
        // Both durations default to zero, so a default heartbeat reports no idle time and no
        // timeout.
        std::uint64_t idle_ms = 0;
        std::uint64_t idle_timeout_ms = 0;
        bool operator==(const Heartbeat&) const = default;
    };
    struct Retrying {
        // attempt and max_attempts start at zero; nothing here enforces attempt <= max_attempts.
        std::uint32_t attempt = 0;
        std::uint32_t max_attempts = 0;
        std::optional<std::uint64_t> delay_ms;
        std::string reason;
        bool operator==(const Retrying&) const = default;
    };

    using Variant = std::variant<Chunk, Thinking, ToolCall, ToolResult, ConfirmTool, Done, Error,
                                 Heartbeat, Retrying>;
    Variant value;

    // A default event is an empty Chunk, so it carries no text and is not terminal.
    StreamEvent() : value(Chunk{}) {}
    // The constraint admits anything the variant can be built from, but excludes the wrapper
    // itself. Without that exclusion, copying a non-const StreamEvent would pick this template
    // over the copy constructor and fail to compile.
    template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, StreamEvent>>>
    StreamEvent(T&& v) : value(std::forward<T>(v)) {}

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* get_if() const {
        // Returns null when a different alternative is held, so callers can test and read in one
        // step.
        return std::get_if<T>(&value);
    }
    template <class T>
    T* get_if() {
        return std::get_if<T>(&value);
    }
    // Done and Error end the stream.
    bool is_terminal() const { return is<Done>() || is<Error>(); }
    // Two events are equal only when they hold the same alternative and that alternative's fields
    // compare equal.
    bool operator==(const StreamEvent&) const = default;
};

// One event of a goal step's stream.
struct GoalStreamEvent {
    struct StepStart {
        nlohmann::json goal;
        std::uint64_t step_index = 0;
        bool operator==(const StepStart&) const = default;
    };
    // Step has the same fields as StepStart; the two differ only by which variant index they
    // occupy.
    struct Step {
        nlohmann::json goal;
        std::uint64_t step_index = 0;
        bool operator==(const Step&) const = default;
    };
    struct StepToolCall {
        std::string tool;
        std::optional<nlohmann::json> params;
        bool operator==(const StepToolCall&) const = default;
    };
    struct StepToolResult {
        std::string tool;
        bool success = false;
        std::optional<std::string> result_summary;
        bool operator==(const StepToolResult&) const = default;
    };
    struct StepChunk {
        std::string content;
        bool operator==(const StepChunk&) const = default;
    };
    struct Done {
        nlohmann::json goal;
        bool operator==(const Done&) const = default;
    };
    struct Error {
        std::string error;
        bool operator==(const Error&) const = default;
    };

    using Variant =
        std::variant<StepStart, Step, StepToolCall, StepToolResult, StepChunk, Done, Error>;
    Variant value;

    // A default event is a StepStart with step 0 and a null JSON goal.
    GoalStreamEvent() : value(StepStart{}) {}
    template <class T, class = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                                !std::is_same_v<std::decay_t<T>, GoalStreamEvent>>>
    GoalStreamEvent(T&& v) : value(std::forward<T>(v)) {}

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
    template <class T>
    T* get_if() {
        return std::get_if<T>(&value);
    }
    // Done and Error end a goal step's stream, the same rule as for chat events.
    bool is_terminal() const { return is<Done>() || is<Error>(); }
    bool operator==(const GoalStreamEvent&) const = default;
};

}  // namespace ordyn_velk::api
