#pragma once
// What the Manage window's Config tab keeps between frames: the texts of
// its forms and the webhook section's request flag; and the typed rows of
// the configuration document and agent event webhooks, which are kept with
// the other Manage lists (manage_rows.hpp).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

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

struct ConfigTabState {
    // The Advanced form.
    std::string config_form_key;
    std::string config_form_value;
    // What is typed into each messaging-token field, wiped once sent.
    std::array<std::string, kConfigTokens> token_texts;
    // The agent event webhook add row.
    std::string webhook_config_url;
    // The webhook list has been asked for since the tab was last opened; a
    // failed load leaves the list absent, and the section must not ask
    // again every frame.
    bool webhook_configs_asked = false;
};

}  // namespace ordyn_gui::screens
