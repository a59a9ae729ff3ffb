#pragma once
// Worker arms: agent, chat and workspace administration.
// Each arm is `void run_arm(Worker&, cmd::Kind&)`, defined in this area's
// sources; kinds without one fall to the template in worker/arms.hpp.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/commands.hpp"
#include "model/shared_records.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/config_keys.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::worker {

class Worker;

// Agents (arms_agents.cpp): create, update, delete, usage and traces, the
// platform-admin settings of an agent, and provider keys.
void run_arm(Worker& worker, cmd::CreateAgent& command);
void run_arm(Worker& worker, cmd::UpdateAgent& command);
void run_arm(Worker& worker, cmd::DeleteAgent& command);
void run_arm(Worker& worker, cmd::LoadAgentUsage& command);
void run_arm(Worker& worker, cmd::LoadAgentTraces& command);
void run_arm(Worker& worker, cmd::SetAgentLimits& command);
void run_arm(Worker& worker, cmd::SetAgentCapabilities& command);
void run_arm(Worker& worker, cmd::SetAgentPublicConfig& command);
void run_arm(Worker& worker, cmd::SetProviderKey& command);

// Chats and the chat model (arms_chats.cpp).
void run_arm(Worker& worker, cmd::LoadModels& command);
void run_arm(Worker& worker, cmd::LoadChats& command);
void run_arm(Worker& worker, cmd::SwitchChat& command);
void run_arm(Worker& worker, cmd::NewChat& command);
void run_arm(Worker& worker, cmd::RenameChat& command);
void run_arm(Worker& worker, cmd::DeleteChat& command);
void run_arm(Worker& worker, cmd::BranchChat& command);
void run_arm(Worker& worker, cmd::SetModel& command);
void run_arm(Worker& worker, cmd::UndoLastTurn& command);
void run_arm(Worker& worker, cmd::MergeChats& command);
void run_arm(Worker& worker, cmd::ExportChat& command);
void run_arm(Worker& worker, cmd::CompactChat& command);
void run_arm(Worker& worker, cmd::LoadHistory& command);

// The agent's workspace (arms_workspace.cpp): memory, collections, tools,
// permissions, configuration, status, metrics and event webhooks.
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
void run_arm(Worker& worker, cmd::ResetPermissions& command);
void run_arm(Worker& worker, cmd::LoadConfig& command);
void run_arm(Worker& worker, cmd::SetConfig& command);
void run_arm(Worker& worker, cmd::LoadStatus& command);
void run_arm(Worker& worker, cmd::LoadMetrics& command);
void run_arm(Worker& worker, cmd::ExecuteTool& command);
void run_arm(Worker& worker, cmd::LoadWebhookConfigs& command);
void run_arm(Worker& worker, cmd::AddWebhookConfig& command);
void run_arm(Worker& worker, cmd::DeleteWebhookConfig& command);

// Helpers of these arms, open to tests and to the other arms.
namespace admin {

using app::short_id;

using ordyn_velk::config_keys::is_secret_config_key;

// "ordyn-chat_{short id}_{%Y%m%d_%H%M%S}.json" in local time; every byte of
// the short id that could step out of the folder or break the name (path
// separators, control bytes) becomes "_", so the name is one path component.
std::string export_file_name(std::string_view chat_id, std::chrono::system_clock::time_point now);

// "exported_at": local time in RFC 3339 form with the UTC offset and a
// fraction of 3, 6 or 9 digits only when the sub-second part is not zero.
std::string rfc3339_local(std::chrono::system_clock::time_point now);

}  // namespace admin

}  // namespace ordyn_gui::worker
