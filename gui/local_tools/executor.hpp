#pragma once
// The local tool executor: runs one of the tools the agent may call on this
// machine (the table in model/client_tools.hpp), with a configuration built
// fresh for the call, and reduces whatever the tool returns to one
// ClientToolResult for the server.

#include <chrono>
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
    // How long the worker waits for one call before it answers "timed out"
    // and leaves the call to end on its own (a read from a hung network or
    // FUSE mount never returns); unset: each tool's own limit (see
    // call_limit). Tests set a short one.
    std::optional<std::chrono::milliseconds> call_limit;

    // No allowed directories or commands, a 10 MiB output cap, and the shell
    // time-out of a freshly built tool configuration.
    static ClientToolSettings create();
};

struct ClientToolResult {
    std::optional<std::string> output;  // compact JSON with sorted keys, on success
    std::optional<std::string> error;   // the failure text, on failure
    bool success = false;
};

// How long the worker waits for a call of `tool_name`: file_read's own time
// limit, the shell's time-out plus the time to end what it left, and a
// minute for the other tools (their work is bounded by their entry and
// size limits, so only a file system that does not answer holds them
// longer).
std::chrono::milliseconds call_limit(std::string_view tool_name,
                                     const ClientToolSettings& settings);

// How many calls the worker stopped waiting for in this run; their threads
// end when the system answers them, or with the app.
std::uint64_t abandoned_calls();

// Runs the named tool on a thread of its own and waits for it, at most its
// call limit: a call still going then (stuck inside the system) is left to
// finish on its own, counted and logged, and answered as timed out, so the
// worker goes on. Never fails in any other way than through the result.
// `stop` ends a running shell command at once.
ClientToolResult run_client_tool(std::string_view tool_name, std::string_view agent_id,
                                 const nlohmann::json& args, const ClientToolSettings& settings,
                                 std::stop_token stop = {});

}  // namespace ordyn_gui::local_tools
