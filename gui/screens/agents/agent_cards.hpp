#pragma once
// The Agents screen's list parts: the tag filter row, the agent cards and
// the empty state.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "components/layout.hpp"
#include "model/shared_state.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

// "Filter:", "All" and one choice per tag, drawn into the frame's wrapping
// row; a click sets or clears the filter.
void agent_tag_filter(components::Row& row, std::optional<std::string>& tag_filter,
                      std::span<const std::string> tags);

// One card per agent, in the given order, with the agent's actions.
void agent_cards(std::span<const app::AgentEntry* const> agents, WindowState& app,
                 std::span<const std::string> collection_names);

// A card's parts: the header row (name, model badge, actions), the
// actions drawn right to left into the header row, the tag and the
// collection rows, and the whole body.
void agent_card_header(const app::AgentEntry& agent, WindowState& app,
                       std::span<const std::string> collection_names);
void agent_card_actions(components::Row& row, WindowState& app, const app::AgentEntry& agent,
                        std::span<const std::string> collection_names);
void agent_card_tags(const app::AgentEntry& agent);
void agent_card_collections(const app::AgentEntry& agent);
void agent_card_body(const app::AgentEntry& agent, WindowState& app,
                     std::span<const std::string> collection_names);

// Body of the "agents_empty" card.
void agents_empty_state();

}  // namespace ordyn_gui::screens
