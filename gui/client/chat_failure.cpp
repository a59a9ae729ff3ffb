#include "client/chat_failure.hpp"

#include <initializer_list>
#include <string>

namespace ordyn_gui::client {

namespace {

bool contains_any(const std::string& text, std::initializer_list<std::string_view> needles) {
    for (const auto needle : needles) {
        if (text.find(needle) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

ChatFailureKind classify_chat_failure(std::string_view error_text) {
    std::string t(error_text);
    for (char& c : t) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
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
    if (contains_any(
            t, {"connection refused", "connection reset", "unreachable", "dns error",
                "failed to lookup", "tls handshake", "stream interrupted", "stream closed",
                "connection interrupted", "decoding response body", "error reading a body"})) {
        return ChatFailureKind::Network;
    }
    if (contains_any(t, {"400", "422", "bad request", "validation", "invalid"})) {
        return ChatFailureKind::Invalid;
    }
    return ChatFailureKind::Other;
}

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
            break;
    }
    return "error";
}

std::optional<std::string_view> chat_failure_hint(ChatFailureKind kind) {
    switch (kind) {
        case ChatFailureKind::Auth:
            return "Run /login to re-authenticate.";
        case ChatFailureKind::RateLimited:
            return "Rate limited. Will retry automatically \xE2\x80\x94 or switch model.";
        case ChatFailureKind::Timeout:
            return "Server slow or unreachable. /retry to try again.";
        case ChatFailureKind::CircuitOpen:
            return "Ordyn upstream is recovering. Auto-retry in ~30s.";
        case ChatFailureKind::Network:
            return "Check /status or /deployments to verify connectivity.";
        case ChatFailureKind::Invalid:
            return "Request rejected. Edit and /retry, or check inputs.";
        case ChatFailureKind::Server:
            return "Server error. /retry, then /log to see details.";
        case ChatFailureKind::Cancelled:
            return std::nullopt;
        case ChatFailureKind::Other:
            break;
    }
    return "/log to see the full error, /retry to try again.";
}

std::string chat_failure_content(std::string_view streamed_text, std::string_view error) {
    const ChatFailureKind kind = classify_chat_failure(error);
    std::string content;
    if (!streamed_text.empty()) {
        content.append(streamed_text);
        content += "\n\n";
    }
    content += "**Chat failed [";
    content += chat_failure_label(kind);
    content += "]:** ";
    content.append(error);
    if (const auto hint = chat_failure_hint(kind)) {
        content += "\n\n_";
        content += *hint;
        content += '_';
    }
    return content;
}

}  // namespace ordyn_gui::client
