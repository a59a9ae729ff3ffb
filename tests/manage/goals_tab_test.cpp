/*
 * Tests for the Goals tab of the Manage panel, driven one frame at a time through the frame
 * fixture. Each test either writes the shared caches (goals, goal_detail, running_goal_id) or the
 * tab's own state fields directly, then draws frames. It then finds widgets by id, clicks them,
 * and compares the commands the worker would have received. A few tests call the tab's pure
 * helpers instead: status tones, plan parsing, and cutting text for display. One test feeds the
 * tab real answers from the fake server through ApiClient. Another reads the toolkit's internal
 * window list to check window order and position.
 */
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "client/api_client.hpp"
#include "fake_velk/fake_velk.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_goals.hpp"
#include "worker/goal_template.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace kit = ordyn_gui::components;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;
using Json = nlohmann::json;
using screens::GoalPlanMode;
using namespace std::chrono_literals;
namespace fv = ordyn_testing::fake_velk;

class GoalsTab : public frame_tests::FrameTestBase {
  protected:
    GoalsTab() {
        ui.set_display_size({1280, 2400});  // the whole tab without scrolling
        app->manage_open = true;
        // The tab is stored as the numeric index of the ManageTab value, not as the enum.
        app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Goals);
        show(screen::Chat{});
        // Drains whatever the first frames sent, so that each test's first sent() holds only the
        // commands its own clicks cause.
        sent();
    }
    // The tab state lives in the app's per-tab store. Tests write its fields in place of typing
    // into the widgets.
    screens::GoalsTabState& tab() { return app->tabs.get<screens::GoalsTabState>(); }
    // Replaces the whole goals cache, then draws three frames so the list has caught up before the
    // test looks for rows.
    void goals(const char* json) {
        state()->goals = Json::parse(json);
        ui.frames(3);
    }
};

// One row per case the list must handle: g2's tasks is not a list, g3 keeps its plan as an object,
// g5 has no title, g6 has an unknown status, and the last entry has no id, so its widgets end in
// "goal_?".
const char* kGoals = R"({"goals": [
    {"id": "g1", "title": "Ship v2", "status": "pending_review", "description": "Release it",
     "steps": [{"description": "build"}]},
    {"id": "g2", "title": "Nightly", "status": "failed", "tasks": "not a list"},
    {"id": "g3", "title": "Docs", "status": "completed", "plan": {"a": 1}},
    {"id": "g4", "title": "Index", "status": "in_progress"},
    {"id": "g5", "status": "pending"},
    {"id": "g6", "title": "Odd", "status": "Weird"},
    {"title": "No id", "status": "PendingReview"}
]})";

// Only the snake_case and PascalCase spellings are recognised. "FAILED" falls back to Muted and
// not runnable, like any unknown text. Runnable means failed, pending_review or pending, in either
// spelling.
TEST(GoalsTabRules, StatusTonesAndRunnableFollowTheExactText) {
    struct Case {
        const char* status;
        kit::BadgeTone tone;
        bool runnable;
    };
    const Case cases[] = {
        {"completed", kit::BadgeTone::Success, false},
        {"Completed", kit::BadgeTone::Success, false},
        {"in_progress", kit::BadgeTone::Warning, false},
        {"InProgress", kit::BadgeTone::Warning, false},
        {"failed", kit::BadgeTone::Error, true},
        {"Failed", kit::BadgeTone::Error, true},
        {"pending_review", kit::BadgeTone::Info, true},
        {"PendingReview", kit::BadgeTone::Info, true},
        {"pending", kit::BadgeTone::Muted, true},
        {"Pending", kit::BadgeTone::Muted, true},
        {"unknown", kit::BadgeTone::Muted, false},
        {"FAILED", kit::BadgeTone::Muted, false},
    };
    for (const Case& c : cases) {
        // Streaming the status makes a failing case name itself.
        EXPECT_EQ(screens::goal_status_tone(c.status), c.tone) << c.status;
        EXPECT_EQ(screens::goal_status_runnable(c.status), c.runnable) << c.status;
    }
}

