#pragma once
// Worker arms of the agents (arms_agents.cpp): create, update, delete, usage
// and traces, the platform-admin settings of an agent, and provider keys.

#include "model/commands.hpp"

namespace ordyn_gui::worker {

class Worker;

void run_arm(Worker& worker, cmd::CreateAgent& command);
void run_arm(Worker& worker, cmd::UpdateAgent& command);
void run_arm(Worker& worker, cmd::DeleteAgent& command);
void run_arm(Worker& worker, cmd::LoadAgentUsage& command);
void run_arm(Worker& worker, cmd::LoadAgentTraces& command);
void run_arm(Worker& worker, cmd::SetAgentLimits& command);
void run_arm(Worker& worker, cmd::SetAgentCapabilities& command);
void run_arm(Worker& worker, cmd::SetAgentPublicConfig& command);
void run_arm(Worker& worker, cmd::SetProviderKey& command);

}  // namespace ordyn_gui::worker
