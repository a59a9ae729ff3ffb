#pragma once
// The local tools the agent may call on this machine, in one table
// (client_tools.cpp): each tool's name, the function that runs it, whether
// it is destructive, the agent editor's permission row that sets its level,
// and how the approval prompt shows a call of it. The executor's names and
// dispatch, the destructive tools, the editor's rows and the prompt's
// summary line and box are all read from it.
//
// To add a tool: write it in core/ordyn_velk/tools/, then add its row to the
// table. A row without its handler, or a name written twice, does not
// compile.

#include <array>
#include <concepts>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::config {
struct ToolsConfig;
}

namespace ordyn_gui::local_tools {

// What a handler gets: the call's own copy of the arguments, the
// configuration built for this call, the selected agent's id, and the stop
// that ends a running shell command at once.
struct ClientToolCall {
    const nlohmann::json& args;
    const ordyn_velk::config::ToolsConfig& config;
    std::string_view agent_id;
    std::stop_token stop;
};

// The function that runs a tool. It has no empty state: a row without one,
// or with a null one, is a compile error (the rows are a constexpr table,
// so the throw below cannot pass). Neither this nor ClientTool is
// consteval: clang 14 crashes on a consteval conversion from a lambda
// nested in another consteval call, and miscompiles a lambda converted to
// a function pointer inside a consteval call (its invoker loses its
// arguments).
class ClientToolHandler {
  public:
    using Fn = ordyn_velk::tools::ToolResult (*)(const ClientToolCall&);

    template <class F>
    requires std::convertible_to<F, Fn>
    constexpr ClientToolHandler(F f) : fn_(f) {
        if (fn_ == nullptr) throw "a local tool needs its handler";
    }

    ordyn_velk::tools::ToolResult operator()(const ClientToolCall& call) const { return fn_(call); }

  private:
    Fn fn_;
};

// Destructive tools are asked about every time: neither a loaded "allow"
// nor an earlier "Allow Always" answers them, and the prompt never offers
// Allow Always for them.
enum class Destructive : bool { No, Yes };

// The agent editor's permission row whose level an agent saved there gives
// the tool; DefaultLevel leaves it to the agent's default level.
enum class EditorPermission { FileTools, Shell, DefaultLevel };

// How the approval prompt shows a call: its one-line summary and the
// parameters put first in the box (what the call runs or touches). A tool
// without a summary is summarised and shown as JSON.
struct ToolPromptView {
    std::string (*summary)(const nlohmann::json& params) = nullptr;
    std::array<const char*, 2> first{};  // nullptr where fewer
};

struct ClientTool {
    // Every field must be given.
    constexpr ClientTool(std::string_view name, ClientToolHandler run, Destructive destructive,
                         EditorPermission editor, ToolPromptView prompt)
        : name(name), run(run), destructive(destructive), editor(editor), prompt(prompt) {}

    std::string_view name;
    ClientToolHandler run;
    Destructive destructive;
    EditorPermission editor;
    ToolPromptView prompt;
};

// Every tool, in the order of the names in the refusal of any other name.
std::span<const ClientTool> client_tools();

// The tool of exactly this name (byte for byte, no prefix), else none.
const ClientTool* find_client_tool(std::string_view name);

// True exactly when `name` is one of the tools' names, byte for byte.
bool is_client_tool(std::string_view name);

// The one rule for which calls are re-confirmed every time: a local tool
// marked destructive in the table, by its exact name (a call that names a
// server tool, "ordyn:shell_exec" for one, is not).
bool is_destructive_tool(std::string_view name);

}  // namespace ordyn_gui::local_tools
