// shell_exec: results, the output cap, the allow-list, the working folder,
// the child's environment, and the time-out that ends the whole group.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "ordyn_velk/tools/shell.hpp"
#include "tool_fixture.hpp"

namespace {

using namespace tools_test;
using namespace std::chrono_literals;
using ordyn_testing::ScopedEnv;
using ordyn_velk::tools::shell_exec;
using ordyn_velk::tools::ShellTiming;

class Shell : public ToolFixture {
  protected:
    // Each command gets 10s unless a test passes its own timing.
    ToolResult run(json args, ShellTiming timing = {10s, 100ms}) {
        return shell_exec(args, config, timing);
    }
    // Expects success and returns the result data. A refusal or failed outcome fails the test
    // through data_of and yields null.
    json ok(const std::string& command) { return data_of(run({{"command", command}})); }
};

// exit_code is null when the shell dies from a signal instead of exiting. Bytes that are not valid
// UTF-8 are replaced in the text. An empty command succeeds with 0. Without truncation, the byte
// counts equal the kept text's length.
TEST_F(Shell, ExitCodesAndStreams) {
    struct Case {
        std::string command;
        json exit_code;
        std::string out, err;
    } cases[] = {
        {"exit 3", 3, "", ""},
        {"kill -9 $$", nullptr, "", ""},
        {"echo hello; echo oops >&2", 0, "hello\n", "oops\n"},
        {"printf 'a\\377b'", 0,
         "a\xEF\xBF\xBD"
         "b",
         ""},
        {"cat; echo done", 0, "done\n", ""},  // standard input is /dev/null
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        const json d = ok(c.command);
        EXPECT_EQ(d["exit_code"], c.exit_code) << c.command;
        EXPECT_EQ(d["stdout"], c.out) << c.command;
        EXPECT_EQ(d["stderr"], c.err) << c.command;
        EXPECT_EQ(d["stdout_bytes"], c.out.size());
        EXPECT_EQ(d["stderr_bytes"], c.err.size());
        EXPECT_EQ(d["stdout_truncated"], false);
    }
}

TEST_F(Shell, OutputIsCutAtACharacterBoundary) {
    // With a 4-byte cap, the output is cut at the last whole character that fits and
    // "...(truncated)" is appended. Two three-byte characters (6 bytes) keep only the first, and
    // "abcde" keeps "abcd". The byte count is taken after replacement, so two bad bytes count as
    // 6.
    config.max_output_bytes = 4;
    struct Case {
        std::string printf_arg, out;
        bool truncated;
        std::uint64_t bytes;
    } cases[] = {
        {"\\342\\202\\254\\342\\202\\254", "\xE2\x82\xAC...(truncated)", true, 6},  // two €
        {"abcd", "abcd", false, 4},
        {"abcde", "abcd...(truncated)", true, 5},
        {"\\377\\377", "\xEF\xBF\xBD...(truncated)", true, 6},  // each bad byte becomes 3
    };
    for (const auto& c : cases) {
        // The same text goes to stderr, which must be cut and counted the same way.
        const json d = ok("printf '" + c.printf_arg + "'; printf '" + c.printf_arg + "' >&2");
        EXPECT_EQ(d["stdout"], c.out) << c.printf_arg;
        EXPECT_EQ(d["stdout_truncated"], c.truncated);
        EXPECT_EQ(d["stdout_bytes"], c.bytes);
        EXPECT_EQ(d["stderr"], c.out);
        EXPECT_EQ(d["stderr_bytes"], c.bytes);
    }
}

TEST_F(Shell, ChattyCommandIsCountedButNotKept) {
    config.max_output_bytes = 1024;
    // All 20,000,000 bytes are counted, but the kept text is only the first 1024 bytes plus the
    // marker.
    const json d = ok("head -c 20000000 /dev/zero");
    EXPECT_EQ(d["stdout_bytes"], 20'000'000);
    EXPECT_EQ(d["stdout_truncated"], true);
    EXPECT_EQ(d["stdout"].get<std::string>().size(), 1024u + std::string("...(truncated)").size());
}

TEST_F(Shell, AllowListIsCheckedBeforeAnythingRuns) {
    // The first word is compared by its final name, so /bin/echo and /usr/bin/git pass while
    // "gitk" does not. An empty command is refused too. Any listed metacharacter refuses the
    // command before it runs, but quoted glob-like characters pass.
    config.allowed_commands = {"echo", "git"};
    struct Case {
        std::string command;
        std::string refusal;  // empty: allowed
    } cases[] = {
        {"echo hi", ""},
        {"  /bin/echo 'quoted * ? ~ {x}'", ""},
        {"/usr/bin/git --version", ""},
        {"gitk", "command 'gitk' is not in the allowed commands list"},
        {"", "command '' is not in the allowed commands list"},
        {"git log | head",
         "command contains disallowed shell metacharacter '|' (not permitted when allowed_commands "
         "is set)"},
        {"echo $HOME",
         "command contains disallowed shell metacharacter '$' (not permitted when allowed_commands "
         "is set)"},
        {"echo a\necho b",
         "command contains disallowed shell metacharacter '\n' (not permitted when "
         "allowed_commands is set)"},
        {"echo `id`",
         "command contains disallowed shell metacharacter '`' (not permitted when allowed_commands "
         "is set)"},
        {"echo hi > f",
         "command contains disallowed shell metacharacter '>' (not permitted when allowed_commands "
         "is set)"},
    };
    for (const auto& c : cases) {
        const auto r = run({{"command", c.command}});
        if (c.refusal.empty())
            EXPECT_TRUE(r && r->success) << c.command << ": " << exec_error_of(r);
        else
            EXPECT_EQ(exec_error_of(r), c.refusal) << c.command;
    }
    // Clearing the list lifts the metacharacter check, so a pipe runs again.
    config.allowed_commands.clear();
    EXPECT_EQ(ok("echo a | tr a b")["stdout"], "b\n");
}

TEST_F(Shell, WorkingDirectory) {
    // working_dir goes through the sandbox resolution. Outside the root it is refused before
    // anything starts, which the absent marker file confirms. A folder inside the root that does
    // not exist fails at start with the system's error.
    fs::create_directories(root / "sub");
    EXPECT_EQ(
        data_of(run({{"command", "pwd"}, {"working_dir", (root / "sub").string()}}))["stdout"],
        (root / "sub").string() + "\n");
    // Refused outside the root, and nothing was started.
    const std::string marker = (root / "marker").string();
    EXPECT_EQ(
        exec_error_of(run({{"command", "touch " + marker}, {"working_dir", outside.string()}})),
        "path '" + outside.string() + "' escapes sandbox root '" + root.string() + "'");
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(exec_error_of(run({{"command", "pwd"}, {"working_dir", (root / "nope").string()}})),
              "failed to execute command: No such file or directory");
    // A working_dir of another type counts as absent.
    EXPECT_TRUE(data_of(run({{"command", "true"}, {"working_dir", 5}}))["exit_code"] == 0);
}

TEST_F(Shell, ChildDoesNotSeeTheBotTokens) {
    // The three bot tokens are removed from the child's environment while other variables pass
    // through. "${X-none}" prints none only when X is unset, so an empty value would not match.
    ScopedEnv a("DISCORD_BOT_TOKEN", "d"), b("TELEGRAM_BOT_TOKEN", "t"), c("SLACK_BOT_TOKEN", "s"),
        other("ORDYN_TEST_VISIBLE", "v");
    EXPECT_EQ(ok("echo "
                 "${DISCORD_BOT_TOKEN-none}${TELEGRAM_BOT_TOKEN-none}${SLACK_BOT_TOKEN-none}$ORDYN_"
                 "TEST_VISIBLE")["stdout"],
              "nonenonenonev\n");
}

TEST_F(Shell, Failures) {
    // A command that is absent or not a string counts as missing.
    EXPECT_EQ(exec_error_of(run(json::object())), "missing 'command' param");
    EXPECT_EQ(exec_error_of(run({{"command", 7}})), "missing 'command' param");
    // With PATH holding only an empty folder, even the builtin true fails to start.
    ScopedEnv path("PATH", (tmp / "empty").string());
    EXPECT_EQ(exec_error_of(run({{"command", "true"}})),
              "failed to execute command: No such file or directory");
}

TEST_F(Shell, TimeOutEndsTheWholeGroup) {
    const fs::path started = root / "started";
    // A sleep no other process runs (a duration of its own), found by its
    // command line: the command may run in a process-id namespace with a
    // /proc of its own, where it cannot learn its id on this machine.
    const std::string marked = fmt::format("sleep 1600.{}", ::getpid() % 100000);
    struct Case {
        std::string command;
        bool starts_a_job;
    } cases[] = {
        {"sleep 100", false},
        // The shell waits for a job that ignores TERM: KILL follows after
        // the grace.
        {"trap '' TERM; " + marked + " & touch " + started.string() + "; wait", true},
    };
    for (const auto& c : cases) {
        // A busy machine may not get as far as starting the job within the
        // time-out; such a run proves nothing and is repeated with more time.
        auto timeout = 300ms;
        // Each retry doubles the time-out: 300, 600, 1200, then 2400 ms. A job case that ended
        // before its started file appeared is retried. The plain sleep case stops after one try.
        for (int attempt = 0; attempt < 4; ++attempt, timeout *= 2) {
            fs::remove(started);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(exec_error_of(run({{"command", c.command}}, {timeout, 100ms})),
                      "command timed out after 30s");
            // The call must return long before either sleep would end. The time-out plus the
            // TERM-then-KILL grace is allowed, with 20s of slack for a loaded machine.
            EXPECT_LT(std::chrono::steady_clock::now() - start, timeout + 20s) << c.command;
            if (!c.starts_a_job || fs::exists(started)) break;
        }
        ASSERT_EQ(fs::exists(started), c.starts_a_job) << c.command;
        // The backgrounded sleep ignores TERM, so finding no marked process shows the kill reached
        // the whole group. Anything left is killed there.
        EXPECT_TRUE(nothing_runs(marked)) << c.command;
    }
}

}  // namespace
