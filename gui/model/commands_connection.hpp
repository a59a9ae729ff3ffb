#pragma once
// Sign-in, velk servers, deployments, agents and the saved session: the commands the screens send
// to this group of worker arms.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "client/session_file.hpp"
#include "model/command_sink.hpp"

namespace ordyn_gui::worker {

using Json = nlohmann::json;
using app::SessionState;

namespace cmd {

struct StartLogin {
    static constexpr std::string_view kName = "StartLogin";
    std::string app_url;
    bool operator==(const StartLogin&) const = default;
};
struct Logout {
    static constexpr std::string_view kName = "Logout";
    bool operator==(const Logout&) const = default;
};
struct RestoreSession {
    static constexpr std::string_view kName = "RestoreSession";
    SessionState session;
    // The previous run died while this session's chat was first drawn:
    // reconnect, but leave the chat closed so the user picks one.
    bool skip_chat = false;
    bool operator==(const RestoreSession&) const = default;
};
struct ConnectServer {
    static constexpr std::string_view kName = "ConnectServer";
    std::string server_url;
    std::string subdomain;
    bool operator==(const ConnectServer&) const = default;
};
struct RefreshDeployments {
    static constexpr std::string_view kName = "RefreshDeployments";
    bool operator==(const RefreshDeployments&) const = default;
};
struct ConnectDeployment {
    static constexpr std::string_view kName = "ConnectDeployment";
    std::string deployment_id;
    std::string subdomain;
    bool operator==(const ConnectDeployment&) const = default;
};
struct SwitchAgent {
    static constexpr std::string_view kName = "SwitchAgent";
    std::string agent_id;
    bool operator==(const SwitchAgent&) const = default;
};
struct RefreshLogin {
    static constexpr std::string_view kName = "RefreshLogin";
    bool operator==(const RefreshLogin&) const = default;
};

}  // namespace cmd

// clang-format off
using ConnectionCommands = CommandGroup<0,
    cmd::StartLogin,
    cmd::Logout,
    cmd::RestoreSession,
    cmd::ConnectServer,
    cmd::RefreshDeployments,
    cmd::ConnectDeployment,
    cmd::SwitchAgent,
    cmd::RefreshLogin>;

namespace cmd {
template <class T>
    requires ConnectionCommands::contains<T>
ConnectionCommands command_group(const T*);
// clang-format on
}  // namespace cmd

}  // namespace ordyn_gui::worker
