/*
 * Tests the Templates tab of the Manage panel. The fixture opens the panel over the chat screen,
 * and select() switches tabs and drains the commands sent on opening. Tests write template JSON
 * into the goal_templates cache, draw frames, and check the cards and badge tones. They also check
 * the Use Template window's variable fields, the UseGoalTemplate command it sends, and the window
 * closing only after the worker's FormAccepted event.
 */
#include <map>
#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_goals.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace kit = ordyn_gui::components;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;
using Json = nlohmann::json;

class ManageGoals : public frame_tests::FrameTestBase {
  protected:
    ManageGoals() {
        app->manage_open = true;
        show(ordyn_gui::app::screen::Chat{});
        // Clears what the opening frames sent, so tests start from an empty command list.
        sent();
    }
    // Two frames let the newly chosen tab draw and send its loading requests, which sent() then
    // discards.
    void select(screens::ManageTab tab) {
        app->manage_tab = static_cast<std::uint8_t>(tab);
        ui.frames(2);
        sent();
    }
};

// t1 is a user template with two variables, one of them with a default. t2 is built in, with two
// tasks and no variables. The last entry has no id and a numeric category.
const char* kTemplates = R"({"templates": [
    {"id": "t1", "name": "onboard", "title": "Onboard {{user}}", "category": "Data",
     "source": "custom", "description": "Set up a new user",
     "variables": [{"name": "user", "description": "user name", "default": "ada"},
                   {"name": "team"}]},
    {"id": "t2", "name": "builtin", "source": "BuiltIn", "tasks": [{}, {}],
     "variables": []},
    {"name": "no-id", "category": 7}
]})";

// Matching is exact: "API" and "Api" are Info but "api" is Muted. Only the source "BuiltIn" is
// Info.
TEST(ManageTemplates, BadgeTonesMatchExactText) {
    struct Case {
        const char* text;
        kit::BadgeTone category;
        kit::BadgeTone source;
    };
    const Case cases[] = {
        {"Data", kit::BadgeTone::Success, kit::BadgeTone::Muted},
        {"Auth", kit::BadgeTone::Warning, kit::BadgeTone::Muted},
        {"API", kit::BadgeTone::Info, kit::BadgeTone::Muted},
        {"Api", kit::BadgeTone::Info, kit::BadgeTone::Muted},
        {"api", kit::BadgeTone::Muted, kit::BadgeTone::Muted},
        {"BuiltIn", kit::BadgeTone::Muted, kit::BadgeTone::Info},
        {"builtin", kit::BadgeTone::Muted, kit::BadgeTone::Muted},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screens::template_category_tone(c.text), c.category) << c.text;
        EXPECT_EQ(screens::template_source_tone(c.text), c.source) << c.text;
    }
}

TEST_F(ManageGoals, TemplateCardsFallBackAndHideDeleteWhereNotAllowed) {
    select(screens::ManageTab::Templates);
    EXPECT_FALSE(ui.find("tmpl_t1"));  // skeletons before the first answer

    state()->goal_templates = Json::parse(kTemplates);
    ui.frames(3);
    // The template without an id gets the card id "tmpl_", with nothing after the underscore.
    for (const char* id : {"tmpl_t1", "tmpl_t2", "tmpl_"})
        EXPECT_TRUE(ui.find(id)) << id;
    // t1 has no "tasks" member, which counts as 0 tasks.
    EXPECT_EQ(ui.find("tmpl_t1_counts")->label, "2 variables, 0 tasks");
    EXPECT_FALSE(ui.find("tmpl_t2_counts"));  // an empty variables array shows no counts
    EXPECT_FALSE(ui.find("tmpl__counts"));
    // The third entry's category is the number 7, so its badge shows "Custom".
    EXPECT_TRUE(ui.find("Custom"));  // a mistyped category falls back
    EXPECT_TRUE(ui.find("tmpl_t1_delete"));
    EXPECT_FALSE(ui.find("tmpl_t2_delete"));  // built in
    EXPECT_FALSE(ui.find("tmpl__delete"));    // no id

    ASSERT_TRUE(ui.click("tmpl_t1_delete"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    // The confirmation carries the raw title, with its placeholder unfilled.
    const PendingConfirm expected{confirm::DeleteGoalTemplate{"t1", "Onboard {{user}}"}};
    EXPECT_EQ(*app->pending_confirm, expected);
}

// Whatever the lengths of the variables' names, their fields start at one
// place, one under the other.
TEST_F(ManageGoals, UseTemplateLinesUpItsFields) {
    select(screens::ManageTab::Templates);
    state()->goal_templates = Json::parse(R"({"templates": [{"id": "t1", "name": "x",
        "variables": [{"name": "a"}, {"name": "a_much_longer_name"}, {"name": "mid_name"}]}]})");
    ui.frames(3);
    ASSERT_TRUE(ui.click("tmpl_t1_use"));
    ui.frames(3);
    // Every field must share the first field's left edge and sit below the one before it, in the
    // order the variables are listed.
    const auto first = ui.find("tmpl_var_a");
    ASSERT_TRUE(first);
    float y = first->min.y;
    for (const char* name : {"tmpl_var_a_much_longer_name", "tmpl_var_mid_name"}) {
        const auto field = ui.find(name);
        ASSERT_TRUE(field) << name;
        EXPECT_EQ(field->min.x, first->min.x) << name;
        EXPECT_GT(field->min.y, y) << name;
        y = field->min.y;
    }
}

