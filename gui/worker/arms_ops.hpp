#pragma once
// Worker arms: goals, plans, tasks and goal templates; automation requests through server tools.
// Each arm is `void run_arm(Worker&, cmd::Kind&)`, defined in this area's
// sources; kinds without one fall to the template in worker/arms.hpp.

#include "model/commands.hpp"

namespace ordyn_gui::worker {

class Worker;

// Goals, plans, tasks and goal templates (arms_goals.cpp). A change reloads
// its list afterwards, whether it worked or not.
void run_arm(Worker& worker, cmd::LoadGoals& command);
void run_arm(Worker& worker, cmd::LoadGoalDetail& command);
void run_arm(Worker& worker, cmd::CreateGoal& command);
void run_arm(Worker& worker, cmd::CreateGoalWithSteps& command);
void run_arm(Worker& worker, cmd::UpdateGoal& command);
void run_arm(Worker& worker, cmd::UpdateGoalPlan& command);
void run_arm(Worker& worker, cmd::DeleteGoal& command);
void run_arm(Worker& worker, cmd::ApproveGoal& command);
void run_arm(Worker& worker, cmd::RejectGoal& command);
void run_arm(Worker& worker, cmd::LoadTasks& command);
void run_arm(Worker& worker, cmd::CreateTask& command);
void run_arm(Worker& worker, cmd::DeleteTask& command);
void run_arm(Worker& worker, cmd::PauseTask& command);
void run_arm(Worker& worker, cmd::ResumeTask& command);
void run_arm(Worker& worker, cmd::LoadGoalTemplates& command);
void run_arm(Worker& worker, cmd::UseGoalTemplate& command);
void run_arm(Worker& worker, cmd::DeleteGoalTemplate& command);

// One step of a goal, reported event by event while the server streams it
// (arms_goal_run.cpp). The worker reads no command meanwhile; the run ends
// with the stream, or at once when the worker is asked to stop.
void run_arm(Worker& worker, cmd::RunGoal& command);

// Schedules, triggers, webhooks and receivers, backend templates and
// lessons, all reached as server tools (arms_automation.cpp).
void run_arm(Worker& worker, cmd::LoadSchedules& command);
void run_arm(Worker& worker, cmd::CreateSchedule& command);
void run_arm(Worker& worker, cmd::UpdateSchedule& command);
void run_arm(Worker& worker, cmd::DeleteSchedule& command);
void run_arm(Worker& worker, cmd::LoadTriggers& command);
void run_arm(Worker& worker, cmd::CreateTrigger& command);
void run_arm(Worker& worker, cmd::UpdateTrigger& command);
void run_arm(Worker& worker, cmd::DeleteTrigger& command);
void run_arm(Worker& worker, cmd::LoadWebhooks& command);
void run_arm(Worker& worker, cmd::RegisterWebhook& command);
void run_arm(Worker& worker, cmd::UpdateWebhook& command);
void run_arm(Worker& worker, cmd::DeleteWebhook& command);
void run_arm(Worker& worker, cmd::TestWebhook& command);
void run_arm(Worker& worker, cmd::LoadBackendTemplates& command);
void run_arm(Worker& worker, cmd::LoadBackendTemplate& command);
void run_arm(Worker& worker, cmd::ApplyBackendTemplate& command);
void run_arm(Worker& worker, cmd::LoadLessons& command);
void run_arm(Worker& worker, cmd::DismissLesson& command);
void run_arm(Worker& worker, cmd::LoadWebhookReceivers& command);
void run_arm(Worker& worker, cmd::RegisterWebhookReceiver& command);
void run_arm(Worker& worker, cmd::DeleteWebhookReceiver& command);

}  // namespace ordyn_gui::worker
