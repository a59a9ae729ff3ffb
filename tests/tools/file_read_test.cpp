// file_read: whole-file mode with its byte budget, line mode, and the
// refusal of anything that is not a regular file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ordyn_velk/tools/file_read.hpp"
#include "tool_fixture.hpp"

namespace {

using namespace tools_test;
using ordyn_velk::tools::file_read;

// read runs file_read with the fixture's config. path_of writes the content under root and returns
// its absolute path; cases that reuse a name overwrite the file.
class FileRead : public ToolFixture {
  protected:
    ToolResult read(json args) { return file_read(args, config); }
    std::string path_of(const std::string& name, const std::string& content) {
        return tmp.write("root/" + name, content).string();
    }
};

// In whole-file mode, bytes is the length of the returned content, truncation marker included,
// while file_size is always the full size of the file.
TEST_F(FileRead, WholeFileWithItsBudget) {
    const std::string two_byte = "\xC3\xA9";  // é
    struct Case {
        std::string content;
        json max_bytes;
        std::string expected;
        bool truncated;
        std::uint64_t lines;
    } cases[] = {
        {"hello\nworld\n", nullptr, "hello\nworld\n", false, 2},
        {"hello\nworld", nullptr, "hello\nworld", false, 2},
        {"", nullptr, "", false, 0},
        {"abcdef", 0, "...(truncated)", true, 0},  // lines of the part read
        {"abcd", 4, "abcd", false, 1},
        {"abcde", 4, "abcd...(truncated)", true, 1},
        {"abc" + two_byte + "z", 4, "abc" + two_byte + "...(truncated)", true,
         1},  // é starts at byte 3
        {"a\r\nb\r\n", nullptr, "a\r\nb\r\n", false, 2},
        {"abcdef", 2.0, "abcdef", false, 1},  // a fraction falls back to the default
        {"abcdef", -1, "abcdef", false, 1},
        {"abcdef", "2", "abcdef", false, 1},
    };
    for (const auto& c : cases) {
        json args = {{"path", path_of("f.txt", c.content)}};
        if (!c.max_bytes.is_null()) args["max_bytes"] = c.max_bytes;
        const json d = data_of(read(args));
        SCOPED_TRACE(c.content + " / " + c.max_bytes.dump());
        EXPECT_EQ(d["content"], c.expected);
        EXPECT_EQ(d["bytes"], c.expected.size());
        EXPECT_EQ(d["truncated"], c.truncated);
        EXPECT_EQ(d["total_lines"], c.lines);
        EXPECT_EQ(d["file_size"], c.content.size());
        EXPECT_TRUE(d["modified_at"].is_number_integer());
    }
}

// A six-line file whose second line ends in CRLF. Returned lines are joined with "\n", so the "\r"
// is dropped in line mode.
TEST_F(FileRead, LineWindows) {
    const std::string p = path_of("lines.txt", "one\ntwo\r\nthree\nfour\nfive\nsix");
    struct Case {
        json args;
        std::string content;
        std::uint64_t start, end, returned;
    } cases[] = {
        {{{"start_line", 3}, {"end_line", 5}}, "three\nfour\nfive", 3, 5, 3},
        {{{"start_line", 3}, {"line_count", 2}}, "three\nfour", 3, 4, 2},
        {{{"start_line", 3}, {"end_line", 3}, {"line_count", 2}}, "three", 3, 3, 1},
        {{{"start_line", 0}, {"line_count", 2}}, "one\ntwo", 1, 2, 2},
        {{{"start_line", 5}}, "five\nsix", 5, 6, 2},
        {{{"start_line", 9}}, "", 9, 8, 0},
        {{{"start_line", 4}, {"end_line", 2}}, "", 4, 3, 0},
        {{{"start_line", 1}, {"end_line", 2}, {"max_bytes", 1}}, "one\ntwo", 1, 2, 2},
    };
    for (auto c : cases) {
        c.args["path"] = p;
        const json d = data_of(read(c.args));
        SCOPED_TRACE(c.args.dump());
        EXPECT_EQ(d["content"], c.content);
        EXPECT_EQ(d["start_line"], c.start);
        EXPECT_EQ(d["end_line"], c.end);
        EXPECT_EQ(d["lines_returned"], c.returned);
        EXPECT_EQ(d["total_lines"], 6);
        EXPECT_FALSE(d.contains("truncated"));
    }
    // end_line or line_count without start_line: whole-file mode.
    EXPECT_EQ(data_of(read({{"path", p}, {"end_line", 2}}))["content"],
              "one\ntwo\r\nthree\nfour\nfive\nsix");
}

TEST_F(FileRead, InvalidUtf8) {
    const std::string p = path_of("bad.txt", "good\nalso good\nbad \xff here\nafter\n");
    const std::string message = "failed to read '" + p + "': stream did not contain valid UTF-8";
    EXPECT_EQ(failed_outcome_of(read({{"path", p}})), message);
    EXPECT_EQ(failed_outcome_of(read({{"path", p}, {"start_line", 2}})), message);
    EXPECT_EQ(failed_outcome_of(read({{"path", p}, {"start_line", 1}, {"line_count", 5}})),
              message);
    // While only counting, a bad line ends the count quietly.
    const json d = data_of(read({{"path", p}, {"start_line", 1}, {"line_count", 2}}));
    EXPECT_EQ(d["content"], "good\nalso good");
    EXPECT_EQ(d["total_lines"], 2);
    // A character cut off by the end of the file is invalid too.
    EXPECT_EQ(
        failed_outcome_of(read({{"path", path_of("cut.txt", "ab\xC3")}})),
        "failed to read '" + (root / "cut.txt").string() + "': stream did not contain valid UTF-8");
}

TEST_F(FileRead, OnlyRegularFilesAreRead) {
    const fs::path dir = root / "sub";
    fs::create_directories(dir);
    const fs::path fifo = root / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        json args;
        std::string outcome;
    } cases[] = {
        {{{"path", dir.string()}}, "failed to read '" + dir.string() + "': Is a directory"},
        {{{"path", dir.string()}, {"start_line", 1}},
         "failed to read '" + dir.string() + "': Is a directory"},
        // A FIFO would block the worker forever; it is refused at once.
        {{{"path", fifo.string()}}, "failed to read '" + fifo.string() + "': not a regular file"},
        {{{"path", fifo.string()}, {"start_line", 1}},
         "failed to read '" + fifo.string() + "': not a regular file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failed_outcome_of(read(c.args)), c.outcome);

    // With sandbox_root cleared, /dev/zero is not confined and reaches the regular-file check;
    // reading it would never end.
    config.sandbox_root.reset();
    EXPECT_EQ(failed_outcome_of(read({{"path", "/dev/zero"}})),
              "failed to read '/dev/zero': not a regular file");
}

TEST_F(FileRead, ArgumentAndOpenFailures) {
    const std::string missing = (root / "missing.txt").string();
    // A non-string path or arguments that are not an object both count as a missing path.
    EXPECT_EQ(exec_error_of(read(json::object())), "missing 'path' param");
    EXPECT_EQ(exec_error_of(read({{"path", 5}})), "missing 'path' param");
    EXPECT_EQ(exec_error_of(read(json::array({"x"}))), "missing 'path' param");
    // Whole-file mode reports a missing file as a read failure, line mode as
    // an open failure.
    EXPECT_EQ(failed_outcome_of(read({{"path", missing}})),
              "failed to read '" + missing + "': No such file or directory");
    EXPECT_EQ(exec_error_of(read({{"path", missing}, {"start_line", 1}})),
              "failed to open '" + missing + "': No such file or directory");
    // The escape message quotes both the requested path and the sandbox root.
    EXPECT_EQ(
        exec_error_of(read({{"path", (outside / "x").string()}})),
        "path '" + (outside / "x").string() + "' escapes sandbox root '" + root.string() + "'");
}

TEST_F(FileRead, LargeFileReadsOnlyItsBudgetAndLinesCountEveryLine) {
    // 4 MiB of short lines with a 1 KiB budget: the content is cut, and only
    // the lines read are counted; a read by lines still counts them all.
    std::string big;
    // Each line "line N\n" is 7 bytes, and there are 400'000 of them.
    for (int i = 0; i < 400'000; ++i)
        big += "line " + std::to_string(i % 10) + "\n";
    const std::string p = path_of("big.txt", big);
    const json d = data_of(read({{"path", p}, {"max_bytes", 1024}}));
    EXPECT_EQ(d["content"], big.substr(0, 1024) + "...(truncated)");
    EXPECT_EQ(d["total_lines"], 1024 / 7 + 1);
    EXPECT_EQ(d["file_size"], big.size());
    const json lines = data_of(read({{"path", p}, {"start_line", 399'999}}));
    EXPECT_EQ(lines["content"], "line 8\nline 9");
    EXPECT_EQ(lines["total_lines"], 400'000);
}

}  // namespace
