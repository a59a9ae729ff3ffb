// file_write and file_edit: results, messages, line handling, and that a
// failed write never loses the original.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "ordyn_velk/tools/file_write.hpp"
#include "tool_fixture.hpp"

namespace {

using namespace tools_test;
using ordyn_testing::read_file;
using ordyn_velk::tools::file_edit;
using ordyn_velk::tools::file_write;

// write runs file_write with the fixture's config.
class FileWrite : public ToolFixture {
  protected:
    ToolResult write(json args) { return file_write(args, config); }
};

class FileEdit : public ToolFixture {
  protected:
    // Edits a file holding `before` and returns the file's text afterwards.
    std::string edit(const std::string& before, json args, json* data = nullptr) {
        // Always writes e.txt afresh. data_of runs only when a place for the data is given, and
        // the text returned is the file as it stands after the edit.
        const auto p = tmp.write("root/e.txt", before);
        args["path"] = p.string();
        const auto r = file_edit(args, config);
        if (data) *data = data_of(r);
        return read_file(p);
    }
};

// Masks to the permission, setuid, setgid and sticky bits. If stat fails, the zeroed struct makes
// the result 0.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(FileWrite, CreatesReplacesAndAppends) {
    const fs::path p = root / "new" / "dirs" / "f.txt";
    json d = data_of(write({{"path", p.string()}, {"content", "one"}}));
    EXPECT_EQ(d, json({{"written", true},
                       {"path", p.string()},
                       {"bytes", 3},
                       {"existed", false},
                       {"mode", "overwrite"}}));
    EXPECT_EQ(read_file(p), "one");

    d = data_of(write({{"path", p.string()}, {"content", "two"}}));
    EXPECT_EQ(d["existed"], true);
    EXPECT_EQ(d["mode"], "overwrite");
    EXPECT_EQ(read_file(p), "two");

    // Append works even with overwrite false: the protection applies only to replacing.
    d = data_of(
        write({{"path", p.string()}, {"content", "+3"}, {"append", true}, {"overwrite", false}}));
    EXPECT_EQ(d["mode"], "append");
    EXPECT_EQ(read_file(p), "two+3");

    // Only the JSON value true selects append.
    d = data_of(write({{"path", p.string()}, {"content", "four"}, {"append", "true"}}));
    EXPECT_EQ(d["mode"], "overwrite");
    EXPECT_EQ(read_file(p), "four");

    // Appending to a missing file creates it, and existed is reported as false.
    d = data_of(write({{"path", (root / "app.txt").string()}, {"content", "a"}, {"append", true}}));
    EXPECT_EQ(d["existed"], false);
    EXPECT_EQ(read_file(root / "app.txt"), "a");
}

TEST_F(FileWrite, OverwriteFalseProtectsAndCreatesExclusively) {
    const fs::path p = tmp.write("root/keep.txt", "original");
    EXPECT_EQ(
        failed_outcome_of(write({{"path", p.string()}, {"content", "x"}, {"overwrite", false}})),
        "file '" + p.string() + "' already exists (set overwrite=true to replace)");
    EXPECT_EQ(read_file(p), "original");
    // Only the JSON value false protects a file: true, the string "false" and 0 all replace it.
    for (const json& v : {json(true), json("false"), json(0)}) {
        EXPECT_TRUE(
            data_of(write({{"path", p.string()}, {"content", "x"}, {"overwrite", v}}))["written"]);
    }
    const fs::path fresh = root / "fresh.txt";
    // overwrite false still creates a file that does not exist yet.
    EXPECT_EQ(data_of(write(
                  {{"path", fresh.string()}, {"content", "new"}, {"overwrite", false}}))["existed"],
              false);
    EXPECT_EQ(read_file(fresh), "new");
}

TEST_F(FileWrite, ReplacingKeepsPermissionsAndLeavesNoTemporaryFile) {
    const fs::path p = tmp.write("root/script.sh", "old");
    fs::permissions(p, fs::perms(0751));
    ASSERT_TRUE(data_of(write({{"path", p.string()}, {"content", "new"}}))["written"]);
    EXPECT_EQ(mode_of(p), 0751u);
    EXPECT_EQ(read_file(p), "new");
    // One entry in root shows that the replace left nothing beside the file.
    EXPECT_EQ(snapshot(root).size(), 1u);
}

TEST_F(FileWrite, AFailedWriteKeepsTheOriginal) {
    // A directory at the path: the write fails, the directory and its
    // content stay as they were.
    tmp.write("root/d/inner.txt", "inner");
    const auto before = snapshot(root);
    // The error is an execution error, and the snapshot shows the folder and inner.txt untouched.
    EXPECT_EQ(exec_error_of(write({{"path", (root / "d").string()}, {"content", "x"}})),
              "failed to write '" + (root / "d").string() + "': Is a directory");
    EXPECT_EQ(snapshot(root), before);
}

