// The Manage window's Goals tab: the new-goal form, the goal list with its
// row actions, and the running goal's state. The windows the rows open are
// in manage_goal_windows.cpp.

#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "components/kit.hpp"
#include "components/selectable.hpp"
#include "components/text_scale.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/commands_goals.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_goals.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Form rows wrap: the window is often narrower than a row of fields.
constexpr kit::RowOptions kForm{.wrap = true};

// A radio button's mode and label. The order of kPlanModes is the order the buttons are drawn in.
struct PlanModeOption {
    GoalPlanMode mode;
    const char* label;
};
constexpr PlanModeOption kPlanModes[] = {
    {GoalPlanMode::AutoGenerate, "Auto-generate plan"},
    {GoalPlanMode::ManualSteps, "Manual steps"},
    {GoalPlanMode::NoPlan, "No plan"},
};

// The title and description are trimmed before sending. AutoGenerate sends CreateGoal; the other
// two modes send CreateGoalWithSteps. The form fields are not cleared here.
void create_goal(WindowState& app) {
    GoalsTabState& tab = app.tabs.get<GoalsTabState>();
    std::string title(trim(tab.goal_form_title));
    std::string description(trim(tab.goal_form_description));
    switch (tab.goal_form_plan_mode) {
        case GoalPlanMode::AutoGenerate:
            app.send(cmd::CreateGoal{std::move(title), std::move(description)});
            break;
        // Blank steps are dropped and the rest trimmed: {" a ", "", "b"} sends {"a", "b"}. If
        // every step is blank, the command matches NoPlan's.
        case GoalPlanMode::ManualSteps: {
            std::vector<std::string> steps;
            for (const std::string& step : tab.goal_form_steps) {
                if (!blank(step)) steps.emplace_back(trim(step));
            }
            app.send(cmd::CreateGoalWithSteps{std::move(title), std::move(description),
                                              std::move(steps)});
            break;
        }
        case GoalPlanMode::NoPlan:
            // An empty step list, unlike AutoGenerate's CreateGoal, which sends no list.
            app.send(cmd::CreateGoalWithSteps{std::move(title), std::move(description), {}});
            break;
    }
    // The form keeps the goal until the server has taken it.
    tab.goal_form_submission.sent();
}

