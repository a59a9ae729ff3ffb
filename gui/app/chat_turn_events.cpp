/*
 * Applies the worker's chat-turn events to the interface's shared state. TurnApply is a visitor
 * with one overload per event of the group. Chunks, reasoning and tool events grow the live turn
 * held in SharedState, and StreamDone, ChatCancelled and ChatFailed take it out with
 * take_live_turn and fold it into one transcript message. A tool event can also arrive inside a
 * chunk as a JSON object with a string "__tool_event" member, and is told apart before any text is
 * appended. apply_reply_text_run appends a leading run of plain chunks through one expect_lock
 * handle instead of one per chunk.
 */
#include "app/chat_turn_events.hpp"

#include <chrono>
#include <limits>
#include <span>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/event_application.hpp"
#include "client/chat_failure.hpp"
#include "model/client_tools.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/reply_hash.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/chat/composer.hpp"

namespace ordyn_gui::app {

namespace ev = worker::ev;
namespace cmd = worker::cmd;

// Only one leading prefix is removed: "ordyn:ordyn:x" gives "ordyn:x", and "x" comes back
// unchanged. The view points into the caller's string.
std::string_view short_tool_name(std::string_view name) {
    if (name.starts_with(kToolNamePrefix)) name.remove_prefix(kToolNamePrefix.size());
    return name;
}

// Walks from the back, so when a tool is called twice in one turn, a result lands on the later
// entry, whatever its status. The two tests match in both directions: entry "ordyn:search" with
// result "search" matches by short name, and so do entry "search" and result "ordyn:search".
// Returns null when nothing matches, and callers then drop the result.
ToolCallEntry* find_last_tool_call(std::vector<ToolCallEntry>& calls, std::string_view short_name,
                                   std::string_view name) {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->name == name || short_tool_name(it->name) == short_name) return &*it;
    }
    return nullptr;
}

std::optional<std::string> tool_event_summary(const std::optional<std::string>& error,
                                              const Json& value) {
    if (error) return error;
    if (!value.is_object()) return std::nullopt;
    const auto it = value.find("result");
    if (it == value.end()) return std::nullopt;
    // Compact JSON with no indent; the replace handler substitutes invalid UTF-8 in strings
    // instead of throwing, so a malformed result still gives a summary.
    std::string text = it->dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() <= kToolSummaryLimit) return text;
    // The cut falls on a character boundary at or below 120 bytes, so no multi-byte character is
    // split; with "..." the summary can reach 123 bytes. A 120-byte dump is returned whole.
    text.resize(ordyn_velk::utf8::floor_char_boundary(text, kToolSummaryLimit));
    text += "...";
    return text;
}

// Entries that name the tool but carry no string level are skipped and the search goes on. With
// tools [{name:"x"}, {name:"x", level:"deny"}], the result is "deny". When no entry gives a level,
// a string "default" answers, even if "tools" is missing or not an array.
std::optional<std::string> tool_permission_level(const std::optional<Json>& permissions,
                                                 std::string_view tool) {
    if (!permissions || !permissions->is_object()) return std::nullopt;
    if (const auto tools = permissions->find("tools");
        tools != permissions->end() && tools->is_array()) {
        for (const Json& entry : *tools) {
            if (!entry.is_object()) continue;
            const auto name = entry.find("name");
            const auto level = entry.find("level");
            if (name == entry.end() || !name->is_string() ||
                name->get_ref<const std::string&>() != tool) {
                continue;
            }
            if (level != entry.end() && level->is_string()) return level->get<std::string>();
        }
    }
    if (const auto fallback = permissions->find("default");
        fallback != permissions->end() && fallback->is_string()) {
        return fallback->get<std::string>();
    }
    return std::nullopt;
}