// Files may grow to 16 bytes while this lives: writing more fails part-way
// with "File too large", the way a full disk would.
class SmallFileLimit {
  public:
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG ("File too large") instead of
    // killing the process. Only the soft limit is lowered to 16 bytes, and the old limit and
    // handler are saved for the destructor.
    SmallFileLimit() {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // The old file-size limit is restored before the old signal handler, so the handler comes back
    // only once writes can no longer pass the limit.
    ~SmallFileLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(FileWrite, AWriteThatFailsPartWayKeepsTheOriginal) {
    // The original, 15 bytes, is written before the limit is set. Each 1000-byte write below is
    // far past the 16-byte cap.
    const fs::path p = tmp.write("root/keep.txt", "original\nlines\n");
    const std::string big(1000, 'x');
    {
        SmallFileLimit limit;
        EXPECT_EQ(exec_error_of(write({{"path", p.string()}, {"content", big}})),
                  "failed to write '" + p.string() + "': File too large");
        // file_edit goes through the same write path and reports the same error, and it too leaves
        // the original intact.
        EXPECT_EQ(
            exec_error_of(file_edit(
                {{"path", p.string()}, {"action", "insert"}, {"start_line", 1}, {"content", big}},
                config)),
            "failed to write '" + p.string() + "': File too large");
        // An exclusive create that fails part-way removes its own half file.
        EXPECT_EQ(
            exec_error_of(write(
                {{"path", (root / "new.txt").string()}, {"content", big}, {"overwrite", false}})),
            "failed to write '" + (root / "new.txt").string() + "': File too large");
    }
    EXPECT_EQ(read_file(p), "original\nlines\n");
    // One entry means neither a temporary file nor the half-made new.txt remains.
    EXPECT_EQ(snapshot(root).size(), 1u);  // no temporary file left behind
}

TEST_F(FileWrite, Failures) {
    const fs::path file = tmp.write("root/file.txt", "x");
    struct Case {
        json args;
        std::string message;
    } cases[] = {
        {json::object(), "missing 'path' param"},
        {{{"path", "x"}}, "missing 'content' param"},
        {{{"content", "x"}}, "missing 'path' param"},
        {{{"path", (file / "sub.txt").string()}, {"content", "x"}},
         "failed to create directories: Not a directory"},
        {{{"path", (outside / "x").string()}, {"content", "x"}},
         "path '" + (outside / "x").string() + "' escapes sandbox root '" + root.string() + "'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exec_error_of(write(c.args)), c.message) << c.args.dump();
}

TEST_F(FileWrite, TwoExclusiveWritersCannotBothCreate) {
    const fs::path p = root / "race.txt";
    auto attempt = [&](const char* text) {
        // Each attempt gets its own mutex, so the shared fs_lock cannot serialise the two writers.
        ToolsConfig own = config;  // separate locks, so they really race
        own.fs_lock = std::make_shared<std::mutex>();
        return file_write({{"path", p.string()}, {"content", text}, {"overwrite", false}}, own);
    };
    // Twenty rounds give the race many chances to show up.
    for (int round = 0; round < 20; ++round) {
        fs::remove(p);
        auto a = std::async(std::launch::async, attempt, "a");
        auto b = std::async(std::launch::async, attempt, "b");
        const auto ra = a.get();
        const auto rb = b.get();
        // Both results must exist. Then exactly one attempt may succeed, and the file must hold
        // that winner's text.
        ASSERT_TRUE(ra && rb);
        EXPECT_NE(ra->success, rb->success);
        EXPECT_EQ(read_file(p), ra->success ? "a" : "b");
    }
}

TEST_F(FileEdit, LineEdits) {
    struct Case {
        std::string before;
        json args;
        std::string after;
        json expected;
    } cases[] = {
        {"1\n2\n3\n",
         {{"action", "delete"}, {"start_line", 2}},
         "1\n3",
         {{"lines_deleted", 1}, {"total_lines_before", 3}, {"total_lines_after", 2}}},
        {"1\r\n2\n3",
         {{"action", "replace"}, {"start_line", 2}, {"content", "a\nb"}},
         "1\r\na\r\nb\r\n3",
         {{"lines_replaced", 1},
          {"lines_inserted", 2},
          {"total_lines_before", 3},
          {"total_lines_after", 4}}},
        {"1\n2",
         {{"action", "insert"}, {"start_line", 1}, {"content", "0"}},
         "0\n1\n2",
         {{"inserted_at_line", 1}, {"lines_inserted", 1}, {"total_lines_after", 3}}},
        {"1\n2",
         {{"action", "insert"}, {"start_line", 99}, {"content", "z"}},
         "1\n2\nz",
         {{"inserted_at_line", 99}, {"lines_inserted", 1}}},
        {"1\n2\n3",
         {{"action", "replace"}, {"start_line", 2}, {"end_line", 9}},
         "1",
         {{"lines_replaced", 2}, {"lines_inserted", 0}, {"total_lines_after", 1}}},
        {"1\n2\n",
         {{"action", "replace"}, {"start_line", 0}, {"content", "x"}},
         "x\n1\n2",
         {{"lines_replaced", 0}, {"lines_inserted", 1}}},
        {"1\n2\n", {{"action", "delete"}, {"start_line", 0}}, "1\n2", {{"lines_deleted", 0}}},
        {"1\n2\n3\n4",
         {{"action", "delete"}, {"start_line", 2}, {"end_line", 3}},
         "1\n4",
         {{"lines_deleted", 2}}},
        {"1\n2", {{"action", "insert"}, {"start_line", 2}}, "1\n2", {{"lines_inserted", 0}}},
    };
    for (const auto& c : cases) {
        json d;
        EXPECT_EQ(edit(c.before, c.args, &d), c.after) << c.args.dump();
        EXPECT_EQ(d["action"], c.args["action"]);
        EXPECT_EQ(d["path"], (root / "e.txt").string());
        for (const auto& [k, v] : c.expected.items())
            EXPECT_EQ(d[k], v) << k << " in " << c.args.dump();
    }
}

// Each refusal is either a failed outcome (a line out of range) or an execution error (bad
// arguments). In every case the file keeps its text.
TEST_F(FileEdit, RefusalsLeaveTheFileAlone) {
    const fs::path p = tmp.write("root/keep.txt", "1\n2\n");
    const std::string s = p.string();
    struct Case {
        json args;
        std::string outcome;  // failed outcome, or ...
        std::string error;    // ... ToolExecution message
    } cases[] = {
        {{{"action", "delete"}, {"start_line", 3}},
         "start_line 3 is beyond end of file (2 lines)",
         ""},
        {{{"action", "insert"}, {"start_line", 2}, {"end_line", 1}},
         "end_line (1) must be >= start_line (2)",
         ""},
        {{{"action", "Replace"}, {"start_line", 1}},
         "",
         "unknown action 'Replace' - use 'replace', 'insert', or 'delete'"},
        {{{"start_line", 1}}, "", "missing 'action' param"},
        {{{"action", "delete"}, {"start_line", -1}}, "", "missing 'start_line' param"},
        {{{"action", "delete"}, {"start_line", 1.5}}, "", "missing 'start_line' param"},
    };
    for (auto c : cases) {
        c.args["path"] = s;
        const auto r = file_edit(c.args, config);
        if (!c.outcome.empty())
            EXPECT_EQ(failed_outcome_of(r), c.outcome);
        else
            EXPECT_EQ(exec_error_of(r), c.error);
        EXPECT_EQ(read_file(p), "1\n2\n");
    }
    EXPECT_EQ(exec_error_of(file_edit({{"action", "delete"}, {"start_line", 1}}, config)),
              "missing 'path' param");
    // An empty file has no line to delete.
    EXPECT_EQ(failed_outcome_of(file_edit({{"path", tmp.write("root/empty.txt", "").string()},
                                           {"action", "delete"},
                                           {"start_line", 1}},
                                          config)),
              "start_line 1 is beyond end of file (0 lines)");
    // A file that cannot be read is reported before the action is looked at.
    const std::string missing = (root / "missing.txt").string();
    // The missing file is an execution error here, whereas file_read reports a missing whole file
    // as a failed outcome.
    EXPECT_EQ(exec_error_of(
                  file_edit({{"path", missing}, {"action", "nope"}, {"start_line", 1}}, config)),
              "failed to read '" + missing + "': No such file or directory");
    const std::string bad = tmp.write("root/bad.txt", "\xff").string();
    // Invalid UTF-8 is an execution error in file_edit but a failed outcome in file_read.
    EXPECT_EQ(
        exec_error_of(file_edit({{"path", bad}, {"action", "delete"}, {"start_line", 1}}, config)),
        "failed to read '" + bad + "': stream did not contain valid UTF-8");
}

TEST_F(FileEdit, KeepsPermissions) {
    const fs::path p = tmp.write("root/run.sh", "a\nb\n");
    fs::permissions(p, fs::perms(0700));
    const auto r =
        file_edit({{"path", p.string()}, {"action", "delete"}, {"start_line", 1}}, config);
    ASSERT_TRUE(r && r->success);
    EXPECT_EQ(read_file(p), "b");
    // The 0700 mode bits survive the rewrite.
    EXPECT_EQ(mode_of(p), 0700u);
}

}  // namespace
