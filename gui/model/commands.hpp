#pragma once
// Command: the request the interface sends to the request worker, one kind
// per request. Sent without waiting over an unbounded channel and never
// answered directly: results come back through SharedState and WorkerEvents.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/session_file.hpp"
#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/one_of.hpp"

namespace ordyn_gui::worker {

using Json = nlohmann::json;
using app::SessionState;

// One struct per kind, in the order of the worker's command table; the
// payload fields in their order. Two fields carry a trailing underscore
// because their names are C++ keywords (delete_, template_).
namespace cmd {

struct StartLogin {
    static constexpr std::string_view kName = "StartLogin";
    std::string app_url;
    bool operator==(const StartLogin&) const = default;
};
struct Logout {
    static constexpr std::string_view kName = "Logout";
    bool operator==(const Logout&) const = default;
};
struct RestoreSession {
    static constexpr std::string_view kName = "RestoreSession";
    SessionState session;
    bool operator==(const RestoreSession&) const = default;
};
struct ConnectServer {
    static constexpr std::string_view kName = "ConnectServer";
    std::string server_url;
    std::string subdomain;
    bool operator==(const ConnectServer&) const = default;
};
struct RefreshDeployments {
    static constexpr std::string_view kName = "RefreshDeployments";
    bool operator==(const RefreshDeployments&) const = default;
};
struct ConnectDeployment {
    static constexpr std::string_view kName = "ConnectDeployment";
    std::string deployment_id;
    std::string subdomain;
    bool operator==(const ConnectDeployment&) const = default;
};
struct SwitchAgent {
    static constexpr std::string_view kName = "SwitchAgent";
    std::string agent_id;
    bool operator==(const SwitchAgent&) const = default;
};
struct SendMessage {
    static constexpr std::string_view kName = "SendMessage";
    std::string message;
    std::optional<std::string> chat_id;
    bool operator==(const SendMessage&) const = default;
};
struct StopChat {
    static constexpr std::string_view kName = "StopChat";
    bool operator==(const StopChat&) const = default;
};
struct ToolDecision {
    static constexpr std::string_view kName = "ToolDecision";
    std::string call_id;
    std::string chat_id;
    std::string tool_name;
    std::optional<std::string> message;
    Json params;
    bool approved = false;
    bool allow_always = false;
    bool operator==(const ToolDecision&) const = default;
};
struct LoadModels {
    static constexpr std::string_view kName = "LoadModels";
    std::string provider;
    bool operator==(const LoadModels&) const = default;
};
struct CreateAgent {
    static constexpr std::string_view kName = "CreateAgent";
    Json agent;
    bool operator==(const CreateAgent&) const = default;
};
struct DeleteAgent {
    static constexpr std::string_view kName = "DeleteAgent";
    std::string agent_id;
    std::string name;
    bool delete_chats = false;
    bool operator==(const DeleteAgent&) const = default;
};
struct LoadChats {
    static constexpr std::string_view kName = "LoadChats";
    bool operator==(const LoadChats&) const = default;
};
struct SwitchChat {
    static constexpr std::string_view kName = "SwitchChat";
    std::string chat_id;
    bool operator==(const SwitchChat&) const = default;
};
struct NewChat {
    static constexpr std::string_view kName = "NewChat";
    bool operator==(const NewChat&) const = default;
};
struct RenameChat {
    static constexpr std::string_view kName = "RenameChat";
    std::string chat_id;
    std::string title;
    bool operator==(const RenameChat&) const = default;
};
struct DeleteChat {
    static constexpr std::string_view kName = "DeleteChat";
    std::string chat_id;
    bool operator==(const DeleteChat&) const = default;
};
struct BranchChat {
    static constexpr std::string_view kName = "BranchChat";
    std::string parent_chat_id;
    std::uint64_t branch_point_idx = 0;
    bool operator==(const BranchChat&) const = default;
};
struct SetModel {
    static constexpr std::string_view kName = "SetModel";
    std::string provider;
    std::string model;
    bool operator==(const SetModel&) const = default;
};
struct RetryMessage {
    static constexpr std::string_view kName = "RetryMessage";
    bool operator==(const RetryMessage&) const = default;
};
struct UndoLastTurn {
    static constexpr std::string_view kName = "UndoLastTurn";
    std::string chat_id;
    bool operator==(const UndoLastTurn&) const = default;
};
struct MergeChats {
    static constexpr std::string_view kName = "MergeChats";
    std::string target_chat_id;
    std::string source_chat_id;
    std::string strategy;
    bool operator==(const MergeChats&) const = default;
};
struct ExportChat {
    static constexpr std::string_view kName = "ExportChat";
    std::string chat_id;
    bool operator==(const ExportChat&) const = default;
};
struct CompactChat {
    static constexpr std::string_view kName = "CompactChat";
    bool operator==(const CompactChat&) const = default;
};
struct LoadHistory {
    static constexpr std::string_view kName = "LoadHistory";
    std::string chat_id;
    bool operator==(const LoadHistory&) const = default;
};
struct CreateTask {
    static constexpr std::string_view kName = "CreateTask";
    Json task;
    bool operator==(const CreateTask&) const = default;
};
struct UpdateAgent {
    static constexpr std::string_view kName = "UpdateAgent";
    std::string agent_id;
    Json agent;
    bool operator==(const UpdateAgent&) const = default;
};
struct LoadMemory {
    static constexpr std::string_view kName = "LoadMemory";
    bool operator==(const LoadMemory&) const = default;
};
struct SetMemory {
    static constexpr std::string_view kName = "SetMemory";
    std::string key;
    Json value;
    bool operator==(const SetMemory&) const = default;
};
struct DeleteMemory {
    static constexpr std::string_view kName = "DeleteMemory";
    std::string key;
    bool operator==(const DeleteMemory&) const = default;
};
struct LoadCollections {
    static constexpr std::string_view kName = "LoadCollections";
    bool operator==(const LoadCollections&) const = default;
};
struct AddCollection {
    static constexpr std::string_view kName = "AddCollection";
    std::string name;
    bool operator==(const AddCollection&) const = default;
};
struct RemoveCollection {
    static constexpr std::string_view kName = "RemoveCollection";
    std::string name;
    bool operator==(const RemoveCollection&) const = default;
};
struct BrowseCollection {
    static constexpr std::string_view kName = "BrowseCollection";
    std::string collection;
    std::uint64_t limit = 0;
    std::uint64_t skip = 0;
    bool operator==(const BrowseCollection&) const = default;
};
struct LoadCollectionSchema {
    static constexpr std::string_view kName = "LoadCollectionSchema";
    std::string collection;
    bool operator==(const LoadCollectionSchema&) const = default;
};
struct LoadGoals {
    static constexpr std::string_view kName = "LoadGoals";
    bool operator==(const LoadGoals&) const = default;
};
struct CreateGoal {
    static constexpr std::string_view kName = "CreateGoal";
    std::string title;
    std::string description;
    bool operator==(const CreateGoal&) const = default;
};
struct CreateGoalWithSteps {
    static constexpr std::string_view kName = "CreateGoalWithSteps";
    std::string title;
    std::string description;
    std::vector<std::string> steps;
    bool operator==(const CreateGoalWithSteps&) const = default;
};
struct UpdateGoal {
    static constexpr std::string_view kName = "UpdateGoal";
    std::string goal_id;
    std::optional<std::string> title;
    std::optional<std::string> description;
    bool operator==(const UpdateGoal&) const = default;
};
struct UpdateGoalPlan {
    static constexpr std::string_view kName = "UpdateGoalPlan";
    std::string goal_id;
    std::vector<Json> tasks;
    bool operator==(const UpdateGoalPlan&) const = default;
};
struct DeleteGoal {
    static constexpr std::string_view kName = "DeleteGoal";
    std::string goal_id;
    bool operator==(const DeleteGoal&) const = default;
};
struct ApproveGoal {
    static constexpr std::string_view kName = "ApproveGoal";
    std::string goal_id;
    bool operator==(const ApproveGoal&) const = default;
};
struct RejectGoal {
    static constexpr std::string_view kName = "RejectGoal";
    std::string goal_id;
    std::string reason;
    bool operator==(const RejectGoal&) const = default;
};
struct LoadTasks {
    static constexpr std::string_view kName = "LoadTasks";
    bool operator==(const LoadTasks&) const = default;
};
struct DeleteTask {
    static constexpr std::string_view kName = "DeleteTask";
    std::string task_id;
    bool operator==(const DeleteTask&) const = default;
};
struct PauseTask {
    static constexpr std::string_view kName = "PauseTask";
    std::string task_id;
    bool operator==(const PauseTask&) const = default;
};
struct ResumeTask {
    static constexpr std::string_view kName = "ResumeTask";
    std::string task_id;
    bool operator==(const ResumeTask&) const = default;
};
struct LoadSchedules {
    static constexpr std::string_view kName = "LoadSchedules";
    bool operator==(const LoadSchedules&) const = default;
};
struct CreateSchedule {
    static constexpr std::string_view kName = "CreateSchedule";
    std::string name;
    std::string cron_expression;
    std::string function_label;
    std::optional<std::string> description;
    std::optional<std::string> timezone;
    bool operator==(const CreateSchedule&) const = default;
};
struct UpdateSchedule {
    static constexpr std::string_view kName = "UpdateSchedule";
    std::string id;
    bool enabled = false;
    bool operator==(const UpdateSchedule&) const = default;
};
struct DeleteSchedule {
    static constexpr std::string_view kName = "DeleteSchedule";
    std::string id;
    bool operator==(const DeleteSchedule&) const = default;
};
struct LoadTriggers {
    static constexpr std::string_view kName = "LoadTriggers";
    bool operator==(const LoadTriggers&) const = default;
};
struct CreateTrigger {
    static constexpr std::string_view kName = "CreateTrigger";
    std::string name;
    std::string collection;
    std::string event_type;
    std::string agent_id;
    std::string prompt_template;
    bool operator==(const CreateTrigger&) const = default;
};
struct UpdateTrigger {
    static constexpr std::string_view kName = "UpdateTrigger";
    std::string id;
    bool enabled = false;
    bool operator==(const UpdateTrigger&) const = default;
};
struct DeleteTrigger {
    static constexpr std::string_view kName = "DeleteTrigger";
    std::string id;
    bool operator==(const DeleteTrigger&) const = default;
};
struct LoadWebhooks {
    static constexpr std::string_view kName = "LoadWebhooks";
    bool operator==(const LoadWebhooks&) const = default;
};
struct RegisterWebhook {
    static constexpr std::string_view kName = "RegisterWebhook";
    std::string name;
    std::string event_type;
    std::string url;
    std::string secret;
    std::optional<std::string> agent_id;
    bool operator==(const RegisterWebhook&) const = default;
};
struct UpdateWebhook {
    static constexpr std::string_view kName = "UpdateWebhook";
    std::string id;
    bool enabled = false;
    bool operator==(const UpdateWebhook&) const = default;
};
struct DeleteWebhook {
    static constexpr std::string_view kName = "DeleteWebhook";
    std::string id;
    bool operator==(const DeleteWebhook&) const = default;
};
struct TestWebhook {
    static constexpr std::string_view kName = "TestWebhook";
    std::string id;
    bool operator==(const TestWebhook&) const = default;
};
struct LoadBackendTemplates {
    static constexpr std::string_view kName = "LoadBackendTemplates";
    std::optional<std::string> category;
    bool operator==(const LoadBackendTemplates&) const = default;
};
struct LoadBackendTemplate {
    static constexpr std::string_view kName = "LoadBackendTemplate";
    std::string name;
    bool operator==(const LoadBackendTemplate&) const = default;
};
struct ApplyBackendTemplate {
    static constexpr std::string_view kName = "ApplyBackendTemplate";
    std::string name;
    std::string prefix;
    bool dry_run = false;
    bool operator==(const ApplyBackendTemplate&) const = default;
};
struct LoadLessons {
    static constexpr std::string_view kName = "LoadLessons";
    std::string agent_id;
    bool include_dismissed = false;
    bool operator==(const LoadLessons&) const = default;
};
struct DismissLesson {
    static constexpr std::string_view kName = "DismissLesson";
    std::string eval_id;
    std::string agent_id;
    std::int64_t case_index = 0;
    bool include_dismissed = false;
    bool operator==(const DismissLesson&) const = default;
};
struct LoadWebhookReceivers {
    static constexpr std::string_view kName = "LoadWebhookReceivers";
    bool operator==(const LoadWebhookReceivers&) const = default;
};
struct RegisterWebhookReceiver {
    static constexpr std::string_view kName = "RegisterWebhookReceiver";
    std::string name;
    std::string function_label;
    std::string secret;
    std::optional<std::string> signature_header;
    bool operator==(const RegisterWebhookReceiver&) const = default;
};
struct DeleteWebhookReceiver {
    static constexpr std::string_view kName = "DeleteWebhookReceiver";
    std::string id;
    bool operator==(const DeleteWebhookReceiver&) const = default;
};
struct LoadAuditLog {
    static constexpr std::string_view kName = "LoadAuditLog";
    bool operator==(const LoadAuditLog&) const = default;
};
struct LoadAuditLogFiltered {
    static constexpr std::string_view kName = "LoadAuditLogFiltered";
    std::optional<std::string> target_type;
    std::optional<std::string> target_id;
    std::optional<std::string> action;
    bool operator==(const LoadAuditLogFiltered&) const = default;
};
struct LoadEvals {
    static constexpr std::string_view kName = "LoadEvals";
    bool operator==(const LoadEvals&) const = default;
};
struct CreateEval {
    static constexpr std::string_view kName = "CreateEval";
    std::string name;
    Json cases;
    bool operator==(const CreateEval&) const = default;
};
struct DeleteEval {
    static constexpr std::string_view kName = "DeleteEval";
    std::string id;
    bool operator==(const DeleteEval&) const = default;
};
struct RunEval {
    static constexpr std::string_view kName = "RunEval";
    std::string eval_id;
    std::string agent_id;
    bool operator==(const RunEval&) const = default;
};
struct LoadEvalRuns {
    static constexpr std::string_view kName = "LoadEvalRuns";
    std::optional<std::string> eval_id;
    std::optional<std::string> agent_id;
    bool operator==(const LoadEvalRuns&) const = default;
};
struct LoadDeploymentStats {
    static constexpr std::string_view kName = "LoadDeploymentStats";
    bool operator==(const LoadDeploymentStats&) const = default;
};
struct LoadCustomerMemory {
    static constexpr std::string_view kName = "LoadCustomerMemory";
    std::string agent_id;
    std::string customer_id;
    bool operator==(const LoadCustomerMemory&) const = default;
};
struct SetCustomerMemory {
    static constexpr std::string_view kName = "SetCustomerMemory";
    std::string agent_id;
    std::string customer_id;
    std::string key;
    Json value;
    bool operator==(const SetCustomerMemory&) const = default;
};
struct DeleteCustomerMemory {
    static constexpr std::string_view kName = "DeleteCustomerMemory";
    std::string agent_id;
    std::string customer_id;
    std::string key;
    bool operator==(const DeleteCustomerMemory&) const = default;
};
struct LoadCustomerSessions {
    static constexpr std::string_view kName = "LoadCustomerSessions";
    std::string agent_id;
    bool operator==(const LoadCustomerSessions&) const = default;
};
struct LoadCustomerTranscript {
    static constexpr std::string_view kName = "LoadCustomerTranscript";
    std::string agent_id;
    std::string customer_id;
    bool operator==(const LoadCustomerTranscript&) const = default;
};
struct ExportCustomerSession {
    static constexpr std::string_view kName = "ExportCustomerSession";
    std::string agent_id;
    std::string customer_id;
    std::string format;
    std::string path;
    bool operator==(const ExportCustomerSession&) const = default;
};
struct LoadAgentUsage {
    static constexpr std::string_view kName = "LoadAgentUsage";
    std::string agent_id;
    bool operator==(const LoadAgentUsage&) const = default;
};
struct LoadAgentTraces {
    static constexpr std::string_view kName = "LoadAgentTraces";
    std::string agent_id;
    bool operator==(const LoadAgentTraces&) const = default;
};
struct LoadOrchestrationTree {
    static constexpr std::string_view kName = "LoadOrchestrationTree";
    std::string parent_chat_id;
    bool operator==(const LoadOrchestrationTree&) const = default;
};
struct SetAgentLimits {
    static constexpr std::string_view kName = "SetAgentLimits";
    std::optional<std::uint64_t> max_tokens_per_day;
    std::optional<std::uint64_t> max_calls_per_day;
    std::optional<double> max_cost_usd_per_day;
    std::string agent_id;
    std::optional<bool> enabled;
    bool operator==(const SetAgentLimits&) const = default;
};
struct SetAgentCapabilities {
    static constexpr std::string_view kName = "SetAgentCapabilities";
    std::string agent_id;
    std::optional<bool> gemini_grounding;
    std::optional<bool> accept_attachments;
    bool operator==(const SetAgentCapabilities&) const = default;
};
struct SetAgentPublicConfig {
    static constexpr std::string_view kName = "SetAgentPublicConfig";
    std::string agent_id;
    std::vector<std::string> allowed_origins;
    bool enabled = false;
    bool anonymous_allowed = false;
    bool operator==(const SetAgentPublicConfig&) const = default;
};
struct LoadTools {
    static constexpr std::string_view kName = "LoadTools";
    bool operator==(const LoadTools&) const = default;
};
struct LoadPermissions {
    static constexpr std::string_view kName = "LoadPermissions";
    bool operator==(const LoadPermissions&) const = default;
};
struct SetToolPermission {
    static constexpr std::string_view kName = "SetToolPermission";
    std::string tool;
    std::string level;
    bool operator==(const SetToolPermission&) const = default;
};
struct ResetToolPermission {
    static constexpr std::string_view kName = "ResetToolPermission";
    std::string tool;
    bool operator==(const ResetToolPermission&) const = default;
};
struct SetCollectionPermission {
    static constexpr std::string_view kName = "SetCollectionPermission";
    std::string collection;
    std::optional<std::string> read;
    std::optional<std::string> write;
    std::optional<std::string> delete_;
    bool operator==(const SetCollectionPermission&) const = default;
};
struct ResetPermissions {
    static constexpr std::string_view kName = "ResetPermissions";
    bool operator==(const ResetPermissions&) const = default;
};
struct LoadConfig {
    static constexpr std::string_view kName = "LoadConfig";
    bool operator==(const LoadConfig&) const = default;
};
struct SetConfig {
    static constexpr std::string_view kName = "SetConfig";
    std::string key;
    std::string value;
    bool operator==(const SetConfig&) const = default;
};
struct LoadStatus {
    static constexpr std::string_view kName = "LoadStatus";
    bool operator==(const LoadStatus&) const = default;
};
struct LoadMetrics {
    static constexpr std::string_view kName = "LoadMetrics";
    bool operator==(const LoadMetrics&) const = default;
};
struct RefreshLogin {
    static constexpr std::string_view kName = "RefreshLogin";
    bool operator==(const RefreshLogin&) const = default;
};
struct SetProviderKey {
    static constexpr std::string_view kName = "SetProviderKey";
    std::string provider;
    std::string api_key;
    bool operator==(const SetProviderKey&) const = default;
};
struct LoadGoalDetail {
    static constexpr std::string_view kName = "LoadGoalDetail";
    std::string goal_id;
    bool operator==(const LoadGoalDetail&) const = default;
};
struct ExecuteTool {
    static constexpr std::string_view kName = "ExecuteTool";
    std::string tool;
    Json params;
    bool operator==(const ExecuteTool&) const = default;
};
struct LoadWebhookConfigs {
    static constexpr std::string_view kName = "LoadWebhookConfigs";
    bool operator==(const LoadWebhookConfigs&) const = default;
};
struct AddWebhookConfig {
    static constexpr std::string_view kName = "AddWebhookConfig";
    Json config;
    bool operator==(const AddWebhookConfig&) const = default;
};
struct DeleteWebhookConfig {
    static constexpr std::string_view kName = "DeleteWebhookConfig";
    std::uint64_t index = 0;
    bool operator==(const DeleteWebhookConfig&) const = default;
};
struct LoadZones {
    static constexpr std::string_view kName = "LoadZones";
    bool operator==(const LoadZones&) const = default;
};
struct CreateDeployment {
    static constexpr std::string_view kName = "CreateDeployment";
    Json task;
    bool operator==(const CreateDeployment&) const = default;
};
struct RestartDeployment {
    static constexpr std::string_view kName = "RestartDeployment";
    std::string deployment_id;
    std::string subdomain;
    bool operator==(const RestartDeployment&) const = default;
};
struct DeleteDeployment {
    static constexpr std::string_view kName = "DeleteDeployment";
    std::string deployment_id;
    std::string subdomain;
    bool operator==(const DeleteDeployment&) const = default;
};
struct UpgradeModule {
    static constexpr std::string_view kName = "UpgradeModule";
    std::string deployment_id;
    std::string module;
    std::string version;
    bool operator==(const UpgradeModule&) const = default;
};
struct LoadModuleVersions {
    static constexpr std::string_view kName = "LoadModuleVersions";
    std::string deployment_id;
    std::string module;
    bool operator==(const LoadModuleVersions&) const = default;
};
struct LoadKeys {
    static constexpr std::string_view kName = "LoadKeys";
    std::string deployment_id;
    bool operator==(const LoadKeys&) const = default;
};
struct CreateKey {
    static constexpr std::string_view kName = "CreateKey";
    std::string deployment_id;
    std::string label;
    std::string description;
    bool is_admin = false;
    bool operator==(const CreateKey&) const = default;
};
struct RevokeKey {
    static constexpr std::string_view kName = "RevokeKey";
    std::string deployment_id;
    std::string key_id;
    std::string label;
    bool operator==(const RevokeKey&) const = default;
};
struct LoadDeploymentMetrics {
    static constexpr std::string_view kName = "LoadDeploymentMetrics";
    std::string deployment_id;
    bool operator==(const LoadDeploymentMetrics&) const = default;
};
struct LoadDeploymentUsage {
    static constexpr std::string_view kName = "LoadDeploymentUsage";
    std::string deployment_id;
    bool operator==(const LoadDeploymentUsage&) const = default;
};
struct LoadInactivity {
    static constexpr std::string_view kName = "LoadInactivity";
    std::string deployment_id;
    bool operator==(const LoadInactivity&) const = default;
};
struct LoadBackups {
    static constexpr std::string_view kName = "LoadBackups";
    std::string deployment_id;
    bool operator==(const LoadBackups&) const = default;
};
struct CreateBackup {
    static constexpr std::string_view kName = "CreateBackup";
    std::string deployment_id;
    std::string type;
    std::string description;
    bool operator==(const CreateBackup&) const = default;
};
struct DeleteBackup {
    static constexpr std::string_view kName = "DeleteBackup";
    std::string deployment_id;
    std::string backup_id;
    bool operator==(const DeleteBackup&) const = default;
};
struct RestoreBackup {
    static constexpr std::string_view kName = "RestoreBackup";
    std::string deployment_id;
    std::string subdomain;
    std::string backup_id;
    bool operator==(const RestoreBackup&) const = default;
};
struct ScaleDeployment {
    static constexpr std::string_view kName = "ScaleDeployment";
    std::string deployment_id;
    std::string subdomain;
    std::int64_t node_count = 0;
    bool operator==(const ScaleDeployment&) const = default;
};
struct SetAutoscaling {
    static constexpr std::string_view kName = "SetAutoscaling";
    std::string deployment_id;
    std::string subdomain;
    std::int64_t min_nodes = 0;
    std::int64_t max_nodes = 0;
    bool operator==(const SetAutoscaling&) const = default;
};
struct LoadNodes {
    static constexpr std::string_view kName = "LoadNodes";
    std::string deployment_id;
    bool operator==(const LoadNodes&) const = default;
};
struct ApplyNodeConfig {
    static constexpr std::string_view kName = "ApplyNodeConfig";
    std::string deployment_id;
    std::string node_ip;
    std::string configuration_id;
    bool operator==(const ApplyNodeConfig&) const = default;
};
struct LoadNodeConfigs {
    static constexpr std::string_view kName = "LoadNodeConfigs";
    bool operator==(const LoadNodeConfigs&) const = default;
};
struct CreateNodeConfig {
    static constexpr std::string_view kName = "CreateNodeConfig";
    Json config;
    bool operator==(const CreateNodeConfig&) const = default;
};
struct DeleteNodeConfig {
    static constexpr std::string_view kName = "DeleteNodeConfig";
    std::string config_id;
    std::string name;
    bool operator==(const DeleteNodeConfig&) const = default;
};
struct LoadManagedDisks {
    static constexpr std::string_view kName = "LoadManagedDisks";
    std::string deployment_id;
    bool operator==(const LoadManagedDisks&) const = default;
};
struct DeleteManagedDisk {
    static constexpr std::string_view kName = "DeleteManagedDisk";
    std::string deployment_id;
    std::string disk_id;
    bool operator==(const DeleteManagedDisk&) const = default;
};
struct LoadGoalTemplates {
    static constexpr std::string_view kName = "LoadGoalTemplates";
    bool operator==(const LoadGoalTemplates&) const = default;
};
struct UseGoalTemplate {
    static constexpr std::string_view kName = "UseGoalTemplate";
    Json template_;
    std::map<std::string, std::string> variables;
    bool operator==(const UseGoalTemplate&) const = default;
};
struct DeleteGoalTemplate {
    static constexpr std::string_view kName = "DeleteGoalTemplate";
    std::string template_id;
    bool operator==(const DeleteGoalTemplate&) const = default;
};
struct RunGoal {
    static constexpr std::string_view kName = "RunGoal";
    std::string goal_id;
    bool operator==(const RunGoal&) const = default;
};

}  // namespace cmd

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
    cmd::RunGoal>;

inline constexpr std::size_t kCommandKinds = 135;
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

}  // namespace ordyn_gui::worker
