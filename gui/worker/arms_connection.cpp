// Sign-in at the chosen velk server (the identity provider's access token
// for a session token) and the account's deployment list.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/endpoints/chats_agents_config.hpp"
#include "client/endpoints/cloud_account.hpp"
#include "client/session_file.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/api/records.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/local_probe.hpp"
#include "ordyn_velk/url.hpp"
#include "worker/arms_connection.hpp"
#include "worker/arms_connection_detail.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

using app::AppLogLevel;
using app::expect_lock;
using client::ClientError;
using ordyn_velk::api::DeploymentRecord;
using ordyn_velk::api::LoginResponse;

namespace {

constexpr std::string_view kUnreachableMessage =
    "Ordyn backend is unreachable. The service may be starting up or temporarily down.";

// The server answers a refused account with 403 and the same body as an
// accepted one, so both are read as a LoginResponse; any other failure stays
// what the client made of it.
client::Result<LoginResponse> server_login(const client::ApiClient& api,
                                           std::string_view access_token) {
    auto reply = client::endpoints::login(api, access_token);
    if (reply) return reply;
    const ClientError& error = reply.error();
    // A 403 whose body decodes as a LoginResponse is returned as a success, so judge_login, not
    // this function, turns a pending or blocked account into a refusal screen; a 403 body that
    // does not decode becomes an HTTP 403 error carrying the decode message.
    if (const auto* http = error.http_error(); http && http->status == 403) {
        auto decoded = ordyn_velk::api::decode_record<LoginResponse>(http->body);
        if (decoded) return std::move(*decoded);
        return ordyn_velk::unexpected(
            ClientError::http(403, "login response parse error: " + decoded.error()));
    }
    // A JSON failure on an otherwise answered login is recast as an HTTP 200 error with the parse
    // message, so it is reported as a bad login reply and never matches is_network in
    // looks_unreachable.
    if (const auto* json = std::get_if<ClientError::Json>(&error.value)) {
        return ordyn_velk::unexpected(
            ClientError::http(200, "login response parse error: " + json->message));
    }
    // Every other failure (transport errors, other statuses) passes through unchanged, which keeps
    // is_network visible to looks_unreachable.
    return reply;
}

// What the account-status screen shows for a refused login; open_app_url asks ConnectServer to
// open the reply's app_url, which happens only when the reply carries one.
struct Refusal {
    std::string title;
    std::string text;
    bool open_app_url = false;
};

// The first rule that matches decides; nothing means the account is let in.
std::optional<Refusal> judge_login(const LoginResponse& reply) {
    // Used only by the blocked and missing-token cases; "Login failed" when the server sent no
    // error text.
    const std::string explanation = reply.error.value_or("Login failed");
    // Order decides the screen: a reply that is pending and also lacks a token shows "Account
    // Pending Approval", not "Account Issue".
    if (reply.user_role == "pending") {
        return Refusal{"Account Pending Approval",
                       "Account pending approval. An admin will review your account shortly."};
    }
    if (reply.user_role == "blocked") {
        return Refusal{"Account Blocked", "Account blocked: " + explanation};
    }
    // The terms refusal sets open_app_url so the browser can take the user to the page where the
    // terms are accepted.
    if (reply.terms_accepted == false) {
        return Refusal{"Terms of Service Required",
                       "Terms of Service required. Accept the terms in your browser, then try "
                       "again.",
                       true};
    }
    // A reply that passes the role and terms checks but has no token is still refused, with the
    // server's explanation and the app page opened.
    if (!reply.token) return Refusal{"Account Issue", explanation, true};
    return std::nullopt;
}

// A gateway error or a server that cannot be reached. Every transport failure
// counts: a refused or dropped connection is the backend being away, whatever
// words the transport chose for it.
bool looks_unreachable(const ClientError& error, const std::string& text) {
    // The marker scan catches failures that are not network errors but whose text names a gateway
    // or refused connection, e.g. an HTTP error text containing "502".
    if (error.is_network()) return true;
    for (const char* marker :
         {"502", "temporarily unavailable", "error sending request", "connection refused"}) {
        if (text.find(marker) != std::string::npos) return true;
    }
    return false;
}

// Fixed record for a local Ordyn database found by the health probe; only full_path varies,
// holding the probed base URL.
DeploymentRecord local_database(std::string full_path) {
    DeploymentRecord r;
    r.id = "local";
    r.subdomain = "localhost";
    r.status = "running";
    r.instance_type = "local";
    r.zone = "local";
    r.env_type = "development";
    r.external_ip = "127.0.0.1";
    r.domain = "localhost";
    r.full_path = std::move(full_path);
    return r;
}

// An unset variable gives nullopt, which normalize_base_url receives along with the default base;
// a set but empty one gives an empty string.
std::optional<std::string> env_text(const char* key) {
    const char* v = std::getenv(key);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

// Holds the state lock only for this one flag write, never across a request.
void set_deployments_loading(Worker& worker, bool loading) {
    expect_lock(worker.shared())->deployments_loading = loading;
}

}  // namespace

// Missing or non-string members read as "", and a missing module_type counts as "ordyn-server"; a
// non-array input yields an empty list.
std::vector<DeploymentRecord> parse_deployment_records(const Json& array) {
    std::vector<DeploymentRecord> out;
    if (!array.is_array()) return out;
    for (const Json& element : array) {
        auto text = [&](const char* key) {
            return ordyn_velk::json_read::optional_string(element, key).value_or("");
        };
        const std::string status = text("status");
        const std::string module =
            ordyn_velk::json_read::optional_string(element, "module_type").value_or("ordyn-server");
        // Entries of another module, or in a deleted, failed or error status, are dropped; any
        // other status, including an empty one, is kept.
        if (module != "ordyn-server" || status == "deleted" || status == "failed" ||
            status == "error") {
            continue;
        }
        DeploymentRecord r;
        if (element.is_object()) {
            // node_count is set only from a non-negative integer: the unsigned case is tried
            // first, and a signed value such as -3, or a non-number, leaves the record's default.
            if (auto it = element.find("node_count"); it != element.end()) {
                if (it->is_number_unsigned()) {
                    r.node_count = it->get<std::uint64_t>();
                } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
                    r.node_count = static_cast<std::uint64_t>(it->get<std::int64_t>());
                }
            }
        }
        r.id = text("id");
        r.subdomain = text("subdomain");
        r.status = status;
        r.instance_type = text("instance_type");
        r.zone = text("zone");
        r.env_type = text("env_type");
        r.external_ip = text("external_ip");
        r.domain = text("domain");
        r.full_path = text("full_path");
        r.created_at = text("created_at");
        r.updated_at = text("updated_at");
        out.push_back(std::move(r));
    }
    return out;
}

