/*
 * Draws the Agents screen's list parts each frame: a tag filter row whose clicks change a
 * caller-owned optional filter, one hoverable card per agent entry, and the empty-state text. The
 * filter is the only state changed here; the cards only read their entries.
 */
#include "screens/agent_cards.hpp"

#include "app/app.hpp"
#include "components/cards.hpp"
#include "components/selectable.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

void agent_tag_filter(kit::Row& row, std::optional<std::string>& tag_filter,
                      std::span<const std::string> tags) {
    row.item([] { kit::text("Filter:", 11, kit::palette().text_muted); });
    row.item([&] {
        if (kit::selectable_label("All", !tag_filter, 11, "agent_tag_all")) tag_filter.reset();
    });
    // Each tag item's id is "agent_tag_" plus its index, so two tags with the same text still get
    // different ids.
    for (std::size_t i = 0; i < tags.size(); ++i) {
        row.item([&] {
            const bool selected = tag_filter && *tag_filter == tags[i];
            const std::string id = "agent_tag_" + std::to_string(i);
            if (kit::selectable_label(tags[i], selected, 11, id)) {
                // Clicking the tag that is already chosen clears the filter instead of setting it
                // again.
                if (selected) {
                    tag_filter.reset();
                } else {
                    tag_filter = tags[i];
                }
            }
        });
    }
}

void agent_cards(std::span<const app::AgentEntry* const> agents, app::App& app,
                 std::span<const std::string> collection_names) {
    (void)app;
    (void)collection_names;
    for (const app::AgentEntry* agent : agents) {
        // The card id carries the agent's id, so cards stay distinct even when two agents share a
        // name.
        const std::string id = "agent_" + agent->id;
        kit::card({.id = id, .title = agent->name, .hoverable = true}, [&] {
            if (agent->description) {
                kit::text_wrapped(*agent->description, 11, kit::palette().text_muted);
            }
        });
        kit::space(8);
    }
}

void agents_empty_state() {
    kit::text("No agents yet.", kit::kDefaultTextSize, kit::palette().text, kit::FontFace::Bold);
    kit::text_wrapped(
        "Switch to the \"New agent\" tab to create one. You can give it a name, pick a provider "
        "and model, choose which collections it can read, and set how it handles tool use.",
        11, kit::palette().text_muted);
}

}  // namespace ordyn_gui::screens
