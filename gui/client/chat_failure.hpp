#pragma once
// What kind of failure ended a chat turn, read from its error text, with the
// label shown in the failure message and the hint shown under it.

#include <optional>
#include <string>
#include <string_view>

namespace ordyn_gui::client {

enum class ChatFailureKind {
    Auth = 0,
    RateLimited = 1,
    Timeout = 2,
    CircuitOpen = 3,
    Network = 4,
    Invalid = 5,
    Server = 6,
    Cancelled = 7,
    Other = 8,
};

// The first matching rule wins; the tests look at an ASCII-lower-cased copy.
ChatFailureKind classify_chat_failure(std::string_view error_text);

// "auth", "rate-limited", ..., "error" for Other.
std::string_view chat_failure_label(ChatFailureKind kind);

// What the user can do about it; none for Cancelled.
std::optional<std::string_view> chat_failure_hint(ChatFailureKind kind);

// "**Chat failed [{label}]:** {error}" with the hint under it, after the
// streamed text when there is any.
std::string chat_failure_content(std::string_view streamed_text, std::string_view error);

}  // namespace ordyn_gui::client
