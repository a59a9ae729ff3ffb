/*
 * Tests the pure functions that map a chat error text to a ChatFailureKind, that kind to a short
 * label and an optional hint, and any error text to one plain line for a toast or failure card.
 * Each test is a table of inputs and expected outputs. Inputs built from idle_error_text and
 * kStreamClosedEarly tie the classifier to the exact texts the event streams produce.
 */
#include <gtest/gtest.h>

#include "client/chat_failure.hpp"
#include "client/event_streams.hpp"

namespace {

using namespace ordyn_gui::client;
using K = ChatFailureKind;

// Matching ignores case, and the first matching rule decides when a text names several causes.
// "(Cancelled)" beats 401, "401 and a timeout" is Auth, and "HTTP 503: try later, timeout" is
// Server. A status number counts even inside a longer number, so "74013", which holds 401, is
// Auth.
TEST(ChatFailure, FirstMatchingRuleWins) {
    struct Case {
        std::string text;
        K kind;
    };
    const Case cases[] = {
        {"cancelled", K::Cancelled},
        {"CanCelled", K::Cancelled},
        {"turn stopped (Cancelled) by user, 401", K::Cancelled},
        {"cancelled by user", K::Other},  // only the bare word or "(cancelled)"
        {"CIRCUIT_BREAKER open: HTTP 503", K::CircuitOpen},
        {"circuit breaker tripped", K::CircuitOpen},
        {"HTTP 401: expired", K::Auth},
        {"401 and a timeout", K::Auth},
        {"request id 74013", K::Auth},  // status numbers are found anywhere
        {"Forbidden", K::Auth},
        {"Session expired, please sign in", K::Auth},
        {"HTTP 429: slow down", K::RateLimited},
        {"provider rate_limit hit", K::RateLimited},
        {"Too Many Requests", K::RateLimited},
        {"HTTP 503: try later, timeout", K::Server},
        {"Bad Gateway", K::Server},
        {"upstream Gateway Timeout", K::Server},
        {"Internal Server Error", K::Server},
        {idle_error_text(std::chrono::minutes(5)), K::Timeout},
        {"Operation timed out after 120000 milliseconds", K::Timeout},
        {"deadline exceeded", K::Timeout},
        {std::string(kStreamClosedEarly), K::Network},
        {"network: Failed to connect (Connection refused)", K::Network},
        {"host unreachable", K::Network},
        {"TLS handshake failed", K::Network},
        {"transfer closed with outstanding read data remaining", K::Network},
        {"network: Couldn't resolve host name", K::Network},
        {"Recv failure: Connection reset by peer", K::Network},
        {"HTTP 422: missing field", K::Invalid},
        {"validation failed", K::Invalid},
        {"HTTP 400: nope", K::Invalid},
        {"something invalid happened", K::Invalid},
        {"", K::Other},
        {"the model went quiet", K::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_chat_failure(c.text), c.kind) << c.text;
    }
}

// Every kind has a label, with Other shown as "error". Cancelled is the one kind whose hint is
// std::nullopt.
TEST(ChatFailure, LabelsAndHints) {
    struct Case {
        K kind;
        const char* label;
        std::optional<std::string_view> hint;
    };
    const Case cases[] = {
        {K::Auth, "auth", "Sign in again: Logout in the top bar, then sign in."},
        {K::RateLimited, "rate-limited",
         "Rate limited. Will retry automatically \xE2\x80\x94 or switch model."},
        {K::Timeout, "timeout", "Server slow or unreachable. Press Retry below to try again."},
        {K::CircuitOpen, "circuit-open", "Ordyn upstream is recovering. Auto-retry in ~30s."},
        {K::Network, "network",
         "Check your connection, then press Retry below. The deployment's name in the top bar "
         "opens the deployments screen."},
        {K::Invalid, "invalid",
         "Request rejected. Edit the last message below and send it again, or check inputs."},
        {K::Server, "server",
         "Server error. Press Retry below; the logs panel (Settings in the top bar) has the "
         "details."},
        {K::Cancelled, "cancelled", std::nullopt},
        {K::Other, "error",
         "The logs panel (Settings in the top bar) has the full error; press Retry below to try "
         "again."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chat_failure_label(c.kind), c.label);
        EXPECT_EQ(chat_failure_hint(c.kind), c.hint) << c.label;
        // No hint names a command the window does not have.
        if (c.hint) EXPECT_EQ(c.hint->find('/'), std::string_view::npos) << *c.hint;
    }
}

// A toast or failure card never shows a raw body or a parser's internals:
// the server's own words when its body has them, else a summary in words.
TEST(ChatFailure, PlainErrorTextsSayWhatHappenedInOneLine) {
    // Inside a JSON body, a string "error" is used first, then "message", and a message found
    // there is shown alone without any "Deploy failed: " prefix. A body with trailing text is not
    // read; a sentence with the status replaces it, and a leading "Login failed: " stays before
    // that sentence. Only the first non-blank line survives, trimmed. Text longer than
    // kPlainErrorChars is cut there and ends with an ellipsis. An idle time-out text and the empty
    // string pass through unchanged.
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {R"(HTTP 400: {"error": "model is required"})", "model is required"},
        {R"(HTTP 500: {"error": 5, "message": "backend down"})", "backend down"},
        {R"(Deploy failed: HTTP 409: {"message":"quota", "error":"exists"} )", "exists"},
        {R"(HTTP 400: {"error": "x"} trailing)", "The server refused the request (HTTP 400)."},
        {"HTTP 502: <html><body>Bad Gateway</body></html>",
         "The server could not handle the request (HTTP 502)."},
        {R"(Login failed: HTTP 403: login response parse error: )",
         "Login failed: The server refused the request (HTTP 403)."},
        {"json: [json.exception.parse_error.101] parse error at line 1, column 1: syntax error "
         "while parsing value - invalid literal; last read: 'F'",
         "The server sent a reply that could not be read."},
        {"transfer closed with outstanding read data remaining",
         "The connection to the server was lost before the reply finished."},
        {std::string(kStreamClosedEarly),
         "The connection to the server was lost before the reply finished."},
        {"network: Failed to connect to localhost port 9 (Connection refused)",
         "Could not connect to the server."},
        {"network: Operation timed out after 30000 milliseconds",
         "The server did not answer in time."},
        {idle_error_text(std::chrono::minutes(5)), idle_error_text(std::chrono::minutes(5))},
        {"  model overloaded\nTraceback (most recent call last):\n  ...", "model overloaded"},
        {std::string(400, 'x'), std::string(kPlainErrorChars, 'x') + "\u2026"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plain_error_text(c.text), c.shown) << c.text;
}

}  // namespace
