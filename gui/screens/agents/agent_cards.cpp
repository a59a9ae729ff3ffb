/*
 * Draws the Agents list: a tag filter row that sets or clears a caller-owned filter, one hoverable
 * card per agent, and the empty-state body. Each card body draws a header with the name, a
 * provider/model badge and actions, then the description, a capped tag row and a capped collection
 * row. The actions change WindowState: Select sends SwitchAgent, Delete stores a pending
 * confirmation, and Edit and Clone load the agent into the shared agent form and switch to the
 * form tab.
 */
#include "screens/agents/agent_cards.hpp"
#include "model/commands_connection.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "components/badges.hpp"
#include "components/buttons.hpp"
#include "components/cards.hpp"
#include "components/icons.hpp"
#include "components/registry.hpp"
#include "components/selectable.hpp"
#include "components/theme.hpp"
#include "screens/agents/agent_editor.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

// Tags and collections past these counts collapse into one "+N" label.
constexpr std::size_t kShownTags = 4;
constexpr std::size_t kShownCollections = 3;

// Draws "+N" in dim detail text, e.g. seven tags with kShownTags at 4 give "+3".
void more_text(std::string_view id, std::size_t hidden) {
    label(id, fmt::format("+{}", hidden), kit::text_scale::detail, kit::palette().text_dim);
}

}  // namespace

void agent_tag_filter(kit::Row& row, std::optional<std::string>& tag_filter,
                      std::span<const std::string> tags) {
    row.item([] { kit::text("Filter:", kit::text_scale::label, kit::palette().text_muted); });
    row.item([&] {
        if (kit::selectable_label("All", !tag_filter, kit::text_scale::label, "agent_tag_all"))
            tag_filter.reset();
    });
    // Each tag item's id is "agent_tag_" plus its index, so tags with equal text still get
    // different ids.
    for (std::size_t i = 0; i < tags.size(); ++i) {
        row.item([&] {
            const bool selected = tag_filter && *tag_filter == tags[i];
            const std::string id = "agent_tag_" + std::to_string(i);
            if (kit::selectable_label(tags[i], selected, kit::text_scale::label, id)) {
                if (selected) {
                    tag_filter.reset();
                } else {
                    tag_filter = tags[i];
                }
            }
        });
    }
    // A filter that matches none of the current tags still gets a selected chip, so it stays
    // visible and one click clears it.
    if (tag_filter && std::find(tags.begin(), tags.end(), *tag_filter) == tags.end()) {
        row.item([&] {
            if (kit::selectable_label(*tag_filter, true, kit::text_scale::label,
                                      "agent_tag_filtered"))
                tag_filter.reset();
        });
    }
}

void agent_card_actions(kit::Row& row, WindowState& app, const app::AgentEntry& agent,
                        std::span<const std::string> collection_names) {
    // The actions are added with item_right in the order Select, Delete, Edit, Clone; drawn right
    // to left, Select ends at the far right.
    row.item_right([&] {
        if (kit::button("Select##" + agent.id, kit::ButtonVariant::Success,
                        kit::ButtonSize::Small)) {
            app.send(worker::cmd::SwitchAgent{agent.id});
        }
    });
    row.item_right([&] {
        if (kit::icon_button(kit::icons::kTrash, "Delete agent", kit::ButtonVariant::Destructive)) {
            // Delete only records a pending confirmation with the agent's id and name; no delete
            // command is sent from here.
            app.pending_confirm = app::confirm::DeleteAgent{agent.id, agent.name, false};
        }
        // Each icon button is recorded under an id that includes the agent id, with its tooltip
        // text.
        kit::record_last_item("agent_delete_" + agent.id, "Delete agent");
    });
    row.item_right([&] {
        if (kit::icon_button(kit::icons::kPencil, "Edit agent", kit::ButtonVariant::Ghost)) {
            // load_agent_into_form also sets editing_agent_id, so tab 1 opens in edit mode for
            // this agent.
            load_agent_into_form(app, agent, collection_names);
            app.agents_screen.agents_tab = 1;
        }
        kit::record_last_item("agent_edit_" + agent.id, "Edit agent");
    });
    row.item_right([&] {
        if (kit::icon_button(kit::icons::kCopy, "Clone agent", kit::ButtonVariant::Ghost)) {
            // Clone reuses the loaded form but clears the name and the editing id, so submitting
            // creates a new agent, and the empty name keeps submit disabled until one is typed.
            load_agent_into_form(app, agent, collection_names);
            app.agent_form.name.clear();
            app.agents_screen.editing_agent_id.reset();
            app.agents_screen.agents_tab = 1;
        }
        kit::record_last_item("agent_clone_" + agent.id, "Clone agent");
    });
}