TEST_F(GoalsTab, CreateSendsTheCommandOfEachPlanModeAndClearsTheForm) {
    // With no title typed yet, Create starts disabled.
    EXPECT_FALSE(ui.find("Create##goal_form")->enabled);
    // Whitespace alone counts as no title.
    tab().goal_form_title = "   ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Create##goal_form")->enabled);
    // The expected label begins with a newline, which sets the note on a line below the buttons.
    EXPECT_EQ(ui.find("goal_form_required")->label, "\nRequired: title");

    struct Case {
        const char* radio;
        Command expected;
    };
    // Auto-generate sends CreateGoal. Manual steps sends CreateGoalWithSteps with the trimmed,
    // non-blank steps. No plan sends the same command with an empty step list. No plan is last on
    // purpose, because the final check reads the mode the loop left behind.
    const Case cases[] = {
        {"Auto-generate plan", cmd::CreateGoal{"Ship", "Release v2"}},
        {"Manual steps", cmd::CreateGoalWithSteps{"Ship", "Release v2", {"build", "tag it"}}},
        {"No plan", cmd::CreateGoalWithSteps{"Ship", "Release v2", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        ASSERT_TRUE(ui.click(c.radio));
        ui.frames(2);
        // Padding on both sides shows that title and description are trimmed: "  Ship " goes out
        // as "Ship".
        tab().goal_form_title = "  Ship ";
        tab().goal_form_description = " Release v2 ";
        if (tab().goal_form_plan_mode == GoalPlanMode::ManualSteps) {
            // Three clicks give three step fields, numbered from zero, so the last one is
            // goal_form_step_2.
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(ui.click("+ Add step"));
                ui.frames(2);
            }
            EXPECT_TRUE(ui.find("goal_form_step_2"));
            // The blank middle step is dropped and the others are trimmed: {" build ", "   ", "tag
            // it"} becomes {"build", "tag it"}.
            tab().goal_form_steps = {" build ", "   ", "tag it"};
        } else {
            // The Add step button exists only in manual mode.
            EXPECT_FALSE(ui.find("+ Add step"));
        }
        ui.frames(2);
        ASSERT_TRUE(ui.click("Create##goal_form"));
        EXPECT_EQ(sent(), (std::vector<Command>{c.expected}));
        // Clicking Create alone does not clear the form. It empties only when the worker reports
        // that the Goal entry was accepted.
        answer_entry(ordyn_gui::worker::ev::EntryForm::Goal,
                     true);  // the form empties once the goal is taken
        EXPECT_EQ(tab().goal_form_title, "");
        EXPECT_EQ(tab().goal_form_description, "");
        EXPECT_TRUE(tab().goal_form_steps.empty());
    }
    EXPECT_EQ(tab().goal_form_plan_mode, GoalPlanMode::NoPlan);  // the mode is kept
}

// Only an object whose "goals" member is an array is read as a list. A bare array, an "items" key,
// or a "goals" string draw neither rows nor the empty text. The empty text appears only for an
// empty "goals" array.
TEST_F(GoalsTab, ListShapesDrawNothingOrTheEmptyText) {
    EXPECT_FALSE(ui.find("goals_empty"));  // skeletons before the first answer
    struct Case {
        const char* cache;
        bool empty_text;
    };
    const Case cases[] = {
        {R"([{"id": "g1"}])", false},
        {R"({"items": []})", false},
        {R"({"goals": "x"})", false},
        {R"({"goals": []})", true},
    };
    for (const Case& c : cases) {
        goals(c.cache);
        EXPECT_EQ(bool(ui.find("goals_empty")), c.empty_text) << c.cache;
        // Even the bare array that holds g1 yields no row.
        EXPECT_FALSE(ui.find("goal_g1")) << c.cache;
    }
}

