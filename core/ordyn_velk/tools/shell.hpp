#pragma once
// shell_exec: runs one command line with `sh -c` for the agent (running the
// command is the job) and returns its exit code and both output streams,
// each cut to `max_output_bytes`.
//
// The child reads /dev/null, runs in its own process group under a
// supervisor (shell_supervisor.hpp) and does not see the app's messaging bot
// tokens. Output is read while the command runs and only what the result can
// hold is kept. The call ends when the shell has exited (a job it left in
// the background holding the pipes does not keep it waiting) or at the
// time-out; then every process it left is ended (TERM, then KILL after a
// grace) before the result is returned: a command reported as timed out is
// not left running, and nothing it started in the background outlives the
// call. The result holds what was written up to then.
//
// `allowed_commands`, when set, only checks the first word and refuses shell
// metacharacters. It is a convenience that keeps an agent on the expected
// commands, not a security boundary: an allowed program can still run
// anything it is told to.

#include <chrono>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::tools {

struct ShellTiming {
    // How long the command may run; the message still names the configured
    // `shell_timeout_secs`.
    std::chrono::milliseconds timeout{30'000};
    // Between TERM and KILL when the call ends.
    std::chrono::milliseconds kill_grace{2'000};
    // A process-id namespace of its own where the system allows it; tests
    // turn it off to try the road of systems without one.
    bool own_namespace = true;
};

ToolResult shell_exec(const nlohmann::json& args, const config::ToolsConfig& config,
                      std::stop_token stop = {});
// `stop` ends the call at once ("command stopped by the user"), with every
// process it left.
ToolResult shell_exec(const nlohmann::json& args, const config::ToolsConfig& config,
                      const ShellTiming& timing, std::stop_token stop = {});

}  // namespace ordyn_velk::tools
