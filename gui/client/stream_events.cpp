/*
 * Turns the data lines cut by SseParser into typed chat and goal stream events. chat_event_from
 * and goal_event_from first check the event name against a fixed list, then parse the data as
 * strict JSON and build the matching event from its members, putting defaults in for most absent
 * ones. Each decoder owns one parser and, for every feed, hands it a sink that converts items and
 * forwards them to `emit`. The sink stops the parser once `emit` refuses or the event just sent
 * reports itself terminal. A chat comment becomes a heartbeat, while a goal comment is dropped.
 */
#include "client/stream_events.hpp"

#include <cstdint>

#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::client {

namespace {

using json = nlohmann::json;

// Nothing when the strict parser rejects the text; the parsed value is moved out so the caller
// owns it.
std::optional<json> parse(std::string_view data) {
    auto v = ordyn_velk::json_strict::parse_outside(data);
    if (!v) return std::nullopt;
    return std::move(*v);
}

namespace json_read = ordyn_velk::json_read;
using json_read::optional_string;

// Narrower fields keep the low bits of a wider number.
std::optional<std::uint32_t> integer32_member(const json& v, const char* name) {
    // With a 64-bit count, 4294967301 (2^32 + 5) comes back as 5.
    const auto n = json_read::count(v, name);
    if (!n) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// Only a real JSON boolean counts: "true" or 1 give nothing, which the callers turn into false.
std::optional<bool> bool_member(const json& v, const char* name) {
    if (!v.is_object()) return std::nullopt;
    const auto it = v.find(name);
    if (it == v.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// A copy of the member when it exists, null included.
std::optional<json> value_member(const json& v, const char* name) {
    if (!v.is_object()) return std::nullopt;
    const auto it = v.find(name);
    if (it == v.end()) return std::nullopt;
    // Absent and null differ here: a member holding null gives an engaged optional that holds
    // null.
    return *it;
}

// No indentation; invalid UTF-8 inside strings becomes U+FFFD rather than making dump throw.
std::string compact(const json& v) {
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// The "error" text wins even when "result" is present, and a string result is returned whole,
// however long.
std::optional<std::string> tool_result_summary(const json& result) {
    if (auto error = optional_string(result, "error")) return error;
    const auto inner = value_member(result, "result");
    if (!inner) return std::nullopt;
    if (inner->is_string()) return inner->get<std::string>();
    std::string text = compact(*inner);
    if (text.size() <= kToolSummaryMaxBytes) return text;
    // The cut backs up to the start of a character so no multi-byte sequence is split: a 130-byte
    // dump keeps at most 120 bytes, then "...", 123 at most.
    text.resize(ordyn_velk::utf8::floor_char_boundary(text, kToolSummaryMaxBytes));
    text += "...";
    return text;
}

std::optional<StreamEvent> chat_event_from(std::string_view name, std::string_view data) {
    // Only known names are worth parsing.
    static constexpr std::string_view kKnown[] = {"chunk",       "thinking",     "tool_call",
                                                  "tool_result", "confirm_tool", "done",
                                                  "error",       "heartbeat",    "retrying"};
    // An unknown name returns here, before any JSON parsing is spent on its data.
    bool known = false;
    for (auto k : kKnown)
        known = known || k == name;
    if (!known) return std::nullopt;
    const auto parsed = parse(data);
    if (!parsed) return std::nullopt;
    const json& v = *parsed;

    if (name == "chunk") {
        auto content = optional_string(v, "content");
        // A chunk without string content is dropped, while a thinking event with none carries "".
        if (!content) return std::nullopt;
        return StreamEvent::Chunk{std::move(*content)};
    }
    if (name == "thinking") {
        return StreamEvent::Thinking{optional_string(v, "content").value_or("")};
    }
    if (name == "tool_call") {
        auto tool = optional_string(v, "tool");
        if (!tool) return std::nullopt;
        return StreamEvent::ToolCall{std::move(*tool), value_member(v, "params")};
    }
    if (name == "tool_result") {
        auto tool = optional_string(v, "tool");
        if (!tool) return std::nullopt;
        // A missing result becomes JSON null; bool_member finds no object there, so success reads
        // false.
        const json result = value_member(v, "result").value_or(json());
        return StreamEvent::ToolResult{std::move(*tool),
                                       bool_member(result, "success").value_or(false),
                                       tool_result_summary(result)};
    }
    if (name == "confirm_tool") {
        auto tool = optional_string(v, "tool");
        auto call_id = optional_string(v, "call_id");
        auto chat_id = optional_string(v, "chat_id");
        // Any of the three strings missing drops the whole confirmation.
        if (!tool || !call_id || !chat_id) return std::nullopt;
        return StreamEvent::ConfirmTool{std::move(*tool), std::move(*call_id), std::move(*chat_id),
                                        value_member(v, "params")};
    }
    if (name == "done") {
        StreamEvent::Done done;
        done.chat_id = optional_string(v, "chat_id").value_or("");
        // A token_usage member that is present, null included, yields a TokenUsage; each count
        // that cannot be read stays empty.
        if (const auto usage = value_member(v, "token_usage")) {
            done.token_usage = TokenUsage{integer32_member(*usage, "prompt_tokens"),
                                          integer32_member(*usage, "completion_tokens"),
                                          integer32_member(*usage, "total_tokens")};
        }
        // The execution time keeps the full width of the count, unlike context_window, which is
        // cut to 32 bits.
        done.execution_time_ms = json_read::count(v, "execution_time_ms");
        done.context_window = integer32_member(v, "context_window");
        return done;
    }
    if (name == "error") {
        return StreamEvent::Error{optional_string(v, "error").value_or("unknown")};
    }
    // Absent idle values become 0. Every name that gets past this branch is "retrying", the last
    // one left in the known list.
    if (name == "heartbeat") {
        return StreamEvent::Heartbeat{json_read::count(v, "idle_ms").value_or(0),
                                      json_read::count(v, "idle_timeout_ms").value_or(0)};
    }
    // retrying
    return StreamEvent::Retrying{
        integer32_member(v, "attempt").value_or(0), integer32_member(v, "max_attempts").value_or(0),
        json_read::count(v, "delay_ms"), optional_string(v, "reason").value_or("error")};
}

std::optional<GoalStreamEvent> goal_event_from(std::string_view name, std::string_view data) {
    static constexpr std::string_view kKnown[] = {
        "step_start", "step", "step_tool_call", "step_tool_result", "step_chunk", "done", "error"};
    bool known = false;
    for (auto k : kKnown)
        known = known || k == name;
    if (!known) return std::nullopt;
    const auto parsed = parse(data);
    if (!parsed) return std::nullopt;
    const json& v = *parsed;

    // Goal events require no member: a missing goal becomes JSON null and a missing step index 0.
    if (name == "step_start") {
        return GoalStreamEvent::StepStart{value_member(v, "goal").value_or(json()),
                                          json_read::count(v, "step_index").value_or(0)};
    }
    if (name == "step") {
        return GoalStreamEvent::Step{value_member(v, "goal").value_or(json()),
                                     json_read::count(v, "step_index").value_or(0)};
    }
    if (name == "step_tool_call") {
        return GoalStreamEvent::StepToolCall{optional_string(v, "tool").value_or(""),
                                             value_member(v, "params")};
    }
    if (name == "step_tool_result") {
        return GoalStreamEvent::StepToolResult{optional_string(v, "tool").value_or(""),
                                               bool_member(v, "success").value_or(false),
                                               optional_string(v, "result_summary")};
    }
    if (name == "step_chunk") {
        return GoalStreamEvent::StepChunk{optional_string(v, "content").value_or("")};
    }
    if (name == "done") {
        return GoalStreamEvent::Done{value_member(v, "goal").value_or(json())};
    }
    // Only "error" reaches here, since every other known name returned above.
    return GoalStreamEvent::Error{optional_string(v, "error").value_or("unknown")};
}

SseParser::Status ChatEventDecoder::feed(std::string_view bytes,
                                         FunctionRef<bool(StreamEvent&&)> emit) {
    // The lambda's result tells the parser whether to go on; false makes its status Stopped, and
    // later bytes are ignored.
    return parser_.feed(bytes, [&](const SseItem& item) {
        if (item.kind == SseItem::Kind::Comment) {
            // A comment carries no idle time, only the configured timeout.
            return emit(StreamEvent::Heartbeat{0, idle_timeout_ms_});
        }
        auto event = chat_event_from(item.event, item.data);
        if (!event) return true;
        const bool terminal = event->is_terminal();
        // A terminal event is still emitted; only afterwards does the false result stop the
        // parser.
        return emit(std::move(*event)) && !terminal;
    });
}

SseParser::Status GoalEventDecoder::feed(std::string_view bytes,
                                         FunctionRef<bool(GoalStreamEvent&&)> emit) {
    return parser_.feed(bytes, [&](const SseItem& item) {
        if (item.kind == SseItem::Kind::Comment) return true;
        auto event = goal_event_from(item.event, item.data);
        if (!event) return true;
        const bool terminal = event->is_terminal();
        return emit(std::move(*event)) && !terminal;
    });
}

// The default 16 MiB limit reads "16 MiB" and 1000 reads "1000 bytes"; a limit of 0 divides evenly
// and reads "0 MiB".
std::string oversized_event_message(std::size_t max_pending_bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const std::string size = max_pending_bytes % kMiB == 0
                                 ? std::to_string(max_pending_bytes / kMiB) + " MiB"
                                 : std::to_string(max_pending_bytes) + " bytes";
    return "Stream event exceeded " + size + " without an end; the stream was abandoned";
}

}  // namespace ordyn_gui::client