TEST_F(GoalsTab, RowsShowTheirStatusAndOnlyTheActionsItAllows) {
    // Set before the list is drawn, so g4's very first frames show it as running.
    state()->running_goal_id = "g4";
    goals(kGoals);
    struct Case {
        const char* card;
        const char* status;
        bool review, run, running;
    };
    // Approve and Reject appear only for pending_review in either spelling. Run appears for
    // runnable statuses unless that goal is the running one, which shows a running marker instead.
    // Unknown statuses such as "Weird" offer none of these.
    const Case cases[] = {
        {"goal_g1", "pending_review", true, true, false},
        {"goal_g2", "failed", false, true, false},
        {"goal_g3", "completed", false, false, false},
        {"goal_g4", "in_progress", false, false, true},  // the running goal
        {"goal_g5", "pending", false, true, false},
        {"goal_g6", "Weird", false, false, false},
        {"goal_?", "PendingReview", true, true, false},
    };
    for (const Case& c : cases) {
        const std::string card = c.card;
        ASSERT_TRUE(ui.find(card)) << card;
        EXPECT_EQ(ui.find(card + "_status")->label, c.status) << card;
        EXPECT_EQ(bool(ui.find(card + "_approve")), c.review) << card;
        EXPECT_EQ(bool(ui.find(card + "_reject")), c.review) << card;
        EXPECT_EQ(bool(ui.find(card + "_run")), c.run) << card;
        EXPECT_EQ(bool(ui.find(card + "_running")), c.running) << card;
        // Edit, Plan and Delete stay drawn on every row but are disabled only on the running one.
        for (const char* action : {"_edit", "_plan", "_delete"})
            EXPECT_EQ(ui.find(card + action)->enabled, !c.running) << card << action;
    }
    // A goal without a title is shown as "untitled".
    EXPECT_EQ(ui.find("goal_g5_title")->label, "untitled");
    EXPECT_EQ(ui.find("goal_g1_description")->label, "Release it");
    // g2 has no description, so no description widget is drawn at all.
    EXPECT_FALSE(ui.find("goal_g2_description"));

    // The run ends: the row offers Run again only when its status allows.
    state()->running_goal_id.reset();
    ui.frames(2);
    EXPECT_FALSE(ui.find("goal_g4_running"));
    // in_progress is not a runnable status, so clearing the running id brings back no Run button.
    EXPECT_FALSE(ui.find("goal_g4_run"));
    EXPECT_TRUE(ui.find("goal_g4_edit")->enabled);
}

TEST_F(GoalsTab, RowActionsSendTheirCommands) {
    goals(kGoals);
    ASSERT_TRUE(ui.click("goal_g1_approve"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::ApproveGoal{"g1"}}));

    // The title opens the goal's detail: it records the id in the tab state and asks the worker to
    // load that goal.
    ASSERT_TRUE(ui.click("goal_g1_title"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::LoadGoalDetail{"g1"}}));
    EXPECT_EQ(tab().goal_detail_id, "g1");

    // Run opens the detail of that goal, reloads it, then runs it.
    ASSERT_TRUE(ui.click("goal_?_run"));
    // The order matters: the detail is requested before the run, in one frame.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::LoadGoalDetail{"?"}, cmd::RunGoal{"?"}}));
    EXPECT_EQ(tab().goal_detail_id, "?");

    // Delete asks first; confirming sends the delete.
    ASSERT_TRUE(ui.click("goal_g3_delete"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    // The confirmation carries both the id, which is sent, and the title, which the dialog shows.
    EXPECT_EQ(*app->pending_confirm, (PendingConfirm{confirm::DeleteGoal{"g3", "Docs"}}));
    // Gives the confirm dialog time to appear before its Delete button is clicked.
    ui.frames(3);
    ASSERT_TRUE(ui.click("Delete"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::DeleteGoal{"g3"}}));
}

