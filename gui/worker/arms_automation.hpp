/*
 * Declares one handler per automation command kind, each taking the worker and that command, so
 * overload resolution on the command type picks the arm to run. The definitions call one server
 * tool per command and, for changes, reload the matching list afterward.
 */
#pragma once
// Worker arms of the automation: schedules, triggers, webhooks and
// receivers, and backend templates, all reached as server tools
// (arms_automation.cpp).

#include "model/commands.hpp"

namespace ordyn_gui::worker {

// A forward declaration is enough because every arm takes the worker only by reference.
class Worker;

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
void run_arm(Worker& worker, cmd::LoadWebhookReceivers& command);
void run_arm(Worker& worker, cmd::RegisterWebhookReceiver& command);
void run_arm(Worker& worker, cmd::DeleteWebhookReceiver& command);

}  // namespace ordyn_gui::worker
