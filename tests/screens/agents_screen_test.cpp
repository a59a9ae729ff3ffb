/*
 * Checks the agents list tab through an ImGui harness: loading states, card contents, the tag
 * filter row, the card buttons, and how the tab strip interacts with edit mode. set_agents fills
 * the list, and tests then find or click items by id. Edit and clone fill app->agent_form from the
 * agent and switch to tab 1, while leaving that tab clears the form. Button clicks come back as
 * queued worker commands or as a pending confirmation on the app.
 */
#include <string>
#include <vector>

#include "screens/agents/agents.hpp"
#include "screens_fixture.hpp"

namespace {

using namespace ordyn_gui::app;
using screens_tests::agent;
namespace cmd = ordyn_gui::worker::cmd;

class AgentsScreen : public screens_tests::AgentsScreenBase {};

TEST_F(AgentsScreen, LoadingStatesHideTheTabs) {
    // Connecting hides the whole tab strip. Loading hides only the empty-list message, which shows
    // once both flags are false.
    state()->connecting = true;
    ui.frames(2);
    EXPECT_FALSE(ui.find("agents_tabs"));
    EXPECT_FALSE(ui.find("agents_empty"));
    {
        auto s = state();
        s->connecting = false;
        s->agents_loading = true;
    }
    ui.frames(2);
    EXPECT_FALSE(ui.find("agents_empty"));
    state()->agents_loading = false;
    ui.frames(2);
    EXPECT_TRUE(ui.find("agents_empty"));
}

TEST_F(AgentsScreen, CardsShowTagsCollectionsAndModelBadge) {
    AgentEntry five = agent("a5", "Five", {"t1", "t2", "t3", "t4", "t5"}, {"docs"});
    AgentEntry four = agent("a4", "Four", {"u1", "u2", "u3", "u4"}, {"c1", "c2", "c3", "c4"});
    AgentEntry bare = agent("a0", "Bare");
    bare.llm_provider = "";
    bare.llm_model = "orphan-model";
    set_agents({five, four, bare});

    // Badges are recorded under their text; the filter row's tags are not.
    EXPECT_EQ(count_id("specialist"), 2u);
    // At most four tags show on a card: "t5" is drawn nowhere and is replaced by a "+1" chip,
    // while a card with exactly four tags shows them all and no chip.
    EXPECT_EQ(count_id("t4"), 1u);
    EXPECT_EQ(count_id("t5"), 0u);
    ASSERT_TRUE(ui.find("agent_tags_more_a5"));
    EXPECT_EQ(ui.find("agent_tags_more_a5")->label, "+1");
    EXPECT_EQ(count_id("u4"), 1u);
    EXPECT_FALSE(ui.find("agent_tags_more_a4"));

    // The count label is singular for one collection. Only three collection names are drawn, so
    // "c4" becomes a "+1" chip.
    EXPECT_TRUE(ui.find("1 collection"));
    EXPECT_TRUE(ui.find("4 collections"));
    EXPECT_EQ(count_id("c3"), 1u);
    EXPECT_EQ(count_id("c4"), 0u);
    ASSERT_TRUE(ui.find("agent_collections_more_a4"));
    EXPECT_EQ(ui.find("agent_collections_more_a4")->label, "+1");

    // The model badge joins provider and model with a slash. With no provider no badge is drawn,
    // but the card itself still is.
    EXPECT_TRUE(ui.find("openai/gpt-4o"));
    EXPECT_FALSE(ui.find("/orphan-model"));
    EXPECT_TRUE(ui.find("agent_name_a0"));
}

TEST_F(AgentsScreen, TagFilterRowIsSortedAndTogglesTheFilter) {
    set_agents({agent("a1", "One", {"b"}), agent("a2", "Two", {"a", "b"})});
    ASSERT_TRUE(app->agents_screen.agent_tags);
    // The row holds each distinct tag once, sorted, so "b" from both agents appears once, after
    // "a".
    EXPECT_EQ(*app->agents_screen.agent_tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ui.find("agent_tag_0")->label, "a");

    ASSERT_TRUE(ui.click("agent_tag_0"));
    ui.frames(2);
    EXPECT_EQ(app->agents_screen.agent_tag_filter, std::optional<std::string>("a"));
    // The filter keeps only agents carrying the tag, so a1, which has only "b", is hidden.
    EXPECT_FALSE(ui.find("agent_name_a1"));
    EXPECT_TRUE(ui.find("agent_name_a2"));

    ASSERT_TRUE(ui.click("agent_tag_0"));  // the selected tag again: everything
    ui.frames(2);
    EXPECT_FALSE(app->agents_screen.agent_tag_filter);
    EXPECT_TRUE(ui.find("agent_name_a1"));

    // A filter whose tag has gone says so and shows no card.
    app->agents_screen.agent_tag_filter = "gone";
    ui.frames(2);
    ASSERT_TRUE(ui.find("agents_none_tagged"));
    EXPECT_EQ(ui.find("agents_none_tagged")->label, "No agents tagged 'gone'.");
    EXPECT_FALSE(ui.find("agent_name_a1"));
    ASSERT_TRUE(ui.click("agent_tag_all"));
    EXPECT_FALSE(app->agents_screen.agent_tag_filter);

    // The last tagged agent gone, no tags left at all: the filter still
    // applies, so "All" and the filter's own chip stay to drop it.
    app->agents_screen.agent_tag_filter = "b";
    set_agents({agent("a3", "Three")});
    ASSERT_TRUE(ui.find("agents_none_tagged"));
    ASSERT_TRUE(ui.find("agent_tag_filtered"));
    EXPECT_EQ(ui.find("agent_tag_filtered")->label, "b");
    ASSERT_TRUE(ui.click("agent_tag_all"));
    EXPECT_FALSE(app->agents_screen.agent_tag_filter);
    ui.frames(2);
    EXPECT_TRUE(ui.find("agent_name_a3"));
}

TEST_F(AgentsScreen, CardActionsSelectDeleteEditAndClone) {
    AgentEntry a = agent("id-7", "Analyst", {}, {"tickets"});
    a.description = "Reads tickets";
    a.system_prompt = "Be brief.";
    a.max_snippets = 12;
    a.min_score = 0.5;
    a.search_fields = {"title", "body"};
    a.permissions = Json{{"default", "deny"}};
    set_agents({a});

    ASSERT_TRUE(ui.click("Select##id-7"));
    EXPECT_EQ(sent_of<cmd::SwitchAgent>(), std::vector<cmd::SwitchAgent>{{"id-7"}});

    // Delete does not send a command directly. It stores a DeleteAgent confirmation holding the
    // id, the name and false.
    ASSERT_TRUE(ui.click("agent_delete_id-7"));
    ASSERT_TRUE(app->pending_confirm);
    const auto* del = std::get_if<confirm::DeleteAgent>(&*app->pending_confirm);
    ASSERT_TRUE(del);
    EXPECT_EQ(*del, (confirm::DeleteAgent{"id-7", "Analyst", false}));
    // The confirmation is cleared here so that it is not carried into the next steps.
    app->pending_confirm.reset();
    ui.frames(2);

    ASSERT_TRUE(ui.click("agent_edit_id-7"));
    EXPECT_EQ(app->agents_screen.agents_tab, 1u);
    EXPECT_EQ(app->agents_screen.editing_agent_id, std::optional<std::string>("id-7"));
    EXPECT_EQ(app->agent_form.name, "Analyst");
    EXPECT_EQ(app->agent_form.description, "Reads tickets");
    EXPECT_EQ(app->agent_form.max_snippets, "12");
    // Loading formats min_score with two decimals and joins search fields with ", ". Collections
    // become flags over the fixture's names, {docs, tickets}.
    EXPECT_EQ(app->agent_form.min_score, "0.50");
    EXPECT_EQ(app->agent_form.search_fields, "title, body");
    EXPECT_EQ(app->agent_form.collections, (std::vector<bool>{false, true}));
    // With only a "deny" default, every permission row loads as deny.
    for (const std::string* level : {&app->agent_form.perm_default, &app->agent_form.perm_write,
                                     &app->agent_form.perm_files, &app->agent_form.perm_shell})
        EXPECT_EQ(*level, "deny");
    // Editing also requests the models for the agent's provider.
    EXPECT_EQ(sent_of<cmd::LoadModels>(), std::vector<cmd::LoadModels>{{"openai"}});

    // Clone: the same fields without the name, and a new agent.
    app->agents_screen.agents_tab = 0;
    ui.frames(2);
    ASSERT_TRUE(ui.click("agent_clone_id-7"));
    EXPECT_EQ(app->agents_screen.agents_tab, 1u);
    // A clone is a new agent, so there is no edit id and the button is Create, not Save.
    EXPECT_FALSE(app->agents_screen.editing_agent_id);
    EXPECT_EQ(app->agent_form.name, "");
    EXPECT_EQ(app->agent_form.system_prompt, "Be brief.");
    EXPECT_EQ(app->agent_form.provider, "openai");
    ui.frames(2);
    EXPECT_TRUE(ui.find("Create Agent"));
}

TEST_F(AgentsScreen, LeavingTheEditorTabEndsTheEdit) {
    set_agents({agent("a1", "One")});
    EXPECT_EQ(ui.find("agents_tabs/1")->label, "New agent");
    ASSERT_TRUE(ui.click("agent_edit_a1"));
    ui.frames(2);
    // The selected tab says what it holds: an edit, not a new agent.
    EXPECT_EQ(ui.find("agents_tabs/1")->label, "Edit agent");
    // The tab already selected changes nothing.
    ASSERT_TRUE(ui.click("agents_tabs/1"));
    EXPECT_EQ(app->agents_screen.editing_agent_id, std::optional<std::string>("a1"));
    EXPECT_EQ(app->agent_form.name, "One");

    // Moving to another tab ends the edit and resets the form, and the editor tab's label reverts
    // to New agent.
    ASSERT_TRUE(ui.click("Provider keys"));
    EXPECT_EQ(app->agents_screen.agents_tab, 2u);
    EXPECT_FALSE(app->agents_screen.editing_agent_id);
    EXPECT_EQ(app->agent_form.name, "");
    EXPECT_EQ(app->agent_form.perm_shell, "deny");
    ui.frames(2);
    EXPECT_EQ(ui.find("agents_tabs/1")->label, "New agent");
}

}  // namespace
