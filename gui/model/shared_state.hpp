#pragma once
// SharedState: the one value the GUI thread and the background tasks share,
// behind one mutex. The request worker and the release check write their
// results into it; the interface reads it every frame, copying what it draws
// under a short lock. Its default is the signed-out state.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/message_list.hpp"
#include "model/shared_list.hpp"
#include "model/shared_records.hpp"
#include "model/stream_text.hpp"
#include "model/worker_events.hpp"

namespace ordyn_gui::app {

using ordyn_velk::api::AgentEntry;
using ordyn_velk::api::DeploymentRecord;
using ordyn_velk::api::DiscoveredDatabase;
using worker::WorkerEvent;

struct SharedState {
    // Lists loaded from the server, each replaced whole.
    std::vector<DiscoveredDatabase> velk_servers;
    std::vector<DiscoveredDatabase> databases;
    std::vector<DeploymentRecord> deployments;
    std::vector<AgentEntry> agents;
    std::vector<std::string> providers;
    std::vector<std::string> models;
    std::vector<std::string> collection_names;
    // The chat list draws from a snapshot it keeps until the version moves.
    SharedList<Json> chats;
    std::vector<std::string> zones;
    std::vector<std::string> machine_types;

    // Transcript and the current chat turn.
    MessageList messages;
    StreamText stream_text;
    StreamText stream_thinking;
    std::vector<ToolCallEntry> stream_tool_calls;
    std::deque<PendingToolCall> pending_tool_queue;
    std::optional<PendingToolCall> pending_tool;
    std::optional<std::string> last_user_message;
    std::optional<RetryStatus> retry_status;
    std::optional<std::string> last_chat_error;
    std::optional<std::uint32_t> context_window;
    std::optional<MonoTime> stream_started_at;
    std::optional<MonoTime> stream_activity_at;
    // Events the turns' connections brought (heartbeats aside), counted by
    // the worker as it applies them: the stall warning counts from its last
    // change, since a reply past the cut grows nothing that is drawn.
    std::uint64_t stream_received = 0;
    std::optional<HeartbeatStatus> heartbeat;
    // Tool calls of finished replies, keyed by the 64-bit hash of the reply.
    std::unordered_map<std::uint64_t, std::vector<ToolCallEntry>> tool_calls_by_text;
    std::uint64_t exec_time_total_ms = 0;  // saturating
    std::uint32_t exec_time_count = 0;     // saturating
    bool streaming = false;
    // The tools the user chose "Allow Always" for, this run, with the
    // server, deployment and agent they were chosen under.
    RememberedApprovals remembered_approvals;

    // Selections.
    std::optional<std::string> velk_server_subdomain;
    std::optional<std::string> deployment_subdomain;
    std::optional<std::string> agent_name;
    std::optional<std::string> agent_id;
    std::optional<std::string> model;  // "{provider}/{model}" after a model change
    std::optional<std::string> chat_id;

    // Sign-in.
    std::optional<DeviceCodePrompt> device_code;
    // Stops the sign-in that waits for the user at the identity provider;
    // the interface triggers it (Cancel) while the worker is busy polling.
    std::optional<std::stop_source> signin_cancel;
    std::optional<std::string> user_name;
    std::optional<std::string> access_token;  // this run only, never saved
    std::optional<std::string> auth0_refresh_token;
    // What the sign-in screen says after a restore from the saved session
    // did not get through: a failure worth trying again, or a session the
    // server refused.
    std::optional<ReconnectFailure> reconnect_failure;
    bool session_expired = false;

    // Update notice and screen.
    std::optional<UpdateNotice> update_available;
    Screen screen = screen::Login{};
    bool update_dismissed = false;

    // Panel caches: the server's last answer for each Manage list and window.
    std::optional<Json> orchestration_tree;
    std::optional<Json> memory_entries;
    std::optional<Json> collections_info;
    std::optional<Json> goals;
    std::optional<Json> tasks;
    std::optional<Json> tools;
    std::optional<Json> permissions;
    std::optional<Json> config;
    std::optional<Json> webhook_configs;
    std::optional<Json> triggers;
    std::optional<Json> schedules;
    std::optional<Json> audit_log;
    std::optional<Json> evals;
    std::optional<Json> eval_runs;
    std::optional<Json> deployment_stats;
    std::optional<Json> customer_memory;
    std::optional<Json> customer_sessions;
    std::optional<Json> customer_transcript;
    std::optional<Json> agent_usage;
    std::optional<Json> agent_traces;
    std::optional<Json> webhooks;
    std::optional<Json> webhook_receivers;
    std::optional<Json> lessons;
    std::optional<Json> backend_templates;
    std::optional<Json> backend_template_result;
    std::optional<Json> collection_page;
    std::optional<Json> server_status;
    std::optional<Json> server_metrics;
    std::optional<Json> goal_detail;
    std::optional<Json> goal_templates;
    std::optional<Json> tool_result;
    // Moves on each time a panel cache above is replaced: the Manage lists
    // read their rows again only then.
    std::uint64_t panel_version = 0;

