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
#include "worker/arms_goals.hpp"
#include "worker/goal_template.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

namespace {

using app::AppLogLevel;
using client::Json;
using client::Result;
namespace endpoints = client::endpoints;

void log_info(Worker& w, std::string text) {
    auto s = app::expect_lock(w.shared());
    app::push_log(*s, AppLogLevel::Info, std::move(text));
}

// "{label}: {error text}" at error level; a failed Manage list load also
// ends the window's loading state, in the same lock.
void log_failure(Worker& w, std::string_view label, const client::ClientError& error,
                 bool clears_loading = false) {
    auto s = app::expect_lock(w.shared());
    if (clears_loading) s->panel_loading = false;
    app::push_log(*s, AppLogLevel::Error, fmt::format("{}: {}", label, error.to_string()));
}

// A change with a log line either way: `done` on success, "{label}: {}" on
// failure.
void report_change(Worker& w, const Result<Json>& result, std::string done,
                   std::string_view failure_label) {
    if (result) {
        log_info(w, std::move(done));
    } else {
        log_failure(w, failure_label, result.error());
    }
}

template <class Event>
void load_list(Worker& w, Result<Json> result, std::string_view failure_label) {
    if (!result) {
        log_failure(w, failure_label, result.error(), /*clears_loading=*/true);
        return;
    }
    auto s = app::expect_lock(w.shared());
    app::push_ui_event(*s, Event{std::move(*result)});
}

// The reloads after a change: a failure leaves the previous list in place.
void refresh_goals(Worker& w) {
    if (auto goals = w.api().list_goals()) {
        auto s = app::expect_lock(w.shared());
        app::push_ui_event(*s, ev::GoalsLoaded{std::move(*goals)});
    }
}

void refresh_tasks(Worker& w) {
    if (auto tasks = w.api().list_tasks()) {
        auto s = app::expect_lock(w.shared());
        app::push_ui_event(*s, ev::TasksLoaded{std::move(*tasks)});
    }
}

void store_templates(Worker& w, Json templates, bool clears_loading) {
    auto s = app::expect_lock(w.shared());
    s->goal_templates = templates;
    if (clears_loading) s->panel_loading = false;
    app::push_ui_event(*s, ev::GoalTemplatesLoaded{std::move(templates)});
}

}  // namespace

// Goals.

void run_arm(Worker& w, cmd::LoadGoals&) {
    load_list<ev::GoalsLoaded>(w, w.api().list_goals(), "Goals");
}

void run_arm(Worker& w, cmd::LoadGoalDetail& c) {
    auto detail = endpoints::get_goal(w.api(), c.goal_id);
    if (!detail) {
        log_failure(w, "Goal detail", detail.error());
        return;
    }
    auto s = app::expect_lock(w.shared());
    app::push_ui_event(*s, ev::GoalDetailLoaded{std::move(*detail)});
}

void run_arm(Worker& w, cmd::CreateGoal& c) {
    const auto created =
        w.api().post_json("/goals", Json{{"description", c.description}, {"title", c.title}});
    report_change(w, created, "Created goal: " + c.title, "Create goal");
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::CreateGoalWithSteps& c) {
    std::vector<Json> steps(c.steps.begin(), c.steps.end());
    const auto created = w.api().create_goal(c.title, c.description, steps);
    report_change(w, created,
                  fmt::format("Created goal with {} steps: {}", c.steps.size(), c.title),
                  "Create goal");
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::UpdateGoal& c) {
    report_change(w, endpoints::update_goal(w.api(), c.goal_id, c.title, c.description),
                  "Goal updated", "Update goal");
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::UpdateGoalPlan& c) {
    report_change(w, endpoints::update_goal_plan(w.api(), c.goal_id, c.tasks), "Plan updated",
                  "Update plan");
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
    (void)endpoints::reject_goal(w.api(), c.goal_id, c.reason);
    refresh_goals(w);
}

// Tasks.

void run_arm(Worker& w, cmd::LoadTasks&) {
    load_list<ev::TasksLoaded>(w, w.api().list_tasks(), "Tasks");
}

void run_arm(Worker& w, cmd::CreateTask& c) {
    report_change(w, endpoints::create_task(w.api(), c.task), "Created task", "Create task");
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
    auto templates = w.api().list_goal_templates();
    if (!templates) {
        log_failure(w, "Templates", templates.error(), /*clears_loading=*/true);
        return;
    }
    store_templates(w, std::move(*templates), /*clears_loading=*/true);
}

void run_arm(Worker& w, cmd::UseGoalTemplate& c) {
    const RenderedGoal goal = render_goal_template(c.template_, c.variables);
    report_change(w, w.api().create_goal(goal.title, goal.description, goal.steps),
                  "Goal created from template: " + goal.title, "Use template");
    refresh_goals(w);
}

void run_arm(Worker& w, cmd::DeleteGoalTemplate& c) {
    (void)endpoints::delete_goal_template(w.api(), c.template_id);
    if (auto templates = w.api().list_goal_templates()) {
        store_templates(w, std::move(*templates), /*clears_loading=*/false);
    }
}

}  // namespace ordyn_gui::worker
