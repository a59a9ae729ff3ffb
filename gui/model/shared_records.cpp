/*
 * Builds a text key for each screen and implements ChatMessage's accessors for fields kept out of
 * line. screen_key visits the Screen variant and turns it into a name, quoting AccountStatus's
 * title, message and optional email so that different contents never give the same key.
 * ChatMessage keeps its role and time inline and puts the rarer parts (an uncommon role name, a
 * time that is only text, tool calls, thinking) in `rare`. Readers use get(), which may be empty,
 * and fall back to a default. Setters write through edit() and call shrink() after clearing a
 * field. A shown time is stored as seconds only when it parses and formats back to exactly the
 * same text.
 */
#include "model/shared_records.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "model/state_helpers.hpp"

namespace ordyn_gui::app {
namespace {

// A text value in double quotes with quotes, backslashes and control
// characters escaped, so that no two different texts give the same key.
std::string quoted(const std::string& text) {
    std::string out;
    // Two bytes for the quotes; each escape adds more, and the string grows to take them.
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char c : text) {
        // As unsigned, bytes of 0x80 and above, such as UTF-8 sequences, pass through unchanged
        // instead of comparing as negative.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", u);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

struct KeyOf {
    std::string operator()(const screen::Login&) const { return "Login"; }
    std::string operator()(const screen::AccountStatus& s) const {
        // An absent email gives None and an empty one Some(""), so the two keys differ.
        const std::string email = s.email ? "Some(" + quoted(*s.email) + ")" : "None";
        return fmt::format("AccountStatus {{ title: {}, message: {}, email: {} }}", quoted(s.title),
                           quoted(s.message), email);
    }
    std::string operator()(const screen::VelkServers&) const { return "VelkServers"; }
    std::string operator()(const screen::Deployments&) const { return "Deployments"; }
    std::string operator()(const screen::ProviderKeys&) const { return "ProviderKeys"; }
    std::string operator()(const screen::Agents&) const { return "Agents"; }
    std::string operator()(const screen::Chat&) const { return "Chat"; }
};

}  // namespace

std::string screen_key(const Screen& screen) {
    return std::visit(KeyOf{}, screen);
}

namespace {

constexpr std::string_view kUserRole = "user";
constexpr std::string_view kAssistantRole = "assistant";

// The moment a time as shown names ("Dec 14 2026, 06:00 PM", local time),
// when it is in that form.
std::optional<std::int64_t> shown_time(std::string_view shown) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Mon DD YYYY, HH:MM PM"
    //  0   4  7   11 13 16 19
    if (shown.size() != 21 || shown[3] != ' ' || shown[6] != ' ' || shown.substr(11, 2) != ", " ||
        shown[15] != ':' || shown[18] != ' ' || shown[20] != 'M') {
        return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (shown[i] < '0' || shown[i] > '9') return std::nullopt;
            v = v * 10 + (shown[i] - '0');
        }
        return v;
    };
    // Each field is read at a fixed position; a non-digit anywhere in it makes the whole parse
    // fail.
    const auto day = number(4, 2), year = number(7, 4);
    const auto hour = number(13, 2), minute = number(16, 2);
    int month = 0;
    while (month < 12 && kMonths[month] != shown.substr(0, 3))
        ++month;
    const bool pm = shown[19] == 'P';
    // Only the hour is range-checked; a day or minute out of range is normalized by mktime, and
    // set_timestamp's round trip then rejects the result.
    if (!day || !year || !hour || !minute || month == 12 || (!pm && shown[19] != 'A') ||
        *hour < 1 || *hour > 12) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = *day;
    // Twelve-hour to 24-hour: 12 AM gives 0, 12 PM gives 12, 6 PM gives 18.
    tm.tm_hour = *hour % 12 + (pm ? 12 : 0);
    tm.tm_min = *minute;
    // -1 lets mktime decide whether daylight saving applies at that local time.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

}  // namespace

std::string_view ChatMessage::role_name() const {
    switch (role) {
        case MessageRole::User:
            return kUserRole;
        case MessageRole::Assistant:
            return kAssistantRole;
        case MessageRole::Other:
            break;
    }
    // A role of Other with no stored name yields an empty view.
    return rare.get() ? std::string_view(rare.get()->role) : std::string_view();
}

void ChatMessage::set_role(std::string_view name) {
    role = name == kUserRole        ? MessageRole::User
           : name == kAssistantRole ? MessageRole::Assistant
                                    : MessageRole::Other;
    // An empty name still counts as Other but stores nothing, so role_name returns empty for it.
    if (role == MessageRole::Other && !name.empty()) {
        rare.edit().role = std::string(name);
    } else if (rare.get()) {
        rare.edit().role.clear();
        rare.shrink();
    }
}

std::string ChatMessage::timestamp() const {
    if (time != kNoTime) {
        return format_local_time(
            std::chrono::system_clock::from_time_t(static_cast<std::time_t>(time)));
    }
    return rare.get() ? rare.get()->time_text : std::string();
}

void ChatMessage::set_time(std::chrono::system_clock::time_point when) {
    // To the minute, as shown: a message sent here and the server's copy of
    // it read back in the same minute stay equal.
    const auto minute = std::chrono::floor<std::chrono::minutes>(when);
    // Seconds since the epoch of the minute's start, so 10:15:42 is stored as 10:15:00.
    time = std::chrono::duration_cast<std::chrono::seconds>(minute.time_since_epoch()).count();
    if (rare.get()) {
        rare.edit().time_text.clear();
        rare.shrink();
    }
}

void ChatMessage::set_timestamp(std::string_view shown) {
    const auto t = shown_time(shown);
    // Formatting the parsed moment back must give the shown text exactly; a text that parses but
    // does not round-trip, such as a minute of 75 that mktime carries into the hour, is kept as
    // text instead.
    if (t && format_local_time(
                 std::chrono::system_clock::from_time_t(static_cast<std::time_t>(*t))) == shown) {
        time = *t;
        if (rare.get()) {
            rare.edit().time_text.clear();
            rare.shrink();
        }
    } else {
        set_time_text(shown);
    }
}

void ChatMessage::set_time_text(std::string_view text) {
    // The text is kept only with the numeric time cleared, so timestamp() shows the text.
    time = kNoTime;
    if (!text.empty()) {
        rare.edit().time_text = std::string(text);
    } else if (rare.get()) {
        rare.edit().time_text.clear();
        rare.shrink();
    }
}

const std::vector<ToolCallEntry>& ChatMessage::tool_calls() const {
    // A static empty vector lets the getter return a reference even when no rare part exists.
    static const std::vector<ToolCallEntry> kNone;
    return rare.get() ? rare.get()->tool_calls : kNone;
}

void ChatMessage::set_tool_calls(std::vector<ToolCallEntry> calls) {
    // An empty list is stored as no list, so the rare part can shrink.
    if (!calls.empty()) {
        rare.edit().tool_calls = std::move(calls);
    } else if (rare.get()) {
        rare.edit().tool_calls.clear();
        rare.shrink();
    }
}

const std::optional<std::string>& ChatMessage::thinking() const {
    static const std::optional<std::string> kNone;
    return rare.get() ? rare.get()->thinking : kNone;
}

void ChatMessage::set_thinking(std::optional<std::string> text) {
    if (text) {
        rare.edit().thinking = std::move(text);
    } else if (rare.get()) {
        rare.edit().thinking.reset();
        rare.shrink();
    }
}

}  // namespace ordyn_gui::app
