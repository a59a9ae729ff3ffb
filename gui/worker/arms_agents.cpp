// Agent administration: create, update and delete agents (optionally with
// their chats), usage and traces, daily limits, capabilities, the public
// endpoint, and the model providers' API keys.

#include <cstddef>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "client/chat_failure.hpp"
#include "client/endpoints/chats_agents_config.hpp"
#include "client/endpoints/server_tools.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "worker/arm_report.hpp"
#include "worker/arms_agents.hpp"
#include "worker/arms_connection.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {
namespace {

using app::AppLogLevel;
namespace endpoints = client::endpoints;
namespace json_read = ordyn_velk::json_read;
namespace server_tools = client::server_tools;

// The name the messages give an agent: its "name" when that is a text.
std::string agent_label(const Json& agent) {
    return json_read::string_or(agent, "name", "agent");
}

}  // namespace

void run_arm(Worker& worker, cmd::CreateAgent& command) {
    // The label is read before the request, so both the notice and the failure name the agent as
    // sent.
    const std::string name = agent_label(command.agent);
    // On failure the create form keeps its entry and the agent list is not reloaded; on success
    // the notice tells the form its entry was accepted.
    if (!report(
            worker, endpoints::create_agent(worker.api(), command.agent),
            refused_form("Create agent failed", fmt::format("Failed to create agent '{}'", name),
                         ev::EntryForm::Agent),
            notice(fmt::format("Created agent: {}", name), ev::EntryForm::Agent))) {
        return;
    }
    load_agents(worker.api(), worker.shared());
}

void run_arm(Worker& worker, cmd::UpdateAgent& command) {
    const std::string name = agent_label(command.agent);
    // Unlike create, the agent list is reloaded whatever the reply, so a failed update still shows
    // the server's current list.
    report(worker, endpoints::update_agent(worker.api(), command.agent_id, command.agent),
           refused_form("Update agent failed", fmt::format("Failed to update agent '{}'", name),
                        ev::EntryForm::Agent),
           notice(fmt::format("Updated agent: {}", name), ev::EntryForm::Agent));
    load_agents(worker.api(), worker.shared());
}

void run_arm(Worker& worker, cmd::DeleteAgent& command) {
    if (command.delete_chats) {
        // A listing that fails leaves the chats alone; the agent still goes.
        if (auto chats = worker.api().list_chats()) {
            // Counts every chat owned by the agent, including those with no id or whose delete
            // failed, so the info line can name more chats than were deleted.
            std::size_t selected = 0;
            for (const Json& chat : *chats) {
                const std::string* owner = json_read::string_value(chat, "agent_id");
                // Chats with no text agent_id, or with another agent's, are skipped.
                if (owner == nullptr || *owner != command.agent_id) continue;
                ++selected;
                const std::string* id = json_read::string_value(chat, "chat_id");
                // The chat's id is read from "chat_id", else from "id"; a chat with neither is
                // counted but not deleted.
                if (id == nullptr) id = json_read::string_value(chat, "id");
                if (id == nullptr) continue;
                // Each failed delete becomes its own warning and does not stop the rest; the lock
                // is held only while logging it.
                if (auto gone = worker.api().delete_chat(*id); !gone) {
                    auto state = app::expect_lock(worker.shared());
                    app::push_log(*state, AppLogLevel::Warn,
                                  fmt::format("Failed to delete chat {}: {}", app::short_id(*id),
                                              gone.error().to_string()));
                }
            }
            if (selected > 0) {
                auto state = app::expect_lock(worker.shared());
                app::push_log(
                    *state, AppLogLevel::Info,
                    fmt::format("Deleted {} chat(s) for agent '{}'", selected, command.name));
            }
        }
    }

    // The agent is deleted even when some of its chats could not be.
    auto reply = endpoints::delete_agent(worker.api(), command.agent_id);
    // Any status below 400 is success whatever the body: a reply that is not
    // JSON only fails to decode after the status was accepted.
    const bool deleted = reply.has_value() || reply.error().is_json();
    {
        auto state = app::expect_lock(worker.shared());
        if (deleted) {
            // This notice names no form, unlike create and update.
            app::push_ui_event(*state, ev::Notice{fmt::format("Deleted agent: {}", command.name)});
        } else {
            const std::string error = reply.error().to_string();
            app::push_log(*state, AppLogLevel::Error,
                          fmt::format("Delete agent failed: {}", error));
            // Passes true as report_failure does when a log line was also written.
            app::push_ui_event(*state, ev::Failure{fmt::format("Failed to delete agent '{}': {}",
                                                               command.name, error),
                                                   true});
        }
    }
    // Agents and chats are reloaded whether or not the delete worked; a failed chat listing pushes
    // no ChatsLoaded event.
    load_agents(worker.api(), worker.shared());
    if (auto chats = worker.api().list_chats()) {
        auto state = app::expect_lock(worker.shared());
        app::push_ui_event(*state, ev::ChatsLoaded{std::move(*chats)});
    }
}

