#pragma once
// An App on the harness showing the Agents screen of a connected deployment,
// with helpers to seed agents and to pick commands of one kind out of what
// was sent.

#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"

namespace screens_tests {

using frame_tests::of_kind;

using ordyn_gui::app::AgentEntry;

inline AgentEntry agent(std::string id, std::string name, std::vector<std::string> tags = {},
                        std::vector<std::string> collections = {}) {
    AgentEntry a;
    a.id = std::move(id);
    a.name = std::move(name);
    a.llm_provider = "openai";
    a.llm_model = "gpt-4o";
    a.tags = std::move(tags);
    a.collections = std::move(collections);
    return a;
}

class AgentsScreenBase : public frame_tests::FrameTestBase {
  protected:
    AgentsScreenBase() {
        // Tall enough for the editor and the admin cards without scrolling.
        ui.set_display_size(ImVec2(1280, 2600));
        {
            auto s = state();
            s->deployment_subdomain = "acme";
            s->providers = {"openai", "anthropic"};
            s->models = {"gpt-4o", "gpt-4o-mini"};
            s->collection_names = {"docs", "tickets"};
        }
        show(ordyn_gui::app::screen::Agents{});
    }

    void set_agents(std::vector<AgentEntry> agents) {
        state()->agents = std::move(agents);
        ui.frames(3);
    }

    // How many items of the last frame carry this id.
    std::size_t count_id(std::string_view id) const {
        std::size_t n = 0;
        for (const auto& item : ui.items())
            n += item.id == id;
        return n;
    }

    template <class T>
    std::vector<T> sent_of() {
        return of_kind<T>(sent());
    }

    // Clicks into a text field, types, and lets the frame settle.
    void type_into(std::string_view field, std::string_view text) {
        ASSERT_TRUE(ui.click(field)) << field;
        ui.type_text(text);
        ui.frames(2);
    }
};

}  // namespace screens_tests