TEST_F(GoalsTab, RejectNeedsAReasonAndSendsItTrimmed) {
    goals(kGoals);
    // A leftover reason is planted to prove that opening the dialog empties it.
    tab().goal_reject_reason = "left over";
    ASSERT_TRUE(ui.click("goal_g1_reject"));
    EXPECT_EQ(tab().goal_reject_id, "g1");
    EXPECT_EQ(tab().goal_reject_reason, "");  // opening empties the reason
    ui.frames(3);
    EXPECT_FALSE(ui.find("Reject##goal_reject")->enabled);
    EXPECT_EQ(ui.find("goal_reject_required")->label, "\nRequired: reason");
    // The reason field's label is its hint text.
    EXPECT_EQ(ui.find("goal_reject_reason")->label, "Why is this goal being rejected?");

    // Spaces and newlines alone still leave Reject disabled.
    tab().goal_reject_reason = "  \n ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Reject##goal_reject")->enabled);
    // Leading spaces and the trailing newline are trimmed from what is sent: "  out of scope\n"
    // goes out as "out of scope".
    tab().goal_reject_reason = "  out of scope\n";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Reject##goal_reject"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::RejectGoal{"g1", "out of scope"}}));
    // Acceptance by the worker closes the dialog and clears the reason.
    answer_entry(ordyn_gui::worker::ev::EntryForm::GoalReject, true);
    EXPECT_FALSE(tab().goal_reject_id);
    EXPECT_EQ(tab().goal_reject_reason, "");

    ASSERT_TRUE(ui.click("goal_g1_reject"));
    tab().goal_reject_reason = "typed";
    ui.frames(3);
    // Cancel sends nothing and resets the same two fields that acceptance resets.
    ASSERT_TRUE(ui.click("Cancel##goal_reject"));
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(tab().goal_reject_id);
    EXPECT_EQ(tab().goal_reject_reason, "");
}

