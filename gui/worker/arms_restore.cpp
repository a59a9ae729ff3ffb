// From a signed-in velk server to a working chat: connect a deployment,
// activate an agent with its current chat, and replay a saved session at
// start-up. Only a refusal of the saved credentials ends the saved session;
// a server that is down or slow leaves it in place to be tried again.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/session_file.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "worker/arms_connection.hpp"
#include "worker/arms_connection_detail.hpp"
#include "worker/stored_messages.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

using app::AppLogLevel;
using app::expect_lock;
using ordyn_velk::api::DiscoveredDatabase;

namespace {

// What an activation makes current.
struct Activation {
    std::string name;
    std::string id;
    std::string chat;
    std::string model;
    // False when the chat is left closed (a restore that skips it): no open
    // chat and an empty transcript.
    bool open_chat = true;
};

// Writes the activated agent, its chat and transcript, moves to the chat
// screen and announces it; the caller holds the lock.
void apply_activation(app::SharedState& state, const Activation& a, const std::vector<Json>& stored,
                      std::string_view log_prefix, bool restored) {
    state.agent_name = a.name;
    state.agent_id = a.id;
    state.model = a.model.empty() ? std::nullopt : std::optional<std::string>(a.model);
    if (a.open_chat) {
        state.chat_id = a.chat;
        state.messages = convert_chat_messages(stored, state.tool_calls_by_text);
    } else {
        state.chat_id.reset();
        state.messages.clear();
    }
    // Another agent's chat: no earlier turn of it failed here.
    state.last_chat_error.reset();
    state.screen = app::screen::Chat{};
    app::push_log(
        state, AppLogLevel::Info,
        fmt::format("{}Agent: {} | Chat: {} ({} msgs) | {}", log_prefix, a.name,
                    app::short_id(a.open_chat ? a.chat : ""), state.messages.size(), a.model));
    state.connecting = false;
    app::push_ui_event(state, ev::AgentActivated{restored});
}

std::vector<Json> stored_messages(const client::ApiClient& api, const std::string& chat) {
    auto messages = api.get_chat_messages(chat);
    return messages ? std::move(*messages) : std::vector<Json>{};
}

void push_chats(Worker& worker) {
    if (auto chats = worker.api().list_chats()) {
        app::push_ui_event(*expect_lock(worker.shared()), ev::ChatsLoaded{std::move(*chats)});
    }
}

void push_permissions(Worker& worker) {
    if (auto permissions = worker.api().get_permissions()) {
        app::push_ui_event(*expect_lock(worker.shared()),
                           ev::PermissionsLoaded{std::move(*permissions)});
    }
}

void push_collection_names(Worker& worker) {
    if (auto names = worker.api().list_collections()) {
        app::push_ui_event(*expect_lock(worker.shared()),
                           ev::CollectionNamesLoaded{std::move(*names)});
    }
}

// The sign-in screen shows at most this much of a failure's text.
constexpr std::size_t kReasonChars = 300;

// Only a refusal of the saved credentials means the session is over.
bool is_refusal(const client::ClientError& error) {
    const auto status = error.status();
    return status == std::uint16_t{401} || status == std::uint16_t{403};
}

// A restore step that failed. A refusal ends the saved session: no token,
// no file, and the sign-in screen says the session expired. Anything else
// (network, 5xx, time-out, an unreadable reply) keeps the file; the sign-in
// screen shows the reason and offers to try again.
void stop_restore(Worker& worker, const cmd::RestoreSession& command,
                  const client::ClientError& error, std::string refused_log,
                  std::string_view failed_step) {
    worker.api().clear_token();
    const bool refused = is_refusal(error);
    {
        auto state = expect_lock(worker.shared());
        state->connecting = false;
        if (refused) {
            state->reconnect_failure.reset();
            state->session_expired = true;
            app::push_log(*state, AppLogLevel::Warn, std::move(refused_log));
        } else {
            std::string reason = fmt::format("{}: {}", failed_step, error.to_string());
            app::push_log(*state, AppLogLevel::Warn,
                          fmt::format("{}. The saved session is kept.", reason));
            state->session_expired = false;
            state->reconnect_failure = app::ReconnectFailure{
                ordyn_velk::utf8::elide(app::humanize_error_text(std::move(reason)), kReasonChars),
                command.session, command.skip_chat};
        }
    }
    // After the lock: the session file is never touched under it.
    if (refused) app::delete_session();
}

}  // namespace

void load_agents(const client::ApiClient& api, const app::SharedHandle& shared) {
    auto reply = api.list_agents();
    if (!reply) {
        app::push_log(*expect_lock(shared), AppLogLevel::Warn,
                      "Agents: " + reply.error().to_string());
        return;
    }
    const std::optional<std::string> selected = expect_lock(shared)->agent_name;
    for (auto& agent : reply->agents)
        agent.active = selected && agent.name == *selected;
    app::push_ui_event(*expect_lock(shared), ev::AgentsLoaded{std::move(reply->agents)});
}