namespace {

// What a turn streamed so far, taken out of SharedState when it ends.
struct LiveTurn {
    std::string text;
    std::optional<std::string> thinking;  // none when nothing was streamed
    std::vector<ToolCallEntry> tool_calls;
};

// Leaves the live stream empty for the next turn: both buffers are taken and the tool calls are
// swapped for an empty vector. The cut is read before take empties the text buffer. Empty
// reasoning stays none, which lets the cancel handler tell whether any reasoning was streamed.
LiveTurn take_live_turn(SharedState& s) {
    LiveTurn turn;
    const std::uint64_t cut = s.stream_text.cut();
    turn.text = s.stream_text.take();
    cut_reply(turn.text, cut);
    std::string thinking = s.stream_thinking.take();
    if (!thinking.empty()) turn.thinking = std::move(thinking);
    turn.tool_calls = std::exchange(s.stream_tool_calls, {});
    return turn;
}

ChatMessage assistant_message(std::string content, std::chrono::system_clock::time_point when,
                              LiveTurn& turn) {
    ChatMessage m;
    m.role = MessageRole::Assistant;
    m.content = std::move(content);
    m.set_time(when);
    m.set_tool_calls(std::move(turn.tool_calls));
    m.set_thinking(std::move(turn.thinking));
    return m;
}

// Clamps at the maximum of T instead of wrapping. Testing b against max first keeps max - b from
// wrapping when T is narrower than 64 bits. With std::uint64_t, a = max - 1 and b = 5 give max,
// while a = 10 and b = 5 give 15.
template <class T>
T saturating_add(T a, std::uint64_t b) {
    constexpr auto max = std::numeric_limits<T>::max();
    return b >= max || a > max - b ? max : static_cast<T>(a + b);
}

// An absent or empty id keeps the chat id already held.
void set_chat_id_if_given(SharedState& s, const std::optional<std::string>& chat_id) {
    if (chat_id && !chat_id->empty()) s.chat_id = *chat_id;
}

// A chunk is a tool event only when it is a JSON object whose
// "__tool_event" member is a string; anything else is reply text, even
// when it mentions the word.
std::optional<Json> embedded_tool_event(const std::string& text) {
    // The marker search comes first, so ordinary text chunks are never parsed.
    if (text.find(ev::StreamChunk::kToolEventMarker) == std::string::npos) return std::nullopt;
    auto parsed = ordyn_velk::json_strict::parse_outside(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    Json value = std::move(*parsed);
    const auto kind = value.find("__tool_event");
    if (kind == value.end() || !kind->is_string()) return std::nullopt;
    return value;
}

std::string string_member_or(const Json& object, const char* key, std::string fallback) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

class TurnApply {
  public:
    explicit TurnApply(App& app) : app_(app) {}

    void operator()(ev::StreamChunk& e) {
        if (auto tool_event = embedded_tool_event(e.text)) {
            apply_embedded_tool_event(*tool_event);
            return;
        }
        // What lies past the cap is only counted; the debug log has the
        // reply's ends once the turn is over (the worker writes it).
        (void)expect_lock(app_.shared)->stream_text.append(e.text);
    }

    void operator()(ev::StreamThinking& e) { expect_lock(app_.shared)->stream_thinking += e.text; }

    void operator()(ev::StreamToolCall& e) {
        // The name stays as received: its prefix is what marks a tool of
        // the server in the card, as it does in a stored reply.
        ToolCallEntry entry{std::move(e.tool), std::nullopt, std::move(e.params),
                            ToolCallStatus::Running};
        expect_lock(app_.shared)->stream_tool_calls.push_back(std::move(entry));
    }

    // A result with no matching call in this turn is dropped. A second result for the same name
    // finds the same last entry and overwrites it.
    void operator()(ev::StreamToolResult& e) {
        auto s = expect_lock(app_.shared);
        if (ToolCallEntry* entry =
                find_last_tool_call(s->stream_tool_calls, short_tool_name(e.tool), e.tool)) {
            entry->status = e.success ? ToolCallStatus::Succeeded : ToolCallStatus::Failed;
            entry->summary = std::move(e.summary);
        }
    }

    // Only a local tool of the turn's own chat is decided without asking; any other call leaves
    // level empty and is queued. For example, "allow" on a non-destructive own tool approves it
    // and "deny" refuses it. "allow" on a destructive tool, or no level at all, falls to a
    // remembered Allow Always, which destructive tools never get, and otherwise goes to the user.
    // Only the first waiting call becomes pending_tool and bumps pending_tool_version; later calls
    // wait in pending_tool_queue.
    void operator()(ev::ToolConfirmRequested& e) {
        PendingToolCall& call = e.call;
        bool approved = false;
        {
            auto s = expect_lock(app_.shared);
            // Only a local tool of the turn's own chat is answered without
            // asking; a call that names another chat is the user's to judge.
            std::optional<std::string> level;
            const bool own_local =
                local_tools::is_client_tool(call.tool) && s->chat_id && *s->chat_id == call.chat_id;
            if (own_local) level = tool_permission_level(s->permissions, call.tool);
            const bool deny = level == "deny";
            // The destructive tools are confirmed every time, whatever the
            // permissions allow or the user chose before.
            const bool destructive = local_tools::is_destructive_tool(call.tool);
            const bool by_level = level == "allow" && !destructive;
            // "Allow Always" chosen earlier in this run, for this agent, answers
            // the way a loaded "allow" does.
            const bool remembered = own_local && !deny && !destructive && !by_level &&
                                    tool_approval_remembered(*s, call.tool);
            if (remembered) {
                push_log(*s, AppLogLevel::Info,
                         "Allowed " + call.tool +
                             " without asking: Allow Always was chosen for it earlier in this run");
            }
            const bool allow = by_level || remembered;
            if (!deny && !allow) {
                if (!s->pending_tool) {
                    s->pending_tool = std::move(call);
                    ++s->pending_tool_version;
                } else {
                    s->pending_tool_queue.push_back(std::move(call));
                }
                return;
            }
            approved = allow;
        }
        // Reached only for deny or allow. The decision is sent after the block that held the
        // state, with allow_always false because the user made no choice here.
        app_.send(cmd::ToolDecision{std::move(call.call_id), std::move(call.chat_id),
                                    std::move(call.tool), std::nullopt, std::move(call.params),
                                    approved,
                                    /*allow_always=*/false});
    }

    // A turn that streamed only reasoning adds no message here, unlike a cancel. The token usage
    // and execution time go onto the message.
    void operator()(ev::StreamDone& e) {
        const auto now = std::chrono::system_clock::now();
        std::optional<std::string> chat_id;
        {
            auto s = expect_lock(app_.shared);
            LiveTurn turn = take_live_turn(*s);
            // Reasoning alone makes no message.
            if (!turn.text.empty() || !turn.tool_calls.empty()) {
                if (!turn.tool_calls.empty()) {
                    // The calls are copied under the hash of the final text before
                    // assistant_message moves them into the message; in the other order, the
                    // moved-from list would be stored.
                    s->tool_calls_by_text[ordyn_velk::reply_hash::reply_text_hash(turn.text)] =
                        turn.tool_calls;
                }
                ChatMessage m = assistant_message(std::move(turn.text), now, turn);
                m.token_usage = std::move(e.token_usage);
                m.execution_time_ms = e.execution_time_ms;
                s->messages.push_back(std::move(m));
            }
            if (!e.chat_id.empty()) s->chat_id = e.chat_id;
            s->streaming = false;
            s->last_chat_error.reset();
            // Only turns that report a time are counted, so total over count is the mean of timed
            // turns. Both values saturate rather than wrap.
            if (e.execution_time_ms) {
                s->exec_time_count = saturating_add(s->exec_time_count, 1);
                s->exec_time_total_ms = saturating_add(s->exec_time_total_ms, *e.execution_time_ms);
            }
            // Copied out while the state is held; the queued message below is sent to this chat.
            chat_id = s->chat_id;
        }
        // The chat list counts the turn's messages (and shows a chat the
        // turn created).
        app_.send(cmd::LoadChats{});
        // One queued message per finished turn; the next waits for the next.
        if (app_.composer.queued_messages.empty()) return;
        // The oldest queued message goes first. It is added to the transcript and kept as
        // last_user_message before SendMessage is sent.
        std::string text = std::move(app_.composer.queued_messages.front());
        app_.composer.queued_messages.erase(app_.composer.queued_messages.begin());
        {
            ChatMessage m;
            m.role = MessageRole::User;
            m.content = text;
            m.set_time(std::chrono::system_clock::now());
            auto s = expect_lock(app_.shared);
            s->last_user_message = text;
            s->messages.push_back(std::move(m));
        }
        app_.send(cmd::SendMessage{std::move(text), std::move(chat_id)});
    }

    void operator()(ev::CollectionAccessDenied& e) {
        // With no names, or with another confirmation already pending, the denial raises no dialog
        // and is dropped.
        if (e.names.empty() || app_.pending_confirm) return;
        app_.pending_confirm = confirm::GrantCollections{.names = std::move(e.names)};
    }

    void operator()(ev::ChatCancelled& e) {
        const auto now = std::chrono::system_clock::now();
        {
            auto s = expect_lock(app_.shared);
            LiveTurn turn = take_live_turn(*s);
            // Here reasoning alone still makes a message. Partial text "Hel" becomes
            // "Hel\n\n_(cancelled)_", and no text gives "_(cancelled)_" alone.
            if (!turn.text.empty() || turn.thinking || !turn.tool_calls.empty()) {
                std::string content = turn.text.empty() ? std::string("_(cancelled)_")
                                                        : turn.text + "\n\n_(cancelled)_";
                ChatMessage m = assistant_message(std::move(content), now, turn);
                m.unsaved = true;
                s->messages.push_back(std::move(m));
            }
            set_chat_id_if_given(*s, e.chat_id);
            reset_stream_state(*s);
            s->streaming = false;
        }
        // What was queued behind the cancelled turn is not sent; it goes
        // back to the message field for the user to send or drop.
        screens::return_queued_messages(app_);
    }

    void operator()(ev::ChatFailed& e) {
        const client::ChatFailureKind kind = client::classify_chat_failure(e.error);
        const auto now = std::chrono::system_clock::now();
        auto s = expect_lock(app_.shared);
        LiveTurn turn = take_live_turn(*s);
        // A failure always leaves its message, even when nothing streamed;
        // the queued messages stay for a retry.
        std::string content = client::chat_failure_content(turn.text, e.error);
        ChatMessage m = assistant_message(std::move(content), now, turn);
        m.unsaved = true;
        s->messages.push_back(std::move(m));
        set_chat_id_if_given(*s, e.chat_id);
        reset_stream_state(*s);
        s->streaming = false;
        s->heartbeat.reset();
        s->retry_status.reset();
        s->last_chat_error = std::string(client::chat_failure_label(kind));
    }

    void operator()(ev::HistoryLoaded& e) {
        app_.chat_history_window.chat_history = std::move(e.messages);
        app_.chat_history_window.chat_history_tool_calls = std::move(e.tool_calls);
        app_.history_window_open = true;
    }

    // Other groups' events never reach here; an event of this group without
    // its own handler above does not compile.
    template <class E>
    requires(!worker::is_chat_turn_event<E>) void operator()(E&) {}

  private:
    void apply_embedded_tool_event(const Json& value) {
        // The member is known to be a string: embedded_tool_event returns only such objects. A
        // missing or non-string name becomes "tool".
        const std::string& kind = value["__tool_event"].get_ref<const std::string&>();
        const std::string name = string_member_or(value, "name", "tool");
        // Kinds other than "call" and "result" change nothing.
        if (kind == "call") {
            std::optional<Json> params;
            // "params" wins over "arguments" when both are present; with neither, the call has no
            // parameters.
            if (auto it = value.find("params"); it != value.end()) {
                params = *it;
            } else if (auto args = value.find("arguments"); args != value.end()) {
                params = *args;
            }
            // The embedded call keeps its name as received, prefix and all.
            expect_lock(app_.shared)
                ->stream_tool_calls.push_back(
                    ToolCallEntry{name, std::nullopt, std::move(params), ToolCallStatus::Running});
        } else if (kind == "result") {
            const auto success_it = value.find("success");
            // Only a boolean true counts as success; a missing member or the text "true" counts as
            // failure.
            const bool success =
                success_it != value.end() && success_it->is_boolean() && success_it->get<bool>();
            std::optional<std::string> error;
            if (auto it = value.find("error"); it != value.end() && it->is_string())
                error = it->get<std::string>();
            std::optional<std::string> summary = tool_event_summary(error, value);
            auto s = expect_lock(app_.shared);
            if (ToolCallEntry* entry =
                    find_last_tool_call(s->stream_tool_calls, short_tool_name(name), name)) {
                entry->status = success ? ToolCallStatus::Succeeded : ToolCallStatus::Failed;
                entry->summary = std::move(summary);
            }
        }
    }

    App& app_;
};

}  // namespace

void apply_chat_turn_event(App& app, worker::WorkerEvent& event) {
    visit(TurnApply(app), event);
}

// Consumes the leading plain chunks and returns how many it took: for [chunk "a", chunk "b",
// StreamDone] it appends "ab" and returns 2. It stops at the first event that is not a chunk or
// whose text holds the marker, so that chunk goes through TurnApply, which tells real tool events
// from text. A return of 0 means nothing was applied.
std::size_t apply_reply_text_run(App& app, std::span<worker::WorkerEvent> events) {
    std::size_t n = 0;
    for (; n < events.size(); ++n) {
        const auto* chunk = get_if<ev::StreamChunk>(&events[n]);
        if (!chunk || chunk->text.find(ev::StreamChunk::kToolEventMarker) != std::string::npos)
            break;
    }
    if (n == 0) return 0;
    auto s = expect_lock(app.shared);
    for (std::size_t i = 0; i < n; ++i)
        (void)s->stream_text.append(get<ev::StreamChunk>(events[i]).text);
    return n;
}

}  // namespace ordyn_gui::app
