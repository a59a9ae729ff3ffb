/*
 * Draws the Agents screen each frame: it reads the connection and loading flags from the shared
 * state under a short lock, shows a placeholder or skeleton rows while either is set, and
 * otherwise copies the agent, provider, model and collection lists out under a second lock. The
 * copies drive everything below, so no drawing happens while the lock is held. The collection
 * ticks are realigned with the current names before any tab is drawn. The tab index chooses the
 * editor, the provider keys, or the card list. The card list filters by tag using a tag list that
 * is rebuilt only when a hash of the agents' ids and tags changes.
 */
#include "screens/agents/agents.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include <imgui.h>

#include "components/cards.hpp"
#include "components/layout.hpp"
#include "components/small_widgets.hpp"
#include "components/tabs.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/fnv1a.hpp"
#include "screens/agents/agent_cards.hpp"
#include "screens/agents/agent_editor.hpp"
#include "screens/agents/provider_keys.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

void mix_bytes(std::uint64_t& h, std::string_view bytes) {
    // The running value is passed in and the result replaces it, so calls chain into one hash over
    // every byte mixed so far.
    h = ordyn_velk::fnv1a(bytes, h);
}

// Texts are mixed with their length first, so that no two lists of texts
// give the same byte stream.
void mix_text(std::uint64_t& h, std::string_view text) {
    // The length goes in as the eight raw bytes of the integer in host byte order. With it,
    // ["ab","c"] and ["a","bc"] feed different streams, since their lengths are 2,1 and 1,2.
    const std::uint64_t n = text.size();
    char len[sizeof n];
    std::memcpy(len, &n, sizeof n);
    mix_bytes(h, std::string_view(len, sizeof len));
    mix_bytes(h, text);
}

}  // namespace

std::uint64_t agent_tags_signature(std::span<const app::AgentEntry> agents) {
    std::uint64_t h = ordyn_velk::kFnv1aOffset;
    for (const auto& a : agents) {
        mix_text(h, a.id);
        for (const auto& t : a.tags) {
            // The "t" marker before each tag keeps a tag from being read as more of the id.
            mix_bytes(h, "t");
            mix_text(h, t);
        }
        // Without this boundary, tags at the end of one agent could not be told apart from tags at
        // the start of the next.
        mix_bytes(h, "|");  // the agent ends here
    }
    return h;
}

std::vector<std::string> collect_agent_tags(std::span<const app::AgentEntry> agents) {
    std::vector<std::string> tags;
    for (const auto& a : agents)
        tags.insert(tags.end(), a.tags.begin(), a.tags.end());
    // std::unique drops only adjacent repeats, so the sort must come first. For example, {"b","a"}
    // and {"a"} give a,a,b, which becomes a,b.
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    return tags;
}

const std::vector<std::string>& cached_agent_tags(WindowState& app,
                                                  std::span<const app::AgentEntry> agents) {
    // The hash is computed every frame. The sort and dedupe run only on the first call or when the
    // signature differs.
    const std::uint64_t signature = agent_tags_signature(agents);
    if (!app.agents_screen.agent_tags || signature != app.agents_screen.agent_tags_signature) {
        app.agents_screen.agent_tags = collect_agent_tags(agents);
        app.agents_screen.agent_tags_signature = signature;
    }
    return *app.agents_screen.agent_tags;
}

std::vector<const app::AgentEntry*> filter_agents(std::span<const app::AgentEntry> agents,
                                                  const std::optional<std::string>& tag) {
    std::vector<const app::AgentEntry*> shown;
    for (const auto& a : agents) {
        // Tags are compared exactly, with no case folding. The returned pointers point into
        // `agents` and are valid only while it lives.
        if (!tag || std::find(a.tags.begin(), a.tags.end(), *tag) != a.tags.end()) {
            shown.push_back(&a);
        }
    }
    return shown;
}

void sync_collection_ticks(std::vector<bool>& ticks, std::vector<std::string>& tick_names,
                           std::span<const std::string> names) {
    // The four-iterator std::equal also compares lengths.
    const bool same_names =
        std::equal(tick_names.begin(), tick_names.end(), names.begin(), names.end());
    if (same_names && ticks.size() == names.size()) return;
    std::vector<bool> next(names.size(), false);
    // When the old ticks and names differ in size, their pairing is unknown, so every new name
    // starts unticked. For example, [a,b] with ticks [1,0] becomes [b,c,a] with [0,0,1].
    if (ticks.size() == tick_names.size()) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto it = std::find(tick_names.begin(), tick_names.end(), names[i]);
            if (it != tick_names.end())
                next[i] = ticks[static_cast<std::size_t>(it - tick_names.begin())];
        }
    }
    ticks = std::move(next);
    tick_names.assign(names.begin(), names.end());
}