    // The running goal and its step, the provider key form's refusal, the
    // record browser's page size, and the Manage window's busy flags.
    std::optional<std::uint64_t> goal_run_step;
    std::optional<std::string> provider_key_error;
    // The provider whose key the server has just taken: its row lets go of
    // the typed key (a refused key stays in its field to be mended).
    std::optional<std::string> provider_key_saved;
    std::optional<std::string> running_goal_id;
    std::uint64_t browse_page_size = 20;
    bool panel_loading = false;
    bool tool_running = false;

    // Progress flags.
    bool connecting = false;
    bool deployments_loading = false;
    bool agents_loading = false;
    bool chat_auto_resumed = false;

    // The interface's log list (oldest first, at most 1000 between pushes)
    // and the queue from the background to the interface (no limit).
    LogList logs;
    std::vector<WorkerEvent> events;
};

// Where a list event is cached, and whether it ends the Manage window's
// loading state: kept beside the caches, so a new list names its cache and
// its event in one place. The kept ones arrive beside a list a panel may
// still be waiting for, so they leave its loading state alone.
struct CacheSlot {
    std::optional<Json> SharedState::*cache;
    bool clears_loading;
};

template <class E>
inline constexpr std::optional<CacheSlot> kCacheSlot = std::nullopt;

// clang-format off
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::MemoryLoaded> = CacheSlot{&SharedState::memory_entries, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::CollectionsLoaded> = CacheSlot{&SharedState::collections_info, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::GoalsLoaded> = CacheSlot{&SharedState::goals, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::TasksLoaded> = CacheSlot{&SharedState::tasks, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::TriggersLoaded> = CacheSlot{&SharedState::triggers, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::SchedulesLoaded> = CacheSlot{&SharedState::schedules, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::WebhooksLoaded> = CacheSlot{&SharedState::webhooks, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::WebhookReceiversLoaded> = CacheSlot{&SharedState::webhook_receivers, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::LessonsLoaded> = CacheSlot{&SharedState::lessons, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::BackendTemplatesLoaded> = CacheSlot{&SharedState::backend_templates, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::BackendTemplateLoaded> = CacheSlot{&SharedState::backend_template_result, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::AuditLogLoaded> = CacheSlot{&SharedState::audit_log, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::EvalsLoaded> = CacheSlot{&SharedState::evals, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::EvalRunsLoaded> = CacheSlot{&SharedState::eval_runs, false};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::DeploymentStatsLoaded> = CacheSlot{&SharedState::deployment_stats, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::CustomerMemoryLoaded> = CacheSlot{&SharedState::customer_memory, false};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::CustomerSessionsLoaded> = CacheSlot{&SharedState::customer_sessions, false};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::CustomerTranscriptLoaded> = CacheSlot{&SharedState::customer_transcript, false};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::AgentUsageLoaded> = CacheSlot{&SharedState::agent_usage, false};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::AgentTracesLoaded> = CacheSlot{&SharedState::agent_traces, false};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::ToolsLoaded> = CacheSlot{&SharedState::tools, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::PermissionsLoaded> = CacheSlot{&SharedState::permissions, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::ConfigLoaded> = CacheSlot{&SharedState::config, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::WebhookConfigsLoaded> = CacheSlot{&SharedState::webhook_configs, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::CollectionBrowseLoaded> = CacheSlot{&SharedState::collection_page, true};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::StatusLoaded> = CacheSlot{&SharedState::server_status, false};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::MetricsLoaded> = CacheSlot{&SharedState::server_metrics, false};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::GoalDetailLoaded> = CacheSlot{&SharedState::goal_detail, false};
template <> inline constexpr std::optional<CacheSlot> kCacheSlot<worker::ev::GoalTemplatesLoaded> = CacheSlot{&SharedState::goal_templates, true};
// clang-format on

// The mutex and the value in one shared allocation; App, the worker and the
// release check each hold a handle.
struct SharedCell {
    std::mutex mutex;
    SharedState state;
};
using SharedHandle = std::shared_ptr<SharedCell>;

SharedHandle make_shared_state();

// Exclusive access to the state for one short critical section.
class StateGuard {
  public:
    explicit StateGuard(SharedCell& cell) : lock_(cell.mutex), state_(&cell.state) {}
    SharedState& operator*() const { return *state_; }
    SharedState* operator->() const { return state_; }

  private:
    std::unique_lock<std::mutex> lock_;
    SharedState* state_;
};

}  // namespace ordyn_gui::app