TEST_F(ManageGoals, UseTemplateSendsTypedVariablesAndSwitchesTemplates) {
    select(screens::ManageTab::Templates);
    const Json templates = Json::parse(kTemplates);
    state()->goal_templates = templates;
    ui.frames(3);

    ASSERT_TRUE(ui.click("tmpl_t1_use"));
    ui.frames(3);
    ASSERT_TRUE(ui.find("tmpl_var_user"));
    // Opening fills every variable with its default, or with an empty string when it has none.
    EXPECT_EQ(app->tabs.get<screens::UseTemplateState>().tmpl_variables,
              (std::map<std::string, std::string>{{"user", "ada"}, {"team", ""}}));
    app->tabs.get<screens::UseTemplateState>().tmpl_variables["team"] = " core ";

    // Use on another template replaces the open one and forgets typed values.
    ASSERT_TRUE(ui.click("tmpl_t2_use"));
    // The selection holds the whole template JSON, and that same JSON is sent with the command.
    EXPECT_EQ(*app->tabs.get<screens::UseTemplateState>().tmpl_selected, templates["templates"][1]);
    EXPECT_TRUE(app->tabs.get<screens::UseTemplateState>().tmpl_variables.empty());
    ui.frames(3);
    EXPECT_FALSE(ui.find("tmpl_var_user"));
    // With no variables, Create Goal sends an empty value map.
    ASSERT_TRUE(ui.click("Create Goal"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::UseGoalTemplate{templates["templates"][1], {}}}));
    // Open until the server has made the goal.
    EXPECT_TRUE(app->tabs.get<screens::UseTemplateState>().tmpl_selected);
    // Simulates the worker accepting the goal made from the template, which is what closes the
    // window.
    push_ui_event(*state(), ordyn_gui::worker::ev::FormAccepted{
                                ordyn_gui::worker::ev::EntryForm::TemplateGoal});
    ui.frames(2);
    EXPECT_FALSE(app->tabs.get<screens::UseTemplateState>().tmpl_selected);

    ASSERT_TRUE(ui.click("tmpl_t1_use"));
    ui.frames(3);
    // Values go out exactly as typed: the empty "user" is not replaced by its default, and " core
    // " is not trimmed.
    app->tabs.get<screens::UseTemplateState>().tmpl_variables["user"] = "";
    app->tabs.get<screens::UseTemplateState>().tmpl_variables["team"] = " core ";
    ASSERT_TRUE(ui.click("Create Goal"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::UseGoalTemplate{
                          templates["templates"][0], {{"user", ""}, {"team", " core "}}}}));

    ASSERT_TRUE(ui.click("tmpl_t1_use"));
    ui.frames(3);
    // Cancel sends nothing and clears both the selection and the typed values.
    ASSERT_TRUE(ui.click("Cancel##tmpl_use"));
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(app->tabs.get<screens::UseTemplateState>().tmpl_selected);
    EXPECT_TRUE(app->tabs.get<screens::UseTemplateState>().tmpl_variables.empty());
}

// Variable names from the server can contain "##", "###" or a newline. Each is drawn whole as a
// label, with the newline shown as a space, while the value map keeps the raw name as its key.
TEST_F(ManageGoals, UseTemplateShowsServerVariableNamesWhole) {
    select(screens::ManageTab::Templates);
    state()->goal_templates = Json{{"templates",
                                    {{{"id", "t1"},
                                      {"title", "T"},
                                      {"variables",
                                       {{{"name", "a##b"}, {"default", "1"}},
                                        {{"name", "###x"}, {"default", "2"}},
                                        {{"name", "line\nbreak"}, {"description", "%s%n"}}}}}}}};
    ui.frames(3);
    ASSERT_TRUE(ui.click("tmpl_t1_use"));
    ui.frames(3);
    EXPECT_TRUE(drawn_whole("a##b:"));
    EXPECT_TRUE(drawn_whole("###x:"));
    EXPECT_TRUE(drawn_whole("line break:"));
    EXPECT_EQ(
        app->tabs.get<screens::UseTemplateState>().tmpl_variables,
        (std::map<std::string, std::string>{{"a##b", "1"}, {"###x", "2"}, {"line\nbreak", ""}}));
}

TEST_F(ManageGoals, TemplatesShapesWithoutAListDrawNoCards) {
    select(screens::ManageTab::Templates);
    // An empty "templates" array, a "templates" string, and a bare array: none draws a card or a
    // Use button.
    for (const Json& cache :
         {Json{{"templates", Json::array()}}, Json{{"templates", "x"}}, Json::array()}) {
        state()->goal_templates = cache;
        ui.frames(2);
        EXPECT_FALSE(ui.find("tmpl_"));
        EXPECT_FALSE(ui.find("Use")) << cache.dump();
    }
}

}  // namespace
