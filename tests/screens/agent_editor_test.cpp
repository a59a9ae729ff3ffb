/*
 * Checks the agent editor. The pure functions parse number texts, format timestamps, build the
 * agent JSON from the form, name the missing required fields and load an agent's permissions back
 * into the form. The screen tests fill the form, submit it and answer on the worker's behalf. The
 * AgentForm fixture sets a valid name, provider and model, then builds JSON with a zero time point
 * and a fixed list of collection names. The form's collections are bools matched by index against
 * that list. The screen tests start on tab 1, the form, and read back commands queued by clicks,
 * such as LoadModels when a provider is picked.
 */
#include <chrono>
#include <string>
#include <vector>

#include "screens/agents/agent_editor.hpp"
#include "screens_fixture.hpp"

namespace {

using namespace ordyn_gui::app;
using namespace ordyn_gui::screens;
using screens_tests::agent;
namespace cmd = ordyn_gui::worker::cmd;
using Json = nlohmann::json;

TEST(AgentEditor, NumberTextsParseOnlyWhenWhole) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    };
    // A leading plus and surrounding spaces are accepted. Signs other than plus, trailing
    // characters, a lone plus, commas and empty text are rejected. 18446744073709551616 is 2^64,
    // one past the largest uint64, so overflow gives nullopt instead of wrapping.
    const Case cases[] = {
        {"+12", 12},
        {" 7 ", 7},
        {"-1", std::nullopt},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1,000", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_unsigned_text(c.text), c.value);
    }
}

