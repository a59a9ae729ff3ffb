#pragma once
// Worker arms of the insights, all reached as server tools.

#include "model/commands.hpp"

namespace ordyn_gui::worker {

class Worker;

// Insights (arms_insights.cpp): audit log, evaluations, deployment
// statistics, customer memory and sessions, orchestration tree. Every
// request is a server tool; failures reach the log only.
void run_arm(Worker& worker, cmd::LoadAuditLog& command);
void run_arm(Worker& worker, cmd::LoadAuditLogFiltered& command);
void run_arm(Worker& worker, cmd::LoadEvals& command);
void run_arm(Worker& worker, cmd::CreateEval& command);
void run_arm(Worker& worker, cmd::DeleteEval& command);
void run_arm(Worker& worker, cmd::RunEval& command);
void run_arm(Worker& worker, cmd::LoadEvalRuns& command);
void run_arm(Worker& worker, cmd::LoadDeploymentStats& command);
void run_arm(Worker& worker, cmd::LoadCustomerMemory& command);
void run_arm(Worker& worker, cmd::SetCustomerMemory& command);
void run_arm(Worker& worker, cmd::DeleteCustomerMemory& command);
void run_arm(Worker& worker, cmd::LoadCustomerSessions& command);
void run_arm(Worker& worker, cmd::LoadCustomerTranscript& command);
void run_arm(Worker& worker, cmd::ExportCustomerSession& command);
void run_arm(Worker& worker, cmd::LoadOrchestrationTree& command);

}  // namespace ordyn_gui::worker