void run_arm(Worker& worker, cmd::LoadAgentUsage& command) {
    // The usage reply becomes the AgentUsageLoaded payload; a failure writes one error line
    // starting "Agent usage".
    load<ev::AgentUsageLoaded>(
        worker, server_tools::run(worker.api(), server_tools::get_agent_usage(command.agent_id)),
        log_failure("Agent usage"));
}

void run_arm(Worker& worker, cmd::LoadAgentTraces& command) {
    load<ev::AgentTracesLoaded>(
        worker, server_tools::run(worker.api(), server_tools::get_agent_trace(command.agent_id)),
        log_failure("Agent traces"));
}

void run_arm(Worker& worker, cmd::SetAgentLimits& command) {
    // Limits, capabilities and the public config share one shape: a server tool call, one error
    // log line on failure, a Notice on success.
    report(worker,
           server_tools::run(worker.api(), server_tools::set_agent_limits(
                                               command.agent_id, command.max_tokens_per_day,
                                               command.max_calls_per_day,
                                               command.max_cost_usd_per_day, command.enabled)),
           log_failure("Set limits"), notice("Limits updated"));
}

void run_arm(Worker& worker, cmd::SetAgentCapabilities& command) {
    report(worker,
           server_tools::run(worker.api(), server_tools::set_agent_capabilities(
                                               command.agent_id, command.gemini_grounding,
                                               command.accept_attachments)),
           log_failure("Set capabilities"), notice("Capabilities updated"));
}

void run_arm(Worker& worker, cmd::SetAgentPublicConfig& command) {
    report(worker,
           server_tools::run(worker.api(), server_tools::set_agent_public_config(
                                               command.agent_id, command.enabled,
                                               command.anonymous_allowed, command.allowed_origins)),
           log_failure("Set public config"), notice("Public config updated"));
}

// The key itself goes only into the request body: no log entry, event or
// field of the state ever holds it.
void run_arm(Worker& worker, cmd::SetProviderKey& command) {
    // An unknown provider never reaches the server; the error is set on the state and logged.
    if (!endpoints::is_key_provider(command.provider)) {
        auto state = app::expect_lock(worker.shared());
        std::string error = fmt::format("unknown provider: {}", command.provider);
        state->provider_key_error = error;
        app::push_log(*state, AppLogLevel::Error, std::move(error));
        return;
    }
    auto reply = endpoints::set_provider_key(worker.api(), command.provider, command.api_key);
    if (!reply) {
        auto state = app::expect_lock(worker.shared());
        const std::string error = reply.error().to_string();
        // The card says it in the server's words; the log keeps the whole answer.
        state->provider_key_error = client::plain_error_text(error);
        // The log line is prefixed with the provider name and does not contain the key.
        app::push_log(*state, AppLogLevel::Error, fmt::format("{}: {}", command.provider, error));
        return;
    }
    {
        auto state = app::expect_lock(worker.shared());
        // Success clears any earlier error and records which provider was saved.
        state->provider_key_error.reset();
        state->provider_key_saved = command.provider;
        app::push_log(*state, AppLogLevel::Info,
                      fmt::format("{} API key configured", command.provider));
    }
    // The provider list is fetched again after a save; a failed fetch pushes no event and logs
    // nothing.
    if (auto providers = worker.api().list_providers()) {
        auto state = app::expect_lock(worker.shared());
        app::push_ui_event(*state, ev::ProvidersLoaded{std::move(*providers)});
    }
}

}  // namespace ordyn_gui::worker