void new_goal_form(WindowState& app) {
    GoalsTabState& tab = app.tabs.get<GoalsTabState>();
    const kit::Palette& pal = kit::palette();
    kit::card({.id = "goal_form"}, [&] {
        {
            kit::Row row("goal_form_row", kForm);
            row.item([&] {
                manage_text_field("##goal_form_title", "Goal title", 140, tab.goal_form_title);
            });
            row.item([&] {
                manage_text_field("##goal_form_description", "Description", 140,
                                  tab.goal_form_description);
            });
            row.end();
        }
        kit::space(2);
        {
            kit::Row row("goal_form_plan_row", kForm);
            row.item([&] { kit::text("Plan:", kit::text_scale::detail, pal.text_muted); });
            for (const PlanModeOption& option : kPlanModes) {
                row.item([&] {
                    if (kit::im::radio_button(option.label,
                                              tab.goal_form_plan_mode == option.mode)) {
                        tab.goal_form_plan_mode = option.mode;
                    }
                    kit::record_last_item(option.label, option.label);
                });
            }
            row.end();
        }
        // Steps are kept when another mode is chosen, so switching back shows them again.
        // create_goal ignores them in the other modes.
        if (tab.goal_form_plan_mode == GoalPlanMode::ManualSteps) {
            kit::space(2);
            for (std::size_t i = 0; i < tab.goal_form_steps.size(); ++i) {
                // Each row is pushed under its index, and each field's id also holds that index,
                // so step rows with equal text stay distinct.
                ImGui::PushID(static_cast<int>(i));
                kit::Row row("goal_form_step_row");
                row.item([&] {
                    kit::text(fmt::format("{}.", i + 1), kit::text_scale::detail, pal.text_muted);
                });
                row.item([&] {
                    const std::string id = fmt::format("##goal_form_step_{}", i);
                    manage_text_field(id.c_str(), "Step description", 250, tab.goal_form_steps[i]);
                });
                row.end();
                ImGui::PopID();
            }
            // Each click appends an empty step. The form has no way to remove a step.
            if (kit::button("+ Add step", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
                tab.goal_form_steps.emplace_back();
            }
        }
        kit::space(2);
        // Only the title is required. A blank title shows the hint, records its text, and disables
        // Create.
        const kit::RequiredField fields[] = {{"title", blank(tab.goal_form_title)}};
        const bool ready = kit::required_fields_hint(fields);
        if (!ready) kit::record_last_item("goal_form_required", *kit::required_fields_text(fields));
        const bool can_send = ready && !tab.goal_form_submission.sending;
        // can_send is tested again after the click, so Create acts only while it is true.
        if (kit::button("Create##goal_form", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                        can_send) &&
            can_send) {
            create_goal(app);
        }
        refusal_line("goal_form_refusal", tab.goal_form_submission.refusal);
    });
}

// Setting goal_detail_id opens Goal Detail, and the load request fills it. Both the title click
// and Run use this.
void open_detail(WindowState& app, const std::string& goal_id) {
    app.tabs.get<GoalsTabState>().goal_detail_id = goal_id;
    app.send(cmd::LoadGoalDetail{goal_id});
}

void goal_card(WindowState& app, const GoalRow& goal, bool running) {
    GoalsTabState& tab = app.tabs.get<GoalsTabState>();
    const kit::Palette& pal = kit::palette();
    const std::string card_id = "goal_" + goal.key;
    kit::card({.id = card_id, .hoverable = true}, [&] {
        // The pushed card id keeps the toolkit ids inside each goal's card apart.
        ImGui::PushID(card_id.c_str());
        {
            kit::Row header(card_id + "_header", kForm);
            header.item([&] {
                kit::badge({.text = goal.status,
                            .tone = goal_status_tone(goal.status),
                            .small = true,
                            .max_width = kit::Row::wrap_line_width()});
                kit::record_last_item(card_id + "_status", goal.status);
            });
            header.item([&] {
                // Less the label's padding on either side.
                const std::string title = kit::elide_to_width(
                    goal.title, kit::Row::wrap_line_width() - 2 * ImGui::GetStyle().FramePadding.x,
                    kit::text_scale::label, kit::FontFace::Bold);
                if (kit::selectable_label(title, false, kit::text_scale::label, card_id + "_title",
                                          kit::FontFace::Bold)) {
                    open_detail(app, goal.id);
                }
                // Hovering shows the full goal title when the shown one is elided.
                kit::whole_on_hover(title, goal.title);
            });
            header.end();
        }
        if (!goal.description.empty()) {
            label_wrapped(card_id + "_description", goal.description, 9, pal.text_dim);
        }
        kit::Row actions(card_id + "_actions", kForm);
        // Approve and Reject appear only for pending review, in either spelling the server uses.
        if (goal.status == "pending_review" || goal.status == "PendingReview") {
            actions.item([&] {
                if (kit::button("Approve", kit::ButtonVariant::Success, kit::ButtonSize::Small)) {
                    app.send(cmd::ApproveGoal{goal.id});
                }
                kit::record_last_item(card_id + "_approve", "Approve");
            });
            actions.item([&] {
                if (kit::button("Reject", kit::ButtonVariant::Destructive,
                                kit::ButtonSize::Small)) {
                    // Setting goal_reject_id opens the Reject Goal window. The reason is cleared
                    // so an earlier goal's reason does not carry over.
                    tab.goal_reject_id = goal.id;
                    tab.goal_reject_reason.clear();
                }
                kit::record_last_item(card_id + "_reject", "Reject");
            });
        }
        // A running goal gets the spinner instead of Run, whatever its status. Edit, plan and
        // delete are also disabled below while running is true.
        if (running) {
            actions.item([&] { spinner(ImGui::GetTextLineHeight() * 0.8f); });
            actions.item([&] {
                label(card_id + "_running", "Running...", kit::text_scale::detail, kRunningColor);
            });
        } else if (goal_status_runnable(goal.status)) {
            actions.item([&] {
                if (kit::icon_button(kit::icons::kPlay, "Run goal", kit::ButtonVariant::Success)) {
                    // Detail is opened before the run is sent, so the run's progress has a window
                    // to show in.
                    open_detail(app, goal.id);
                    app.send(cmd::RunGoal{goal.id});
                }
                kit::record_last_item(card_id + "_run", "Run goal");
            });
        }
        actions.item([&] {
            if (kit::icon_button(kit::icons::kPencil, "Edit goal", kit::ButtonVariant::Ghost,
                                 !running)) {
                // Both the originals and the edit buffers start from the server's raw text, not
                // the cleaned row text.
                tab.goal_edit = GoalEditState{goal.id, goal.raw_title, goal.raw_description,
                                              goal.raw_title, goal.raw_description};
            }
            kit::record_last_item(card_id + "_edit", "Edit goal", !running);
        });
        actions.item([&] {
            if (kit::icon_button(kit::icons::kListNumbers, "Edit plan", kit::ButtonVariant::Ghost,
                                 !running)) {
                GoalPlanEditState edit;
                edit.goal_id = goal.id;
                // The plan is dumped with an indent of 2 and without ASCII escaping. Invalid UTF-8
                // is replaced rather than thrown on.
                edit.json_text = goal.plan.dump(2, ' ', false, Json::error_handler_t::replace);
                tab.goal_plan_edit = std::move(edit);
            }
            kit::record_last_item(card_id + "_plan", "Edit plan", !running);
        });
        actions.item([&] {
            if (kit::icon_button(kit::icons::kTrash, "Delete goal", kit::ButtonVariant::Destructive,
                                 !running)) {
                // Deletion goes through a confirmation carrying the raw title; nothing is sent
                // here.
                app.pending_confirm =
                    app::PendingConfirm{app::confirm::DeleteGoal{goal.id, goal.raw_title}};
            }
            kit::record_last_item(card_id + "_delete", "Delete goal", !running);
        });
        actions.end();
        ImGui::PopID();
    });
    kit::space(2);
}

void goal_list(WindowState& app) {
    const GoalList& goals =
        read_rows(app.shared, app.tabs.get<GoalsTabState>().rows, &app::SharedState::goals,
                  [](const Json& answer) { return parse_goal_list(answer); });
    // The running goal's id is copied out in one expression, and every card below compares against
    // that copy.
    const std::optional<std::string> running_goal_id =
        app::expect_lock(app.shared)->running_goal_id;

    switch (goals.shape) {
        case GoalList::Shape::NotLoaded:
            for (int i = 0; i < 3; ++i) {
                kit::skeleton_list(2);
                kit::space(4);
            }
            return;
        // An answer without a "goals" array draws nothing. Only NotLoaded shows placeholders.
        case GoalList::Shape::NotAList:
            return;
        case GoalList::Shape::List:
            break;
    }
    if (goals.rows.empty()) {
        label("goals_empty", "No goals", kit::text_scale::label, kit::palette().text_dim);
        return;
    }
    for (const GoalRow& goal : goals.rows)
        goal_card(app, goal, running_goal_id && *running_goal_id == goal.id);
}

}  // namespace

