/*
 * Turns the error text of a failed request into the words, label and hint a chat failure card
 * shows. classify_chat_failure lower-cases the text and tries keyword rules in a fixed order.
 * plain_error_text tries the server's own JSON message first, then an HTTP status summary, then
 * connection wording, then the text's first line. chat_failure_content calls both and adds
 * chat_failure_label and chat_failure_hint for the same kind, so headline, words and hint agree.
 * The texts read here are the "network: ", "HTTP {status}: " and "json: " forms of
 * ClientError::to_string, plus the readers' own messages.
 */
#include "client/chat_failure.hpp"

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::client {

namespace {

// True when any needle occurs anywhere in the text; callers pass a lower-cased copy, so needles
// must be lower case.
bool contains_any(const std::string& text, std::initializer_list<std::string_view> needles) {
    for (const auto needle : needles) {
        if (text.find(needle) != std::string::npos) return true;
    }
    return false;
}

// Texts of the transfer library and of our own readers that say the
// connection failed or broke, as opposed to what the server answered.
constexpr std::string_view kConnectFailures[] = {
    "connection refused", "couldn't connect", "could not connect", "failed to connect",
    "unreachable",        "dns error",        "failed to lookup",  "could not resolve",
    "couldn't resolve",   "tls handshake",    "ssl connect",
};
// Breaks in mid-transfer; plain_error_text tests these before kConnectFailures, so a lost reply is
// never reported as a failed connect.
constexpr std::string_view kDroppedConnections[] = {
    "connection reset",        "stream interrupted",     "stream closed",
    "connection interrupted",  "decoding response body", "error reading a body",
    "transfer closed",         "outstanding read data",  "recv failure",
    "empty reply from server", "send failure",           "connection died",
    "connection was reset",
};

// The same substring test as contains_any, over one of the arrays above.
bool contains_one_of(const std::string& lowered, std::span<const std::string_view> needles) {
    for (const auto needle : needles) {
        if (lowered.find(needle) != std::string::npos) return true;
    }
    return false;
}

// Only ASCII A-Z change, so UTF-8 multibyte sequences pass through byte for byte and the length
// stays the same.
std::string lowered(std::string_view text) {
    std::string t(text);
    for (char& c : t) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return t;
}

// A text matching either list counts as Network in classify_chat_failure, which reaches this test
// only after every status-number and time-out rule has failed.
bool is_transport_text(const std::string& lowered_text) {
    return contains_one_of(lowered_text, kConnectFailures) ||
           contains_one_of(lowered_text, kDroppedConnections);
}

// The server's own words in a JSON body: its "error", else its "message".
std::optional<std::string> body_message(std::string_view body) {
    // The caller passes everything from the first '{' on, so a body after a prefix such as "HTTP
    // 400: " is found; a failed parse or a non-object gives nothing and the caller moves on.
    const auto parsed = ordyn_velk::json_strict::parse_outside(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& value = *parsed;
    // "error" is tried before "message"; a non-string value under either key is skipped, not
    // converted.
    for (const char* key : {"error", "message"}) {
        if (auto it = value.find(key); it != value.end() && it->is_string())
            return it->get<std::string>();
    }
    return std::nullopt;
}

// One line of at most kPlainErrorChars characters.
std::string one_line(std::string_view text) {
    // Trim, cut at the first CR or LF, trim again so trailing spaces of that line go, then elide
    // to kPlainErrorChars.
    text = ordyn_velk::utf8::trim(text);
    text = text.substr(0, text.find_first_of("\r\n"));
    return ordyn_velk::utf8::elide(ordyn_velk::utf8::trim(text), kPlainErrorChars);
}

// "HTTP {status}: " at `at`: the status, and where the body starts.
std::optional<std::pair<int, std::size_t>> http_status_at(std::string_view text, std::size_t at) {
    // Skips the five characters of "HTTP " and requires exactly three digits followed by ": ".
    // With "upload: HTTP 503: busy" and at = 8 it returns {503, 18}; "HTTP 42: x" and "HTTP 5034:
    // x" give nothing.
    std::size_t i = at + 5;
    int status = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
        status = status * 10 + (text[i++] - '0');
        ++digits;
    }
    if (digits != 3 || text.substr(i, 2) != ": ") return std::nullopt;
    return std::pair{status, i + 2};
}

}  // namespace

std::string plain_error_text(std::string_view text) {
    // The lowered copy serves only the prefix and keyword tests; positions come from the original
    // text.
    const std::string t = lowered(text);
    // An answer of the server: its own words when its body has them.
    if (const auto brace = text.find('{'); brace != std::string_view::npos) {
        // A JSON message wins over the status summary: "HTTP 400: {"error":"bad model"}" shows
        // just "bad model".
        if (auto message = body_message(text.substr(brace))) return one_line(*message);
    }
    if (const auto at = text.find("HTTP "); at != std::string_view::npos) {
        if (const auto status = http_status_at(text, at)) {
            // Text before "HTTP" keeps its context: "upload: HTTP 503: busy" becomes "upload: The
            // server could not handle the request (HTTP 503)."
            const std::string_view before = ordyn_velk::utf8::trim(text.substr(0, at));
            // 500 and up counts as the server's failure; any lower three-digit status counts as a
            // refusal.
            const std::string summary =
                status->first >= 500
                    ? fmt::format("The server could not handle the request (HTTP {}).",
                                  status->first)
                    : fmt::format("The server refused the request (HTTP {}).", status->first);
            return before.empty() ? summary : one_line(before) + " " + summary;
        }
    }
    // Matches the display text of ClientError::Json.
    if (t.starts_with("json:")) return "The server sent a reply that could not be read.";
    // Our own texts (a stream gone idle) are words already.
    const ChatFailureKind kind = classify_chat_failure(text);
    // Also entered for a "network:" text of another kind, which is how "network: operation timed
    // out" (kind Timeout) gets the time-out sentence; such a text of any other kind, with no
    // transport words, falls to its first line.
    if (kind == ChatFailureKind::Network || t.starts_with("network:")) {
        if (contains_one_of(t, kDroppedConnections))
            return "The connection to the server was lost before the reply finished.";
        if (contains_one_of(t, kConnectFailures)) return "Could not connect to the server.";
        if (kind == ChatFailureKind::Timeout) return "The server did not answer in time.";
        if (kind == ChatFailureKind::Network) return "Could not reach the server.";
    }
    // "stream idle for 60s\ndetails" becomes "stream idle for 60s".
    return one_line(text);
}

ChatFailureKind classify_chat_failure(std::string_view error_text) {
    // "network: connection refused" is Network; "HTTP 503: upstream timeout" is Server because the
    // 503 rule runs before the time-out rule.
    const std::string t = lowered(error_text);
    // The order matters: status numbers are searched anywhere, so "503 ...
    // timeout" is a server failure and "gateway timeout" is not a time-out.
    if (t == "cancelled" || contains_any(t, {"(cancelled)"})) return ChatFailureKind::Cancelled;
    if (contains_any(t, {"circuit breaker", "circuit_breaker"}))
        return ChatFailureKind::CircuitOpen;
    if (contains_any(
            t, {"401", "403", "unauthorized", "forbidden", "token expired", "session expired"})) {
        return ChatFailureKind::Auth;
    }
    if (contains_any(t, {"429", "rate_limit", "rate limit", "too many requests"})) {
        return ChatFailureKind::RateLimited;
    }
    if (contains_any(t, {"504", "502", "503", "500", "internal server error", "bad gateway",
                         "gateway timeout", "service unavailable"})) {
        return ChatFailureKind::Server;
    }
    if (contains_any(t, {"timeout", "timed out", "stream idle", "deadline exceeded"})) {
        return ChatFailureKind::Timeout;
    }
    // The "network:" prefix makes a transport failure Network even without a known phrase, unless
    // an earlier rule matched.
    if (t.starts_with("network:") || is_transport_text(t)) return ChatFailureKind::Network;
    // Tested last, so "HTTP 401: invalid token" is Auth, not Invalid.
    if (contains_any(t, {"400", "422", "bad request", "validation", "invalid"})) {
        return ChatFailureKind::Invalid;
    }
    // Anything unmatched, an empty text included, is Other.
    return ChatFailureKind::Other;
}

// The word shown inside the brackets of the card headline.
std::string_view chat_failure_label(ChatFailureKind kind) {
    switch (kind) {
        case ChatFailureKind::Auth:
            return "auth";
        case ChatFailureKind::RateLimited:
            return "rate-limited";
        case ChatFailureKind::Timeout:
            return "timeout";
        case ChatFailureKind::CircuitOpen:
            return "circuit-open";
        case ChatFailureKind::Network:
            return "network";
        case ChatFailureKind::Invalid:
            return "invalid";
        case ChatFailureKind::Server:
            return "server";
        case ChatFailureKind::Cancelled:
            return "cancelled";
        case ChatFailureKind::Other:
            // Other leaves the switch for the shared "error" return, which also covers any value
            // outside the enumerators.
            break;
    }
    return "error";
}

// chat_failure_content sets this in italics under the headline; Cancelled adds no hint line.
std::optional<std::string_view> chat_failure_hint(ChatFailureKind kind) {
    switch (kind) {
        case ChatFailureKind::Auth:
            return "Sign in again: Logout in the top bar, then sign in.";
        case ChatFailureKind::RateLimited:
            return "Rate limited. Will retry automatically \xE2\x80\x94 or switch model.";
        case ChatFailureKind::Timeout:
            return "Server slow or unreachable. Press Retry below to try again.";
        case ChatFailureKind::CircuitOpen:
            return "Ordyn upstream is recovering. Auto-retry in ~30s.";
        case ChatFailureKind::Network:
            return "Check your connection, then press Retry below. The deployment's name in the "
                   "top bar opens the deployments screen.";
        case ChatFailureKind::Invalid:
            return "Request rejected. Edit the last message below and send it again, or check "
                   "inputs.";
        case ChatFailureKind::Server:
            return "Server error. Press Retry below; the logs panel (Settings in the top bar) "
                   "has the details.";
        case ChatFailureKind::Cancelled:
            return std::nullopt;
        case ChatFailureKind::Other:
            break;
    }
    // Other and any value outside the enumerators get this general hint.
    return "The logs panel (Settings in the top bar) has the full error; press Retry below to "
           "try again.";
}

// Streamed "Hi" with error "HTTP 429: {"error":"slow down"}" classifies as RateLimited and gives
// "Hi", a blank line, "**Chat failed [rate-limited]:** slow down", a blank line and the italic
// rate-limit hint.
std::string chat_failure_content(std::string_view streamed_text, std::string_view error) {
    const ChatFailureKind kind = classify_chat_failure(error);
    std::string content;
    // A partial reply stays above the failure, set apart by a blank line.
    if (!streamed_text.empty()) {
        content.append(streamed_text);
        content += "\n\n";
    }
    content += "**Chat failed [";
    content += chat_failure_label(kind);
    content += "]:** ";
    // The whole text is in the log; the card says it in words.
    content += plain_error_text(error);
    if (const auto hint = chat_failure_hint(kind)) {
        // A blank line, then underscores around the hint for Markdown italics.
        content += "\n\n_";
        content += *hint;
        content += '_';
    }
    return content;
}

}  // namespace ordyn_gui::client
