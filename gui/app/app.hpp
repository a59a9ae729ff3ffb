#pragma once
// App: the per-window state, owned by the GUI thread. It holds the two links
// to the rest of the program (the SharedState handle and the only Command
// sender), everything only the interface needs (flags, form buffers, toasts,
// the pending confirmation, textures, the animated background), and its
// construction starts the request worker and the release check.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/background.hpp"
#include "app/deployment_windows.hpp"
#include "app/shared_records.hpp"
#include "app/shared_state.hpp"
#include "app/shell.hpp"
#include "components/chat/markdown.hpp"
#include "components/chat/message.hpp"
#include "components/measured_list.hpp"
#include "components/theme.hpp"
#include "components/toasts.hpp"
#include "ui/texture.hpp"
#include "worker/commands.hpp"

namespace ordyn_gui::app {

using components::ThemeMode;
using components::Toast;
using components::ToastKind;

struct ScreenTransition {
    std::string previous_key;
    double started = 0.0;  // seconds of the toolkit's input clock
};

// How construction reaches the world; the program takes the defaults, tests
// and the frame benchmark replace what needs a GPU, the network or a thread.
struct AppOptions {
    // Logo and background textures; off on the headless harness.
    bool gpu_textures = true;
    // The decoded logo when the caller has it already (the window icon's
    // source); decoded here otherwise.
    std::optional<assets::RgbaImage> logo;
    // Bakes the program's fonts into the context's atlas; off on the
    // headless harness, whose atlas already holds them.
    bool install_fonts = true;
    // Seeds the background's tables; none means the process-wide generator.
    std::optional<std::uint64_t> background_seed;
    // The background's clock in seconds; none means the toolkit's clock.
    std::function<double()> scene_clock;
    // Starts the request worker with the receiving end of the channel. The
    // default spawns run_worker as a detached task.
    std::function<void(worker::CommandReceiver, SharedHandle)> start_worker;
    // Starts the release check. The default spawns it as a detached task.
    std::function<void(SharedHandle)> start_release_check;
};

class App final : public Application {
public:
    App(const CreationContext& ctx, AppOptions options = {});
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void update() override;

    // Whether the logo and the background are GPU textures (off headless).
    bool gpu_textures() const { return gpu_textures_; }
    // The time the background is painted at.
    double scene_time() const;

    // Sends a command without waiting; once the worker has ended the command
    // is dropped without a word.
    void send(worker::Command command);

    // Links to the rest of the program.
    SharedHandle shared;
    worker::CommandSender command_tx;

    // Appearance, from the GUI settings.
    ThemeMode theme = ThemeMode::Dark;
    bool show_thinking = true;

    // Shell state.
    bool show_logs_panel = false;
    bool settings_open = false;
    bool manage_open = false;
    std::uint8_t manage_tab = 0;
    bool history_window_open = false;

    // Screen transition.
    std::string last_screen_key = "Login";
    std::optional<ScreenTransition> screen_transition;

    // User feedback.
    std::vector<Toast> toasts;
    std::optional<PendingConfirm> pending_confirm;

    // Textures and background.
    std::optional<ui::Texture> logo_texture;
    BackgroundScene background;

    // Chat screen.
    std::vector<std::string> queued_messages;
    std::vector<Json> chat_history;
    std::string tool_prompt_message;
    std::optional<std::string> tool_prompt_call_id;
    // The transcript's Markdown cache (layouts, prepared texts, diagram
    // textures), what it saw of the streaming turn last frame, and the
    // heights of its messages; the frame update empties the cache whenever
    // the screen changes.
    components::chat::MarkdownCache transcript_layout_cache;
    components::chat::StreamProgress transcript_view_state;
    components::chat::TranscriptRows transcript_rows;

    // Agents screen and agent editor.
    std::size_t agents_tab = 0;
    std::optional<std::string> editing_agent_id;
    std::optional<std::string> agent_tag_filter;
    std::optional<std::vector<std::string>> agent_tags;
    std::uint64_t agent_tags_signature = 0;
    bool scroll_agents_to_top = false;
    // The agent form's collection ticks, and the collection names they
    // belong to (a tick follows its name, not its position).
    std::vector<bool> agent_form_collections;
    std::vector<std::string> agent_form_collection_names;
    std::string agent_form_perm_default = "allow";
    std::string agent_form_perm_write = "confirm";
    std::string agent_form_perm_files = "confirm";
    std::string agent_form_perm_shell = "deny";

    // Sign-in and goal runs.
    std::optional<std::string> login_error;
    std::vector<GoalRunEntry> goal_run_log;
    std::string goal_live_output;