void refresh_deployments(const client::ApiClient& api, const app::SharedHandle& shared) {
    std::vector<DeploymentRecord> list;
    // A failed request or an unexpected body simply lists nothing.
    if (auto reply = client::endpoints::list_deployments(api); reply && reply->is_object()) {
        if (auto it = reply->find("deployments"); it != reply->end() && it->is_array()) {
            list = parse_deployment_records(*it);
        }
    }
    const std::string base =
        ordyn_velk::url::normalize_base_url(env_text("DBAAS_API_URL"), "http://localhost:8080");
    // When /api/health answers, the local database goes first in the list, ahead of the server's
    // deployments.
    if (ordyn_velk::local_probe::probe_url(base, "/api/health")) {
        list.insert(list.begin(), local_database(base));
    }
    // The lock is taken only after both network calls, and the list, possibly empty, is always
    // pushed as one DeploymentsLoaded.
    auto state = expect_lock(shared);
    app::push_ui_event(*state, ev::DeploymentsLoaded{std::move(list)});
}

void run_arm(Worker& worker, cmd::ConnectServer& command) {
    std::string access_token;
    {
        // The token is read and connecting set under one lock that is released before any network
        // call; a missing token is sent as an empty string.
        auto state = expect_lock(worker.shared());
        access_token = state->access_token.value_or("");
        state->connecting = true;
        app::push_log(*state, AppLogLevel::Info,
                      fmt::format("Connecting to {}\u2026", command.subdomain));
    }
    // The base URL must be switched before server_login so the login goes to the chosen server.
    worker.api().set_base_url(command.server_url);

    auto reply = server_login(worker.api(), access_token);
    if (!reply) {
        const std::string text = reply.error().to_string();
        // Unreachable failures get the fixed message; any other failure is prefixed with "Login
        // failed: " and the client's error text.
        std::string message = looks_unreachable(reply.error(), text)
                                  ? std::string(kUnreachableMessage)
                                  : "Login failed: " + text;
        auto state = expect_lock(worker.shared());
        state->connecting = false;
        // Logged once, where the failure is shown.
        app::push_ui_event(*state, ev::Failure{std::move(message)});
        return;
    }

    // On a refusal no token is set and no session is saved; connecting is cleared, the text logged
    // as an error and the screen switched to AccountStatus with the reply's email.
    if (auto refusal = judge_login(*reply)) {
        if (refusal->open_app_url && reply->app_url) {
            (void)ordyn_velk::url::open_url(*reply->app_url);
        }
        auto state = expect_lock(worker.shared());
        state->connecting = false;
        app::push_log(*state, AppLogLevel::Error, refusal->text);
        state->screen = app::screen::AccountStatus{std::move(refusal->title),
                                                   std::move(refusal->text), reply->email};
        return;
    }

    worker.api().set_token(*reply->token);
    // The saved session is loaded first so that only the server URL, subdomain and token are
    // overwritten and its other fields are written back as they were.
    app::SessionState session = app::load_session();
    session.velk_server_url = command.server_url;
    session.velk_server_subdomain = command.subdomain;
    session.session_token = *reply->token;
    app::save_session(session);

    // The welcome line needs a non-empty name and email; name is "User" when absent, so only an
    // explicitly empty name or a missing email skips it.
    const std::string name = reply->name.value_or("User");
    {
        auto state = expect_lock(worker.shared());
        state->connecting = false;
        state->velk_server_subdomain = command.subdomain;
        state->user_name = name;
        state->screen = app::screen::Deployments{};
        // deployments_loading is set in the same lock as the screen switch, so the deployments
        // screen opens loading; set_deployments_loading clears it once refresh_deployments
        // returns.
        state->deployments_loading = true;
        if (!name.empty() && reply->email && !reply->email->empty()) {
            app::push_log(*state, AppLogLevel::Info,
                          fmt::format("Welcome, {}! ({})", name, *reply->email));
        }
        app::push_log(*state, AppLogLevel::Info, fmt::format("Connected to {}", command.subdomain));
        app::push_ui_event(*state, ev::ServerConnected{});
    }
    // Runs after the lock block closes, since refresh_deployments locks the state itself.
    refresh_deployments(worker.api(), worker.shared());
    set_deployments_loading(worker, false);
}

void run_arm(Worker& worker, cmd::RefreshDeployments& /*command*/) {
    // The same true, refresh, false bracket as after a connection, so the list shows loading for
    // the whole request.
    set_deployments_loading(worker, true);
    refresh_deployments(worker.api(), worker.shared());
    set_deployments_loading(worker, false);
}

}  // namespace ordyn_gui::worker