TEST(AgentEditor, TimestampsAreUtcWithZeroOffset) {
    using namespace std::chrono;
    const system_clock::time_point t0{seconds{1'700'000'000}};
    // The fraction gets only the digits it needs: none when whole, three for 250ms, and six for
    // 1µs. The offset is always written as +00:00.
    EXPECT_EQ(agent_timestamp(t0), "2023-11-14T22:13:20+00:00");
    EXPECT_EQ(agent_timestamp(t0 + milliseconds{250}), "2023-11-14T22:13:20.250+00:00");
    EXPECT_EQ(agent_timestamp(t0 + microseconds{1}), "2023-11-14T22:13:20.000001+00:00");
}

class AgentForm : public frame_tests::FrameTestBase {
  protected:
    const std::vector<std::string> names{"docs", "tickets"};

    // The name's surrounding spaces let the JSON tests check that it is trimmed.
    AgentForm() {
        app->agent_form.name = "  scout ";
        app->agent_form.provider = "openai";
        app->agent_form.model = "gpt-4o";
    }

    // The zero time point makes created_at and updated_at fixed epoch strings.
    Json json() {
        return agent_form_json(app->agent_form, names, std::chrono::system_clock::time_point{});
    }
};

TEST_F(AgentForm, ObjectHoldsTheAlwaysKeysAndPermissionLevels) {
    // Collection flags map by index onto names, so {false, true} selects only "tickets".
    app->agent_form.collections = {false, true};
    app->agent_form.perm_write = "deny";
    app->agent_form.perm_files = "allow";
    const Json j = json();
    EXPECT_EQ(j["name"], "scout");
    EXPECT_EQ(j["llm_provider"], "openai");
    EXPECT_EQ(j["collections"], Json::array({"tickets"}));
    EXPECT_EQ(j["deployment_ids"], Json::array());
    EXPECT_EQ(j["webhooks"], Json::array());
    EXPECT_EQ(j["created_at"], "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(j["updated_at"], j["created_at"]);
    for (const char* absent : {"description", "system_prompt", "max_snippets", "min_score"})
        EXPECT_FALSE(j.contains(absent)) << absent;
    const Json& p = j["permissions"];
    // The write level sets both batch_delete and create_collection, and the files level sets
    // dir_create. Shell stays at its own starting level, deny, even though the default is allow.
    EXPECT_EQ(p.size(), 18u);
    EXPECT_EQ(p["default"], "allow");
    EXPECT_EQ(p["batch_delete"], "deny");
    EXPECT_EQ(p["create_collection"], "deny");
    EXPECT_EQ(p["dir_create"], "allow");
    EXPECT_EQ(p["shell_exec"], "deny");
}

TEST_F(AgentForm, OptionalKeysFollowTheirTexts) {
    struct Case {
        const char* snippets;
        const char* score;
        std::optional<std::uint64_t> max_snippets;
        std::optional<double> min_score;
    };
    // max_snippets follows parse_unsigned_text. min_score accepts 1 and 0.0 and trims " 0.25 ",
    // but drops 1.5 and non-numbers. A dropped value leaves its key out of the object instead of
    // writing null.
    const Case cases[] = {
        {"+12", "1", 12, 1.0},
        {"-1", "1.5", std::nullopt, std::nullopt},
        {"12a", "abc", std::nullopt, std::nullopt},
        {"", "0.0", std::nullopt, 0.0},
        {"3", " 0.25 ", 3, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.snippets) + " / " + c.score);
        app->agent_form.max_snippets = c.snippets;
        app->agent_form.min_score = c.score;
        const Json j = json();
        EXPECT_EQ(j.contains("max_snippets"), c.max_snippets.has_value());
        if (c.max_snippets) EXPECT_EQ(j["max_snippets"].get<std::uint64_t>(), *c.max_snippets);
        EXPECT_EQ(j.contains("min_score"), c.min_score.has_value());
        if (c.min_score) EXPECT_DOUBLE_EQ(j["min_score"].get<double>(), *c.min_score);
    }
    // Search fields are split at commas, trimmed, and cleared of empty pieces. A blank description
    // is left out, and the system prompt is trimmed.
    app->agent_form.search_fields = " title, , body ,";
    app->agent_form.description = "  ";
    app->agent_form.system_prompt = "  Be brief. ";
    const Json j = json();
    EXPECT_EQ(j["search_fields"], Json::array({"title", "body"}));
    EXPECT_FALSE(j.contains("description"));
    EXPECT_EQ(j["system_prompt"], "Be brief.");
}

TEST_F(AgentForm, RequiredFieldsAreNamedInOrder) {
    struct Case {
        const char* name;
        const char* provider;
        const char* model;
        std::vector<std::string_view> missing;
    };
    // Fields are named in the order name, provider, model, and only those left empty or blank are
    // listed.
    const Case cases[] = {
        {"  ", " ", "", {"name", "model"}},  // a provider of one space counts
        {"", "", "", {"name", "provider", "model"}},
        {"x", "openai", "gpt", {}},
    };
    for (const auto& c : cases) {
        app->agent_form.name = c.name;
        app->agent_form.provider = c.provider;
        app->agent_form.model = c.model;
        EXPECT_EQ(missing_agent_fields(app->agent_form), c.missing);
    }
}

TEST_F(AgentForm, LoadedPermissionLevelsFallBackToTheDefault) {
    struct Case {
        Json permissions;
        std::array<const char*, 4> levels;  // default, write, files, shell
    };
    // A missing "default" means allow, and values that are not strings are ignored, as with
    // shell_exec set to 3. Permissions that are not an object load as all allow. A row takes a
    // level only when every key in its group agrees.
    const Case cases[] = {
        {Json{{"default", "deny"}}, {"deny", "deny", "deny", "deny"}},
        {Json{{"insert_record", "allow"}, {"shell_exec", 3}}, {"allow", "allow", "allow", "allow"}},
        // file_write alone says deny, the other file tools follow the default:
        // the row is mixed and shows no one level.
        {Json{{"default", "confirm"}, {"file_write", "deny"}, {"shell_exec", "allow"}},
         {"confirm", "confirm", "", "allow"}},
        {Json::array({"deny"}), {"allow", "allow", "allow", "allow"}},
    };
    App& app = *this->app;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permissions.dump());
        AgentEntry a = agent("x", "X");
        a.permissions = c.permissions;
        // The same form is reused across cases, so each load must overwrite all four levels rather
        // than keep the previous case's.
        load_agent_into_form(app, a, {});
        EXPECT_EQ(app.agent_form.perm_default, c.levels[0]);
        EXPECT_EQ(app.agent_form.perm_write, c.levels[1]);
        EXPECT_EQ(app.agent_form.perm_files, c.levels[2]);
        EXPECT_EQ(app.agent_form.perm_shell, c.levels[3]);
    }
}

class AgentEditorScreen : public screens_tests::AgentsScreenBase {
  protected:
    // Tab 1 is the New agent form, so each test starts with an empty form already drawn.
    AgentEditorScreen() {
        app->agents_screen.agents_tab = 1;
        ui.frames(3);
    }
    // A combo's items are only drawn once its popup is open, hence the frame between the two
    // clicks. The item ids join the combo id, "_item_" and the item.
    void pick(std::string_view combo, std::string_view item) {
        ASSERT_TRUE(ui.click(combo));
        ui.frames(1);
        ASSERT_TRUE(ui.click(std::string(combo) + "_item_" + std::string(item)));
        ui.frames(2);
    }
};

