#pragma once
// Worker arms of the goals: goals, plans, tasks and goal templates, and the
// streamed run of a goal's step.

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

}  // namespace ordyn_gui::worker
