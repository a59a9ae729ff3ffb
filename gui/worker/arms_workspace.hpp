/*
 * Declares one run_arm overload for each workspace and configuration command, so a caller picks
 * the arm by the command's static type; each arm takes the Worker that owns the client and the
 * shared state, and a mutable reference to its command.
 */
#pragma once
// Worker arms of the agent's workspace and configuration
// (arms_workspace.cpp): memory, collections, tools, permissions,
// configuration, status, metrics and event webhooks.

#include "model/commands.hpp"

namespace ordyn_gui::worker {

// A forward declaration is enough here because the arms only take the Worker by reference.
class Worker;

void run_arm(Worker& worker, cmd::LoadMemory& command);
void run_arm(Worker& worker, cmd::SetMemory& command);
void run_arm(Worker& worker, cmd::DeleteMemory& command);
void run_arm(Worker& worker, cmd::LoadCollections& command);
void run_arm(Worker& worker, cmd::AddCollection& command);
void run_arm(Worker& worker, cmd::RemoveCollection& command);
void run_arm(Worker& worker, cmd::BrowseCollection& command);
void run_arm(Worker& worker, cmd::LoadCollectionSchema& command);
void run_arm(Worker& worker, cmd::LoadTools& command);
void run_arm(Worker& worker, cmd::LoadPermissions& command);
void run_arm(Worker& worker, cmd::SetToolPermission& command);
void run_arm(Worker& worker, cmd::ResetToolPermission& command);
void run_arm(Worker& worker, cmd::SetCollectionPermission& command);
void run_arm(Worker& worker, cmd::GrantCollections& command);
void run_arm(Worker& worker, cmd::ResetPermissions& command);
void run_arm(Worker& worker, cmd::LoadConfig& command);
void run_arm(Worker& worker, cmd::SetConfig& command);
void run_arm(Worker& worker, cmd::LoadStatus& command);
void run_arm(Worker& worker, cmd::LoadMetrics& command);
void run_arm(Worker& worker, cmd::ExecuteTool& command);
void run_arm(Worker& worker, cmd::LoadWebhookConfigs& command);
void run_arm(Worker& worker, cmd::AddWebhookConfig& command);
void run_arm(Worker& worker, cmd::DeleteWebhookConfig& command);

}  // namespace ordyn_gui::worker
