/*
 * Runs one local tool call on a detached thread and waits for it, at most for a per-tool limit.
 * run_client_tool builds a fresh ToolsConfig from the environment plus the worker's settings. It
 * copies everything the call reads into the thread, then waits on a shared Handoff until the
 * thread stores a result or the limit passes. dispatch finds the tool by name in the client tool
 * table, and the thread turns any exception into a tool error. The outcome is reduced to one
 * ClientToolResult; a call past its limit is counted in g_abandoned and answered as timed out.
 */
#include "local_tools/executor.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/console.hpp"
#include "ordyn_velk/tools/file_read.hpp"
#include "ordyn_velk/tools/outcome.hpp"
#include "ordyn_velk/tools/sandbox.hpp"

namespace ordyn_gui::local_tools {
namespace tools = ordyn_velk::tools;
using nlohmann::json;
using ordyn_velk::config::ToolsConfig;
using ordyn_velk::error::ToolError;

namespace {

// Runs the named tool with its copy of the arguments and the configuration; an unknown name is
// answered with a tool error instead of a throw.
tools::ToolResult dispatch(std::string_view name, std::string_view agent_id, const json& args,
                           const std::shared_ptr<const ToolsConfig>& config, std::stop_token stop) {
    if (const ClientTool* tool = find_client_tool(name))
        return tool->run({args, *config, agent_id, std::move(stop)});
    // The refusal lists every tool name in table order, comma separated: "'x' is not a client tool
    // (expected one of: file_read, file_write, ...)".
    std::string expected;
    for (const ClientTool& tool : client_tools()) {
        if (!expected.empty()) expected += ", ";
        expected += tool.name;
    }
    return ordyn_velk::unexpected(ToolError::tool_execution(
        fmt::format("'{}' is not a client tool (expected one of: {})", name, expected)));
}

// A result with no output, the given text as its error, and success false.
ClientToolResult failure(std::string text) {
    return {std::nullopt, std::move(text), false};
}

// Only ever incremented, once per call whose wait ran out; abandoned_calls reads it.
std::atomic<std::uint64_t> g_abandoned{0};

// What a call's thread hands back; shared with the waiter, which may have
// gone by the time it is filled.
struct Handoff {
    std::mutex mutex;
    std::condition_variable done;
    // Empty until the thread stores its result; the wait's predicate tests it under the mutex, so
    // a result stored before the wait begins is still seen.
    std::optional<tools::ToolResult> result;
};

// Whole seconds print without a fraction, anything else with one decimal: 30000 ms gives "30s",
// 1500 ms gives "1.5s".
std::string seconds_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return fmt::format("{}s", limit.count() / 1000);
    return fmt::format("{:.1f}s", static_cast<double>(limit.count()) / 1000.0);
}

}  // namespace

ClientToolSettings ClientToolSettings::create() {
    ClientToolSettings settings;
    settings.shell_timeout_secs = ToolsConfig::from_env().shell_timeout_secs;
    return settings;
}

std::chrono::milliseconds call_limit(std::string_view tool_name,
                                     const ClientToolSettings& settings) {
    using namespace std::chrono_literals;
    // A set limit overrides every tool's own, shell_exec's included.
    if (settings.call_limit) return *settings.call_limit;
    if (tool_name == "file_read") return tools::ReadLimits{}.time;
    if (tool_name == "shell_exec") {
        // The time-out, then the grace and the kill rounds of ending what
        // the command left, with room to spare.
        constexpr std::uint64_t kMaxSecs = 10ULL * 365 * 24 * 3600;
        // The cap keeps a huge configured time-out in range once it is turned into milliseconds
        // and 15 s are added; the default 30 s gives 45 s.
        return std::chrono::seconds(std::min(settings.shell_timeout_secs, kMaxSecs)) + 15s;
    }
    return 60s;
}

std::uint64_t abandoned_calls() {
    return g_abandoned.load();
}

