#include <gtest/gtest.h>

#include "client/chat_failure.hpp"
#include "client/event_streams.hpp"

namespace {

using namespace ordyn_gui::client;
using K = ChatFailureKind;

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

TEST(ChatFailure, LabelsAndHints) {
    struct Case {
        K kind;
        const char* label;
        std::optional<std::string_view> hint;
    };
    const Case cases[] = {
        {K::Auth, "auth", "Run /login to re-authenticate."},
        {K::RateLimited, "rate-limited",
         "Rate limited. Will retry automatically \xE2\x80\x94 or switch model."},
        {K::Timeout, "timeout", "Server slow or unreachable. /retry to try again."},
        {K::CircuitOpen, "circuit-open", "Ordyn upstream is recovering. Auto-retry in ~30s."},
        {K::Network, "network", "Check /status or /deployments to verify connectivity."},
        {K::Invalid, "invalid", "Request rejected. Edit and /retry, or check inputs."},
        {K::Server, "server", "Server error. /retry, then /log to see details."},
        {K::Cancelled, "cancelled", std::nullopt},
        {K::Other, "error", "/log to see the full error, /retry to try again."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chat_failure_label(c.kind), c.label);
        EXPECT_EQ(chat_failure_hint(c.kind), c.hint) << c.label;
    }
}

}  // namespace