    // Component showcase.
    bool showcase_confirm_open = false;
    std::size_t showcase_tab = 0;
    std::string showcase_name;
    std::string showcase_description;
    std::string showcase_search;
    std::size_t showcase_index_type = 0;

    // Other screens' form buffers with their starting values.
    std::string deploy_form_module = "ordyn-server";
    std::string deploy_form_env = "development";
    std::optional<UpgradeWindowState> deploy_upgrade;
    std::optional<KeysWindowState> deploy_keys;
    std::optional<DeploymentDataWindowState> deploy_analytics;
    std::optional<DeploymentDataWindowState> deploy_usage;
    std::optional<DeploymentDataWindowState> deploy_inactivity;
    std::optional<BackupsWindowState> deploy_backups;
    std::optional<ClusterWindowState> deploy_cluster;
    std::optional<DisksWindowState> deploy_disks;
    std::string task_form_trigger_kind = "interval";
    std::string task_form_action_kind = "chat";
    std::string trigger_form_event = "insert";
    std::string trigger_form_prompt = "New {{event}} on {{collection}}: {{record}}";
    std::string webhook_form_event = "trigger.fired";
    std::optional<Json> collection_schema;

    // Chat screen: chat list, header, composer, approval prompt, windows.
    std::string composer_text;
    // The chat list's card heights: a long list draws the cards in view.
    components::MeasuredList chat_list_rows;
    // Set while the Rename Chat window is shown (the chat it renames).
    std::optional<std::string> rename_chat_id;
    std::string rename_text;
    // Set while the Merge Strategy window is shown (the chat merged into
    // the open one); the strategy is an index into kMergeStrategies.
    std::optional<std::string> merge_source_chat_id;
    std::size_t merge_strategy = 0;

    // Chat transcript: bubbles, Markdown, diagrams, tool-call views.

    // Agents screen, agent editor and cards, settings, logs panel.
    // The agent form's texts (the ticks and levels are above).
    std::string agent_form_name;
    std::string agent_form_provider;
    std::string agent_form_model;
    std::string agent_form_description;
    std::string agent_form_system_prompt;
    std::string agent_form_max_snippets;
    std::string agent_form_min_score;
    std::string agent_form_search_fields;
    // The platform-admin cards keep what was typed across agents.
    std::string agent_limits_tokens;
    std::string agent_limits_calls;
    std::string agent_limits_cost;
    bool agent_limits_enabled = true;
    bool agent_caps_grounding = false;
    bool agent_caps_attachments = false;
    bool agent_public_enabled = false;
    bool agent_public_anonymous = false;
    std::string agent_public_origins;
    // The logs panel's filter; kept while the panel is hidden.
    std::string logs_filter;

    // Deployments screen, deploy form and deployment windows.
    bool deploy_form_open = false;
    std::string deploy_form_subdomain;
    std::size_t deploy_form_instance_index = 0;
    std::size_t deploy_form_zone_index = 0;
    std::optional<DeploymentTarget> deploy_restart_target;
    std::optional<DeploymentTarget> deploy_delete_target;
    std::string deploy_delete_typed;

    // Manage window.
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
    std::optional<Json> coll_selected_record;

    // Manage: Goals and Templates tabs.
    std::optional<Json> tmpl_selected;                 // the template of the Use Template window
    std::map<std::string, std::string> tmpl_variables;  // typed value per variable name

    // Manage: Tasks, Triggers and Schedules tabs.
    std::string task_form_name;
    std::string task_form_trigger_value;
    std::string task_form_action_value;
    std::string trigger_form_name;
    std::string trigger_form_collection;
    std::string trigger_form_agent_id;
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
    std::string receiver_form_name;
    std::string receiver_form_function_label;
    std::string receiver_form_secret;
    std::string receiver_form_signature_header;
    std::string eval_form_name;
    std::string eval_form_cases_path;
    std::optional<std::string> eval_expanded_id;
    std::string eval_run_agent_id;

    // Manage: Sessions, Orchestrations, Config, Backends and Migration tabs.
    std::size_t migration_tool = 0;  // index into screens::migration_tools
    std::string migration_path;
    std::string migration_env_name;
    std::string migration_env_value;
    std::string backends_prefix;
    std::string sessions_agent_id;
    std::optional<std::string> sessions_open_customer;

private:
    bool gpu_textures_ = true;
    std::function<double()> scene_clock_;
};

// The toolkit's application creator: called once on the GUI thread after
// the window and its GL context exist.
std::unique_ptr<Application> create_app(const CreationContext& ctx);

}  // namespace ordyn_gui::app
