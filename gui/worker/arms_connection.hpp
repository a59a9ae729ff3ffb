#pragma once
// Worker arms of sign-in and connection: sign-in, discovery and logout
// (arms_signin.cpp); server connection and the deployment list
// (arms_connection.cpp); deployment and agent connection and the restore of
// a saved session (arms_restore.cpp).

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/api_client.hpp"
#include "model/commands.hpp"
#include "model/shared_state.hpp"
#include "ordyn_velk/api/discovery_records.hpp"
#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/platform.hpp"

namespace ordyn_gui::worker {

class Worker;

// Sign-in at the identity provider, discovery of the account's servers and
// databases, and the end of a session.
void run_arm(Worker& worker, cmd::StartLogin& command);
void run_arm(Worker& worker, cmd::Logout& command);
void run_arm(Worker& worker, cmd::RefreshLogin& command);

// Sign-in at the chosen velk server and the deployment list.
void run_arm(Worker& worker, cmd::ConnectServer& command);
void run_arm(Worker& worker, cmd::RefreshDeployments& command);

// From a deployment to a working chat, and the replay of a saved session.
void run_arm(Worker& worker, cmd::ConnectDeployment& command);
void run_arm(Worker& worker, cmd::SwitchAgent& command);
void run_arm(Worker& worker, cmd::RestoreSession& command);

// GET /agents and one AgentsLoaded (each entry marked active when its name is
// the selected agent's name), or a warning "Agents: {}" and no event. Takes
// the state lock twice and never across the request.
void load_agents(const client::ApiClient& api, const app::SharedHandle& shared);

// GET /auth/deployments, the usable deployments of the reply plus a local
// Ordyn database when one answers, pushed as one DeploymentsLoaded. Every
// failure just leaves entries out.
void refresh_deployments(const client::ApiClient& api, const app::SharedHandle& shared);

// The usable deployments of a "deployments" array, in array order: module
// "ordyn-server" (the default when absent) and a status other than
// "deleted", "failed" and "error".
std::vector<ordyn_velk::api::DeploymentRecord> parse_deployment_records(
    const nlohmann::json& array);

// What the sign-in arms wait with and where they look for a local velk
// server. The defaults are the real clock, a wait that ends early on the
// worker's stop token, and http://localhost:3100; tests put their own in.
struct SigninEnvironment {
    std::function<std::chrono::steady_clock::time_point()> now;
    // Returns false when the stop token fired before the time was up.
    std::function<bool(std::chrono::seconds, std::stop_token)> sleep;
    std::string local_velk_base = "http://localhost:3100";
    // Opens the sign-in page in the browser; its outcome comes when the
    // opener ends. Empty: the system's opener (url::open_url).
    std::function<ordyn_velk::Receiver<ordyn_velk::platform::OpenResult>(std::string_view)>
        open_browser;
};

// Replaces the sign-in environment for every later arm (tests put their own
// clock and local server in); the default one is put back with
// SigninEnvironment{}.
void set_signin_environment(SigninEnvironment environment);

}  // namespace ordyn_gui::worker
