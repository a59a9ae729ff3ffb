#include "app/event_application.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "client/chat_failure.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"

namespace ordyn_gui::app {

namespace ev = worker::ev;

namespace {

// The id of a chat list entry: "chat_id" when it is a string, else "id".
std::optional<std::string> chat_entry_id(const Json& entry) {
    if (auto it = entry.find("chat_id"); it != entry.end() && it->is_string()) {
        return it->get<std::string>();
    }
    if (auto it = entry.find("id"); it != entry.end() && it->is_string()) {
        return it->get<std::string>();
    }
    return std::nullopt;
}

bool has_messages(const Json& entry) {
    const auto it = entry.find("message_count");
    if (it == entry.end()) return false;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>() > 0;
    if (it->is_number_integer()) return it->get<std::int64_t>() > 0;
    return false;
}

// The one automatic reopening of the latest chat when the chat screen shows
// an empty transcript; runs inside the lock that stored the list.
std::optional<std::string> choose_chat_to_resume(SharedState& s) {
    if (!std::holds_alternative<screen::Chat>(s.screen) || s.chat_auto_resumed) return std::nullopt;
    s.chat_auto_resumed = true;
    if (!s.messages.empty()) return std::nullopt;
    for (const Json& entry : s.chats) {
        if (!entry.is_object()) continue;
        auto id = chat_entry_id(entry);
        if (!id || !has_messages(entry)) continue;
        if (s.agent_id) {
            const auto agent = entry.find("agent_id");
            if (agent == entry.end() || !agent->is_string() ||
                agent->get<std::string>() != *s.agent_id) {
                continue;
            }
        }
        if (s.chat_id && *s.chat_id == *id) continue;
        return id;
    }
    return std::nullopt;
}

class Apply {
  public:
    Apply(App& app, worker::WorkerEvent& whole) : app_(app), whole_(whole) {}

    void operator()(ev::DeviceCodeReady&) { app_.login_error.reset(); }
    void operator()(ev::LoginSucceeded&) { app_.login_error.reset(); }
    void operator()(ev::LoginFailed& e) {
        std::string message = error_message_from_text(e.error);
        app_.login_error = message;
        push_toast(app_, ToastKind::Error, std::move(message));
    }
    void operator()(ev::ServersDiscovered& e) {
        auto s = expect_lock(app_.shared);
        s->velk_servers = std::move(e.servers);
        s->databases = std::move(e.databases);
    }
    void operator()(ev::ServerConnected&) {
        forget_tool_approvals(*expect_lock(app_.shared));
        push_toast(app_, ToastKind::Success, "Connected to velk server");
        refresh_session_file(app_.shared);
    }
    void operator()(ev::DeploymentsLoaded& e) {
        expect_lock(app_.shared)->deployments = std::move(e.deployments);
    }
    void operator()(ev::DeploymentConnected&) {
        forget_tool_approvals(*expect_lock(app_.shared));
        push_toast(app_, ToastKind::Success, "Connected to deployment");
        refresh_session_file(app_.shared);
    }
    void operator()(ev::AgentsLoaded& e) { expect_lock(app_.shared)->agents = std::move(e.agents); }
    void operator()(ev::AgentActivated& e) {
        std::optional<std::string> name, chat;
        {
            auto s = expect_lock(app_.shared);
            // Allow Always was the previous agent's (or this one's before).
            forget_tool_approvals(*s);
            name = s->agent_name;
            chat = s->chat_id;
        }
        if (name) push_toast(app_, ToastKind::Success, "Switched to " + *name);
        if (e.restored) {
            if (app_.restored_chat_guard.take_crash_notice()) {
                push_toast(app_, ToastKind::Warning, std::string(kChatLeftClosedNotice));
            } else if (chat) {
                app_.restored_chat_guard.watch(*chat);
            }
        }
        refresh_session_file(app_.shared);
    }
    void operator()(ev::ProvidersLoaded& e) {
        std::vector<std::string> kept;
        for (std::string& p : e.providers) {
            if (ordyn_velk::utf8::ascii_iequals(p, "openai") ||
                ordyn_velk::utf8::ascii_iequals(p, "anthropic") ||
                ordyn_velk::utf8::ascii_iequals(p, "gemini")) {
                kept.push_back(std::move(p));
            }
        }
        expect_lock(app_.shared)->providers = std::move(kept);
    }
    void operator()(ev::ModelsLoaded& e) { expect_lock(app_.shared)->models = std::move(e.models); }
    void operator()(ev::CollectionNamesLoaded& e) {
        expect_lock(app_.shared)->collection_names = std::move(e.names);
    }
    void operator()(ev::ChatsLoaded& e) {
        std::optional<std::string> resume;
        {
            auto s = expect_lock(app_.shared);
            s->chats = std::move(e.chats);
            resume = choose_chat_to_resume(*s);
        }
        if (resume) {
            app_.restored_chat_guard.watch(*resume);
            app_.send(worker::cmd::SwitchChat{std::move(*resume)});
        }
    }
    void operator()(ev::ChatSwitched&) { refresh_session_file(app_.shared); }

