#pragma once
// The composer: the status lines of the running or failed turn, the turn
// controls (retry, edit, undo, attach), the message field with Send, Stop
// and New, and what submitting a text does (send, queue, or "/attach").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/message_list.hpp"
#include "model/shared_records.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

inline constexpr std::uint64_t kAttachMaxBytes = 51200;

// "{n} message{s} queued - will send after current response".
std::string queued_notice_text(std::size_t count);
// "Retrying ({reason}) attempt {a}/{m}" with " in {s}s" while the retry lies
// ahead of `now`.
std::string retry_banner_text(const app::RetryStatus& retry, app::MonoTime now);
// The idle line once the last heartbeat reports 30 s or more of silence.
std::optional<std::string> idle_notice_text(const std::optional<app::HeartbeatStatus>& heartbeat);

// How many messages undoing the last turn deletes: the latest assistant
// reply and the user message that asked for it, as the worker picks them.
std::uint64_t undo_message_count(const app::MessageList& messages);

// A text file turned into the start of a message.
struct Attachment {
    std::string name;          // the file's last path component, else the path
    std::string message_text;  // the fenced block, ready for the question
};
// Reads a regular text file of at most kAttachMaxBytes; the error is the
// toast's whole text ("File not found: …").
ordyn_velk::Expected<Attachment, std::string> read_attachment(std::string_view path);

// After Stop: the queued messages go back into the message field, oldest
// first, after what it holds and a blank line between each two, and a
// toast says so. Nothing the user typed is lost with the turn.
void return_queued_messages(WindowState& app);
// "{n} queued message{s} put back in the message field".
std::string returned_messages_text(std::size_t count);

// Submits a text as the Send button and Shift+Enter do: "/attach", a new
// turn, or a queued message while a turn streams.
void submit_composer_text(WindowState& app, std::string_view text);

}  // namespace ordyn_gui::screens
