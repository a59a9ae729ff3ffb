// agent_temp (the agent's scratch directory under the client home) and
// turn_summary.

#include <gtest/gtest.h>

#include "ordyn_velk/tools/agent_temp.hpp"
#include "ordyn_velk/tools/turn_summary.hpp"
#include "tool_fixture.hpp"

namespace {

using namespace tools_test;
using ordyn_testing::ScopedEnv;
using ordyn_velk::tools::agent_temp;
using ordyn_velk::tools::turn_summary;

// Points ORDYN_CLIENT_HOME at tmp/home for the fixture's lifetime, so agent default's scratch
// directory is tmp/home/agents/default.
class AgentTemp : public ToolFixture {
  protected:
    ScopedEnv home_{"ORDYN_CLIENT_HOME", (tmp / "home").string()};
    const fs::path scratch = tmp / "home" / "agents" / "default";
    ToolResult run(json args, std::string_view agent = "default") {
        return agent_temp(args, agent);
    }
};

TEST_F(AgentTemp, CreateListClean) {
    // Listing before the directory exists still succeeds, returning the path, no entries and count
    // 0.
    const json list_before = data_of(run({{"action", "list"}}));
    EXPECT_EQ(list_before,
              json({{"path", scratch.string()}, {"entries", json::array()}, {"count", 0}}));

    // The second create finds the directory already there and gets the same answer.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(data_of(run({{"action", "create"}})),
                  json({{"path", scratch.string()}, {"exists", true}}));
    }
    // A subdir containing a slash is accepted and created as nested directories.
    EXPECT_EQ(data_of(run({{"action", "create"}, {"subdir", "reports/2024"}}))["path"],
              (scratch / "reports/2024").string());
    tmp.write("home/agents/default/notes.txt", "abc");

    const json listed = data_of(run({{"action", "list"}}));
    // count is 2, the directory reports and the file notes.txt; list does not descend into
    // reports/2024.
    EXPECT_EQ(listed["count"], 2);
    for (const auto& e : listed["entries"]) {
        if (e["name"] == "notes.txt")
            EXPECT_EQ(e, json({{"name", "notes.txt"}, {"type", "file"}, {"size", 3}}));
        else
            EXPECT_EQ(e["type"], "directory");
    }

    tmp.write("home/agents/default/reports/2024/a.txt", "a");
    // 2 = the directory 2024 and its file a.txt. The directory reports itself is removed as well
    // but not counted, which leaves only notes.txt for the next clean.
    const json cleaned_sub = data_of(run({{"action", "clean"}, {"subdir", "reports"}}));
    EXPECT_EQ(
        cleaned_sub,
        json({{"cleaned", true}, {"path", (scratch / "reports").string()}, {"items_removed", 2}}));

    const json cleaned = data_of(run({{"action", "clean"}}));
    EXPECT_EQ(cleaned["items_removed"], 1);
    // A full clean removes the scratch directory itself, not just its contents.
    EXPECT_FALSE(fs::exists(scratch));
    // Cleaning a missing directory still succeeds, giving a reason in place of items_removed.
    EXPECT_EQ(data_of(run({{"action", "clean"}})),
              json({{"cleaned", true},
                    {"path", scratch.string()},
                    {"reason", "temp directory does not exist"}}));
}

TEST_F(AgentTemp, CleanCountsEveryEntryBelow) {
    tmp.write("home/agents/default/one.txt", "1");
    tmp.write("home/agents/default/sub/a.txt", "a");
    tmp.write("home/agents/default/sub/b.txt", "b");
    // 4 = one.txt, sub, sub/a.txt and sub/b.txt; entries at every depth count, the cleaned
    // directory itself does not.
    EXPECT_EQ(data_of(run({{"action", "clean"}}))["items_removed"], 4);
}

