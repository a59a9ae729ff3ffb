#include "local_tools/executor.hpp"

#include <exception>
#include <memory>

#include <fmt/format.h>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_gui::local_tools {
namespace tools = ordyn_velk::tools;
using nlohmann::json;
using ordyn_velk::config::ToolsConfig;
using ordyn_velk::error::ToolError;

namespace {

tools::ToolResult dispatch(std::string_view name, std::string_view agent_id, const json& args,
                           const std::shared_ptr<const ToolsConfig>& config, std::stop_token stop) {
    if (const ClientTool* tool = find_client_tool(name))
        return tool->run({args, *config, agent_id, std::move(stop)});
    std::string expected;
    for (const ClientTool& tool : client_tools()) {
        if (!expected.empty()) expected += ", ";
        expected += tool.name;
    }
    return ordyn_velk::unexpected(ToolError::tool_execution(
        fmt::format("'{}' is not a client tool (expected one of: {})", name, expected)));
}

ClientToolResult failure(std::string text) {
    return {std::nullopt, std::move(text), false};
}

}  // namespace

ClientToolSettings ClientToolSettings::create() {
    ClientToolSettings settings;
    settings.shell_timeout_secs = ToolsConfig::from_env().shell_timeout_secs;
    return settings;
}

ClientToolResult run_client_tool(std::string_view tool_name, std::string_view agent_id,
                                 const json& args, const ClientToolSettings& settings,
                                 std::stop_token stop) {
    try {
        // A fresh configuration per call: its own lock, and the environment
        // of this moment (SANDBOX_ROOT in particular).
        auto built = std::make_shared<ToolsConfig>(ToolsConfig::from_env());
        built->allowed_dirs = settings.allowed_dirs;
        built->allowed_commands = settings.allowed_commands;
        built->max_output_bytes = settings.max_output_bytes;
        built->shell_timeout_secs = settings.shell_timeout_secs;
        built->client_mode = true;
        const std::shared_ptr<const ToolsConfig> config = std::move(built);
        const json own_args = args;

        auto result = dispatch(tool_name, agent_id, own_args, config, std::move(stop));
        if (!result) return failure(result.error().to_string());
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
