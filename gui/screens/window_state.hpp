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
#include "screens/agents/agent_admin_rows.hpp"
#include "screens/agents/agent_form_state.hpp"
#include "screens/chat/chat_transcript.hpp"
#include "screens/chat/tool_call_text.hpp"
#include "screens/deployments/deployment_windows.hpp"
#include "screens/form_submission.hpp"
#include "screens/manage/tab_states.hpp"
#include "screens/settings/settings_rows.hpp"
#include "ui/texture.hpp"

namespace ordyn_gui::screens {

// The chat screen's composer: its text and the messages typed while a reply
// was streaming, sent one by one as the turns end.
struct ComposerState {
    std::vector<std::string> queued_messages;
    std::string composer_text;
};

// The tool approval prompt: the call it was opened for and the message
// typed into it, emptied when another call waits.
struct ToolPromptState {
    std::string tool_prompt_message;
    std::optional<std::string> tool_prompt_call_id;
    ToolCallBox box;
};

// The History window's messages, with the tool calls of each.
struct ChatHistoryState {
    std::vector<app::Json> chat_history;
    std::vector<std::vector<app::ToolCallEntry>> chat_history_tool_calls;  // one list per message
};

// The Rename Chat window, shown while `rename_chat_id` is set (the chat it
// renames).
struct RenameChatState {
    std::optional<std::string> rename_chat_id;
    std::string rename_text;
    FormSubmission submission;  // the window stays until the server takes the title
};

// The Merge Strategy window, shown while `merge_source_chat_id` is set (the
// chat merged into the open one); the strategy is an index into
// kMergeStrategies.
struct MergeChatState {
    std::optional<std::string> merge_source_chat_id;
    std::size_t merge_strategy = 0;
};

// The Agents screen: its tab, the agent being edited, the tag filter and
// the tags it offers.
struct AgentsScreenState {
    std::size_t agents_tab = 0;
    std::optional<std::string> editing_agent_id;
    std::optional<std::string> agent_tag_filter;
    std::optional<std::vector<std::string>> agent_tags;
    std::uint64_t agent_tags_signature = 0;
    bool scroll_agents_to_top = false;
};

// The component showcase's demo widgets.
struct ShowcaseState {
    bool confirm_open = false;
    std::size_t tab = 0;
    std::string name;
    std::string description;
    std::string search;
    std::size_t index_type = 0;
};

// The new-deployment form.
struct DeployFormState {
    bool open = false;
    std::string module = "ordyn-server";
    std::string env = "development";
    std::string subdomain;
    std::size_t instance_index = 0;
    std::size_t zone_index = 0;
    FormSubmission submission;  // the form stays open until the server takes it
};

// The Deployments screen: its restart and delete confirmations and the
// reload of a list holding a deployment between two states.
struct DeploymentsScreenState {
    std::optional<app::DeploymentTarget> deploy_restart_target;
    std::optional<app::DeploymentTarget> deploy_delete_target;
    std::string deploy_delete_typed;
    // When the list is next reloaded while a deployment is between two
    // states (ImGui time, seconds).
    double deployments_poll_at = 0;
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

    // Sign-in.
    std::optional<std::string> login_error;

    // Chat screen: chat list, header, composer, approval prompt, and the
    // History window's messages.
    ComposerState composer;
    ToolPromptState tool_prompt;
    ChatHistoryState chat_history_window;
    // The chat list's card heights: a long list draws the cards in view.
    components::MeasuredList chat_list_rows;
    // The transcript's Markdown cache (layouts, prepared texts, diagram
    // textures), what it saw of the streaming turn last frame, and the
    // heights of its messages; the frame update empties the cache whenever
    // the screen changes.
    components::chat::MarkdownCache transcript_layout_cache;
    components::chat::StreamProgress transcript_view_state;
    TranscriptRows transcript_rows;

    // Chat windows: Rename Chat and Merge Strategy.
    RenameChatState rename_chat;
    MergeChatState merge_chat;

    // Agents screen.
    AgentsScreenState agents_screen;

    // Agent editor.
    AgentFormState agent_form;

    // Agent admin cards.
    AgentAdminState agent_admin;

    // Component showcase.
    ShowcaseState showcase;

    // Deployments screen, its deploy form and its windows.
    DeployFormState deploy_form;
    DeploymentsScreenState deployments_page;
    app::DeploymentWindows deploy_windows;

    // Manage: the tabs' own states (forms, filters, selections), each
    // declared by its tab.
    TabStates tabs;

    // The agent editor's Usage and Recent traces cards and the Settings
    // panel's Session Usage and Server Status cards, as last read from their
    // caches.
    AgentAdminRows agent_admin_rows;
    SettingsRows settings_rows;
};

}  // namespace ordyn_gui::screens