TEST_F(AgentTemp, RefusalsInOrder) {
    struct Case {
        json args;
        std::string agent;
        std::string message;
    } cases[] = {
        {json::object(), "default", "missing 'action' param"},
        {{{"action", "List"}},
         "default",
         "unknown action 'List' - use 'create', 'list', or 'clean'"},
        {{{"action", "nope"}, {"subdir", "../x"}},
         "default",
         "subdir '../x' contains path traversal - only simple subdirectory names allowed"},
        {{{"action", "list"}, {"subdir", "a..b"}},
         "default",
         "subdir 'a..b' contains path traversal - only simple subdirectory names allowed"},
        {{{"action", "list"}, {"subdir", "/tmp"}},
         "default",
         "subdir '/tmp' contains path traversal - only simple subdirectory names allowed"},
        {{{"action", "list"}, {"subdir", "\\x"}},
         "default",
         "subdir '\\x' contains path traversal - only simple subdirectory names allowed"},
        {{{"action", "create"}}, "", "invalid agent id '': it must be a single directory name"},
        {{{"action", "create"}}, "..", "invalid agent id '..': it must be a single directory name"},
        {{{"action", "create"}},
         "a/b",
         "invalid agent id 'a/b': it must be a single directory name"},
    };
    // The cases fix an order. A missing action is reported first. Action names are case-sensitive
    // ("List"). A bad subdir is reported ahead of an unknown action ("nope"). ".." anywhere, a
    // leading slash and a backslash all count as traversal.
    for (const auto& c : cases)
        EXPECT_EQ(exec_error_of(run(c.args, c.agent)), c.message) << c.args.dump();
    // No refused call leaves anything behind, not even tmp/home/agents.
    EXPECT_FALSE(fs::exists(tmp / "home" / "agents"));
}

TEST_F(AgentTemp, LinksBelowTheScratchDirectoryAreNotFollowed) {
    tmp.write("outside/keep/k.txt", "k");
    fs::create_directories(scratch);
    fs::create_directory_symlink(outside, scratch / "out");
    const auto before = snapshot(outside);
    // Every action whose path runs through the link fails, whether it creates, lists or cleans.
    EXPECT_TRUE(failed(run({{"action", "create"}, {"subdir", "out/new"}})));
    EXPECT_TRUE(failed(run({{"action", "list"}, {"subdir", "out"}})));
    EXPECT_TRUE(failed(run({{"action", "clean"}, {"subdir", "out/keep"}})));
    // Cleaning the link removes the link alone.
    EXPECT_EQ(data_of(run({{"action", "clean"}, {"subdir", "out"}}))["items_removed"], 0);
    EXPECT_FALSE(fs::is_symlink(scratch / "out"));
    EXPECT_EQ(snapshot(outside), before);
}

TEST(TurnSummary, TidiesTheSummary) {
    const json d =
        data_of(turn_summary({{"understood", "  fix the build\n"},
                              {"next_steps", ""},
                              {"options", json::array({" ", 3, "A", "B ", "C", "D", "E", "F"})}}));
    // Strings are trimmed and an empty next_steps becomes null. options drops blank and non-string
    // entries, trims the rest and keeps the first five, so A to F yields A to E.
    EXPECT_EQ(d, json({{"understood", "fix the build"},
                       {"next_steps", nullptr},
                       {"options", {"A", "B", "C", "D", "E"}}}));
    const json e = data_of(turn_summary(
        {{"understood", "x"}, {"next_steps", "\xE3\x80\x80then\xC2\xA0"}, {"options", "no"}}));
    // The escaped multibyte characters around "then" are trimmed like spaces, and an options value
    // that is not an array becomes an empty array.
    EXPECT_EQ(e, json({{"understood", "x"}, {"next_steps", "then"}, {"options", json::array()}}));
}

TEST(TurnSummary, EmptyUnderstoodIsAFailedOutcome) {
    for (const json& args : {json({{"understood", " \t"}}), json::object(),
                             json({{"understood", 5}}), json(nullptr)}) {
        // A blank, missing or non-string understood, or null args, gives a failed outcome with
        // this message rather than an execution error.
        EXPECT_EQ(failed_outcome_of(turn_summary(args)),
                  "turn_summary requires a non-empty `understood`: a one-line restatement of what "
                  "the user asked for");
    }
}

}  // namespace