void agent_card_header(const app::AgentEntry& agent, WindowState& app,
                       std::span<const std::string> collection_names) {
    kit::Row row("agent_card_header");
    row.item([&] {
        label("agent_name_" + agent.id, agent.name, kit::text_scale::body, kit::palette().text,
              kit::FontFace::Bold);
    });
    // The provider/model badge is drawn only when the provider is set.
    if (!agent.llm_provider.empty()) {
        row.item([&] {
            kit::badge({.text = fmt::format("{}/{}", agent.llm_provider, agent.llm_model),
                        .tone = kit::BadgeTone::Info,
                        .small = true});
        });
    }
    agent_card_actions(row, app, agent, collection_names);
}

void agent_card_tags(const app::AgentEntry& agent) {
    kit::Row row("agent_card_tags", kit::RowOptions{.spacing = 4, .wrap = true});
    // Every tag row starts with a fixed "specialist" badge before the agent's own tags.
    row.item(
        [] { kit::badge({.text = "specialist", .tone = kit::BadgeTone::Info, .small = true}); });
    // Only the first kShownTags tags get badges; e.g. six tags show four and then "+2".
    for (std::size_t i = 0; i < agent.tags.size() && i < kShownTags; ++i) {
        row.item([&] {
            kit::badge({.text = agent.tags[i], .tone = kit::BadgeTone::Info, .small = true});
        });
    }
    if (agent.tags.size() > kShownTags) {
        row.item([&] { more_text("agent_tags_more_" + agent.id, agent.tags.size() - kShownTags); });
    }
}

void agent_card_collections(const app::AgentEntry& agent) {
    const std::size_t n = agent.collections.size();
    kit::Row row("agent_card_collections", kit::RowOptions{.spacing = 4, .wrap = true});
    row.item([&] {
        // The count badge is singular only for exactly one: "1 collection", "3 collections".
        kit::badge({.text = fmt::format("{} collection{}", n, n == 1 ? "" : "s"),
                    .tone = kit::BadgeTone::Muted,
                    .small = true});
    });
    for (std::size_t i = 0; i < n && i < kShownCollections; ++i) {
        row.item([&] {
            kit::badge(
                {.text = agent.collections[i], .tone = kit::BadgeTone::Muted, .small = true});
        });
    }
    if (n > kShownCollections) {
        row.item([&] { more_text("agent_collections_more_" + agent.id, n - kShownCollections); });
    }
}

void agent_card_body(const app::AgentEntry& agent, WindowState& app,
                     std::span<const std::string> collection_names) {
    agent_card_header(agent, app, collection_names);
    // An empty description is treated like none, so no blank line is drawn.
    if (agent.description && !agent.description->empty()) {
        label_wrapped("agent_description_" + agent.id, *agent.description, kit::text_scale::label,
                      kit::palette().text_muted);
    }
    // The tag and collection rows are drawn only when their lists are non-empty.
    if (!agent.tags.empty()) agent_card_tags(agent);
    if (!agent.collections.empty()) agent_card_collections(agent);
}

void agent_cards(std::span<const app::AgentEntry* const> agents, WindowState& app,
                 std::span<const std::string> collection_names) {
    for (const app::AgentEntry* agent : agents) {
        // The card id includes the agent's id, keeping cards distinct when names repeat.
        const std::string id = "agent_" + agent->id;
        kit::card({.id = id, .hoverable = true},
                  [&] { agent_card_body(*agent, app, collection_names); });
        kit::space(8);
    }
}

void agents_empty_state() {
    kit::text("No agents yet.", kit::kDefaultTextSize, kit::palette().text, kit::FontFace::Bold);
    kit::text_wrapped(
        "Switch to the \"New agent\" tab to create one. You can give it a name, pick a provider "
        "and model, choose which collections it can read, and set how it handles tool use.",
        kit::text_scale::label, kit::palette().text_muted);
}

}  // namespace ordyn_gui::screens
