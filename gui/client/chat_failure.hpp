#pragma once
// What kind of failure ended a chat turn, read from its error text, with the
// label shown in the failure message and the hint shown under it; and the
// plain words a toast or failure card shows for any error text.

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

// The longest line plain_error_text gives, in characters (then "…").
inline constexpr std::size_t kPlainErrorChars = 300;

// The one line shown for an error's display text, the full text being the
// log's: the server's own "error" or "message" when a JSON body has one;
// else, for an HTTP answer, a summary with its status (after what the text
// says before "HTTP"); a body that could not be read, a connection that
// could not be made or was lost, in words; any other text's first line.
std::string plain_error_text(std::string_view text);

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
