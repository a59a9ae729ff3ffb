#pragma once
// The agent form of the Agents screen's "New agent" tab: create an agent, or
// edit the one in App.agents_screen.editing_agent_id, followed in edit mode by the
// platform-admin cards.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/shared_state.hpp"
#include "screens/agents/agent_form_state.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

// The editor card, then the platform-admin section while an agent is edited.
void agent_editor_card(WindowState& app, std::span<const std::string> providers,
                       std::span<const std::string> models,
                       std::span<const std::string> collection_names);

// Empties the form's texts and ticks and sets the permission defaults
// ("allow", "confirm", "confirm", "deny").
void reset_agent_form(AgentFormState& form);

// Fills the form from an agent, sets App.agents_screen.editing_agent_id to its id, and
// asks for the provider's models when it has a provider.
void load_agent_into_form(WindowState& app, const app::AgentEntry& agent,
                          std::span<const std::string> collection_names);

// The text under `key` when `permissions` is an object holding a text there.
std::optional<std::string> agent_permission_level(const std::optional<nlohmann::json>& permissions,
                                                  std::string_view key);

// Decimal digits with an optional leading "+", surrounding white space
// ignored; none when anything else is there or the value overflows.
std::optional<std::uint64_t> parse_unsigned_text(std::string_view text);
// A floating-point number with an optional sign, surrounding white space
// ignored; none when the text is not one number.
std::optional<double> parse_number_text(std::string_view text);

// RFC 3339 in UTC with "+00:00" and the fraction digits the time needs
// (none, 3, 6 or 9).
std::string agent_timestamp(std::chrono::system_clock::time_point when);

// The missing required fields, "name", "provider", "model" in that order.
std::vector<std::string_view> missing_agent_fields(const AgentFormState& form);

// The agent object the form describes, stamped with `now`.
nlohmann::json agent_form_json(const AgentFormState& form,
                               std::span<const std::string> collection_names,
                               std::chrono::system_clock::time_point now);

}  // namespace ordyn_gui::screens