void run_arm(Worker& worker, cmd::ConnectDeployment& command) {
    {
        auto state = expect_lock(worker.shared());
        state->connecting = true;
        app::push_log(*state, AppLogLevel::Info,
                      fmt::format("Connecting to {}\u2026", command.subdomain));
    }

    const bool local = command.deployment_id == "local";
    bool connected = true;
    std::string ordyn_url;
    if (!local) {
        auto reply = worker.api().connect_deployment(command.deployment_id);
        if (reply) {
            ordyn_url = ordyn_velk::json_read::optional_string(*reply, "ordyn_url").value_or("");
        } else {
            connected = false;
            std::string text = reply.error().to_string();
            auto state = expect_lock(worker.shared());
            state->connecting = false;
            app::push_log(*state, AppLogLevel::Error, "Connect failed: " + text);
            app::push_ui_event(*state, ev::Failure{std::move(text), true});
        }
    }
    if (connected) {
        (void)worker.api().sync_config();
        auto state = expect_lock(worker.shared());
        state->connecting = false;
        state->agents_loading = true;
        state->deployment_subdomain = command.subdomain;
        state->screen = app::screen::Agents{};
        app::push_log(*state, AppLogLevel::Info,
                      local ? fmt::format("Connected to {}", command.subdomain)
                            : fmt::format("Connected to {} ({})", command.subdomain, ordyn_url));
        app::push_ui_event(*state, ev::DeploymentConnected{});
    }

    // The lists load after a failed connect as well: the server may still
    // serve the previous deployment.
    load_agents(worker.api(), worker.shared());
    expect_lock(worker.shared())->agents_loading = false;

    if (auto providers = worker.api().list_providers()) {
        auto state = expect_lock(worker.shared());
        const bool none = providers->empty();
        app::push_ui_event(*state, ev::ProvidersLoaded{std::move(*providers)});
        if (none && std::holds_alternative<app::screen::Agents>(state->screen)) {
            state->screen = app::screen::ProviderKeys{};
            app::push_log_str(*state, AppLogLevel::Info,
                              "No LLM provider keys configured - add one to continue.");
        }
    }
    push_collection_names(worker);
}

void run_arm(Worker& worker, cmd::SwitchAgent& command) {
    expect_lock(worker.shared())->connecting = true;

    auto reply = worker.api().activate_agent(command.agent_id);
    if (!reply) {
        auto state = expect_lock(worker.shared());
        state->connecting = false;
        app::push_log(*state, AppLogLevel::Error,
                      "Switch agent failed: " + reply.error().to_string());
        return;
    }
    // The selection is what the server activated, not what was asked for.
    const Activation a{
        ordyn_velk::json_read::optional_string(*reply, "agent_name").value_or("agent"),
        ordyn_velk::json_read::optional_string(*reply, "agent_id").value_or(""),
        ordyn_velk::json_read::optional_string(*reply, "chat_id").value_or(""),
        ordyn_velk::json_read::optional_string(*reply, "model").value_or("")};
    const std::vector<Json> stored = stored_messages(worker.api(), a.chat);
    apply_activation(*expect_lock(worker.shared()), a, stored, "", false);

    push_chats(worker);
    push_permissions(worker);
}

void run_arm(Worker& worker, cmd::RestoreSession& command) {
    const app::SessionState& saved = command.session;
    {
        auto state = expect_lock(worker.shared());
        app::push_log_str(*state, AppLogLevel::Info, "Reconnecting from saved session\u2026");
        state->connecting = true;
    }
    worker.api().set_base_url(saved.velk_server_url.value_or(""));
    worker.api().set_token(saved.session_token.value_or(""));

    if (auto health = worker.api().health(); !health) {
        stop_restore(worker, command, health.error(), "Saved session expired. Please log in again.",
                     "Server health check failed");
        return;
    }
    if (saved.deployment_id) {
        if (*saved.deployment_id != "local") {
            if (auto reply = worker.api().connect_deployment(*saved.deployment_id); !reply) {
                stop_restore(worker, command, reply.error(),
                             fmt::format("Deployment reconnect failed: {}. Please log in again.",
                                         reply.error().to_string()),
                             "Deployment reconnect failed");
                return;
            }
        }
        (void)worker.api().sync_config();
    }
    auto reply = worker.api().activate_agent(saved.agent_id.value_or(""));
    if (!reply) {
        stop_restore(worker, command, reply.error(),
                     fmt::format("Agent reconnect failed: {}. Please log in again.",
                                 reply.error().to_string()),
                     "Agent reconnect failed");
        return;
    }

    Activation a;
    a.name = ordyn_velk::json_read::optional_string(*reply, "agent_name")
                 .value_or(saved.agent_name.value_or("agent"));
    a.id = ordyn_velk::json_read::optional_string(*reply, "agent_id")
               .value_or(saved.agent_id.value_or(""));
    a.chat = ordyn_velk::json_read::optional_string(*reply, "chat_id")
                 .value_or(saved.chat_id.value_or(""));
    a.model = ordyn_velk::json_read::optional_string(*reply, "model").value_or("");
    a.open_chat = !command.skip_chat;
    const std::vector<Json> stored =
        a.open_chat ? stored_messages(worker.api(), a.chat) : std::vector<Json>{};
    {
        auto state = expect_lock(worker.shared());
        state->velk_server_subdomain = saved.velk_server_subdomain;
        state->deployment_subdomain = saved.deployment_subdomain;
        state->auth0_refresh_token = saved.auth0_refresh_token;
        if (saved.velk_server_subdomain) {
            state->velk_servers = {DiscoveredDatabase{*saved.velk_server_subdomain, "running",
                                                      saved.velk_server_url.value_or(""),
                                                      "saved-session", "", "", "", "", ""}};
        }
        state->user_name = saved.user_name;
        state->reconnect_failure.reset();
        state->session_expired = false;
        if (!a.open_chat) {
            // Nor may the chat list open it (or another) on its own.
            state->chat_auto_resumed = true;
            app::push_log_str(*state, AppLogLevel::Warn,
                              "The last chat was not reopened: the app closed unexpectedly while "
                              "showing it.");
        }
        apply_activation(*state, a, stored, "Reconnected! ", true);
    }

    push_chats(worker);
    push_permissions(worker);
    load_agents(worker.api(), worker.shared());
    if (auto providers = worker.api().list_providers()) {
        app::push_ui_event(*expect_lock(worker.shared()),
                           ev::ProvidersLoaded{std::move(*providers)});
    }
    push_collection_names(worker);
}

}  // namespace ordyn_gui::worker
