#pragma once
// Worker arms of the deployment administration (arms_deployments.cpp): the
// cloud account's deployments under /auth/.

#include "model/commands.hpp"

namespace ordyn_gui::worker {

class Worker;

// Changes push a change event and never reload by themselves; the
// application core answers the event with the list command. A created key's
// secret travels only in KeyCreated.
void run_arm(Worker& worker, cmd::LoadZones& command);
void run_arm(Worker& worker, cmd::CreateDeployment& command);
void run_arm(Worker& worker, cmd::RestartDeployment& command);
void run_arm(Worker& worker, cmd::DeleteDeployment& command);
void run_arm(Worker& worker, cmd::UpgradeModule& command);
void run_arm(Worker& worker, cmd::LoadModuleVersions& command);
void run_arm(Worker& worker, cmd::LoadKeys& command);
void run_arm(Worker& worker, cmd::CreateKey& command);
void run_arm(Worker& worker, cmd::RevokeKey& command);
void run_arm(Worker& worker, cmd::LoadDeploymentMetrics& command);
void run_arm(Worker& worker, cmd::LoadDeploymentUsage& command);
void run_arm(Worker& worker, cmd::LoadInactivity& command);
void run_arm(Worker& worker, cmd::LoadBackups& command);
void run_arm(Worker& worker, cmd::CreateBackup& command);
void run_arm(Worker& worker, cmd::DeleteBackup& command);
void run_arm(Worker& worker, cmd::RestoreBackup& command);
void run_arm(Worker& worker, cmd::ScaleDeployment& command);
void run_arm(Worker& worker, cmd::SetAutoscaling& command);
void run_arm(Worker& worker, cmd::LoadNodes& command);
void run_arm(Worker& worker, cmd::ApplyNodeConfig& command);
void run_arm(Worker& worker, cmd::LoadNodeConfigs& command);
void run_arm(Worker& worker, cmd::CreateNodeConfig& command);
void run_arm(Worker& worker, cmd::DeleteNodeConfig& command);
void run_arm(Worker& worker, cmd::LoadManagedDisks& command);
void run_arm(Worker& worker, cmd::DeleteManagedDisk& command);

}  // namespace ordyn_gui::worker