// Each field is compared with the value shown when the window opened. An unchanged field goes out
// as nullopt, and nothing changed means no command. The title is sent as typed, spaces and all ("
// New "). g5 opens with an empty description, so leaving it empty sends nullopt.
TEST_F(GoalsTab, EditGoalSendsOnlyWhatChanged) {
    goals(kGoals);
    struct Case {
        const char* card;
        const char* title;
        const char* description;
        std::vector<Command> expected;
    };
    const Case cases[] = {
        {"goal_g1_edit", "Ship v2", "Release it", {}},
        {"goal_g1_edit",
         "Ship v2",
         "Release it now",
         {cmd::UpdateGoal{"g1", std::nullopt, "Release it now"}}},
        {"goal_g5_edit", " New ", "", {cmd::UpdateGoal{"g5", " New ", std::nullopt}}},
        {"goal_g2_edit", "Again", "Why", {cmd::UpdateGoal{"g2", "Again", "Why"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        ASSERT_TRUE(ui.click(c.card));
        ASSERT_TRUE(tab().goal_edit);
        ui.frames(2);
        tab().goal_edit->title = c.title;
        tab().goal_edit->description = c.description;
        ui.frames(2);
        ASSERT_TRUE(ui.click("Save##goal_edit"));
        EXPECT_EQ(sent(), c.expected);
        // Only a sent update waits for the worker's acceptance. With nothing sent, Save closes the
        // window at once, and both paths end with it closed.
        if (!c.expected.empty()) answer_entry(ordyn_gui::worker::ev::EntryForm::GoalEdit, true);
        EXPECT_FALSE(tab().goal_edit);
    }
    // The window opens with the title as shown ("untitled" for none).
    ASSERT_TRUE(ui.click("goal_g5_edit"));
    // g5 has neither title nor description, so every text in the edit state starts as "untitled"
    // or empty.
    EXPECT_EQ(*tab().goal_edit, (screens::GoalEditState{"g5", "untitled", "", "untitled", ""}));
    tab().goal_edit->title = "   ";
    ui.frames(3);
    // As in the create form, a whitespace-only title disables Save.
    EXPECT_FALSE(ui.find("Save##goal_edit")->enabled);
    EXPECT_EQ(ui.find("goal_edit_required")->label, "\nRequired: title");
    ASSERT_TRUE(ui.click("Cancel##goal_edit"));
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(tab().goal_edit);
}

TEST_F(GoalsTab, EditPlanOpensThePlanAsJsonAndSendsAValidArray) {
    goals(kGoals);
    struct Opening {
        const char* button;
        const char* text;
    };
    // The editor opens with the goal's steps, tasks or plan value, pretty-printed with two-space
    // indents, whatever its type. g4 has none of them and opens with "[]".
    const Opening openings[] = {
        {"goal_g1_plan", "[\n  {\n    \"description\": \"build\"\n  }\n]"},
        {"goal_g2_plan", "\"not a list\""},  // whatever the first key holds
        {"goal_g3_plan", "{\n  \"a\": 1\n}"},
        {"goal_g4_plan", "[]"},
    };
    for (const Opening& o : openings) {
        ASSERT_TRUE(ui.click(o.button));
        EXPECT_EQ(tab().goal_plan_edit->json_text, o.text) << o.button;
    }

    struct Case {
        const char* text;
        bool valid;
        std::vector<Json> tasks;
    };
    // Save needs a top-level JSON array: an object or broken text is refused. The elements are not
    // checked, so a bare number inside the array is sent as it stands.
    const Case cases[] = {
        {"{}", false, {}},
        {"[1, ", false, {}},
        {"[]", true, {}},
        {R"([{"description": "a", "status": "Pending"}, 2])",
         true,
         {Json{{"description", "a"}, {"status", "Pending"}}, Json(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Reopened every time, because both Save after acceptance and Cancel close the window.
        ASSERT_TRUE(ui.click("goal_g4_plan"));
        tab().goal_plan_edit->json_text = c.text;
        ui.frames(3);
        EXPECT_EQ(ui.find("Save##goal_plan")->enabled, c.valid);
        const auto error = ui.find("goal_plan_error");
        EXPECT_EQ(bool(error), !c.valid);
        // A prefix check: rfind at position 0 matches only if the label starts with "Invalid JSON:
        // ".
        if (error) EXPECT_EQ(error->label.rfind("Invalid JSON: ", 0), 0u) << error->label;
        if (c.valid) {
            ASSERT_TRUE(ui.click("Save##goal_plan"));
            EXPECT_EQ(sent(), (std::vector<Command>{cmd::UpdateGoalPlan{"g4", c.tasks}}));
            answer_entry(ordyn_gui::worker::ev::EntryForm::GoalPlan, true);
            EXPECT_FALSE(tab().goal_plan_edit);
        } else {
            ASSERT_TRUE(ui.click("Cancel##goal_plan"));
            EXPECT_TRUE(sent().empty());
        }
    }
}

// The goals and templates of the fake server, as the app reads them: every
// plan opens in Edit Plan as a task list that can be saved again, Goal
// Detail lists the steps, and a template yields its steps.
TEST_F(GoalsTab, TheFakeServersGoalsOpenAsPlansThatSaveAndTemplatesYieldSteps) {
    // Zero approval and pacing delays make the fake server answer at once.
    fv::FakeVelk velk{{.approve_after = 0ms, .pace = 0ms}};
    ordyn_gui::client::ApiClient api;
    api.set_base_url(velk.base_url());
    // The session token comes from the fake server's own session JSON.
    api.set_token(Json::parse(velk.session_json())["session_token"].get<std::string>());
    // Creating a goal with plain string steps checks that the server's answer for a new goal also
    // opens as a task list.
    const auto created = api.post_json(
        "/goals", {{"title", "Ship"}, {"description", ""}, {"steps", {"build", "tag"}}});
    ASSERT_TRUE(created.has_value());
    // Replaces one seeded goal's plan, so the test covers a plan saved through the API as well as
    // seeded ones.
    ASSERT_TRUE(api.put_json("/goals/goal-welcome-mail/plan",
                             {{"tasks", {{{"description", "Write three variants"}}}}})
                    .has_value());
    const auto answer = api.get_json("/goals");
    ASSERT_TRUE(answer.has_value());
    state()->goals = *answer;
    ui.frames(3);

    struct Case {
        std::string id;
        std::vector<std::string> steps;
    };
    // Three seeded goals plus the one just created, whose id is taken from the create answer.
    const Case cases[] = {
        {"goal-index-orders",
         {"Measure the current query time", "Create the index", "Measure again"}},
        {"goal-nightly-report", {"Read the last two run logs", "Split the query by day"}},
        {"goal-welcome-mail", {"Write three variants"}},
        {(*created)["id"].get<std::string>(), {"build", "tag"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(ui.click("goal_" + c.id + "_plan"));
        ui.frames(2);
        EXPECT_FALSE(ui.find("goal_plan_error"));
        EXPECT_TRUE(ui.find("Save##goal_plan")->enabled);
        // The same parser Save uses must accept the text the editor opened with.
        const auto tasks = screens::parse_plan_text(tab().goal_plan_edit->json_text);
        ASSERT_TRUE(tasks.has_value());
        std::vector<std::string> descriptions;
        for (const Json& t : *tasks)
            descriptions.push_back(t.value("description", "?"));
        EXPECT_EQ(descriptions, c.steps);
        ASSERT_TRUE(ui.click("Cancel##goal_plan"));

        const auto goal = api.get_json("/goals/" + c.id);
        ASSERT_TRUE(goal.has_value());
        const auto detail = screens::parse_goal_detail(*goal);
        ASSERT_TRUE(detail.steps);
        ASSERT_EQ(detail.steps->size(), c.steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // Detail step indexes are zero-based and follow list position.
            EXPECT_EQ((*detail.steps)[i].index, i);
            EXPECT_EQ((*detail.steps)[i].description, c.steps[i]);
        }
    }

    const auto templates = api.get_json("/goal-templates");
    ASSERT_TRUE(templates.has_value());
    for (const Json& t : (*templates)["templates"]) {
        // With no variable values given, every template must still render at least one step.
        EXPECT_FALSE(ordyn_gui::worker::render_template_steps(t, {}).empty()) << t.dump();
    }
    // The server's own templates say so in the words the app reads: they
    // offer no Delete, the user's own do.
    std::vector<std::pair<std::string, bool>> deletable;
    for (const auto& row : screens::parse_goal_templates(*templates).rows)
        deletable.emplace_back(row.id, row.deletable);
    EXPECT_EQ(deletable,
              (std::vector<std::pair<std::string, bool>>{
                  {"tmpl-incident", false}, {"tmpl-release", true}, {"tmpl-index", false}}));
}

// Where a window stands and how many windows are drawn over it.
struct Placed {
    ImVec2 pos;
    int order = -1;
};

// Returns the window's position and its index in the context's window list. That list is kept back
// to front, so a higher index is drawn over a lower one. An unknown name gives the defaults, with
// order -1.
Placed placed(const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (!w) return {};
    for (int i = 0; i < GImGui->Windows.Size; ++i)
        if (GImGui->Windows[i] == w) return {w->Pos, i};
    return {};
}

// Several goal windows may be open at once: each opens in front of the
// others, stays where the user drags it, and comes forward when clicked.
TEST_F(GoalsTab, GoalWindowsStayWhereTheyArePutAndComeForwardOnAClick) {
    // The text before "##" is the visible title; the whole string is the window's name for lookup.
    const char* plan = "Edit Plan##goal_plan_window";
    const char* edit = "Edit Goal##goal_edit_window";
    goals(kGoals);
    // placed() reads the global toolkit context, so the fixture's context has to be the current
    // one.
    ImGui::SetCurrentContext(ui.context());
    ASSERT_TRUE(ui.click("goal_g1_plan"));
    ui.frames(3);
    ASSERT_TRUE(ui.click("goal_g2_edit"));
    ui.frames(3);
    ASSERT_TRUE(tab().goal_plan_edit && tab().goal_edit);
    // Opened last, the edit window must sit later in the list than the plan window.
    EXPECT_GT(placed(edit).order, placed(plan).order) << "the window opened last is in front";
    // Not one exactly over the other either.
    EXPECT_GT(std::abs(placed(edit).pos.y - placed(plan).pos.y) +
                  std::abs(placed(edit).pos.x - placed(plan).pos.x),
              0.0f);

    // Each is dragged aside by its title bar.
    auto drag = [&](const char* name, ImVec2 by) {
        // Sixty pixels right and eight down from the window's corner lands on its title bar, which
        // starts the drag.
        const ImVec2 from(placed(name).pos.x + 60, placed(name).pos.y + 8);
        ui.move_mouse(from);
        ui.frame();
        ui.mouse_down();
        ui.frame();
        // Four moves of a quarter each, one per frame, so the toolkit sees a continuous drag
        // rather than a jump.
        for (int step = 1; step <= 4; ++step) {
            ui.move_mouse(ImVec2(from.x + by.x * step / 4, from.y + by.y * step / 4));
            ui.frame();
        }
        ui.mouse_up();
        // Moving the mouse off the screen and running 30 frames lets hover and drag state settle
        // before positions are read.
        ui.move_mouse({-100, -100});
        ui.frames(30);
    };
    const ImVec2 plan_before = placed(plan).pos, edit_before = placed(edit).pos;
    drag(edit, ImVec2(200, 0));
    EXPECT_GT(placed(edit).order, placed(plan).order);
    // Starting this drag clicks the plan window, which brings it in front of the edit window.
    drag(plan, ImVec2(-300, 0));
    EXPECT_GT(placed(plan).order, placed(edit).order) << "a click brings a window forward";
    ui.move_mouse({-100, -100});
    ui.frames(30);
    // A one-pixel tolerance covers rounding in the drag.
    EXPECT_NEAR(placed(plan).pos.x, plan_before.x - 300, 1.0f);
    EXPECT_NEAR(placed(edit).pos.x, edit_before.x + 200, 1.0f);
    EXPECT_NEAR(placed(plan).pos.y, plan_before.y, 1.0f);
}

TEST_F(GoalsTab, GoalDetailShowsStepsAndRunsARunnableGoal) {
    tab().goal_detail_id = "g1";
    ui.frames(3);
    EXPECT_FALSE(ui.find("goal_detail_title"));  // a spinner until the detail arrives
    EXPECT_FALSE(ui.find("Run##goal_detail"));
    EXPECT_TRUE(ui.find("Close##goal_detail"));

    // The steps test each fallback: index 1 is shown as is, -2 and 2.5 show as 0, a missing or
    // non-string action type shows as Chat, and a bare string still counts as a step.
    state()->goal_detail = Json::parse(R"({"goal": {"id": "g1", "title": "Ship", "status":
        "failed", "description": "Release it", "steps": [
        {"index": 1, "description": "build", "status": "completed", "action": {"type": "Tool"}},
        {"index": -2, "description": "test", "status": "failed", "error": "red"},
        {"index": 2.5, "status": "running", "action": {"type": 3}},
        "not a step"]}})");
    ui.frames(3);
    EXPECT_EQ(ui.find("goal_detail_title")->label, "Ship");
    EXPECT_EQ(ui.find("goal_detail_status")->label, "failed");
    // The total counts all four entries, including the one that is not an object.
    EXPECT_EQ(ui.find("goal_detail_steps")->label, "Steps (4 total)");
    EXPECT_EQ(ui.find("goal_step_0")->label, "1. [Tool] build");
    EXPECT_EQ(ui.find("goal_step_1")->label, "0. [Chat] test");
    // Only a step with an "error" gets the extra error line, indented and prefixed.
    EXPECT_EQ(ui.find("goal_step_1_error")->label, "  Error: red");
    EXPECT_EQ(ui.find("goal_step_2")->label, "0. [Chat] ");
    EXPECT_EQ(ui.find("goal_step_3")->label, "0. [Chat] ");
    EXPECT_FALSE(ui.find("goal_step_0_error"));

    // failed is a runnable status, so the footer offers Run.
    ASSERT_TRUE(ui.click("Run##goal_detail"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::RunGoal{"g1"}}));

    // While it runs the footer says so; a detail without steps has no list.
    state()->running_goal_id = "g1";
    // This cache has no "goal" wrapper, and the detail still reads id and status from the top
    // level. Without a title it shows "untitled".
    state()->goal_detail = Json{{"id", "g1"}, {"status", "in_progress"}};
    ui.frames(3);
    EXPECT_FALSE(ui.find("Run##goal_detail"));
    EXPECT_TRUE(ui.find("goal_detail_running"));
    EXPECT_FALSE(ui.find("goal_detail_steps"));
    EXPECT_EQ(ui.find("goal_detail_title")->label, "untitled");

    ASSERT_TRUE(ui.click("Close##goal_detail"));
    EXPECT_FALSE(tab().goal_detail_id);
}

TEST_F(GoalsTab, LiveOutputShowsTheRunLogAndTheTailOfTheOutput) {
    tab().goal_detail_id = "g1";
    state()->goal_detail = Json{{"id", "g1"}, {"status", "pending"}};
    ui.frames(3);
    // Neither the log nor the output has anything yet, so no output widget is drawn.
    EXPECT_FALSE(ui.find("goal_live_output"));
    // An 80-byte text is shown whole, an 81-byte one is cut to 80 plus an ellipsis, and an entry
    // without text draws no text widget.
    app->tabs.get<screens::GoalRunState>().log = {
        GoalRunEntry{"file_read", true, std::string(80, 'a')},
        GoalRunEntry{"shell", false, std::string(81, 'b')},
        GoalRunEntry{"web", false, std::nullopt}};
    // 301 bytes whose first character is two bytes long: the tail starts
    // after it.
    app->tabs.get<screens::GoalRunState>().live_output = "\u00e9" + std::string(299, 'x');
    ui.frames(3);
    EXPECT_EQ(ui.find("goal_run_0_tool")->label, "file_read");
    EXPECT_EQ(ui.find("goal_run_0_text")->label, std::string(80, 'a'));
    EXPECT_EQ(ui.find("goal_run_1_text")->label, std::string(80, 'b') + "\u2026");
    EXPECT_FALSE(ui.find("goal_run_2_text"));
    // Only the last 300 bytes are kept. Here they would begin inside the two-byte character, so
    // the cut moves forward past it, leaving 299 'x'. The ellipsis is appended at the end.
    EXPECT_EQ(ui.find("goal_live_output")->label, std::string(299, 'x') + "\u2026");
}

TEST(GoalsTabRules, DisplayCutsNeverSplitACharacter) {
    struct Case {
        std::string text;
        std::string run_log;
        std::string live;
    };
    // Three bytes make cuts land inside it.
    const std::string e = "\u20ac";  // three bytes
    // The run log keeps the first 80 bytes and steps back to a character boundary: 79 'a' plus the
    // euro sign is 82 bytes, so it becomes 79 'a' and an ellipsis. Live output keeps the last 300
    // bytes: 301 bytes starting with the euro sign become 298 'z' and an ellipsis, while exactly
    // 300 bytes stay whole.
    const Case cases[] = {
        {"short", "short", "short"},
        {std::string(79, 'a') + e, std::string(79, 'a') + "\u2026", std::string(79, 'a') + e},
        {std::string(300, 'z'), std::string(80, 'z') + "\u2026", std::string(300, 'z')},
        {e + std::string(298, 'z'), std::string(77, 'z').insert(0, e) + "\u2026",
         std::string(298, 'z') + "\u2026"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screens::run_log_text(c.text), c.run_log) << c.text.size();
        EXPECT_EQ(screens::live_output_text(c.text), c.live) << c.text.size();
    }
}

}  // namespace
