#pragma once
// The Manage window's Webhooks tab as one unit: what it keeps between
// frames (its two forms), the rows it reads from the server's answers
// (outbound webhooks and inbound receivers), and its body.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "components/badges.hpp"
#include "screens/cached_rows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct WebhookRow {
    std::string key;
    std::string id;
    std::string name;
    std::string event_type;
    std::string url;
    bool enabled = true;
    std::uint64_t deliveries = 0;
    std::uint64_t failures = 0;
};

struct ReceiverRow {
    std::string key;
    std::string id;  // as the server gave it (any JSON value, as text)
    std::string name;
    std::string detail;  // "fn: … • header: … • url: /api/webhook/{name}"
    bool enabled = true;
};

std::vector<WebhookRow> parse_webhooks(const nlohmann::json& answer);
std::vector<ReceiverRow> parse_receivers(const nlohmann::json& answer);

// The two create forms keep what was typed while their entry is on its way
// (`sending`: Create waits) and after the server refused it; the typed
// values go only once the server has taken the entry (`clear_entry`).

// The new-webhook form and the webhooks as last read from their cache.
struct WebhookFormState {
    std::string name;
    std::string url;
    std::string secret;
    std::string agent_id;
    std::string event = "trigger.fired";
    bool sending = false;
    std::optional<std::string> refusal;  // the server's last refusal
    void clear_entry() {
        name.clear();
        url.clear();
        secret.clear();
        agent_id.clear();
    }
    Parsed<std::optional<std::vector<WebhookRow>>> rows;
};

// The new-receiver form and the receivers as last read from their cache.
struct ReceiverFormState {
    std::string name;
    std::string function_label;
    std::string secret;
    std::string signature_header;
    bool sending = false;
    std::optional<std::string> refusal;  // the server's last refusal
    void clear_entry() {
        name.clear();
        function_label.clear();
        secret.clear();
        signature_header.clear();
    }
    Parsed<std::optional<std::vector<ReceiverRow>>> rows;
};

// The health badge of a platform webhook, from its delivery and failure
// counts and whether it is enabled.
struct WebhookHealth {
    std::string_view text;
    components::BadgeTone tone;
    bool operator==(const WebhookHealth&) const = default;
};
WebhookHealth webhook_health(std::uint64_t deliveries, std::uint64_t failures, bool enabled);

void webhooks_tab(WindowState& app);

}  // namespace ordyn_gui::screens
