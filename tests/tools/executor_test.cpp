// The local tool executor: the tools' names, the reduction of every kind of
// result to one ClientToolResult, and a fresh configuration per call.

#include <gtest/gtest.h>

#include "local_tools/executor.hpp"
#include "tool_fixture.hpp"

namespace {

using namespace tools_test;
using ordyn_gui::local_tools::ClientToolResult;
using ordyn_gui::local_tools::ClientToolSettings;
using ordyn_gui::local_tools::is_client_tool;
using ordyn_gui::local_tools::run_client_tool;
using ordyn_testing::ScopedCwd;
using ordyn_testing::ScopedEnv;

// Each test runs with SANDBOX_ROOT set to the fixture root and ORDYN_CLIENT_HOME set to tmp/home.
// The ScopedEnv members are built with the fixture, so both variables are in place before any call
// to run.
class ClientTools : public ToolFixture {
  protected:
    ScopedEnv sandbox_{"SANDBOX_ROOT", root.string()};
    ScopedEnv home_{"ORDYN_CLIENT_HOME", (tmp / "home").string()};

    // Builds a new ClientToolSettings on every call, so a change to the environment between two
    // calls affects the second one. Calls without an agent id use "default".
    ClientToolResult run(std::string_view name, json args, std::string_view agent = "default") {
        return run_client_tool(name, agent, args, ClientToolSettings::create());
    }
    // The output of a successful call, checked to be compact JSON with
    // sorted keys.
    json output_of(const ClientToolResult& r) {
        EXPECT_TRUE(r.success) << r.error.value_or("");
        EXPECT_FALSE(r.error);
        // With no output, the helper returns null so the caller's comparison fails plainly instead
        // of reading an empty optional.
        if (!r.output) return nullptr;
        const json parsed = json::parse(*r.output);
        // Comparing the raw text with a fresh dump of its own parse checks two things: the output
        // has no whitespace, and its keys are in the json type's sorted order.
        EXPECT_EQ(*r.output, parsed.dump());
        return parsed;
    }
    std::string error_of(const ClientToolResult& r) {
        EXPECT_FALSE(r.success);
        EXPECT_FALSE(r.output);
        // A failure must carry no output. An empty error turns into a marker text so that the
        // caller's comparison fails visibly.
        return r.error.value_or("<no error>");
    }
};

// Names match only exactly: case, surrounding spaces and prefixes all count. The default settings
// have empty allow lists, a 10 MiB output cap (10 × 1024 × 1024 = 10'485'760 bytes) and a 30
// second shell timeout.
TEST(ClientToolNames, ExactNamesOnly) {
    for (const char* name :
         {"file_read", "file_write", "file_edit", "file_copy", "file_move", "file_delete",
          "dir_list", "dir_create", "shell_exec", "agent_temp", "turn_summary"}) {
        EXPECT_TRUE(is_client_tool(name)) << name;
    }
    for (const char* name :
         {"file_Read", "file_read ", " dir_list", "", "ordyn:file_read", "web_search"}) {
        EXPECT_FALSE(is_client_tool(name)) << name;
    }
    const auto settings = ClientToolSettings::create();
    EXPECT_TRUE(settings.allowed_dirs.empty());
    EXPECT_TRUE(settings.allowed_commands.empty());
    EXPECT_EQ(settings.max_output_bytes, 10'485'760u);
    EXPECT_EQ(settings.shell_timeout_secs, 30u);
}

// The refusal quotes the name as it was given, trailing space included, and then lists all eleven
// tools in a fixed order.
TEST_F(ClientTools, UnknownNamesAreRefusedWithTheWholeList) {
    for (const char* name : {"file_Read", "file_read "}) {
        EXPECT_EQ(error_of(run(name, {{"path", "x"}})),
                  std::string("tool execution failed: '") + name +
                      "' is not a client tool (expected one of: file_read, file_write, file_edit, "
                      "file_copy, "
                      "file_move, file_delete, dir_list, dir_create, shell_exec, agent_temp, "
                      "turn_summary)");
    }
}

// The steps run in order, each one working on files that earlier steps made, so reordering them
// breaks the later expectations.
TEST_F(ClientTools, RunsAllElevenByName) {
    const std::string d = (root / "d").string();
    // Comparing exact text, not parsed JSON, also pins the key order: "created" comes before
    // "path".
    EXPECT_EQ(*run("dir_create", {{"path", d}}).output,
              R"({"created":true,"path":")" + d + R"("})");

    json out = output_of(run("file_write", {{"path", d + "/a.txt"}, {"content", "one\ntwo\n"}}));
    EXPECT_EQ(out, json({{"bytes", 8},
                         {"existed", false},
                         {"mode", "overwrite"},
                         {"path", d + "/a.txt"},
                         {"written", true}}));

    out = output_of(run("file_read", {{"path", d + "/a.txt"}}));
    EXPECT_EQ(out["content"], "one\ntwo\n");
    // A final newline does not start an extra line, so "one\ntwo\n" counts as 2 lines.
    EXPECT_EQ(out["total_lines"], 2);

    out = output_of(
        run("file_edit",
            {{"path", d + "/a.txt"}, {"action", "insert"}, {"start_line", 2}, {"content", "1.5"}}));
    EXPECT_EQ(out["total_lines_after"], 3);
    EXPECT_EQ(ordyn_testing::read_file(root / "d" / "a.txt"), "one\n1.5\ntwo");

    out = output_of(run("file_copy", {{"source", d + "/a.txt"}, {"destination", d + "/b.txt"}}));
    EXPECT_EQ(out,
              json({{"copied", true}, {"destination", d + "/b.txt"}, {"source", d + "/a.txt"}}));

    out = output_of(run("file_move", {{"source", d + "/b.txt"}, {"destination", d + "/c.txt"}}));
    EXPECT_EQ(out["moved"], true);

    out = output_of(run("dir_list", {{"path", d}}));
    EXPECT_EQ(out["count"], 2);
    // After the copy and the move, d holds a.txt and c.txt, and entry 1 is c.txt, so the listing
    // comes back ordered by name.
    EXPECT_EQ(out["entries"][1]["name"], "c.txt");

    out = output_of(run("file_delete", {{"path", d + "/c.txt"}}));
    EXPECT_EQ(
        out,
        json({{"deleted", true}, {"items_deleted", 1}, {"path", d + "/c.txt"}, {"type", "file"}}));

    out = output_of(run("shell_exec", {{"command", "cat a.txt"}, {"working_dir", d}}));
    // The command runs in working_dir, so the relative "cat a.txt" finds the file. stdout_bytes is
    // 11, the length of "one\n1.5\ntwo".
    EXPECT_EQ(out, json({{"exit_code", 0},
                         {"stderr", ""},
                         {"stderr_bytes", 0},
                         {"stderr_truncated", false},
                         {"stdout", "one\n1.5\ntwo"},
                         {"stdout_bytes", 11},
                         {"stdout_truncated", false}}));

    out = output_of(run("agent_temp", {{"action", "create"}}, "agent-1"));
    // The agent id passed to run picks the folder under ORDYN_CLIENT_HOME/agents.
    EXPECT_EQ(out,
              json({{"exists", true}, {"path", (tmp / "home" / "agents" / "agent-1").string()}}));

    // The text of understood is trimmed (" done " becomes "done"), and next_steps, which was not
    // given, is reported as null.
    EXPECT_EQ(*run("turn_summary", {{"understood", " done "}, {"options", {"a"}}}).output,
              R"({"next_steps":null,"options":["a"],"understood":"done"})");
}

TEST_F(ClientTools, FailuresBecomeOneText) {
    // A ToolError carries its prefix, a failed outcome its bare message.
    EXPECT_EQ(error_of(run("shell_exec", json::object())),
              "tool execution failed: missing 'command' param");
    EXPECT_EQ(error_of(run("turn_summary", json::object())),
              "turn_summary requires a non-empty `understood`: a one-line restatement of what the "
              "user asked for");
    const std::string f = tmp.write("root/f.txt", "x").string();
    EXPECT_EQ(error_of(run("file_write", {{"path", f}, {"content", "y"}, {"overwrite", false}})),
              "file '" + f + "' already exists (set overwrite=true to replace)");
    // An empty agent id is refused with the ToolError prefix and is not turned into a folder name.
    EXPECT_EQ(error_of(run("agent_temp", {{"action", "create"}}, "")),
              "tool execution failed: invalid agent id '': it must be a single directory name");
    // Arguments that are not an object: every parameter is absent.
    for (const json& args : {json(nullptr), json::array({"x"})}) {
        EXPECT_EQ(error_of(run("file_read", args)), "tool execution failed: missing 'path' param");
    }
    ScopedCwd cwd(root);
    // dir_list with no path lists the current working directory, which ScopedCwd has moved to
    // root.
    EXPECT_EQ(output_of(run("dir_list", nullptr))["path"], root.string());
}

// The first write lands outside the sandbox root and is refused. Once SANDBOX_ROOT is pointed at
// tmp/other, which exists before the call, the same write succeeds, because run reads the settings
// again.
TEST_F(ClientTools, EveryCallReadsTheEnvironmentAgain) {
    const std::string target = (tmp / "other" / "x.txt").string();
    EXPECT_NE(error_of(run("file_write", {{"path", target}, {"content", "x"}}))
                  .find("escapes sandbox root"),
              std::string::npos);
    ScopedEnv moved("SANDBOX_ROOT", (tmp / "other").string());
    fs::create_directories(tmp / "other");
    EXPECT_EQ(output_of(run("file_write", {{"path", target}, {"content", "x"}}))["written"], true);
}

}  // namespace
