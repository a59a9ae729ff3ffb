#pragma once
// Manage window tab: Config. Three editing cards (Quick Settings, Messaging
// Tokens, Advanced), each edit one SetConfig; below them the runtime
// configuration as a read-only grid and the agent event webhooks.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "components/badges.hpp"
#include "screens/manage/manage_config_state.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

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
