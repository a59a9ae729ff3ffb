// Goals, their plans, scheduled tasks and goal templates on the velk server.
// Loads report a failure in the log only; a change logs its outcome and then
// reloads its list whatever happened, so the Manage window always ends up
// showing the server's own state. Deleting, approving, rejecting, pausing and
// resuming drop a failure silently: the reloaded list says what happened.

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "client/endpoints/management.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "worker/arm_report.hpp"
#include "worker/arms_goals.hpp"
#include "worker/goal_template.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

namespace {

using app::SharedState;
using client::Json;
using client::Result;
namespace endpoints = client::endpoints;

// Shared by every goal change, template use included, so each one ends by sending a fresh
// GoalsLoaded list to the state whatever the change itself returned.
void refresh_goals(Worker& w) {
    reload<ev::GoalsLoaded>(w, w.api().list_goals());
}

// The task counterpart of refresh_goals, run after every task change whether or not it succeeded.
void refresh_tasks(Worker& w) {
    reload<ev::TasksLoaded>(w, w.api().list_tasks());
}

void store_templates(SharedState& s, Json templates, bool clears_loading) {
    // The copy keeps a list in shared state while the original is moved into the event below, so
    // both hold the same templates.
    s.goal_templates = templates;
    // Only an explicit load clears the loading flag; the reload after a delete passes false and
    // leaves it as it was.
    if (clears_loading) s.panel_loading = false;
    app::push_ui_event(s, ev::GoalTemplatesLoaded{std::move(templates)});
}

}  // namespace

// Goals.

void run_arm(Worker& w, cmd::LoadGoals&) {
    load<ev::GoalsLoaded>(w, w.api().list_goals(), list_failure("Goals"));
}

void run_arm(Worker& w, cmd::LoadGoalDetail& c) {
    // The detail goes through the endpoint helpers rather than the client itself, and a failure is
    // logged under "Goal detail".
    load<ev::GoalDetailLoaded>(w, endpoints::get_goal(w.api(), c.goal_id),
                               log_failure("Goal detail"));
}

void run_arm(Worker& w, cmd::CreateGoal& c) {
    // The empty braces create the goal with no steps.
    auto created = w.api().create_goal(c.title, c.description, {});
    report(w, std::move(created),
           refused_form("Create goal", fmt::format("Create goal '{}' failed", c.title),
                        ev::EntryForm::Goal),
           accepted_log("Created goal: " + c.title, ev::EntryForm::Goal));
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::CreateGoalWithSteps& c) {
    // The command's steps are copied into a vector of Json for create_goal; with 3 steps the log
    // reads "Created goal with 3 steps: " plus the title.
    std::vector<Json> steps(c.steps.begin(), c.steps.end());
    auto created = w.api().create_goal(c.title, c.description, steps);
    report(w, std::move(created),
           refused_form("Create goal", fmt::format("Create goal '{}' failed", c.title),
                        ev::EntryForm::Goal),
           accepted_log(fmt::format("Created goal with {} steps: {}", c.steps.size(), c.title),
                        ev::EntryForm::Goal));
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::UpdateGoal& c) {
    // Each edit names its own entry form, GoalEdit here and GoalPlan below, so a refusal is
    // reported against the form that sent it.
    report(w, endpoints::update_goal(w.api(), c.goal_id, c.title, c.description),
           refused_form("Update goal", "Update goal failed", ev::EntryForm::GoalEdit),
           accepted_log("Goal updated", ev::EntryForm::GoalEdit));
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::UpdateGoalPlan& c) {
    report(w, endpoints::update_goal_plan(w.api(), c.goal_id, c.tasks),
           refused_form("Update plan", "Update plan failed", ev::EntryForm::GoalPlan),
           accepted_log("Plan updated", ev::EntryForm::GoalPlan));
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::DeleteGoal& c) {
    (void)endpoints::delete_goal(w.api(), c.goal_id);
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::ApproveGoal& c) {
    (void)endpoints::approve_goal(w.api(), c.goal_id);
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::RejectGoal& c) {
    // Unlike delete and approve, a rejection carries a reason from a form, so its refusal is
    // reported back to that form.
    report(w, endpoints::reject_goal(w.api(), c.goal_id, c.reason),
           refused_form("Reject goal", "Reject goal failed", ev::EntryForm::GoalReject),
           accepted_log("Goal rejected", ev::EntryForm::GoalReject));
    refresh_goals(w);
}

// Tasks.

void run_arm(Worker& w, cmd::LoadTasks&) {
    load<ev::TasksLoaded>(w, w.api().list_tasks(), list_failure("Tasks"));
}

void run_arm(Worker& w, cmd::CreateTask& c) {
    // Read before the call and defaulting to empty, so a task without a name gives the notice
    // "Task created: " with nothing after it.
    const std::string name = ordyn_velk::json_read::string_or(c.task, "name", "");
    // The failure is spelled out with both a log line and a toast, both headed "Create task", tied
    // to the Task form.
    report(w, endpoints::create_task(w.api(), c.task),
           {.log = "Create task", .toast = "Create task", .form = ev::EntryForm::Task},
           notice("Task created: " + name, ev::EntryForm::Task));
    refresh_tasks(w);
}

void run_arm(Worker& w, cmd::DeleteTask& c) {
    (void)endpoints::delete_task(w.api(), c.task_id);
    refresh_tasks(w);
}

void run_arm(Worker& w, cmd::PauseTask& c) {
    (void)endpoints::pause_task(w.api(), c.task_id);
    refresh_tasks(w);
}

void run_arm(Worker& w, cmd::ResumeTask& c) {
    (void)endpoints::resume_task(w.api(), c.task_id);
    refresh_tasks(w);
}

// Goal templates.

void run_arm(Worker& w, cmd::LoadGoalTemplates&) {
    report(w, w.api().list_goal_templates(), list_failure("Templates"),
           [](SharedState& s, Json templates) {
               store_templates(s, std::move(templates), /*clears_loading=*/true);
           });
}

void run_arm(Worker& w, cmd::UseGoalTemplate& c) {
    // The template is rendered with the user's variables first; its rendered title is what the
    // messages show.
    const RenderedGoal goal = render_goal_template(c.template_, c.variables);
    report(w, w.api().create_goal(goal.title, goal.description, goal.steps),
           refused_form("Use template", fmt::format("Create goal '{}' failed", goal.title),
                        ev::EntryForm::TemplateGoal),
           accepted_log("Goal created from template: " + goal.title, ev::EntryForm::TemplateGoal));
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::DeleteGoalTemplate& c) {
    (void)endpoints::delete_goal_template(w.api(), c.template_id);
    report(w, w.api().list_goal_templates(), OnFailure{}, [](SharedState& s, Json templates) {
        store_templates(s, std::move(templates), /*clears_loading=*/false);
    });
}

}  // namespace ordyn_gui::worker
