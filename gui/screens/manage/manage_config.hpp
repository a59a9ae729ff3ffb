#pragma once
// The Manage window's Config tab as one unit. Three editing cards (Quick
// Settings, Messaging Tokens, Advanced), each edit one SetConfig; below them
// the runtime configuration as a read-only grid and the agent event
// webhooks. Here: the texts of its forms, the typed rows of the
// configuration document and of the webhooks, their parsers and the body.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "components/badges.hpp"
#include "screens/cached_rows.hpp"
#include "screens/form_submission.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

// The switches of Quick Settings, in the card's order.
inline constexpr std::size_t kConfigSwitches = 4;
// The messaging tokens, in the card's order.
inline constexpr std::size_t kConfigTokens = 3;

// What Quick Settings shows of the configuration document.
struct QuickSettings {
    std::string provider;
    std::string model;
    // Shell access, Vendor APIs, Local tools, Daemon.
    std::array<bool, kConfigSwitches> switches{false, true, false, false};
    bool operator==(const QuickSettings&) const = default;
};

// One top-level key of the configuration document, as its grid row shows it.
struct ConfigRow {
    enum class Kind : std::uint8_t {
        Null,
        Bool,
        Number,
        Text,    // `text` (shortened), `hover` the whole string when shortened
        Secret,  // a value under a secret-looking key: "(set)"
        KeyValues,
        EmptyArray,
        Array,
        Object,
    };
    std::string key;         // as shown
    std::string widget_key;  // the key of its widgets
    Kind kind = Kind::Null;
    bool flag = false;
    // Number and Text: the shown text; Array, Object and KeyValues: the
    // section's label.
    std::string text;
    std::string hover;
    std::vector<std::string> lines;                            // Array
    std::vector<std::pair<std::string, std::string>> entries;  // Object, KeyValues
    bool operator==(const ConfigRow&) const = default;
};

struct ConfigView {
    bool loaded = false;
    bool is_object = false;
    QuickSettings quick;
    std::vector<ConfigRow> rows;
};

struct WebhookConfigRow {
    std::string url;  // whole, for the deletion; "?" when missing
    std::string url_shown;
    std::vector<std::string> events;
    bool operator==(const WebhookConfigRow&) const = default;
};

struct WebhookConfigList {
    enum class Shape : std::uint8_t { NotLoaded, NotAList, List } shape = Shape::NotLoaded;
    std::vector<WebhookConfigRow> rows;
};

// What the tab keeps between frames.
struct ConfigTabState {
    // The Advanced form.
    std::string form_key;
    std::string form_value;
    FormSubmission form_submission;
    // What is typed into each messaging-token field, wiped once sent.
    std::array<std::string, kConfigTokens> token_texts;
    // The agent event webhook add row.
    std::string webhook_url;
    FormSubmission webhook_submission;
    // The webhook list has been asked for since the tab was last opened; a
    // failed load leaves the list absent, and the section must not ask
    // again every frame.
    bool webhook_configs_asked = false;
    // The configuration document and the agent event webhooks, as last read
    // from their caches.
    Parsed<ConfigView> view;
    Parsed<WebhookConfigList> webhook_list;
};

void config_tab(WindowState& app);

// The lower half of the tab, drawn by config_tab below the cards.
void config_view_section(WindowState& app);
void agent_webhooks_section(WindowState& app);

// The configuration document as the tab shows it.
ConfigView parse_config(const nlohmann::json& answer);
QuickSettings quick_settings(const nlohmann::json& config);
std::vector<ConfigRow> config_rows(const nlohmann::json& config);

// The closed Model box: up to 30 bytes (whole characters), then "...".
std::string model_box_text(std::string_view model);

// The pairs of a "k=v, k2=v2" string (keys and values trimmed, pieces
// without "=" skipped); empty unless the text holds a "=" and a "," and
// yields at least two pairs.
std::vector<std::pair<std::string, std::string>> key_value_pairs(std::string_view text);
components::BadgeTone key_value_tone(std::string_view value);

// The agent event webhooks of a WebhookConfigsLoaded answer: the answer
// itself when it is an array, else its "webhooks" array.
WebhookConfigList parse_webhook_configs(const nlohmann::json& answer);

}  // namespace ordyn_gui::screens
