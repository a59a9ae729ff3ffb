#pragma once
// The local tool executor: runs one of the tools the agent may call on this
// machine (the table in model/client_tools.hpp), with a configuration built
// fresh for the call, and reduces whatever the tool returns to one
// ClientToolResult for the server.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/client_tools.hpp"

namespace ordyn_gui::local_tools {

// The worker's limits for local tools.
struct ClientToolSettings {
    std::vector<std::filesystem::path> allowed_dirs;
    std::vector<std::string> allowed_commands;
    std::size_t max_output_bytes = 10'485'760;
    std::uint64_t shell_timeout_secs = 30;

    // No allowed directories or commands, a 10 MiB output cap, and the shell
    // time-out of a freshly built tool configuration.
    static ClientToolSettings create();
};

struct ClientToolResult {
    std::optional<std::string> output;  // compact JSON with sorted keys, on success
    std::optional<std::string> error;   // the failure text, on failure
    bool success = false;
};

// Runs the named tool and waits for it (on the calling thread; the worker
// calls it). Never fails in any other way than through the result. `stop`
// ends a running shell command at once.
ClientToolResult run_client_tool(std::string_view tool_name, std::string_view agent_id,
                                 const nlohmann::json& args, const ClientToolSettings& settings,
                                 std::stop_token stop = {});

}  // namespace ordyn_gui::local_tools
