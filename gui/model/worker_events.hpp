/*
 * Defines each kind of event the worker sends the GUI thread as a small aggregate in ev, and
 * gathers them in the WorkerEvent sum type, where a kind's tag is its place in the list. Every
 * kind has a kName string, read by event_name, and a defaulted == over its fields, so whole events
 * can be compared. EventGroup sorts kinds into the chat-turn and management sets, and static
 * checks pin the kind count at 92 and keep those two sets apart. Adding a kind takes a struct, a
 * place in the list, a new count and at most one group.
 */
#pragma once
// WorkerEvent: the one message type by which background work reports to the
// GUI thread. The worker appends events to SharedState.events (with
// push_ui_event) after writing the state they announce, under the same lock;
// the GUI thread takes the whole queue once per frame and applies it in
// order. Each event owns its payload.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "ordyn_velk/one_of.hpp"

#include "model/shared_records.hpp"
#include "ordyn_velk/api/discovery_records.hpp"
#include "ordyn_velk/api/records.hpp"

namespace ordyn_gui::worker {

using Json = nlohmann::json;
using app::PendingToolCall;
using app::TokenUsage;
using app::ToolCallEntry;
using ordyn_velk::api::AgentEntry;
using ordyn_velk::api::DeploymentRecord;
using ordyn_velk::api::DiscoveredDatabase;

// One struct per kind, in tag order; the payload fields in their order.
namespace ev {

// A kind with no fields still needs kName, since event_name reads it from whatever kind is held;
// its defaulted == has nothing to compare, so any two events of such a kind are equal.
struct DeviceCodeReady {
    static constexpr std::string_view kName = "DeviceCodeReady";
    bool operator==(const DeviceCodeReady&) const = default;
};
struct LoginSucceeded {
    static constexpr std::string_view kName = "LoginSucceeded";
    bool operator==(const LoginSucceeded&) const = default;
};
struct LoginFailed {
    static constexpr std::string_view kName = "LoginFailed";
    std::string error;
    bool operator==(const LoginFailed&) const = default;
};
struct ServersDiscovered {
    static constexpr std::string_view kName = "ServersDiscovered";
    // servers and databases share the element type, so swapping the two at a construction site
    // still compiles; only the field names keep them apart.
    std::vector<DiscoveredDatabase> servers;
    std::vector<DiscoveredDatabase> databases;
    bool operator==(const ServersDiscovered&) const = default;
};
struct ServerConnected {
    static constexpr std::string_view kName = "ServerConnected";
    bool operator==(const ServerConnected&) const = default;
};
// Falls in neither group below, while DeploymentsChanged is in ManagementEvents. The defaulted ==
// compares the vector element by element, so it exists only if DeploymentRecord has an ==; if not,
// it is defined as deleted and only code comparing these events fails to build.
struct DeploymentsLoaded {
    static constexpr std::string_view kName = "DeploymentsLoaded";
    std::vector<DeploymentRecord> deployments;
    bool operator==(const DeploymentsLoaded&) const = default;
};
struct DeploymentConnected {
    static constexpr std::string_view kName = "DeploymentConnected";
    bool operator==(const DeploymentConnected&) const = default;
};
struct AgentsLoaded {
    static constexpr std::string_view kName = "AgentsLoaded";
    std::vector<AgentEntry> agents;
    bool operator==(const AgentsLoaded&) const = default;
};
struct AgentActivated {
    static constexpr std::string_view kName = "AgentActivated";
    // Reopened from the saved session at start (or its retry), not picked.
    bool restored = false;
    bool operator==(const AgentActivated&) const = default;
};
struct ProvidersLoaded {
    static constexpr std::string_view kName = "ProvidersLoaded";
    std::vector<std::string> providers;
    bool operator==(const ProvidersLoaded&) const = default;
};
struct ModelsLoaded {
    static constexpr std::string_view kName = "ModelsLoaded";
    std::vector<std::string> models;
    bool operator==(const ModelsLoaded&) const = default;
};
struct CollectionNamesLoaded {
    static constexpr std::string_view kName = "CollectionNamesLoaded";
    std::vector<std::string> names;
    bool operator==(const CollectionNamesLoaded&) const = default;
};
struct ChatsLoaded {
    static constexpr std::string_view kName = "ChatsLoaded";
    // Each chat stays a raw JSON value; nothing in the type fixes which members it has.
    std::vector<Json> chats;
    bool operator==(const ChatsLoaded&) const = default;
};
struct ChatSwitched {
    static constexpr std::string_view kName = "ChatSwitched";
    bool operator==(const ChatSwitched&) const = default;
};
struct StreamChunk {
    static constexpr std::string_view kName = "StreamChunk";
    // A chunk that mentions this is read by the interface as a tool event
    // (a JSON object whose member of this name is a string), not as text.
    static constexpr std::string_view kToolEventMarker = "__tool_event";
    std::string text;
    bool operator==(const StreamChunk&) const = default;
};
struct StreamThinking {
    static constexpr std::string_view kName = "StreamThinking";
    std::string text;
    bool operator==(const StreamThinking&) const = default;
};
struct StreamToolCall {
    static constexpr std::string_view kName = "StreamToolCall";
    // An absent params and a present JSON null are different states: an empty optional and an
    // optional holding Json(nullptr) compare unequal.
    std::optional<Json> params;
    std::string tool;
    bool operator==(const StreamToolCall&) const = default;
};
struct StreamToolResult {
    static constexpr std::string_view kName = "StreamToolResult";
    // Defaults to false, so a result built without setting it reads as failed; summary may be
    // absent altogether.
    bool success = false;
    std::optional<std::string> summary;
    std::string tool;
    bool operator==(const StreamToolResult&) const = default;
};
struct ToolConfirmRequested {
    static constexpr std::string_view kName = "ToolConfirmRequested";
    PendingToolCall call;
    bool operator==(const ToolConfirmRequested&) const = default;
};
struct StreamDone {
    static constexpr std::string_view kName = "StreamDone";
    std::optional<TokenUsage> token_usage;
    // token_usage and execution_time_ms are optional, so a finished turn can carry neither;
    // chat_id is a plain string, unlike the optional one in ChatCancelled and ChatFailed, so an
    // unknown id here can only be the empty string.
    std::string chat_id;
    std::optional<std::uint64_t> execution_time_ms;
    bool operator==(const StreamDone&) const = default;
};
struct CollectionAccessDenied {
    static constexpr std::string_view kName = "CollectionAccessDenied";
    std::vector<std::string> names;
    bool operator==(const CollectionAccessDenied&) const = default;
};
struct ChatCancelled {
    static constexpr std::string_view kName = "ChatCancelled";
    std::optional<std::string> chat_id;
    bool operator==(const ChatCancelled&) const = default;
};
struct ChatFailed {
    static constexpr std::string_view kName = "ChatFailed";
    std::optional<std::string> chat_id;
    std::string error;
    bool operator==(const ChatFailed&) const = default;
};
// Despite the Stream prefix, this kind is in neither group below, and neither are StreamRetrying
// and TurnUndone; both counts start at zero.
struct StreamHeartbeat {
    static constexpr std::string_view kName = "StreamHeartbeat";
    std::uint64_t idle_ms = 0;
    std::uint64_t idle_timeout_ms = 0;
    bool operator==(const StreamHeartbeat&) const = default;
};
struct StreamRetrying {
    static constexpr std::string_view kName = "StreamRetrying";
    std::uint32_t attempt = 0;
    std::uint32_t max_attempts = 0;
    std::string reason;
    // attempt and max_attempts are 32-bit and start at zero; an absent delay_ms is distinct from a
    // delay of 0 and compares unequal to it.
    std::optional<std::uint64_t> delay_ms;
    bool operator==(const StreamRetrying&) const = default;
};
struct TurnUndone {
    static constexpr std::string_view kName = "TurnUndone";
    bool operator==(const TurnUndone&) const = default;
};
struct HistoryLoaded {
    static constexpr std::string_view kName = "HistoryLoaded";
    std::vector<Json> messages;
    // The tool calls stored with each message, one list per message.
    std::vector<std::vector<ToolCallEntry>> tool_calls;
    bool operator==(const HistoryLoaded&) const = default;
};
struct MemoryLoaded {
    static constexpr std::string_view kName = "MemoryLoaded";
    // Like every kind whose one field is value, this carries an untyped Json, so nothing here
    // fixes its shape and the handler reads what it needs; two such events are equal when their
    // JSON trees are equal, compared member by member.
    Json value;
    bool operator==(const MemoryLoaded&) const = default;
};
struct CollectionsLoaded {
    static constexpr std::string_view kName = "CollectionsLoaded";
    Json value;
    bool operator==(const CollectionsLoaded&) const = default;
};
struct GoalsLoaded {
    static constexpr std::string_view kName = "GoalsLoaded";
    Json value;
    bool operator==(const GoalsLoaded&) const = default;
};
struct TasksLoaded {
    static constexpr std::string_view kName = "TasksLoaded";
    Json value;
    bool operator==(const TasksLoaded&) const = default;
};
struct TriggersLoaded {
    static constexpr std::string_view kName = "TriggersLoaded";
    Json value;
    bool operator==(const TriggersLoaded&) const = default;
};
struct SchedulesLoaded {
    static constexpr std::string_view kName = "SchedulesLoaded";
    Json value;
    bool operator==(const SchedulesLoaded&) const = default;
};
struct WebhooksLoaded {
    static constexpr std::string_view kName = "WebhooksLoaded";
    Json value;
    bool operator==(const WebhooksLoaded&) const = default;
};
struct WebhookReceiversLoaded {
    static constexpr std::string_view kName = "WebhookReceiversLoaded";
    Json value;
    bool operator==(const WebhookReceiversLoaded&) const = default;
};
struct LessonsLoaded {
    static constexpr std::string_view kName = "LessonsLoaded";
    Json value;
    bool operator==(const LessonsLoaded&) const = default;
};
struct BackendTemplatesLoaded {
    static constexpr std::string_view kName = "BackendTemplatesLoaded";
    Json value;
    bool operator==(const BackendTemplatesLoaded&) const = default;
};
// Differs from BackendTemplatesLoaded above by a single letter in its name; both carry one bare
// Json value, so pushing the wrong kind still compiles and shows only in the tag and the kName.
struct BackendTemplateLoaded {
    static constexpr std::string_view kName = "BackendTemplateLoaded";
    Json value;
    bool operator==(const BackendTemplateLoaded&) const = default;
};
struct AuditLogLoaded {
    static constexpr std::string_view kName = "AuditLogLoaded";
    Json value;
    bool operator==(const AuditLogLoaded&) const = default;
};
struct EvalsLoaded {
    static constexpr std::string_view kName = "EvalsLoaded";
    Json value;
    bool operator==(const EvalsLoaded&) const = default;
};
struct EvalRunsLoaded {
    static constexpr std::string_view kName = "EvalRunsLoaded";
    Json value;
    bool operator==(const EvalRunsLoaded&) const = default;
};
struct DeploymentStatsLoaded {
    static constexpr std::string_view kName = "DeploymentStatsLoaded";
    Json value;
    bool operator==(const DeploymentStatsLoaded&) const = default;
};
struct CustomerMemoryLoaded {
    static constexpr std::string_view kName = "CustomerMemoryLoaded";
    Json value;
    bool operator==(const CustomerMemoryLoaded&) const = default;
};
struct CustomerSessionsLoaded {
    static constexpr std::string_view kName = "CustomerSessionsLoaded";
    Json value;
    bool operator==(const CustomerSessionsLoaded&) const = default;
};
struct CustomerTranscriptLoaded {
    static constexpr std::string_view kName = "CustomerTranscriptLoaded";
    Json value;
    bool operator==(const CustomerTranscriptLoaded&) const = default;
};
struct AgentUsageLoaded {
    static constexpr std::string_view kName = "AgentUsageLoaded";
    Json value;
    bool operator==(const AgentUsageLoaded&) const = default;
};
struct AgentTracesLoaded {
    static constexpr std::string_view kName = "AgentTracesLoaded";
    Json value;
    bool operator==(const AgentTracesLoaded&) const = default;
};
struct ToolsLoaded {
    static constexpr std::string_view kName = "ToolsLoaded";
    Json value;
    bool operator==(const ToolsLoaded&) const = default;
};
struct PermissionsLoaded {
    static constexpr std::string_view kName = "PermissionsLoaded";
    Json value;
    bool operator==(const PermissionsLoaded&) const = default;
};
struct ConfigLoaded {
    static constexpr std::string_view kName = "ConfigLoaded";
    Json value;
    bool operator==(const ConfigLoaded&) const = default;
};
struct WebhookConfigsLoaded {
    static constexpr std::string_view kName = "WebhookConfigsLoaded";
    Json value;
    bool operator==(const WebhookConfigsLoaded&) const = default;
};
struct ZonesLoaded {
    static constexpr std::string_view kName = "ZonesLoaded";
    // zones and machines are two separate lists of strings; nothing in the type pairs their
    // entries by position or makes them the same length.
    std::vector<std::string> zones;
    std::vector<std::string> machines;
    bool operator==(const ZonesLoaded&) const = default;
};
struct DeploymentStarted {
    static constexpr std::string_view kName = "DeploymentStarted";
    std::string task;
    bool operator==(const DeploymentStarted&) const = default;
};
struct DeploymentTaskQueued {
    static constexpr std::string_view kName = "DeploymentTaskQueued";
    // Both fields are strings, so a positional initializer {operation, detail} with the arguments
    // swapped still compiles; designated initializers must follow this field order too, as they
    // must in every kind here.
    std::string operation;
    std::string detail;
    bool operator==(const DeploymentTaskQueued&) const = default;
};
struct DeploymentsChanged {
    static constexpr std::string_view kName = "DeploymentsChanged";
    bool operator==(const DeploymentsChanged&) const = default;
};
struct ModuleVersionsLoaded {
    static constexpr std::string_view kName = "ModuleVersionsLoaded";
    // is_latest comes first, so a positional initializer opens with the bool; nothing in the type
    // requires current_version to appear in versions.
    bool is_latest = false;
    std::string deployment_id;
    std::string module;
    std::string current_version;
    std::vector<std::string> versions;
    bool operator==(const ModuleVersionsLoaded&) const = default;
};
struct KeysLoaded {
    static constexpr std::string_view kName = "KeysLoaded";
    // Like many kinds below, this pairs its payload with a plain deployment_id string, so the
    // empty string is the only way to leave it unset.
    Json keys;
    std::string deployment_id;
    bool operator==(const KeysLoaded&) const = default;
};
struct KeysChanged {
    static constexpr std::string_view kName = "KeysChanged";
    std::string deployment_id;
    bool operator==(const KeysChanged&) const = default;
};
struct KeyCreated {
    static constexpr std::string_view kName = "KeyCreated";
    std::string deployment_id;
    std::string name;
    std::string key;
    std::string key_id;  // empty when the server did not say
    bool operator==(const KeyCreated&) const = default;
};
struct KeyRevoked {
    static constexpr std::string_view kName = "KeyRevoked";
    std::string deployment_id;
    // Field order here is key_id then name, the reverse of KeyCreated, where name comes before
    // key_id; positional initializers of the two kinds must each follow their own order.
    std::string key_id;
    std::string name;
    bool operator==(const KeyRevoked&) const = default;
};
struct DeploymentMetricsLoaded {
    static constexpr std::string_view kName = "DeploymentMetricsLoaded";
    Json metrics;
    std::string deployment_id;
    bool operator==(const DeploymentMetricsLoaded&) const = default;
};
struct DeploymentUsageLoaded {
    static constexpr std::string_view kName = "DeploymentUsageLoaded";
    Json usage;
    std::string deployment_id;
    bool operator==(const DeploymentUsageLoaded&) const = default;
};
struct InactivityLoaded {
    static constexpr std::string_view kName = "InactivityLoaded";
    Json inactivity;
    std::string deployment_id;
    bool operator==(const InactivityLoaded&) const = default;
};
struct BackupsLoaded {
    static constexpr std::string_view kName = "BackupsLoaded";
    Json backups;
    std::string deployment_id;
    bool operator==(const BackupsLoaded&) const = default;
};
struct BackupsChanged {
    static constexpr std::string_view kName = "BackupsChanged";
    std::string deployment_id;
    bool operator==(const BackupsChanged&) const = default;
};
struct BackupQueued {
    static constexpr std::string_view kName = "BackupQueued";
    std::string deployment_id;
    std::string backup;
    bool operator==(const BackupQueued&) const = default;
};
struct BackupDeleted {
    static constexpr std::string_view kName = "BackupDeleted";
    std::string deployment_id;
    std::string backup_id;
    bool operator==(const BackupDeleted&) const = default;
};
struct NodesLoaded {
    static constexpr std::string_view kName = "NodesLoaded";
    Json nodes;
    std::string deployment_id;
    bool operator==(const NodesLoaded&) const = default;
};
struct NodesChanged {
    static constexpr std::string_view kName = "NodesChanged";
    std::string deployment_id;
    bool operator==(const NodesChanged&) const = default;
};
struct NodeConfigsLoaded {
    static constexpr std::string_view kName = "NodeConfigsLoaded";
    // Unlike NodesLoaded and NodesChanged, this kind and NodeConfigsChanged carry no
    // deployment_id, only the payload.
    Json value;
    bool operator==(const NodeConfigsLoaded&) const = default;
};
struct NodeConfigsChanged {
    static constexpr std::string_view kName = "NodeConfigsChanged";
    bool operator==(const NodeConfigsChanged&) const = default;
};
struct ManagedDisksLoaded {
    static constexpr std::string_view kName = "ManagedDisksLoaded";
    Json disks;
    std::string deployment_id;
    bool operator==(const ManagedDisksLoaded&) const = default;
};
struct ManagedDisksChanged {
    static constexpr std::string_view kName = "ManagedDisksChanged";
    std::string deployment_id;
    bool operator==(const ManagedDisksChanged&) const = default;
};
struct CollectionBrowseLoaded {
    static constexpr std::string_view kName = "CollectionBrowseLoaded";
    Json value;
    bool operator==(const CollectionBrowseLoaded&) const = default;
};
struct CollectionSchemaLoaded {
    static constexpr std::string_view kName = "CollectionSchemaLoaded";
    Json value;
    bool operator==(const CollectionSchemaLoaded&) const = default;
};
struct StatusLoaded {
    static constexpr std::string_view kName = "StatusLoaded";
    Json value;
    bool operator==(const StatusLoaded&) const = default;
};
struct MetricsLoaded {
    static constexpr std::string_view kName = "MetricsLoaded";
    Json value;
    bool operator==(const MetricsLoaded&) const = default;
};
struct GoalDetailLoaded {
    static constexpr std::string_view kName = "GoalDetailLoaded";
    Json value;
    bool operator==(const GoalDetailLoaded&) const = default;
};
struct GoalTemplatesLoaded {
    static constexpr std::string_view kName = "GoalTemplatesLoaded";
    Json value;
    bool operator==(const GoalTemplatesLoaded&) const = default;
};
struct ToolExecuted {
    static constexpr std::string_view kName = "ToolExecuted";
    Json result;
    std::string tool;
    bool operator==(const ToolExecuted&) const = default;
};
struct ToolExecutionFailed {
    static constexpr std::string_view kName = "ToolExecutionFailed";
    std::string tool;
    std::string error;
    bool operator==(const ToolExecutionFailed&) const = default;
};
struct GoalStepStarted {
    static constexpr std::string_view kName = "GoalStepStarted";
    // step_index is unsigned 64-bit and defaults to 0; goal holds a whole JSON value.
    std::uint64_t step_index = 0;
    Json goal;
    bool operator==(const GoalStepStarted&) const = default;
};
struct GoalStepUpdated {
    static constexpr std::string_view kName = "GoalStepUpdated";
    std::uint64_t step_index = 0;
    Json goal;
    bool operator==(const GoalStepUpdated&) const = default;
};
struct GoalToolCall {
    static constexpr std::string_view kName = "GoalToolCall";
    // Same fields as StreamToolCall but a separate kind with its own tag: ManagementEvents holds
    // this one and ChatTurnEvents that one, so the type alone tells which handlers apply it.
    std::optional<Json> params;
    std::string tool;
    bool operator==(const GoalToolCall&) const = default;
};
struct GoalToolResult {
    static constexpr std::string_view kName = "GoalToolResult";
    bool success = false;
    std::optional<std::string> summary;
    std::string tool;
    bool operator==(const GoalToolResult&) const = default;
};
struct GoalChunk {
    static constexpr std::string_view kName = "GoalChunk";
    // Unlike StreamChunk, this kind declares no tool-event marker.
    std::string text;
    bool operator==(const GoalChunk&) const = default;
};
struct GoalCompleted {
    static constexpr std::string_view kName = "GoalCompleted";
    Json goal;
    bool operator==(const GoalCompleted&) const = default;
};
struct GoalFailed {
    static constexpr std::string_view kName = "GoalFailed";
    std::string error;
    bool operator==(const GoalFailed&) const = default;
};
// In neither group below, like the login, discovery and connection kinds at the top, so it is
// applied outside the chat-turn and management handlers.
struct SessionExpired {
    static constexpr std::string_view kName = "SessionExpired";
    bool operator==(const SessionExpired&) const = default;
};
// The forms whose entry goes to the server. A form keeps what was typed
// until the server has answered: taken, the form empties (a window closes,
// the grant's turn is asked again); refused, it stays for the user to mend,
// saying why where it is.
enum class EntryForm : std::uint8_t {
    // Values are implicit and follow the order here, from Task at 0 to Cluster at 23; since
    // FormAccepted defaults its form to Task, reordering or inserting before Task changes what a
    // default FormAccepted names.
    Task,
    Trigger,
    Schedule,
    Webhook,
    Receiver,
    Agent,
    Memory,
    CustomerMemory,
    Goal,
    GoalEdit,
    GoalPlan,
    GoalReject,
    Collection,
    Eval,
    AgentEventWebhook,
    CollectionGrant,
    ChatRename,
    CollectionOverride,
    ConfigEntry,
    TemplateGoal,
    EnvVar,
    Deployment,
    Key,
    // The last of the 24 values; the uint8_t base leaves room for 256.
    Cluster,
};

// With accepted unset this is a plain message; with a form set it also reports that form's entry
// taken, but unlike FormAccepted and Failure it carries no deployment_id to check against.
struct Notice {
    static constexpr std::string_view kName = "Notice";
    std::string text;
    std::optional<EntryForm> accepted = std::nullopt;  // the form whose entry was taken
    bool operator==(const Notice&) const = default;
};
// A form's entry was taken, with nothing to show for it but the form's
// own change.
struct FormAccepted {
    // Declared between Notice and Failure but placed last in WorkerEvent, so its tag is 91; form
    // defaults to Task, the first EntryForm value, and deployment_id to empty.
    static constexpr std::string_view kName = "FormAccepted";
    EntryForm form = EntryForm::Task;
    // A deployment window's form: the deployment the entry was for, so an
    // answer that comes after the window moved to another one is dropped.
    std::string deployment_id = {};
    bool operator==(const FormAccepted&) const = default;
};
// The form fields are flat rather than one optional record: action, reason and deployment_id are
// meant for a refused form, but nothing in the type keeps them empty when refused is unset, and
// all three default to empty.
struct Failure {
    static constexpr std::string_view kName = "Failure";
    std::string text;
    // The worker has written a log line of its own for this failure, so the
    // interface does not write another.
    bool logged = false;
    std::optional<EntryForm> refused = std::nullopt;  // the form whose entry was refused
    // With a refused form: what was refused ("Set memory 'k'") and the
    // server's answer, so the form and the toast say both.
    std::string action = {};
    std::string reason = {};
    // With a refused deployment window's form: the deployment it was for.
    std::string deployment_id = {};
    bool operator==(const Failure&) const = default;
};

}  // namespace ev

// One kind per line: the list reads and merges best that way.
// clang-format off
using WorkerEvent = ordyn_velk::OneOf<
    ev::DeviceCodeReady,
    ev::LoginSucceeded,
    ev::LoginFailed,
    ev::ServersDiscovered,
    ev::ServerConnected,
    ev::DeploymentsLoaded,
    ev::DeploymentConnected,
    ev::AgentsLoaded,
    ev::AgentActivated,
    ev::ProvidersLoaded,
    ev::ModelsLoaded,
    ev::CollectionNamesLoaded,
    ev::ChatsLoaded,
    ev::ChatSwitched,
    ev::StreamChunk,
    ev::StreamThinking,
    ev::StreamToolCall,
    ev::StreamToolResult,
    ev::ToolConfirmRequested,
    ev::StreamDone,
    ev::CollectionAccessDenied,
    ev::ChatCancelled,
    ev::ChatFailed,
    ev::StreamHeartbeat,
    ev::StreamRetrying,
    ev::TurnUndone,
    ev::HistoryLoaded,
    ev::MemoryLoaded,
    ev::CollectionsLoaded,
    ev::GoalsLoaded,
    ev::TasksLoaded,
    ev::TriggersLoaded,
    ev::SchedulesLoaded,
    ev::WebhooksLoaded,
    ev::WebhookReceiversLoaded,
    ev::LessonsLoaded,
    ev::BackendTemplatesLoaded,
    ev::BackendTemplateLoaded,
    ev::AuditLogLoaded,
    ev::EvalsLoaded,
    ev::EvalRunsLoaded,
    ev::DeploymentStatsLoaded,
    ev::CustomerMemoryLoaded,
    ev::CustomerSessionsLoaded,
    ev::CustomerTranscriptLoaded,
    ev::AgentUsageLoaded,
    ev::AgentTracesLoaded,
    ev::ToolsLoaded,
    ev::PermissionsLoaded,
    ev::ConfigLoaded,
    ev::WebhookConfigsLoaded,
    ev::ZonesLoaded,
    ev::DeploymentStarted,
    ev::DeploymentTaskQueued,
    ev::DeploymentsChanged,
    ev::ModuleVersionsLoaded,
    ev::KeysLoaded,
    ev::KeysChanged,
    ev::KeyCreated,
    ev::KeyRevoked,
    ev::DeploymentMetricsLoaded,
    ev::DeploymentUsageLoaded,
    ev::InactivityLoaded,
    ev::BackupsLoaded,
    ev::BackupsChanged,
    ev::BackupQueued,
    ev::BackupDeleted,
    ev::NodesLoaded,
    ev::NodesChanged,
    ev::NodeConfigsLoaded,
    ev::NodeConfigsChanged,
    ev::ManagedDisksLoaded,
    ev::ManagedDisksChanged,
    ev::CollectionBrowseLoaded,
    ev::CollectionSchemaLoaded,
    ev::StatusLoaded,
    ev::MetricsLoaded,
    ev::GoalDetailLoaded,
    ev::GoalTemplatesLoaded,
    ev::ToolExecuted,
    ev::ToolExecutionFailed,
    ev::GoalStepStarted,
    ev::GoalStepUpdated,
    ev::GoalToolCall,
    ev::GoalToolResult,
    ev::GoalChunk,
    ev::GoalCompleted,
    ev::GoalFailed,
    ev::SessionExpired,
    ev::Notice,
    ev::Failure,
    ev::FormAccepted>;
// clang-format on

inline constexpr std::size_t kWorkerEventKinds = 92;
// Adding or dropping a kind in the list fails this check until kWorkerEventKinds matches again;
// with 92 kinds the tags run from 0 for DeviceCodeReady to 91 for FormAccepted, with Failure at
// 90.
static_assert(WorkerEvent::size == kWorkerEventKinds);

// The tag of a kind: its position in WorkerEvent.
template <class T>
inline constexpr std::size_t event_tag = WorkerEvent::index_of<T>;

// The kinds a group of handlers applies, named by type: where a kind sits
// in WorkerEvent does not matter.
template <class... Ts>
struct EventGroup {
    // Checked when the group's class is instantiated, as the static_assert below does for both
    // groups by reading their members; a listed type outside WorkerEvent then stops the build.
    static_assert((WorkerEvent::is_alternative<Ts> && ...), "a group lists WorkerEvent kinds");
    // True when T is one of the listed kinds, and never for an empty group. T itself is not
    // checked against WorkerEvent, so a type outside it yields false rather than an error.
    template <class T>
    static constexpr bool holds = (std::is_same_v<T, Ts> || ...);
    // True when Other holds none of this group's kinds; Other needs a holds member template, as
    // any EventGroup has. One direction suffices since sharing a kind is symmetric, and an empty
    // group is disjoint from every group.
    template <class Other>
    static constexpr bool disjoint_from = (!Other::template holds<Ts> && ...);
};

// The window applies each kind in one of three groups: the chat turn,
// management (lists, deployments, direct tool runs and goal runs), and
// everything else in the event application itself.
using ChatTurnEvents =
    EventGroup<ev::StreamChunk, ev::StreamThinking, ev::StreamToolCall, ev::StreamToolResult,
               ev::ToolConfirmRequested, ev::StreamDone, ev::CollectionAccessDenied,
               ev::ChatCancelled, ev::ChatFailed, ev::HistoryLoaded>;
using ManagementEvents = EventGroup<
    ev::MemoryLoaded, ev::CollectionsLoaded, ev::GoalsLoaded, ev::TasksLoaded, ev::TriggersLoaded,
    ev::SchedulesLoaded, ev::WebhooksLoaded, ev::WebhookReceiversLoaded, ev::LessonsLoaded,
    ev::BackendTemplatesLoaded, ev::BackendTemplateLoaded, ev::AuditLogLoaded, ev::EvalsLoaded,
    ev::EvalRunsLoaded, ev::DeploymentStatsLoaded, ev::CustomerMemoryLoaded,
    ev::CustomerSessionsLoaded, ev::CustomerTranscriptLoaded, ev::AgentUsageLoaded,
    ev::AgentTracesLoaded, ev::ToolsLoaded, ev::PermissionsLoaded, ev::ConfigLoaded,
    ev::WebhookConfigsLoaded, ev::ZonesLoaded, ev::DeploymentStarted, ev::DeploymentTaskQueued,
    ev::DeploymentsChanged, ev::ModuleVersionsLoaded, ev::KeysLoaded, ev::KeysChanged,
    ev::KeyCreated, ev::KeyRevoked, ev::DeploymentMetricsLoaded, ev::DeploymentUsageLoaded,
    ev::InactivityLoaded, ev::BackupsLoaded, ev::BackupsChanged, ev::BackupQueued,
    ev::BackupDeleted, ev::NodesLoaded, ev::NodesChanged, ev::NodeConfigsLoaded,
    ev::NodeConfigsChanged, ev::ManagedDisksLoaded, ev::ManagedDisksChanged,
    ev::CollectionBrowseLoaded, ev::CollectionSchemaLoaded, ev::StatusLoaded, ev::MetricsLoaded,
    ev::GoalDetailLoaded, ev::GoalTemplatesLoaded, ev::ToolExecuted, ev::ToolExecutionFailed,
    ev::GoalStepStarted, ev::GoalStepUpdated, ev::GoalToolCall, ev::GoalToolResult, ev::GoalChunk,
    ev::GoalCompleted, ev::GoalFailed>;
// Covers only this pair: the 10 chat-turn and 61 management kinds are checked against each other,
// and the other 21 of the 92, such as Notice, Failure and the login kinds, belong to neither and
// pass.
static_assert(ChatTurnEvents::disjoint_from<ManagementEvents>, "a kind has one group");

// Works for any T: a type outside WorkerEvent gives false, so an if constexpr on it takes the else
// branch instead of stopping the build; the same holds for is_management_event.
template <class T>
inline constexpr bool is_chat_turn_event = ChatTurnEvents::holds<T>;
template <class T>
inline constexpr bool is_management_event = ManagementEvents::holds<T>;

// The kind's name, for log lines and test messages.
std::string_view event_name(const WorkerEvent& event);

}  // namespace ordyn_gui::worker