    // The worker has already written the heartbeat, the retry report and
    // the undone transcript; these only announce it.
    void operator()(ev::StreamHeartbeat&) {}
    void operator()(ev::StreamRetrying&) {}
    void operator()(ev::TurnUndone&) {}

    void operator()(ev::SessionExpired&) {
        {
            // The server has ended the session (the worker has already let go
            // of its token and the saved session): nothing of it stays
            // reachable, the breadcrumb's way back to its server, deployment
            // or agent included. The log and the update notice stay.
            auto s = expect_lock(app_.shared);
            SharedState signed_out;
            signed_out.logs = std::move(s->logs);
            signed_out.update_available = std::move(s->update_available);
            signed_out.update_dismissed = s->update_dismissed;
            // The sign-in screen says why.
            signed_out.session_expired = true;
            *s = std::move(signed_out);
        }
        push_toast(app_, ToastKind::Warning, "Session expired \u2014 please log in again");
    }
    void operator()(ev::Notice& e) {
        push_log_str(*expect_lock(app_.shared), AppLogLevel::Info, e.text);
        push_toast(app_, ToastKind::Success, std::move(e.text));
        if (e.accepted) screens::entry_form_answered(app_, *e.accepted, std::nullopt);
    }
    void operator()(ev::FormAccepted& e) {
        screens::entry_form_answered(app_, e.form, std::nullopt, e.deployment_id);
    }
    void operator()(ev::Failure& e) {
        // A refused form's toast and its own line name what was refused, in
        // the server's words: its answer alone would not say which.
        std::string message = e.action.empty()
                                  ? error_message_from_text(e.text)
                                  : e.action + ": " + error_message_from_text(e.reason);
        // Once in the log: the worker may have written the failure already.
        if (!e.logged) push_log(*expect_lock(app_.shared), AppLogLevel::Error, std::move(e.text));
        push_toast(app_, ToastKind::Error, message);
        if (e.refused)
            screens::entry_form_answered(app_, *e.refused, std::move(message), e.deployment_id);
    }

    template <class E>
    requires worker::is_chat_turn_event<E>
    void operator()(E&) { apply_chat_turn_event(app_, whole_); }
    template <class E>
    requires worker::is_management_event<E>
    void operator()(E&) { apply_management_event(app_, whole_); }

  private:
    App& app_;
    worker::WorkerEvent& whole_;
};

}  // namespace

void apply_worker_events(App& app) {
    std::vector<worker::WorkerEvent> events;
    {
        auto s = expect_lock(app.shared);
        events.swap(s->events);
    }
    for (std::size_t i = 0; i < events.size();) {
        if (const std::size_t taken = apply_reply_text_run(app, std::span(events).subspan(i))) {
            i += taken;
            continue;
        }
        visit(Apply(app, events[i]), events[i]);
        ++i;
    }
}

std::string error_message_from_text(std::string_view text) {
    return client::plain_error_text(text);
}

void push_toast(App& app, ToastKind kind, std::string text) {
    app.toasts.push_back(Toast::make(kind, std::move(text)));
}

SessionState session_selection(const SharedState& s) {
    SessionState out;
    out.velk_server_url = server_url_for(s.velk_server_subdomain, s.velk_servers);
    out.velk_server_subdomain = s.velk_server_subdomain;
    out.deployment_id = deployment_id_for(s.deployment_subdomain, s.deployments);
    out.deployment_subdomain = s.deployment_subdomain;
    out.agent_id = s.agent_id;
    out.agent_name = s.agent_name;
    out.chat_id = s.chat_id;
    out.user_name = s.user_name;
    out.auth0_refresh_token = s.auth0_refresh_token;
    return out;
}

void refresh_session_file(const SharedHandle& shared) {
    // The generation is read before the selections, so a logout in between
    // makes the merge a no-op instead of bringing the old session back.
    const std::uint64_t generation = session_generation();
    SessionState selection = session_selection(*expect_lock(shared));
    refresh_session_file(selection, generation);
}

}  // namespace ordyn_gui::app
