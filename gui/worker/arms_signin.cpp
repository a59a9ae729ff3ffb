// Sign-in at the identity provider (device code, then polling for the
// token), discovery of the account's velk servers and databases, the renewal
// of the access token, and logout.
//
// Tokens never reach a log entry, an event or the console: only the fixed
// texts below and the providers' error texts do.

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/session_file.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/device_flow.hpp"
#include "ordyn_velk/discovery.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/local_probe.hpp"
#include "ordyn_velk/url.hpp"
#include "worker/arms_connection.hpp"
#include "worker/arms_connection_detail.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

using app::AppLogLevel;
using app::expect_lock;
using ordyn_velk::api::DiscoveredDatabase;
namespace device_flow = ordyn_velk::device_flow;
namespace discovery = ordyn_velk::discovery;

namespace {

std::mutex g_environment_mutex;
SigninEnvironment g_environment;

// The sign-in and discovery functions fail with the core library's agent
// error; its display is what the user and the log see.
std::string agent_error(const std::string& message) {
    return "agent error: " + message;
}

device_flow::Options flow_options(const Worker& worker, const SigninEnvironment& env) {
    device_flow::Options options;
    options.now = env.now;
    options.sleep = env.sleep;
    options.stop = worker.stop_token();
    return options;
}

// A member array of the discovery reply as records; anything else is none.
std::vector<DiscoveredDatabase> member_records(const Json& reply, const char* key) {
    if (!reply.is_object()) return {};
    const auto it = reply.find(key);
    if (it == reply.end()) return {};
    return discovery::parse_discovered_databases(*it);
}

DiscoveredDatabase direct_server(std::string full_path) {
    return DiscoveredDatabase{
        "direct", "running", std::move(full_path), "local", "local", "development", "", "", ""};
}

DiscoveredDatabase local_dev_server(std::string full_path) {
    return DiscoveredDatabase{"localhost (dev)", "running",   std::move(full_path),
                              "local",           "local",     "development",
                              "127.0.0.1",       "localhost", ""};
}

std::optional<std::string> velk_api_url() {
    const char* v = std::getenv("VELK_API_URL");
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

// The account-status screen for a refused discovery, or nothing when the
// failure is a plain one.
struct AccountStatusCase {
    std::string title;
    std::string detail;
    std::optional<std::string> email;
};

struct DiscoveryFailure {
    std::string detail;
    std::optional<AccountStatusCase> status;
};

// The dashboard puts its reasons into a JSON body; the error text carries
// that body after its own prefix.
DiscoveryFailure classify_discovery_failure(const std::string& error_text) {
    DiscoveryFailure out{error_text, std::nullopt};
    const auto brace = error_text.find('{');
    if (brace == std::string::npos) return out;
    const auto parsed = ordyn_velk::json_strict::parse_outside(error_text.substr(brace));
    if (!parsed || !parsed->is_object()) return out;
    const Json& value = *parsed;

    if (auto error = ordyn_velk::json_read::optional_string(value, "error"))
        out.detail = std::move(*error);
    const auto role = ordyn_velk::json_read::optional_string(value, "user_role");
    bool terms_accepted = true;
    if (auto it = value.find("terms_accepted"); it != value.end() && it->is_boolean()) {
        terms_accepted = it->get<bool>();
    }
    std::string title;
    if (role == "no_account") {
        title = "Create Your Ordyn Account";
    } else if (role == "pending") {
        title = "Account Pending Approval";
    } else if (role == "blocked") {
        title = "Account Blocked";
    } else if (!terms_accepted) {
        title = "Terms of Service Required";
    }
    if (!title.empty()) {
        out.status = AccountStatusCase{std::move(title), out.detail,
                                       ordyn_velk::json_read::optional_string(value, "email")};
    }
    return out;
}

void discovery_failed(Worker& worker, const std::string& error_text) {
    DiscoveryFailure failure = classify_discovery_failure(error_text);
    if (failure.status && failure.status->title == "Terms of Service Required") {
        (void)ordyn_velk::url::open_url(discovery::app_url());
    }
    auto state = expect_lock(worker.shared());
    if (failure.status) {
        auto& status = *failure.status;
        app::push_log(*state, AppLogLevel::Warn, failure.detail);
        std::optional<std::string> email = status.email ? status.email : state->user_name;
        state->screen = app::screen::AccountStatus{std::move(status.title),
                                                   std::move(failure.detail), std::move(email)};
        return;
    }
    app::push_log(*state, AppLogLevel::Error, failure.detail);
    state->screen = app::screen::Login{};
    app::push_ui_event(*state, ev::LoginFailed{std::move(failure.detail)});
}

}  // namespace

void set_signin_environment(SigninEnvironment environment) {
    std::lock_guard lock(g_environment_mutex);
    g_environment = std::move(environment);
}

SigninEnvironment signin_environment() {
    std::lock_guard lock(g_environment_mutex);
    return g_environment;
}

namespace {

// The user's Cancel, not the worker's stop: back to the sign-in screen
// without a failure to show.
bool cancelled_by_user(const Worker& worker, const std::stop_source& cancel) {
    if (!cancel.stop_requested() || worker.stop_token().stop_requested()) return false;
    auto state = expect_lock(worker.shared());
    state->device_code.reset();
    state->signin_cancel.reset();
    push_log_str(*state, AppLogLevel::Info, "Sign-in cancelled.");
    return true;
}

}  // namespace

void run_arm(Worker& worker, cmd::StartLogin& command) {
    // The sign-in waits for the user for minutes inside this arm, while the
    // worker takes no other command: its own stop source lets the interface
    // cancel it, and the worker's stop reaches it as well.
    std::stop_source cancel;
    {
        auto state = expect_lock(worker.shared());
        state->signin_cancel = cancel;
        push_log_str(*state, AppLogLevel::Info, "Starting login\u2026");
    }
    std::stop_callback forward(worker.stop_token(), [cancel]() mutable { cancel.request_stop(); });

    const SigninEnvironment env = signin_environment();
    const auto idp = device_flow::identity_provider_settings();
    auto options = flow_options(worker, env);
    options.stop = cancel.get_token();

    auto code = device_flow::request_device_code(idp.domain, idp.client_id, options);
    if (cancelled_by_user(worker, cancel)) return;
    if (!code) {
        std::string text = agent_error(code.error());
        auto state = expect_lock(worker.shared());
        state->signin_cancel.reset();
        app::push_log(*state, AppLogLevel::Error, "Device code failed: " + text);
        app::push_ui_event(*state, ev::LoginFailed{std::move(text)});
        return;
    }
    auto opening = env.open_browser ? env.open_browser(code->browser_url())
                                    : ordyn_velk::url::open_url(code->browser_url());
    {
        auto state = expect_lock(worker.shared());
        state->device_code =
            app::DeviceCodePrompt{code->user_code, code->verification_uri, std::nullopt};
        app::push_ui_event(*state, ev::DeviceCodeReady{});
    }
    // Without a browser the user opens the page: the card says so. An opener
    // may take seconds to give up (xdg-open tries one browser after another),
    // so its answer is awaited beside the poll, for as long as this sign-in
    // runs, and reaches the card whenever it comes while this code is shown.
    auto tell = [&worker, user_code = code->user_code](
                    const std::optional<ordyn_velk::platform::OpenResult>& opened) {
        if (!opened || *opened) return;
        auto state = expect_lock(worker.shared());
        if (state->device_code && state->device_code->user_code == user_code) {
            state->device_code->open_failure = opened->error();
        }
        app::push_log(*state, AppLogLevel::Warn, "Could not open the browser: " + opened->error());
    };
    std::jthread opener_watch;
    if (auto answered = opening.try_recv()) {
        tell(answered);
    } else {
        opener_watch =
            std::jthread([tell, opening = std::move(opening)](std::stop_token stop) mutable {
                tell(opening.recv(stop));
            });
    }

    auto token = device_flow::poll_device_token(idp.domain, idp.client_id, code->device_code,
                                                code->interval, code->expires_in, options);
    if (cancelled_by_user(worker, cancel)) return;
    expect_lock(worker.shared())->signin_cancel.reset();
    if (!token) {
        std::string text = agent_error(token.error());
        auto state = expect_lock(worker.shared());
        state->device_code.reset();
        app::push_log(*state, AppLogLevel::Error, "Auth failed: " + text);
        app::push_ui_event(*state, ev::LoginFailed{std::move(text)});
        return;
    }
    {
        auto state = expect_lock(worker.shared());
        state->device_code.reset();
        state->access_token = token->access_token;
        state->auth0_refresh_token = token->refresh_token;
    }

    // A velk server named by the environment is used as it is: no discovery
    // and no probe.
    if (auto direct = velk_api_url(); direct && !direct->empty()) {
        std::vector<DiscoveredDatabase> servers{direct_server(*direct)};
        auto state = expect_lock(worker.shared());
        app::push_log(*state, AppLogLevel::Info,
                      fmt::format("Connecting to {} (VELK_API_URL)...", *direct));
        state->velk_servers = servers;
        state->screen = app::screen::VelkServers{};
        app::push_ui_event(*state, ev::LoginSucceeded{});
        app::push_ui_event(*state, ev::ServersDiscovered{std::move(servers), {}});
        return;
    }

    push_log_str(*expect_lock(worker.shared()), AppLogLevel::Info,
                 "Authenticated. Discovering deployments\u2026");
    auto reply = discovery::discover_session(command.app_url, token->access_token,
                                             discovery::Options{.stop = worker.stop_token()});
    if (!reply) {
        discovery_failed(worker, agent_error(reply.error()));
        return;
    }
    std::vector<DiscoveredDatabase> servers = member_records(*reply, "velk_servers");

    const std::string local_base =
        ordyn_velk::url::normalize_base_url(velk_api_url(), env.local_velk_base);
    if (ordyn_velk::local_probe::probe_url(local_base, "/health", {.stop = worker.stop_token()})) {
        servers.insert(servers.begin(), local_dev_server(local_base));
    }
    std::vector<DiscoveredDatabase> databases = member_records(*reply, "databases");

    auto state = expect_lock(worker.shared());
    state->screen = app::screen::VelkServers{};
    app::push_log(
        *state, AppLogLevel::Info,
        fmt::format("Found {} velk server(s), {} database(s)", servers.size(), databases.size()));
    app::push_ui_event(*state, ev::LoginSucceeded{});
    app::push_ui_event(*state, ev::ServersDiscovered{std::move(servers), std::move(databases)});
}

void run_arm(Worker& worker, cmd::Logout& /*command*/) {
    worker.api().clear_token();
    {
        // One locked replacement: the interface never sees half a reset, and
        // events still queued from the old session go with it.
        auto state = expect_lock(worker.shared());
        *state = app::SharedState{};
        app::push_log_str(*state, AppLogLevel::Info, "Logged out.");
    }
    // After the reset, so that a session-file write the interface prepared
    // from the old selections is refused by the new session generation.
    app::delete_session();
}

void run_arm(Worker& worker, cmd::RefreshLogin& /*command*/) {
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    {
        auto state = expect_lock(worker.shared());
        access_token = state->access_token;
        refresh_token = state->auth0_refresh_token;
    }

    if (!access_token) {
        if (!refresh_token) {
            push_log_str(*expect_lock(worker.shared()), AppLogLevel::Warn,
                         "Cannot rediscover - no access token and no refresh token. Log in again.");
            return;
        }
        const SigninEnvironment env = signin_environment();
        const auto idp = device_flow::identity_provider_settings();
        auto token = device_flow::refresh_access_token(idp.domain, idp.client_id, *refresh_token,
                                                       flow_options(worker, env));
        if (!token) {
            const std::string text = agent_error(token.error());
            auto state = expect_lock(worker.shared());
            if (text.find("invalid_grant") != std::string::npos) {
                state->auth0_refresh_token.reset();
                app::push_log_str(*state, AppLogLevel::Warn,
                                  "Refresh token is no longer valid - please log in again.");
            } else {
                app::push_log(*state, AppLogLevel::Error, "Token refresh failed: " + text);
            }
            return;
        }
        std::optional<std::string> kept_refresh;
        {
            auto state = expect_lock(worker.shared());
            state->access_token = token->access_token;
            if (token->refresh_token) state->auth0_refresh_token = token->refresh_token;
            kept_refresh = state->auth0_refresh_token;
        }
        // Only the refresh token goes into the session file; the access
        // token lives for this run alone.
        app::SessionState session = app::load_session();
        if (kept_refresh) session.auth0_refresh_token = std::move(kept_refresh);
        app::save_session(session);
        access_token = token->access_token;
    }

    auto reply = discovery::discover_session(discovery::app_url(), *access_token,
                                             discovery::Options{.stop = worker.stop_token()});
    if (!reply) {
        app::push_log(*expect_lock(worker.shared()), AppLogLevel::Error,
                      "Discover refresh failed: " + agent_error(reply.error()));
        return;
    }
    std::vector<DiscoveredDatabase> servers = member_records(*reply, "velk_servers");
    std::vector<DiscoveredDatabase> databases = member_records(*reply, "databases");
    auto state = expect_lock(worker.shared());
    app::push_log(*state, AppLogLevel::Info,
                  fmt::format("Refreshed: {} velk server(s), {} database(s)", servers.size(),
                              databases.size()));
    app::push_ui_event(*state, ev::ServersDiscovered{std::move(servers), std::move(databases)});
}

}  // namespace ordyn_gui::worker