ClientToolResult run_client_tool(std::string_view tool_name, std::string_view agent_id,
                                 const json& args, const ClientToolSettings& settings,
                                 std::stop_token stop) {
    // Building the configuration and starting the thread can throw as well; the outer catch turns
    // that into a failed result.
    try {
        // A fresh configuration per call: its own lock, and the environment
        // of this moment (SANDBOX_ROOT in particular).
        auto built = std::make_shared<ToolsConfig>(ToolsConfig::from_env());
        built->allowed_dirs = settings.allowed_dirs;
        built->allowed_commands = settings.allowed_commands;
        built->max_output_bytes = settings.max_output_bytes;
        built->shell_timeout_secs = settings.shell_timeout_secs;
        built->client_mode = true;
        // The thread holds its own reference, so the configuration lives until the thread ends
        // even after this function has returned.
        const std::shared_ptr<const ToolsConfig> config = std::move(built);
        const auto limit = call_limit(tool_name, settings);

        // The call's thread owns copies of everything it reads, so that it
        // may outlive this function.
        auto handoff = std::make_shared<Handoff>();
        // The name and agent id are copied into strings because the views passed in may dangle
        // once the waiter returns; the chat id bound on this thread is read here and bound again
        // inside the new thread for the call's length.
        std::thread([handoff, name = std::string(tool_name), agent = std::string(agent_id),
                     own_args = json(args), config, stop, chat = tools::bound_chat_id()]() mutable {
            std::optional<tools::ScopedChatId> in_chat;
            if (chat) in_chat.emplace(*chat);
            tools::ToolResult result =
                ordyn_velk::unexpected(ToolError::tool_execution("no result"));
            try {
                result = dispatch(name, agent, own_args, config, std::move(stop));
            } catch (const std::exception& e) {
                result = ordyn_velk::unexpected(ToolError::tool_execution(e.what()));
            } catch (...) {
                result = ordyn_velk::unexpected(ToolError::tool_execution("unknown failure"));
            }
            // Storing and notifying under the mutex pairs with the waiter's predicate; if the
            // waiter has already left, the Handoff stays alive through this thread's shared
            // pointer.
            std::lock_guard lock(handoff->mutex);
            handoff->result = std::move(result);
            handoff->done.notify_all();
        }).detach();

        std::unique_lock lock(handoff->mutex);
        // Returns false only when the limit passed and the result is still empty; a spurious
        // wake-up just re-checks the predicate.
        if (!handoff->done.wait_for(lock, limit, [&] { return handoff->result.has_value(); })) {
            // The count after this call, so the first abandoned call logs 1.
            const auto count = ++g_abandoned;
            ordyn_velk::console("ordyn_gui::local_tools")
                ->warn(
                    "local tool '{}' still running after {}, stuck inside the system; left to "
                    "end on its own ({} call(s) left so in this run)",
                    tool_name, seconds_text(limit), count);
            return failure(ToolError::tool_execution(
                               fmt::format("'{}' timed out after {}: the system did not answer "
                                           "(a hung network or FUSE mount?); the call was left "
                                           "to end on its own",
                                           tool_name, seconds_text(limit)))
                               .to_string());
        }
        // The result is moved out while the lock is held; the thread never touches the Handoff
        // again after storing it.
        auto result = std::move(*handoff->result);
        lock.unlock();
        // The tool did not run to a result: its ToolError becomes the failure text.
        if (!result) return failure(result.error().to_string());
        // The tool ran but reported a failure; a missing message gets a fixed text.
        if (!result->success)
            return failure(result->error.value_or("tool failed with no error message"));
        // Invalid UTF-8 cannot reach here (tools decode lossily); replacing
        // keeps a stray byte from failing the whole call.
        return {result->data.dump(-1, ' ', false, json::error_handler_t::replace), std::nullopt,
                true};
    } catch (const std::exception& e) {
        // Out of memory and the like: still a result, never an exception
        // into the worker.
        return failure(ToolError::tool_execution(e.what()).to_string());
    }
}

}  // namespace ordyn_gui::local_tools
