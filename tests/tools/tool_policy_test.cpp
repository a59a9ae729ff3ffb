// The one rule for which tool calls are re-confirmed every time, asked by
// both the automatic answer from the agent's permissions and the approval
// prompt; and the agent editor's rows of the tool table.

#include <gtest/gtest.h>

#include <string>

#include "model/client_tools.hpp"

namespace {

using namespace ordyn_gui::local_tools;

TEST(ToolPolicy, DestructiveToolsAreExactNames) {
    struct Case {
        const char* tool;
        bool destructive;
    };
    const Case cases[] = {
        {"shell_exec", true},
        {"file_delete", true},
        {"file_move", true},
        {"file_copy", true},
        {"file_write", false},
        {"file_edit", false},
        {"file_read", false},
        {"dir_list", false},
        {"dir_create", false},
        {"agent_temp", false},
        {"turn_summary", false},
        // Only the exact name of a local tool: a server tool of the same
        // short name, another case or a longer name is not one.
        {"ordyn:shell_exec", false},
        {"Shell_Exec", false},
        {"shell_exec2", false},
        {"shell_exec ", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_destructive_tool(c.tool), c.destructive) << c.tool;
    }
}

TEST(ToolPolicy, TheAgentEditorSetsTheFileToolsAndTheShell) {
    std::string files, shell, own_default;
    for (const ClientTool& tool : client_tools()) {
        std::string& list = tool.editor == EditorPermission::FileTools ? files
                            : tool.editor == EditorPermission::Shell   ? shell
                                                                       : own_default;
        list += std::string(tool.name) + " ";
    }
    EXPECT_EQ(
        files,
        "file_read file_write file_edit file_copy file_move file_delete dir_list dir_create ");
    EXPECT_EQ(shell, "shell_exec ");
    EXPECT_EQ(own_default, "agent_temp turn_summary ");
}

}  // namespace
