#pragma once
// The messages of a chat as the velk server stores them, turned into
// transcript messages. The server keeps a machine timestamp, and keeps the
// tool calls of a reply in metadata arrays, as tool-event lines inside the
// text, or not at all; the calls are looked for in that order, and last in
// what this process remembered when the reply streamed in.
//
// Pure conversions: no I/O, no events, no log entries. The loading arms
// call convert_chat_messages under the state's lock; the transcript calls
// extract_tool_calls.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/shared_records.hpp"

namespace ordyn_gui::worker {

using app::ChatMessage;
using app::ToolCallEntry;
// SharedState.tool_calls_by_text: the calls of streamed replies by the hash
// of the reply's text (ordyn_velk/reply_hash.hpp).
using ToolCallsByText = std::unordered_map<std::uint64_t, std::vector<ToolCallEntry>>;

// The messages in input order; a message without a string role or content
// is left out without a gap.
std::vector<ChatMessage> convert_chat_messages(const std::vector<nlohmann::json>& messages,
                                               const ToolCallsByText& calls_by_text);

// None unless the message is an object with a string "role" and "content".
std::optional<ChatMessage> convert_chat_message(const nlohmann::json& message,
                                                const ToolCallsByText& calls_by_text);

// The message's tool calls: its metadata calls joined with their results,
// else the tool events in `text`, else the calls recorded for `text`.
std::vector<ToolCallEntry> extract_tool_calls(const nlohmann::json& message, std::string_view text,
                                              const ToolCallsByText& calls_by_text);

// Tool results by their "tool_call_id".
using ResultsById = std::unordered_map<std::string, const nlohmann::json*>;

// One metadata call; none unless it is an object with a string "name".
std::optional<ToolCallEntry> tool_call_from_history(const nlohmann::json& call,
                                                    const ResultsById& results_by_id);

// The text without its tool events (whole lines and inline objects), trimmed,
// and one entry per tool named in them, with the status of its last event,
// in the order the names first appear. Only a JSON object whose
// "__tool_event" member is a string is a tool event; anything else that
// mentions the word is reply text and stays.
std::pair<std::string, std::vector<ToolCallEntry>> parse_tool_events(std::string_view text);

// The moment an RFC 3339 timestamp names; one without an offset is read as
// UTC; none for anything else.
std::optional<std::chrono::system_clock::time_point> stored_time(std::string_view created_at);

// The local time text ("%b %d %Y, %I:%M %p") of an RFC 3339 timestamp, as
// stored_time reads it; anything else is returned unchanged.
std::string stored_time_text(std::string_view created_at);

}  // namespace ordyn_gui::worker
