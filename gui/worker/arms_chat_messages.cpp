/*
 * Turns chat messages stored on the server, given as JSON, into ChatMessage values for display.
 * Content is scanned for tool-event JSON objects, first as whole lines and then embedded inside
 * lines; these objects are cut from the text and tallied by tool name into tool-call entries. A
 * message's tool calls come from its tool_call_history or tool_calls arrays matched to results by
 * id, else from events in the text, else from a lookup by the hash of the reply text. Timestamps
 * are read as RFC 3339, with a missing zone taken as UTC, and shown in local time or as the text
 * received.
 */
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/state_helpers.hpp"
#include "model/stream_text.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/reply_hash.hpp"
#include "ordyn_velk/utf8.hpp"
#include "worker/stored_messages.hpp"

namespace ordyn_gui::worker {

using app::TokenUsage;
using app::ToolCallStatus;
using nlohmann::json;
namespace json_read = ordyn_velk::json_read;
namespace utf8 = ordyn_velk::utf8;

namespace {

// kMarker gates each trimmed line before a full parse; kInlineStart has no space between brace and
// key, so an embedded `{ "__tool_event"` is not found by the second pass.
constexpr std::string_view kMarker = "\"__tool_event\"";
constexpr std::string_view kInlineStart = "{\"__tool_event\"";

using json_read::array_member;
using json_read::member;
using json_read::string_value;

// Gives none when json_read::count yields none; a count above 4294967295 wraps, so 4294967297
// becomes 1.
std::optional<std::uint32_t> token_count(const json& usage, const char* key) {
    // The low 32 bits, as the stream reader keeps them.
    if (auto v = json_read::count(usage, key)) return static_cast<std::uint32_t>(*v);
    return std::nullopt;
}

// The status a call or its result gives: its "success" when a boolean,
// else success exactly when it carries no error text.
ToolCallStatus status_of(const json& record) {
    // Only a boolean "success" decides here; any other type, such as the string "true", falls
    // through to the error check.
    if (const json* s = member(record, "success"); s != nullptr && s->is_boolean()) {
        return s->get<bool>() ? ToolCallStatus::Succeeded : ToolCallStatus::Failed;
    }
    // Only the presence of an "error" text is tested; a record with neither member counts as
    // succeeded.
    return string_value(record, "error") == nullptr ? ToolCallStatus::Succeeded
                                                    : ToolCallStatus::Failed;
}

// The tool event a piece of text holds, or none: it must be one JSON object
// with a string "__tool_event" member.
std::optional<json> tool_event_object(std::string_view text) {
    // A failed parse or a value that is not an object, such as an array or number, yields none.
    auto parsed = ordyn_velk::json_strict::parse_outside(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    json value = std::move(*parsed);
    const json* kind = member(value, "__tool_event");
    if (kind == nullptr || !kind->is_string()) return std::nullopt;
    return value;
}

// Tool names in order of first appearance, each with the status of its
// last event.
class EventLedger {
  public:
    void record(const json& event) {
        // record is only fed objects that tool_event_object accepted, which guarantees a string
        // "__tool_event", so this dereference and get_ref hold.
        const std::string& kind = member(event, "__tool_event")->get_ref<const std::string&>();
        const std::string* name_text = string_value(event, "name");
        // Events without a string name are tallied under "tool", so several nameless tools share
        // one entry.
        std::string name = name_text != nullptr ? *name_text : std::string("tool");
        ToolCallStatus status;
        if (kind == "call") {
            status = ToolCallStatus::Running;
        } else if (kind == "result") {
            const json* s = member(event, "success");
            // A result counts as succeeded only with a boolean true "success"; a missing one means
            // failed, unlike status_of.
            status = s != nullptr && s->is_boolean() && s->get<bool>() ? ToolCallStatus::Succeeded
                                                                       : ToolCallStatus::Failed;
        } else {
            // Kinds other than call and result add nothing to the ledger, though the callers still
            // remove their objects from the text.
            return;
        }
        // The linear scan keeps first-appearance order; a call then a result for the same name
        // leaves one entry holding the result's status, and repeated calls of one tool collapse
        // into one entry.
        for (ToolCallEntry& entry : entries_) {
            if (entry.name == name) {
                entry.status = status;
                return;
            }
        }
        // Params and summary stay empty; entries from text events carry only name and status.
        entries_.push_back(ToolCallEntry{std::move(name), std::nullopt, std::nullopt, status});
    }
    // Moves the entries out, leaving the ledger's vector valid but unspecified, so it is taken
    // once at the end.
    std::vector<ToolCallEntry> take() { return std::move(entries_); }

  private:
    std::vector<ToolCallEntry> entries_;
};

// The end of the object that opens at `open` (counting every brace, those
// inside strings too), or npos when it never closes.
std::size_t brace_span_end(std::string_view text, std::size_t open) {
    // Braces inside string values count too, so `{"a":"}"}` ends at the first `}`; that slice then
    // fails to parse and stays in the text.
    std::size_t depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            // The caller's `open` points at '{', so depth becomes 1 on the first character and the
            // decrement never underflows.
            if (--depth == 0) return i + 1;
        }
    }
    return std::string_view::npos;
}

// ---- RFC 3339 -----------------------------------------------------------

bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    // Fails when the field runs past the end or holds a non-digit; `out` may be partly written on
    // failure.
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// Accepts YYYY-MM-DDThh:mm:ss with an optional fraction and a required zone of Z or ±hh:mm,
// allowing lower-case t and z and a space separator; anything else gives none.
std::optional<std::chrono::system_clock::time_point> parse_rfc3339(std::string_view t) {
    using namespace std::chrono;
    int year, month, day, hour, minute, second;
    // The size test comes before any fixed-index read, so the 19 characters of date and time exist
    // for t[4] through t[18].
    if (!digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, month) ||
        t[7] != '-' || !digits(t, 8, 2, day)) {
        return std::nullopt;
    }
    if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return std::nullopt;
    if (!digits(t, 11, 2, hour) || t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' ||
        !digits(t, 17, 2, second)) {
        return std::nullopt;
    }
    std::size_t at = 19;
    nanoseconds fraction{0};
    if (at < t.size() && t[at] == '.') {
        ++at;
        const std::size_t first = at;
        // Each fraction digit adds digit × scale nanoseconds: ".25" gives 2 × 100,000,000 + 5 ×
        // 10,000,000 = 250 ms; from the tenth digit scale is 0, so further digits are read but add
        // nothing.
        std::int64_t scale = 100'000'000;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
            fraction += nanoseconds((t[at] - '0') * scale);
            scale /= 10;
            ++at;
        }
        // A dot with no digit after it rejects the string.
        if (at == first) return std::nullopt;
    }
    // Text that stops after the seconds has no zone and fails here; stored_time then retries it
    // with "Z" appended.
    if (at >= t.size()) return std::nullopt;
    minutes offset{0};
    if (t[at] == 'Z' || t[at] == 'z') {
        ++at;
    } else if (t[at] == '+' || t[at] == '-') {
        int oh, om;
        // The offset must be exactly ±hh:mm with hours up to 23 and minutes up to 59, so "+0530"
        // is rejected.
        if (!digits(t, at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' ||
            !digits(t, at + 4, 2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        offset = hours(oh) + minutes(om);
        // The sign covers the whole offset: "-05:30" gives -330 minutes, and subtracting it below
        // turns a local 10:00 into 15:30 UTC.
        if (t[at] == '-') offset = -offset;
        at += 6;
    } else {
        return std::nullopt;
    }
    // Any character after the zone rejects the whole string.
    if (at != t.size()) return std::nullopt;
    // year_month_day validates the calendar, so a day like the 30th of February fails the ok()
    // check below.
    const year_month_day date{std::chrono::year(year),
                              std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    // A leap second (":60") is accepted and lands on the next second.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // sys_days counts days from 1970-01-01; a second of 60 simply adds one more second to the sum.
    const sys_seconds wall = sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
    // The clock counts nanoseconds in 64 bits: a time more than about 292
    // years from 1970 does not fit, and is shown as it came.
    constexpr seconds kReach = duration_cast<seconds>(system_clock::duration::max()) - days(2);
    // The range is checked in seconds, before the cast to nanoseconds, so a far year gives none
    // rather than an overflow.
    const seconds since_epoch = (wall - offset).time_since_epoch();
    if (since_epoch > kReach || since_epoch < -kReach) return std::nullopt;
    return time_point_cast<system_clock::duration>(wall - offset + fraction);
}

}  // namespace

// Tries the text as given, then with "Z" appended, so zoneless text is read as UTC; text that
// already ends in a zone fails the retry as well, as does empty text.
std::optional<std::chrono::system_clock::time_point> stored_time(std::string_view created_at) {
    auto instant = parse_rfc3339(created_at);
    if (!instant) instant = parse_rfc3339(std::string(created_at) + "Z");
    return instant;
}

// Falls back to the raw text, so an unparsable or out-of-range stamp is shown exactly as stored.
std::string stored_time_text(std::string_view created_at) {
    const auto instant = stored_time(created_at);
    if (!instant) return std::string(created_at);
    return app::format_local_time(*instant);
}

std::pair<std::string, std::vector<ToolCallEntry>> parse_tool_events(std::string_view text) {
    EventLedger ledger;

    // Whole lines first.
    std::string lines;
    // One byte more for the newline appended after the final line, which the input may lack.
    lines.reserve(text.size() + 1);
    std::size_t start = 0;
    // The `<=` bound also visits the empty segment after a trailing '\n', and gives an empty text
    // a single empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only a CR before an LF is dropped; a CR at the very end of the text stays.
        if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = utf8::trim(line);
        std::optional<json> event;
        // The cheap substring test gates the parse, and a line is removed only when the whole
        // trimmed line is one tool-event object; text around an object keeps the line for the
        // second pass.
        if (trimmed.find(kMarker) != std::string_view::npos) event = tool_event_object(trimmed);
        if (event) {
            ledger.record(*event);
        } else {
            // The untrimmed line is kept, so indentation of ordinary text survives.
            lines.append(line);
            lines += '\n';
        }
        if (last) break;
        start = end + 1;
    }

    // Then objects inside a line of text.
    std::string cleaned;
    cleaned.reserve(lines.size());
    std::size_t at = 0;
    while (true) {
        // Searching from `at`, past the previous span, examines each object once; a span that is
        // no event is copied back verbatim.
        const std::size_t open = lines.find(kInlineStart, at);
        if (open == std::string::npos) {
            cleaned.append(lines, at);
            break;
        }
        const std::size_t close = brace_span_end(lines, open);
        // An object that never closes ends the scan, and everything from `at` on, later objects
        // included, is kept as is.
        if (close == std::string_view::npos) {
            cleaned.append(lines, at);
            break;
        }
        const std::string_view span = std::string_view(lines).substr(open, close - open);
        cleaned.append(lines, at, open - at);
        if (auto event = tool_event_object(span)) {
            ledger.record(*event);
        } else {
            cleaned.append(span);
        }
        at = close;
    }
    return {std::string(utf8::trim(cleaned)), ledger.take()};
}

// A call without a string name is dropped; "arguments" wins over "params" when both exist.
std::optional<ToolCallEntry> tool_call_from_history(const json& call,
                                                    const ResultsById& results_by_id) {
    const std::string* name = string_value(call, "name");
    if (name == nullptr) return std::nullopt;
    ToolCallEntry entry;
    entry.name = *name;
    if (const json* args = member(call, "arguments")) {
        entry.params = *args;
    } else if (const json* params = member(call, "params")) {
        entry.params = *params;
    }
    const json* source = &call;
    if (const std::string* id = string_value(call, "id")) {
        // When a result shares the call's id, error text and status come from that result;
        // otherwise from the call record itself.
        if (const auto it = results_by_id.find(*id); it != results_by_id.end()) source = it->second;
    }
    if (const std::string* error = string_value(*source, "error")) entry.summary = *error;
    entry.status = status_of(*source);
    return entry;
}

std::vector<ToolCallEntry> extract_tool_calls(const json& message, std::string_view text,
                                              const ToolCallsByText& calls_by_text) {
    // A tool_call_history that is not an object is treated as absent.
    const json* history = member(message, "tool_call_history");
    if (history != nullptr && !history->is_object()) history = nullptr;

    ResultsById results_by_id;
    const json* results = nullptr;
    // Whenever the history has a tool_results key, the message-level tool_results is not
    // consulted.
    if (history != nullptr && member(*history, "tool_results") != nullptr) {
        results = array_member(*history, "tool_results");
    } else {
        results = array_member(message, "tool_results");
    }
    if (results != nullptr) {
        for (const json& result : *results) {
            if (const std::string* id = string_value(result, "tool_call_id")) {
                // For a duplicate tool_call_id the later result replaces the earlier one.
                results_by_id[*id] = &result;
            }
        }
    }

    // Calls fall back to the message level when the history gives no tool_calls array.
    const json* calls = history != nullptr ? array_member(*history, "tool_calls") : nullptr;
    if (calls == nullptr) calls = array_member(message, "tool_calls");
    std::vector<ToolCallEntry> entries;
    if (calls != nullptr) {
        for (const json& call : *calls) {
            if (auto entry = tool_call_from_history(call, results_by_id)) {
                entries.push_back(std::move(*entry));
            }
        }
    }
    // The sources are tried in order, stored calls, then events in the text, then the hash lookup,
    // and the first that yields any entries wins.
    if (!entries.empty()) return entries;

    entries = parse_tool_events(text).second;
    if (!entries.empty()) return entries;

    // The key is reply_text_hash of the exact text passed in, so any difference in that text
    // misses the stored entry.
    if (const auto it = calls_by_text.find(ordyn_velk::reply_hash::reply_text_hash(text));
        it != calls_by_text.end()) {
        return it->second;
    }
    return {};
}

std::optional<ChatMessage> convert_chat_message(const json& message,
                                                const ToolCallsByText& calls_by_text) {
    // Messages lacking a string role or content are skipped by convert_chat_messages.
    const std::string* role = string_value(message, "role");
    const std::string* content = string_value(message, "content");
    if (role == nullptr || content == nullptr) return std::nullopt;

    ChatMessage out;
    out.set_role(*role);
    const std::string* created_at = string_value(message, "created_at");
    // A missing created_at becomes empty text, which fails to parse and leaves an empty time text.
    const std::string_view created = created_at != nullptr ? *created_at : std::string_view();
    if (const auto instant = stored_time(created)) {
        out.set_time(*instant);
    } else {
        out.set_time_text(created);
    }
    // Only the cleaned text is kept here; the tool events found in the content are dropped with
    // it.
    out.content = parse_tool_events(*content).first;
    // A reply is kept as it would have been kept had it streamed in this
    // run, so a chat reads the same before and after a reload (and finds
    // the tool calls kept under the cut text).
    if (out.role == app::MessageRole::Assistant) app::cut_reply(out.content);
    out.set_tool_calls(extract_tool_calls(message, out.content, calls_by_text));
    // Each of the three counts is read on its own and stays none when missing or invalid.
    if (const json* usage = member(message, "token_usage")) {
        out.token_usage = TokenUsage{token_count(*usage, "prompt_tokens"),
                                     token_count(*usage, "completion_tokens"),
                                     token_count(*usage, "total_tokens")};
    }
    // Stays none when the message carries no usable execution_time_ms.
    out.execution_time_ms = json_read::count(message, "execution_time_ms");
    return out;
}

std::vector<ChatMessage> convert_chat_messages(const std::vector<json>& messages,
                                               const ToolCallsByText& calls_by_text) {
    std::vector<ChatMessage> out;
    out.reserve(messages.size());
    // Order is preserved; messages that fail conversion are omitted without notice.
    for (const json& message : messages) {
        if (auto converted = convert_chat_message(message, calls_by_text)) {
            out.push_back(std::move(*converted));
        }
    }
    return out;
}

}  // namespace ordyn_gui::worker
