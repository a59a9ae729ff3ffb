/*
 * Holds the constexpr table of local tools and the lookups over it. Each row pairs a name with a
 * capture-less lambda that forwards the call's arguments and configuration (and, for some tools,
 * the stop or the agent id) to the matching core tool function. Each row also carries a
 * Destructive mark, an editor permission row and a prompt view. The prompt views read parameters
 * through text_param, so a missing or non-string member shows as a placeholder. A compile-time
 * check rejects a repeated name; find_client_tool scans the rows in order, and is_client_tool and
 * is_destructive_tool are built on it.
 */
#include "model/client_tools.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/tools/agent_temp.hpp"
#include "ordyn_velk/tools/dir.hpp"
#include "ordyn_velk/tools/file_ops.hpp"
#include "ordyn_velk/tools/file_read.hpp"
#include "ordyn_velk/tools/file_write.hpp"
#include "ordyn_velk/tools/shell.hpp"
#include "ordyn_velk/tools/turn_summary.hpp"

namespace ordyn_gui::local_tools {
namespace {

namespace tools = ordyn_velk::tools;
using Call = ClientToolCall;
using enum Destructive;
using enum EditorPermission;

// The text of a member that is a JSON string, else none.
std::optional<std::string> text_param(const nlohmann::json& params, const char* key) {
    // Null, array or scalar parameters yield none, so every summary falls back to its placeholder.
    if (!params.is_object()) return std::nullopt;
    const auto it = params.find(key);
    // A member that is present but not a string, such as 5, also yields none; nothing is
    // converted.
    if (it == params.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// With fallback "?", {"path": "a"} gives "a" and {"path": 3} gives "?".
std::string text_or(const nlohmann::json& params, const char* key, const char* fallback) {
    return text_param(params, key).value_or(fallback);
}

// The prompt's views of the tools that read a path, or a source and a
// destination.
constexpr ToolPromptView kPathOrQuestionMark{
    [](const nlohmann::json& p) { return text_or(p, "path", "?"); }, {"path", nullptr}};
// A call to the directory tools that names no path is shown as ".".
constexpr ToolPromptView kPathOrDot{[](const nlohmann::json& p) { return text_or(p, "path", "."); },
                                    {"path", nullptr}};
// {"source": "a"} with no destination is shown as "a -> ?".
constexpr ToolPromptView kFromTo{[](const nlohmann::json& p) {
                                     return text_or(p, "source", "?") + " -> " +
                                            text_or(p, "destination", "?");
                                 },
                                 {"source", "destination"}};
// Summarised and shown as JSON.
constexpr ToolPromptView kAsJson{};

// The row order is the order client_tools returns and the order of the names in the refusal. Four
// rows are destructive (file_copy, file_move, file_delete, shell_exec); only shell_exec is handed
// the stop, and only agent_temp the agent id.
constexpr std::array kClientTools = {
    ClientTool{"file_read", [](const Call& c) { return tools::file_read(c.args, c.config); }, No,
               FileTools, kPathOrQuestionMark},
    ClientTool{"file_write",
               [](const Call& c) { return tools::file_write(c.args, c.config); },
               No,
               FileTools,
               {[](const nlohmann::json& p) {
                    // The count is the content string's size in bytes: path "a.txt" with content
                    // "hello" gives "a.txt (5 bytes)"; missing or non-string content counts 0.
                    const auto content = text_param(p, "content");
                    return text_or(p, "path", "?") + " (" +
                           std::to_string(content ? content->size() : 0) + " bytes)";
                },
                {"path", nullptr}}},
    ClientTool{"file_edit",
               [](const Call& c) { return tools::file_edit(c.args, c.config); },
               No,
               FileTools,
               {[](const nlohmann::json& p) {
                    // Without an action, {"path": "x"} is summarised as "edit x".
                    return text_or(p, "action", "edit") + " " + text_or(p, "path", "?");
                },
                {"path", nullptr}}},
    ClientTool{"file_copy", [](const Call& c) { return tools::file_copy(c.args, c.config); }, Yes,
               FileTools, kFromTo},
    ClientTool{"file_move", [](const Call& c) { return tools::file_move(c.args, c.config); }, Yes,
               FileTools, kFromTo},
    ClientTool{"file_delete", [](const Call& c) { return tools::file_delete(c.args, c.config); },
               Yes, FileTools, kPathOrQuestionMark},
    ClientTool{"dir_list", [](const Call& c) { return tools::dir_list(c.args, c.config); }, No,
               FileTools, kPathOrDot},
    ClientTool{"dir_create", [](const Call& c) { return tools::dir_create(c.args, c.config); }, No,
               FileTools, kPathOrDot},
    ClientTool{"shell_exec",
               [](const Call& c) { return tools::shell_exec(c.args, c.config, c.stop); },
               Yes,
               Shell,
               {[](const nlohmann::json& p) {
                    // A command "ls" gives "$ ls"; without a string command the summary is empty.
                    const auto command = text_param(p, "command");
                    return command ? "$ " + *command : std::string();
                },
                {"command", nullptr}}},
    ClientTool{"agent_temp", [](const Call& c) { return tools::agent_temp(c.args, c.agent_id); },
               No, DefaultLevel, kAsJson},
    ClientTool{"turn_summary", [](const Call& c) { return tools::turn_summary(c.args); }, No,
               DefaultLevel, kAsJson},
};

// Compares every pair once at compile time; string_view equality is byte for byte, so names
// differing only in case count as distinct.
constexpr bool names_are_distinct() {
    for (std::size_t i = 0; i < kClientTools.size(); ++i) {
        for (std::size_t j = i + 1; j < kClientTools.size(); ++j) {
            if (kClientTools[i].name == kClientTools[j].name) return false;
        }
    }
    return true;
}
static_assert(names_are_distinct(), "a local tool's name is written twice");

}  // namespace

// A view of the static table, valid for the whole run.
std::span<const ClientTool> client_tools() {
    return kClientTools;
}

const ClientTool* find_client_tool(std::string_view name) {
    const auto it = std::find_if(kClientTools.begin(), kClientTools.end(),
                                 [name](const ClientTool& tool) { return tool.name == name; });
    // The pointer is into the static table, so it never dangles; the static_assert guarantees at
    // most one match.
    return it == kClientTools.end() ? nullptr : &*it;
}

bool is_client_tool(std::string_view name) {
    return find_client_tool(name) != nullptr;
}

bool is_destructive_tool(std::string_view name) {
    const ClientTool* tool = find_client_tool(name);
    // An unknown name, a server tool's included, is never destructive.
    return tool != nullptr && tool->destructive == Destructive::Yes;
}

}  // namespace ordyn_gui::local_tools
