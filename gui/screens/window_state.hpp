#pragma once
// WindowState: what the screens read and write between frames, owned by the
// GUI thread: the two links to the rest of the program (the SharedState
// handle and the only Command sender), the open flags and selections of each
// window, the form buffers with their starting values, the toasts and the
// pending confirmation. The application's window derives from it, so the
// screens see this and never the window itself.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/chat/markdown.hpp"
#include "components/chat/message.hpp"
#include "components/measured_list.hpp"
#include "components/theme.hpp"
#include "components/toasts.hpp"
#include "model/command_sink.hpp"
#include "model/shared_records.hpp"
#include "model/shared_state.hpp"
#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/expected.hpp"
#include "screens/agent_admin_cards.hpp"
#include "screens/chat_transcript.hpp"
#include "screens/deployment_windows.hpp"
#include "screens/manage_config_state.hpp"
#include "screens/manage_goals_state.hpp"
#include "screens/manage_rows.hpp"
#include "screens/settings.hpp"
#include "ui/texture.hpp"

namespace ordyn_gui::screens {

// A dataset's cases file being read off the GUI thread.
struct EvalCasesRead {
    std::string name;  // of the dataset to create
    ordyn_velk::Receiver<ordyn_velk::Expected<nlohmann::json, std::string>> result;
};

struct WindowState {
    explicit WindowState(app::SharedHandle shared_state) : shared(std::move(shared_state)) {}

    // Sends a command without waiting; once the worker has ended the command
    // is dropped without a word.
    template <class T>
    void send(T command) {
        command_tx.send(std::move(command));
    }

    // Links to the rest of the program. The sink drops every command until
    // the window starts the worker.
    app::SharedHandle shared;
    worker::CommandSink command_tx;

    // Appearance, from the GUI settings.
    components::ThemeMode theme = components::ThemeMode::Dark;
    bool show_thinking = true;

    // Shell: side panels and the history window.
    bool show_logs_panel = false;
    bool settings_open = false;
    bool manage_open = false;
    std::uint8_t manage_tab = 0;
    bool history_window_open = false;
    // The logs panel's filter; kept while the panel is hidden.
    std::string logs_filter;
    // What the logs panel shows: a snapshot of the log and the rows the
    // filter kept, made again only when the log's version or the filter
    // changes.
    struct LogsView {
        app::LogList::Snapshot entries;
        std::optional<std::uint64_t> version;
        std::string filter;
        std::size_t considered = 0;     // the newest entries looked at
        std::vector<std::size_t> kept;  // indexes into `entries`
    } logs_view;

    // User feedback.
    std::vector<components::Toast> toasts;
    std::optional<app::PendingConfirm> pending_confirm;

    // The top bar's and the sign-in screen's logo.
    std::optional<ui::Texture> logo_texture;

    // Sign-in and goal runs.
    std::optional<std::string> login_error;
    std::vector<app::GoalRunEntry> goal_run_log;
    std::string goal_live_output;

    // Chat screen: chat list, header, composer, approval prompt.
    std::vector<std::string> queued_messages;
    std::vector<app::Json> chat_history;
    std::vector<std::vector<app::ToolCallEntry>> chat_history_tool_calls;  // one list per message
    std::string tool_prompt_message;
    std::optional<std::string> tool_prompt_call_id;
    std::string composer_text;
    // The chat list's card heights: a long list draws the cards in view.
    components::MeasuredList chat_list_rows;
    // The transcript's Markdown cache (layouts, prepared texts, diagram
    // textures), what it saw of the streaming turn last frame, and the
    // heights of its messages; the frame update empties the cache whenever
    // the screen changes.
    components::chat::MarkdownCache transcript_layout_cache;
    components::chat::StreamProgress transcript_view_state;
    TranscriptRows transcript_rows;

    // Chat windows. Set while the Rename Chat window is shown (the chat it
    // renames).
    std::optional<std::string> rename_chat_id;
    std::string rename_text;
    // Set while the Merge Strategy window is shown (the chat merged into
    // the open one); the strategy is an index into kMergeStrategies.
    std::optional<std::string> merge_source_chat_id;
    std::size_t merge_strategy = 0;

    // Agents screen.
    std::size_t agents_tab = 0;
    std::optional<std::string> editing_agent_id;
    std::optional<std::string> agent_tag_filter;
    std::optional<std::vector<std::string>> agent_tags;
    std::uint64_t agent_tags_signature = 0;
    bool scroll_agents_to_top = false;

    // Agent editor. The form's collection ticks, and the collection names
    // they belong to (a tick follows its name, not its position).
    std::vector<bool> agent_form_collections;
    std::vector<std::string> agent_form_collection_names;
    std::string agent_form_perm_default = "allow";
    std::string agent_form_perm_write = "confirm";
    std::string agent_form_perm_files = "confirm";
    std::string agent_form_perm_shell = "deny";
    std::string agent_form_name;
    std::string agent_form_provider;
    std::string agent_form_model;
    std::string agent_form_description;
    std::string agent_form_system_prompt;
    std::string agent_form_max_snippets;
    std::string agent_form_min_score;
    std::string agent_form_search_fields;

