#pragma once
// The Agents screen's list parts: the tag filter row, the agent cards and
// the empty state.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/shared_state.hpp"
#include "components/layout.hpp"

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

// "Filter:", "All" and one choice per tag, drawn into the frame's wrapping
// row; a click sets or clears the filter.
void agent_tag_filter(components::Row& row, std::optional<std::string>& tag_filter,
                      std::span<const std::string> tags);

// One card per agent, in the given order, with the agent's actions.
void agent_cards(std::span<const app::AgentEntry* const> agents, app::App& app,
                 std::span<const std::string> collection_names);

// Body of the "agents_empty" card.
void agents_empty_state();

}  // namespace ordyn_gui::screens