TEST_F(AgentEditorScreen, SubmitStaysDisabledUntilRequiredFieldsAreFilled) {
    ASSERT_TRUE(ui.find("agent_form_required"));
    // The message leads with a newline and lists the missing fields in form order.
    EXPECT_EQ(ui.find("agent_form_required")->label, "\nRequired: name, provider, model");
    EXPECT_FALSE(ui.find("Create Agent")->enabled);

    type_into("agent_form_name", "scout");
    pick("agent_form_provider", "anthropic");
    EXPECT_EQ(ui.find("agent_form_required")->label, "\nRequired: model");
    // Picking a provider asks the worker for its models.
    EXPECT_EQ(sent_of<cmd::LoadModels>(), std::vector<cmd::LoadModels>{{"anthropic"}});

    // The model combo lists the fixture's models, not ones from the picked provider's answer.
    pick("agent_form_model", "gpt-4o-mini");
    EXPECT_FALSE(ui.find("agent_form_required"));
    EXPECT_TRUE(ui.find("Create Agent")->enabled);

    // Picking the provider already chosen keeps the model and asks nothing.
    pick("agent_form_provider", "anthropic");
    EXPECT_EQ(app->agent_form.model, "gpt-4o-mini");
    EXPECT_TRUE(sent_of<cmd::LoadModels>().empty());
    // Another provider empties the model.
    pick("agent_form_provider", "openai");
    EXPECT_EQ(app->agent_form.model, "");
}

TEST_F(AgentEditorScreen, CreateSendsTheFormAndClearsItOnceTaken) {
    type_into("agent_form_name", "scout");
    app->agent_form.provider = "openai";
    app->agent_form.model = "gpt-4o";
    ui.frames(2);
    ASSERT_TRUE(ui.click("agent_form_collection_docs"));
    ASSERT_TRUE(ui.click("perm_shell_allow"));
    ASSERT_TRUE(ui.click("Create Agent"));
    const auto created = sent_of<cmd::CreateAgent>();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].agent["name"], "scout");
    EXPECT_EQ(created[0].agent["collections"], Json::array({"docs"}));
    EXPECT_EQ(created[0].agent["permissions"]["shell_exec"], "allow");
    // Sent, the form waits for the server with what was typed.
    ui.frames(2);
    EXPECT_EQ(app->agent_form.name, "scout");
    EXPECT_FALSE(ui.find("Create Agent")->enabled);
    answer_entry(ordyn_gui::worker::ev::EntryForm::Agent, true);
    // A successful answer moves to the list, which either scrolls to the top or shows its empty
    // message when there are no agents. The form goes back to its starting values, with one false
    // flag per collection name.
    EXPECT_EQ(app->agents_screen.agents_tab, 0u);
    EXPECT_TRUE(app->agents_screen.scroll_agents_to_top || ui.find("agents_empty"));
    EXPECT_EQ(app->agent_form.name, "");
    EXPECT_EQ(app->agent_form.perm_shell, "deny");
    EXPECT_EQ(app->agent_form.collections, (std::vector<bool>{false, false}));
}

TEST_F(AgentEditorScreen, EditSavesToTheAgentOrCancels) {
    AgentEntry a = agent("id-9", "Scout");
    a.min_score = 0.5;
    set_agents({a});
    app->agents_screen.agents_tab = 0;
    ui.frames(2);
    ASSERT_TRUE(ui.click("agent_edit_id-9"));
    ui.frames(2);
    EXPECT_TRUE(ui.find("agent_admin_heading"));
    ASSERT_TRUE(ui.click("Save Agent"));
    const auto updated = sent_of<cmd::UpdateAgent>();
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0].agent_id, "id-9");
    // The loaded min_score of 0.5 goes into the update unchanged, so an edit saves the fields it
    // loaded.
    EXPECT_DOUBLE_EQ(updated[0].agent["min_score"].get<double>(), 0.5);
    answer_entry(ordyn_gui::worker::ev::EntryForm::Agent, true);
    // A successful answer ends edit mode.
    EXPECT_FALSE(app->agents_screen.editing_agent_id);
    ui.frames(2);

    ASSERT_TRUE(ui.click("agent_edit_id-9"));
    ui.frames(2);
    // Cancel ends the edit but stays on tab 1, which now shows a fresh Create form and sends no
    // update.
    ASSERT_TRUE(ui.click("Cancel Edit"));
    ui.frames(2);
    EXPECT_FALSE(app->agents_screen.editing_agent_id);
    EXPECT_EQ(app->agents_screen.agents_tab, 1u);
    EXPECT_TRUE(ui.find("Create Agent"));
    EXPECT_FALSE(ui.find("agent_admin_heading"));
    EXPECT_TRUE(sent_of<cmd::UpdateAgent>().empty());
}

TEST_F(AgentEditorScreen, NoCollectionsSaysSoAndSendsAnEmptyList) {
    state()->collection_names.clear();
    ui.frames(3);
    // With no collection names, the form says so, and the agent is sent with an empty collections
    // array.
    EXPECT_TRUE(ui.find("agent_form_no_collections"));
    app->agent_form.name = "x";
    app->agent_form.provider = "openai";
    app->agent_form.model = "m";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Create Agent"));
    const auto created = sent_of<cmd::CreateAgent>();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].agent["collections"], Json::array());
}

}  // namespace
