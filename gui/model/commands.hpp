#pragma once
// Command: the request the interface sends to the request worker, one kind
// per request. Sent without waiting over an unbounded channel and never
// answered directly: results come back through SharedState and WorkerEvents.
// The kinds are defined by group (model/commands_<group>.hpp); the dispatch
// sees them all here.

#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>

#include "model/command_sink.hpp"
#include "model/commands_agents.hpp"
#include "model/commands_automation.hpp"
#include "model/commands_chat_turn.hpp"
#include "model/commands_chats.hpp"
#include "model/commands_connection.hpp"
#include "model/commands_deployments.hpp"
#include "model/commands_goals.hpp"
#include "model/commands_insights.hpp"
#include "model/commands_lessons.hpp"
#include "model/commands_workspace.hpp"
#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/one_of.hpp"

namespace ordyn_gui::worker {

// One kind per request, in the order of the worker's command table. Two
// fields carry a trailing underscore because their names are C++ keywords
// (delete_, template_).
// One kind per line: the list reads and merges best that way.
// clang-format off
using Command = ordyn_velk::OneOf<
    cmd::StartLogin,
    cmd::Logout,
    cmd::RestoreSession,
    cmd::ConnectServer,
    cmd::RefreshDeployments,
    cmd::ConnectDeployment,
    cmd::SwitchAgent,
    cmd::SendMessage,
    cmd::StopChat,
    cmd::ToolDecision,
    cmd::LoadModels,
    cmd::CreateAgent,
    cmd::DeleteAgent,
    cmd::LoadChats,
    cmd::SwitchChat,
    cmd::NewChat,
    cmd::RenameChat,
    cmd::DeleteChat,
    cmd::BranchChat,
    cmd::SetModel,
    cmd::RetryMessage,
    cmd::UndoLastTurn,
    cmd::MergeChats,
    cmd::ExportChat,
    cmd::CompactChat,
    cmd::LoadHistory,
    cmd::CreateTask,
    cmd::UpdateAgent,
    cmd::LoadMemory,
    cmd::SetMemory,
    cmd::DeleteMemory,
    cmd::LoadCollections,
    cmd::AddCollection,
    cmd::RemoveCollection,
    cmd::BrowseCollection,
    cmd::LoadCollectionSchema,
    cmd::LoadGoals,
    cmd::CreateGoal,
    cmd::CreateGoalWithSteps,
    cmd::UpdateGoal,
    cmd::UpdateGoalPlan,
    cmd::DeleteGoal,
    cmd::ApproveGoal,
    cmd::RejectGoal,
    cmd::LoadTasks,
    cmd::DeleteTask,
    cmd::PauseTask,
    cmd::ResumeTask,
    cmd::LoadSchedules,
    cmd::CreateSchedule,
    cmd::UpdateSchedule,
    cmd::DeleteSchedule,
    cmd::LoadTriggers,
    cmd::CreateTrigger,
    cmd::UpdateTrigger,
    cmd::DeleteTrigger,
    cmd::LoadWebhooks,
    cmd::RegisterWebhook,
    cmd::UpdateWebhook,
    cmd::DeleteWebhook,
    cmd::TestWebhook,
    cmd::LoadBackendTemplates,
    cmd::LoadBackendTemplate,
    cmd::ApplyBackendTemplate,
    cmd::LoadLessons,
    cmd::DismissLesson,
    cmd::LoadWebhookReceivers,
    cmd::RegisterWebhookReceiver,
    cmd::DeleteWebhookReceiver,
    cmd::LoadAuditLog,
    cmd::LoadAuditLogFiltered,
    cmd::LoadEvals,
    cmd::CreateEval,
    cmd::DeleteEval,
    cmd::RunEval,
    cmd::LoadEvalRuns,
    cmd::LoadDeploymentStats,
    cmd::LoadCustomerMemory,
    cmd::SetCustomerMemory,
    cmd::DeleteCustomerMemory,
    cmd::LoadCustomerSessions,
    cmd::LoadCustomerTranscript,
    cmd::ExportCustomerSession,
    cmd::LoadAgentUsage,
    cmd::LoadAgentTraces,
    cmd::LoadOrchestrationTree,
    cmd::SetAgentLimits,
    cmd::SetAgentCapabilities,
    cmd::SetAgentPublicConfig,
    cmd::LoadTools,
    cmd::LoadPermissions,
    cmd::SetToolPermission,
    cmd::ResetToolPermission,
    cmd::SetCollectionPermission,
    cmd::ResetPermissions,
    cmd::LoadConfig,
    cmd::SetConfig,
    cmd::LoadStatus,
    cmd::LoadMetrics,
    cmd::RefreshLogin,
    cmd::SetProviderKey,
    cmd::LoadGoalDetail,
    cmd::ExecuteTool,
    cmd::LoadWebhookConfigs,
    cmd::AddWebhookConfig,
    cmd::DeleteWebhookConfig,
    cmd::LoadZones,
    cmd::CreateDeployment,
    cmd::RestartDeployment,
    cmd::DeleteDeployment,
    cmd::UpgradeModule,
    cmd::LoadModuleVersions,
    cmd::LoadKeys,
    cmd::CreateKey,
    cmd::RevokeKey,
    cmd::LoadDeploymentMetrics,
    cmd::LoadDeploymentUsage,
    cmd::LoadInactivity,
    cmd::LoadBackups,
    cmd::CreateBackup,
    cmd::DeleteBackup,
    cmd::RestoreBackup,
    cmd::ScaleDeployment,
    cmd::SetAutoscaling,
    cmd::LoadNodes,
    cmd::ApplyNodeConfig,
    cmd::LoadNodeConfigs,
    cmd::CreateNodeConfig,
    cmd::DeleteNodeConfig,
    cmd::LoadManagedDisks,
    cmd::DeleteManagedDisk,
    cmd::LoadGoalTemplates,
    cmd::UseGoalTemplate,
    cmd::DeleteGoalTemplate,
    cmd::RunGoal,
    cmd::GrantCollections>;
// clang-format on

inline constexpr std::size_t kCommandKinds = 136;
static_assert(Command::size == kCommandKinds);

// The position of a kind in Command.
template <class T>
inline constexpr std::size_t command_index = Command::index_of<T>;

static_assert(command_index<cmd::StartLogin> == 0);
static_assert(command_index<cmd::ToolDecision> == 9);
static_assert(command_index<cmd::UpdateAgent> == 27);
static_assert(command_index<cmd::LoadAuditLog> == 69);
static_assert(command_index<cmd::SetAgentLimits> == 86);
static_assert(command_index<cmd::RefreshLogin> == 99);
static_assert(command_index<cmd::LoadZones> == 106);
static_assert(command_index<cmd::LoadGoalTemplates> == 131);
static_assert(command_index<cmd::RunGoal> == 134);

// The kind's name, for log lines.
std::string_view command_name(const Command& command);

// The interface holds the only sender; a send fails only once the worker
// has ended, and the refused command is then dropped without notice.
using CommandSender = ordyn_velk::Sender<Command>;
using CommandReceiver = ordyn_velk::Receiver<Command>;
std::pair<CommandSender, CommandReceiver> command_channel();

// The sink the screens send through, putting each command on `sender`.
CommandSink command_sink(CommandSender sender);

// Sends a command whose kind is known only at run time.
void send_command(CommandSink& sink, Command command);

// Every kind sits in exactly one group, and every group's kinds are kinds.
using CommandGroups = std::tuple<ConnectionCommands, ChatCommands, ChatTurnCommands, AgentCommands,
                                 WorkspaceCommands, GoalCommands, AutomationCommands,
                                 InsightCommands, DeploymentCommands, LessonCommands>;
namespace detail {
template <class Group>
struct GroupKinds;
template <std::size_t Id, class... Kinds>
struct GroupKinds<CommandGroup<Id, Kinds...>> {
    static constexpr bool all_commands = (Command::is_alternative<Kinds> && ...);
};
template <class... Groups>
constexpr bool groups_cover(std::tuple<Groups...>*) {
    std::size_t id = 0;
    const bool ordered = ((Groups::id == id++) && ...);
    return ordered && (GroupKinds<Groups>::all_commands && ...) &&
           (Groups::size + ...) == Command::size;
}
}  // namespace detail
static_assert(detail::groups_cover(static_cast<CommandGroups*>(nullptr)),
              "each command kind belongs to exactly one group, numbered in order");

}  // namespace ordyn_gui::worker