    // Agent admin cards; they keep what was typed across agents.
    std::string agent_limits_tokens;
    std::string agent_limits_calls;
    std::string agent_limits_cost;
    bool agent_limits_enabled = true;
    bool agent_caps_grounding = false;
    bool agent_caps_attachments = false;
    bool agent_public_enabled = false;
    bool agent_public_anonymous = false;
    std::string agent_public_origins;

    // Component showcase.
    bool showcase_confirm_open = false;
    std::size_t showcase_tab = 0;
    std::string showcase_name;
    std::string showcase_description;
    std::string showcase_search;
    std::size_t showcase_index_type = 0;

    // Deployments screen and deploy form.
    bool deploy_form_open = false;
    std::string deploy_form_module = "ordyn-server";
    std::string deploy_form_env = "development";
    std::string deploy_form_subdomain;
    std::size_t deploy_form_instance_index = 0;
    std::size_t deploy_form_zone_index = 0;
    std::optional<app::DeploymentTarget> deploy_restart_target;
    std::optional<app::DeploymentTarget> deploy_delete_target;
    std::string deploy_delete_typed;
    // When the list is next reloaded while a deployment is between two
    // states (ImGui time, seconds).
    double deployments_poll_at = 0;

    // Deployment windows.
    std::optional<app::UpgradeWindowState> deploy_upgrade;
    std::optional<app::KeysWindowState> deploy_keys;
    std::optional<app::DeploymentDataWindowState> deploy_analytics;
    std::optional<app::DeploymentDataWindowState> deploy_usage;
    std::optional<app::DeploymentDataWindowState> deploy_inactivity;
    std::optional<app::BackupsWindowState> deploy_backups;
    std::optional<app::ClusterWindowState> deploy_cluster;
    std::optional<app::DisksWindowState> deploy_disks;

    // Manage: Memory, Orchestrations, Lessons, Backends, Permissions and
    // Audit tabs.
    std::size_t memory_subtab = 0;
    std::string mem_form_key;
    std::string mem_form_value;
    std::string cust_mem_agent_id;
    std::string cust_mem_customer_id;
    std::string cust_mem_key;
    std::string cust_mem_value;
    std::string orch_chat_id;
    std::string lessons_agent_id;
    bool include_retired_lessons = false;
    std::string backends_category;
    std::string perm_collection_name;
    std::string audit_filter_target_type;
    std::string audit_filter_action;
    std::string audit_filter_target_id;

    // Manage: Collections tab.
    std::string coll_form_name;
    // The collection being browsed; the browser shows while it is non-empty.
    std::string coll_browse_name;
    std::uint64_t coll_browse_skip = 0;
    bool coll_show_schema = false;
    // The record in the Record Detail window; the window is open while set.
    std::optional<app::Json> coll_selected_record;
    std::optional<app::Json> collection_schema;

    // Manage: Goals tab with its windows, and Templates tab.
    GoalsTabState goals_tab;
    std::optional<app::Json> tmpl_selected;             // the template of the Use Template window
    std::map<std::string, std::string> tmpl_variables;  // typed value per variable name

    // Manage: Tasks, Triggers and Schedules tabs.
    std::string task_form_name;
    std::string task_form_trigger_kind = "interval";
    std::string task_form_trigger_value;
    std::string task_form_action_kind = "chat";
    std::string task_form_action_value;
    std::string trigger_form_name;
    std::string trigger_form_event = "insert";
    std::string trigger_form_collection;
    std::string trigger_form_agent_id;
    std::string trigger_form_prompt = "New {{event}} on {{collection}}: {{record}}";
    std::string sched_form_name;
    std::string sched_form_cron;
    std::string sched_form_function_label;
    std::string sched_form_description;
    std::string sched_form_timezone;

    // Manage: Webhooks, Lessons and Evals tabs.
    std::string webhook_form_name;
    std::string webhook_form_url;
    std::string webhook_form_secret;
    std::string webhook_form_agent_id;
    std::string webhook_form_event = "trigger.fired";
    std::string receiver_form_name;
    std::string receiver_form_function_label;
    std::string receiver_form_secret;
    std::string receiver_form_signature_header;
    std::string eval_form_name;
    std::string eval_form_cases_path;
    std::optional<EvalCasesRead> eval_cases_read;  // the cases file being read
    std::optional<std::string> eval_expanded_id;
    std::string eval_run_agent_id;

    // Manage: Config tab.
    ConfigTabState config_tab;

    // Manage: the rows of the lists, as last read from their caches.
    ManageRows manage_rows;

    // Manage: Sessions, Backends and Migration tabs.
    std::size_t migration_tool = 0;  // index into screens::migration_tools
    std::string migration_path;
    std::string migration_env_name;
    std::string migration_env_value;
    std::string backends_prefix;
    std::string sessions_agent_id;
    std::optional<std::string> sessions_open_customer;

    // The agent editor's Usage and Recent traces cards and the Settings
    // panel's Session Usage and Server Status cards, as last read from their
    // caches.
    AgentAdminRows agent_admin_rows;
    SettingsRows settings_rows;

    // Manage: the Tools and Templates tabs' cards, drawn while in view.
    CardList tool_cards;
    CardList template_cards;
};

}  // namespace ordyn_gui::screens
