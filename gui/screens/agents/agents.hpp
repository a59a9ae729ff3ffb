#pragma once
// The Agents screen's frame: header and explanation, the loading states,
// the tab bar ("Your agents", "New agent", "Provider keys"), the tag filter
// with its cached tag list, and the filtered card list.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/shared_state.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

void agents_frame(WindowState& app);

// A hash over the agents' ids and tags in list order, with a boundary after
// each agent.
std::uint64_t agent_tags_signature(std::span<const app::AgentEntry> agents);

// Every tag of every agent, sorted by bytes, without duplicates.
std::vector<std::string> collect_agent_tags(std::span<const app::AgentEntry> agents);

// Rebuilds App.agents_screen.agent_tags when the signature changed (or none is cached).
const std::vector<std::string>& cached_agent_tags(WindowState& app,
                                                  std::span<const app::AgentEntry> agents);

// The agents carrying `tag` exactly, or all without a filter, in order.
std::vector<const app::AgentEntry*> filter_agents(std::span<const app::AgentEntry> agents,
                                                  const std::optional<std::string>& tag);

// Keeps the agent form's collection ticks with their collection names: a
// tick follows its name through reordering and renames of other entries,
// a name that is gone takes its tick with it, and a new name starts
// unticked. `ticks` and `tick_names` end up parallel to `names`.
void sync_collection_ticks(std::vector<bool>& ticks, std::vector<std::string>& tick_names,
                           std::span<const std::string> names);

}  // namespace ordyn_gui::screens