namespace {

void scroll_area(const char* id, bool to_top, const std::function<void()>& body) {
    // A transparent child background lets the cards show over the screen instead of a filled
    // panel.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(0, 0), false);
    // This must come after BeginChild so that it scrolls the child rather than the window.
    if (to_top) ImGui::SetScrollY(0.0f);
    body();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void card_list(WindowState& app, std::span<const app::AgentEntry> agents,
               std::span<const std::string> collection_names) {
    if (agents.empty()) {
        // With no agents, neither the tag row nor the scroll area is drawn.
        kit::card({.id = "agents_empty"}, [] { agents_empty_state(); });
        return;
    }
    const std::vector<std::string>& tags = cached_agent_tags(app, agents);
    // A filter still applies when no agent carries its tag any more: its
    // chips stay, "All" among them, so the user can drop it.
    if (!tags.empty() || app.agents_screen.agent_tag_filter) {
        {
            kit::Row row("agent_tag_filter", kit::RowOptions{.wrap = true});
            agent_tag_filter(row, app.agents_screen.agent_tag_filter, tags);
        }
        kit::space(2);
    }
    const std::vector<const app::AgentEntry*> shown =
        filter_agents(agents, app.agents_screen.agent_tag_filter);
    if (app.agents_screen.agent_tag_filter && shown.empty()) {
        label("agents_none_tagged",
              "No agents tagged '" + *app.agents_screen.agent_tag_filter + "'.",
              kit::text_scale::label, kit::palette().text_muted);
        return;
    }
    // Reading and clearing the flag together makes the jump to the top happen for one frame only.
    const bool to_top = std::exchange(app.agents_screen.scroll_agents_to_top, false);
    scroll_area("agents_cards_scroll", to_top, [&] { agent_cards(shown, app, collection_names); });
}

}  // namespace

void agents_frame(WindowState& app) {
    std::string deployment;
    bool connecting = false, loading = false;
    {
        auto s = app::expect_lock(app.shared);
        deployment = s->deployment_subdomain.value_or("");
        connecting = s->connecting;
        loading = s->agents_loading;
    }
    if (connecting) {
        connecting_placeholder("Connecting...");
        return;
    }
    kit::section_header("Agents on " + deployment);
    explanatory_label(
        "An agent bundles a provider and model with collection access and permission defaults. "
        "Pick one to chat, or create a new one to tailor those settings.");
    kit::space(4);
    if (loading) {
        // Three groups of two skeleton rows stand in for the cards. The tab bar is not drawn until
        // loading ends.
        for (int i = 0; i < 3; ++i) {
            kit::skeleton_list(2);
            kit::space(4);
        }
        return;
    }

    std::vector<app::AgentEntry> agents;
    std::vector<std::string> providers, models, collection_names;
    {
        auto s = app::expect_lock(app.shared);
        agents = s->agents;
        providers = s->providers;
        models = s->models;
        collection_names = s->collection_names;
    }
    // This runs before the tabs so that the editor always receives ticks parallel to
    // `collection_names`.
    sync_collection_ticks(app.agent_form.collections, app.agent_form.collection_names,
                          collection_names);

    // The form's tab names what it holds: an agent being edited is not a
    // new one.
    const char* form_tab = app.agents_screen.editing_agent_id ? "Edit agent" : "New agent";
    if (auto clicked = kit::tab_bar("agents_tabs", {"Your agents", form_tab, "Provider keys"},
                                    app.agents_screen.agents_tab)) {
        // Leaving the form while an agent is edited abandons the edit.
        if (*clicked != app.agents_screen.agents_tab && app.agents_screen.editing_agent_id) {
            app.agents_screen.editing_agent_id.reset();
            reset_agent_form(app.agent_form);
        }
        app.agents_screen.agents_tab = *clicked;
    }
    kit::space(4);

    // Index 1 is the form, 2 or higher is provider keys, and anything else falls back to the card
    // list.
    if (app.agents_screen.agents_tab == 1) {
        scroll_area("agent_editor_scroll", false,
                    [&] { agent_editor_card(app, providers, models, collection_names); });
    } else if (app.agents_screen.agents_tab >= 2) {
        scroll_area("agents_provider_keys_scroll", false,
                    [&] { agents_provider_keys_tab(app.shared, app.command_tx); });
    } else {
        card_list(app, agents, collection_names);
    }
}

}  // namespace ordyn_gui::screens