// Both spellings of each status are matched exactly. "COMPLETED" or any unknown status is Muted.
kit::BadgeTone goal_status_tone(std::string_view status) {
    if (status == "completed" || status == "Completed") return kit::BadgeTone::Success;
    if (status == "in_progress" || status == "InProgress") return kit::BadgeTone::Warning;
    if (status == "failed" || status == "Failed") return kit::BadgeTone::Error;
    if (status == "pending_review" || status == "PendingReview") return kit::BadgeTone::Info;
    return kit::BadgeTone::Muted;
}

// Failed, pending and pending-review goals can be run, in either spelling. Completed, in-progress
// and unknown statuses cannot.
bool goal_status_runnable(std::string_view status) {
    for (std::string_view s :
         {"failed", "Failed", "pending", "Pending", "pending_review", "PendingReview"}) {
        if (status == s) return true;
    }
    return false;
}

GoalList parse_goal_list(const Json& answer) {
    GoalList list;
    // A missing "goals" array gives NotAList, so goal_list draws nothing rather than "No goals".
    const Json* goals = jr::array_member(answer, "goals");
    if (!goals) {
        list.shape = GoalList::Shape::NotAList;
        return list;
    }
    list.shape = GoalList::Shape::List;
    list.rows.reserve(goals->size());
    RowKeys keys;
    for (const Json& goal : *goals) {
        GoalRow row;
        row.id = jr::string_or(goal, "id", "?");
        row.key = keys.key(row.id, list.rows.size());
        // The raw texts are kept for the edit windows and the delete confirmation; row_text cleans
        // the shown copies.
        row.raw_title = jr::string_or(goal, "title", "untitled");
        row.raw_description = jr::string_or(goal, "description", "");
        row.title = row_text(row.raw_title);
        row.status = row_string(goal, "status", "unknown", 40);
        row.description = row_text(row.raw_description, kRowTextChars, true);
        row.plan = Json::array();
        // The first member present wins: a goal with both "tasks" and "plan" gets its "tasks".
        // Without any of the three, the plan is an empty array, which Edit Plan dumps as [].
        for (const char* key : {"steps", "tasks", "plan"}) {
            if (const Json* plan = jr::member(goal, key)) {
                row.plan = *plan;
                break;
            }
        }
        list.rows.push_back(std::move(row));
    }
    return list;
}

// Goal windows are drawn after the list, so a row's button opens its window on the same frame.
void goals_tab(WindowState& app) {
    new_goal_form(app);
    kit::space(8);
    goal_list(app);
    goal_windows(app);
}

}  // namespace ordyn_gui::screens
