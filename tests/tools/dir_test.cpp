// dir_create, dir_list and the glob matcher.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include "ordyn_velk/tools/dir.hpp"
#include "ordyn_velk/tools/text.hpp"
#include "tool_fixture.hpp"

namespace {

using namespace tools_test;
using ordyn_velk::tools::dir_create;
using ordyn_velk::tools::dir_list;
using ordyn_velk::tools::glob_match;
namespace text = ordyn_velk::tools::text;

// Adds helpers over the fixture's tmp, root, outside and config that the dir tests share.
class DirList : public ToolFixture {
  protected:
    // Fills in the root as the default path, so cases only name options.
    json list(json args) {
        if (!args.contains("path")) args["path"] = root.string();
        return data_of(dir_list(args, config));
    }
    // Keeps the entries in the order dir_list returned them, so tests check sorting too.
    static std::vector<std::string> names(const json& d) {
        std::vector<std::string> out;
        for (const auto& e : d["entries"])
            out.push_back(e["name"]);
        return out;
    }
    // Sets access and modification time together. lutimes acts on a link itself, not its target.
    // Its result is not checked.
    void set_mtime(const fs::path& p, long secs) {
        timeval times[2] = {{secs, 0}, {secs, 0}};
        ::lutimes(p.c_str(), times);
    }
};

// '*' takes any run, including none, and '?' takes exactly one character. The whole text must
// match, so "con" fails on "config". The thirty a's with no b must also come back false.
TEST(DirGlob, MatchesCharacters) {
    struct Case {
        const char* pattern;
        const char* text;
        bool expected;
    } cases[] = {
        {"*.txt", "notes.txt", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"*", "", true},
        {"*", "x", true},
        {"", "", true},
        {"", "x", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"\xC3\xA9?", "\xC3\xA9t", true},  // one character, however many bytes
        {"config", "config", true},
        {"con", "config", false},
    };
    for (const auto& c : cases) {
        // Both sides are lowered into code points first, so matching ignores case and '?' spans a
        // multi-byte character.
        EXPECT_EQ(glob_match(text::to_lower_u32(c.pattern), text::to_lower_u32(c.text)), c.expected)
            << c.pattern << " ~ " << c.text;
    }
}

TEST(DirGlob, LowerCasingFoldsUnicode) {
    EXPECT_EQ(text::to_lower("NOTES.TXT"), "notes.txt");
    EXPECT_EQ(text::to_lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
    // Only the equality of the two lowered forms is pinned, not the text they become.
    EXPECT_EQ(text::to_lower("\xCE\xA3"), text::to_lower("\xCF\x82"));    // Σ and final ς
    EXPECT_EQ(text::to_lower("\xE2\x84\xAA"), "k");                       // Kelvin sign
}

TEST_F(DirList, DefaultsAndEntries) {
    tmp.write("root/b.txt", "12345");
    tmp.write("root/A.txt", "1");
    tmp.write("root/.hidden", "h");
    fs::create_directories(root / "dir");
    // A link leading out of the root may sit in the listing without failing the call.
    fs::create_directory_symlink(outside, root / "link_dir");
    const json d = list(json::object());
    EXPECT_EQ(names(d), (std::vector<std::string>{"A.txt", "b.txt", "dir", "link_dir"}));
    EXPECT_EQ(d["path"], root.string());
    // The dot-file is left out of both count and total_matched.
    EXPECT_EQ(d["count"], 4);
    EXPECT_EQ(d["total_matched"], 4);
    EXPECT_EQ(d["truncated"], false);
    EXPECT_EQ(d["pattern"], nullptr);
    EXPECT_EQ(d["sort_by"], "name");
    const auto& e = d["entries"];
    // Entries are sorted by name, so index 1 is b.txt with its 5 bytes and index 2 is the
    // directory with a null size.
    EXPECT_EQ(e[1]["type"], "file");
    EXPECT_EQ(e[1]["size"], 5);
    EXPECT_TRUE(e[1]["modified_at"].is_number_integer());
    EXPECT_EQ(e[2]["type"], "directory");
    EXPECT_EQ(e[2]["size"], nullptr);
    // A link to a directory is described as itself and never followed.
    EXPECT_EQ(e[3]["type"], "file");
}

TEST_F(DirList, WorkingDirectoryWithoutArguments) {
    tmp.write("root/x.txt", "x");
    ordyn_testing::ScopedCwd cwd(root);
    // With null arguments the current directory is listed and reported by its full path.
    const json d = data_of(dir_list(nullptr, config));
    EXPECT_EQ(d["path"], root.string());
    EXPECT_EQ(names(d), std::vector<std::string>{"x.txt"});
}

// Hidden filtering looks at each entry's own name, so ".git" is hidden but ".git/config" is shown.
// Patterns likewise match the own name case-insensitively: "config" finds .git/config and "*.TXT"
// finds notes.txt. src_link is listed but never entered. An empty pattern matches nothing, and a
// string "yes" for recursive leaves the walk at top level.
TEST_F(DirList, RecursiveWalkFiltersOwnNames) {
    tmp.write("root/.git/config", "c");
    tmp.write("root/src/main.TXT", "m");
    tmp.write("root/src/deep/notes.txt", "n");
    tmp.write("root/todo.Txt", "t");
    fs::create_directory_symlink(root / "src", root / "src_link");
    struct Case {
        json args;
        std::vector<std::string> expected;
    } cases[] = {
        {{{"recursive", true}},
         {".git/config", "src", "src/deep", "src/deep/notes.txt", "src/main.TXT", "src_link",
          "todo.Txt"}},
        {{{"recursive", true}, {"show_hidden", true}},
         {".git", ".git/config", "src", "src/deep", "src/deep/notes.txt", "src/main.TXT",
          "src_link", "todo.Txt"}},
        {{{"recursive", true}, {"pattern", "*.TXT"}},
         {"src/deep/notes.txt", "src/main.TXT", "todo.Txt"}},
        {{{"recursive", true}, {"pattern", "config"}}, {".git/config"}},
        {{{"pattern", ""}}, {}},
        {{{"pattern", "*"}}, {"src", "src_link", "todo.Txt"}},
        {{{"recursive", "yes"}}, {"src", "src_link", "todo.Txt"}},
    };
    for (const auto& c : cases) {
        const json d = list(c.args);
        EXPECT_EQ(names(d), c.expected) << c.args.dump();
        // The pattern is echoed as given, or null when absent.
        EXPECT_EQ(d["pattern"], c.args.contains("pattern") ? c.args["pattern"] : json(nullptr));
    }
}

TEST_F(DirList, CapCountsMatchingEntriesAndReportsTruncation) {
    // Names run f1000 to f1199, so they sort in creation order.
    for (int i = 0; i < 200; ++i)
        tmp.write("root/f" + std::to_string(1000 + i) + ".txt", "x");
    for (int i = 0; i < 50; ++i)
        tmp.write("root/.h" + std::to_string(i), "x");
    // total_matched counts every match past the cap. truncated is true only when matches exceed
    // it: a pattern matching f1000 to f1009 gives 10 matches, truncated at a cap of 3 but not at
    // 10. A max_entries of 5.0 or -1 is ignored and the default applies, while 0 returns nothing,
    // truncated.
    struct Case {
        json args;
        std::uint64_t count, matched;
        bool truncated;
    } cases[] = {
        {json::object(), 200, 200, false},  // hidden ones do not use up the cap
        {{{"max_entries", 10}}, 10, 200, true},
        {{{"max_entries", 0}}, 0, 200, true},
        {{{"max_entries", 5.0}}, 200, 200, false},
        {{{"max_entries", -1}}, 200, 200, false},
        {{{"max_entries", 250}, {"show_hidden", true}}, 250, 250, false},
        {{{"max_entries", 3}, {"pattern", "f100?.txt"}}, 3, 10, true},
        {{{"max_entries", 10}, {"pattern", "f100?.txt"}}, 10, 10, false},
    };
    for (const auto& c : cases) {
        const json d = list(c.args);
        EXPECT_EQ(d["count"], c.count) << c.args.dump();
        EXPECT_EQ(d["entries"].size(), c.count);
        EXPECT_EQ(d["total_matched"], c.matched) << c.args.dump();
        EXPECT_EQ(d["truncated"], c.truncated) << c.args.dump();
    }
}

// The third argument caps entries scanned. d and its 30 files make 31, so a limit of 31 lists all
// of them untruncated, while 10 stops the walk at 10.
TEST_F(DirList, ScanLimitEndsTheWalkAndCountsAsTruncated) {
    for (int i = 0; i < 30; ++i)
        tmp.write("root/d/f" + std::to_string(i), "x");
    const json args = {{"path", root.string()}, {"recursive", true}};
    struct Case {
        std::uint64_t limit, count;
        bool truncated;
    } cases[] = {{10, 10, true}, {31, 31, false}, {100, 31, false}};
    for (const auto& c : cases) {
        const json d = data_of(dir_list(args, config, c.limit));
        EXPECT_EQ(d["count"], c.count) << c.limit;
        EXPECT_EQ(d["truncated"], c.truncated) << c.limit;
    }
}

TEST_F(DirList, SortOrders) {
    tmp.write("root/small", "1");
    tmp.write("root/big", "12345");
    tmp.write("root/mid", "123");
    fs::create_directories(root / "adir");
    set_mtime(root / "small", 3000);
    set_mtime(root / "big", 1000);
    set_mtime(root / "mid", 2000);
    set_mtime(root / "adir", 500);
    // By size the largest comes first and the directory, which has no size, comes last. By
    // modified the newest comes first. "Size" and "" fall back to name order but are echoed
    // unchanged, while a non-string is reported as "name".
    struct Case {
        json sort_by;
        std::vector<std::string> expected;
    } cases[] = {
        {"size", {"big", "mid", "small", "adir"}}, {"modified", {"small", "mid", "big", "adir"}},
        {"name", {"adir", "big", "mid", "small"}}, {"Size", {"adir", "big", "mid", "small"}},
        {"", {"adir", "big", "mid", "small"}},
    };
    for (const auto& c : cases) {
        const json d = list({{"sort_by", c.sort_by}});
        EXPECT_EQ(names(d), c.expected) << c.sort_by;
        EXPECT_EQ(d["sort_by"], c.sort_by);
    }
    EXPECT_EQ(list({{"sort_by", 5}})["sort_by"], "name");
}

TEST_F(DirList, Failures) {
    const std::string file = tmp.write("root/f.txt", "x").string();
    const std::string missing = (root / "missing").string();
    // The error is chosen by what is found: a file, a missing path with the system's error text,
    // or a path outside the root named with the root it escapes.
    EXPECT_EQ(exec_error_of(dir_list({{"path", file}}, config)),
              "'" + file + "' is not a directory");
    EXPECT_EQ(exec_error_of(dir_list({{"path", missing}}, config)),
              "'" + missing + "': No such file or directory");
    EXPECT_EQ(exec_error_of(dir_list({{"path", outside.string()}}, config)),
              "path '" + outside.string() + "' escapes sandbox root '" + root.string() + "'");
}

TEST_F(DirList, NamesThatAreNotUtf8AreDecodedLossily) {
    // The byte that is not UTF-8 is swapped for the replacement sequence, and the rest of the name
    // is kept.
    tmp.write(std::string("root/bad\xff.txt"), "x");
    EXPECT_EQ(names(list(json::object())), std::vector<std::string>{"bad\xEF\xBF\xBD.txt"});
}

using DirCreate = DirList;

// Every missing parent is made in one call. A second call on the existing folder still reports
// created as true. A path that goes through a file fails with the system's error, and no path
// argument at all fails before anything is touched.
TEST_F(DirCreate, MakesEveryMissingParent) {
    const fs::path deep = root / "a" / "b" / "c";
    EXPECT_EQ(data_of(dir_create({{"path", deep.string()}}, config)),
              json({{"created", true}, {"path", deep.string()}}));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(data_of(dir_create({{"path", deep.string()}}, config))["created"], true);
    const std::string file = tmp.write("root/f.txt", "x").string();
    EXPECT_EQ(exec_error_of(dir_create({{"path", file + "/sub"}}, config)),
              "failed to create '" + file + "/sub': Not a directory");
    EXPECT_EQ(exec_error_of(dir_create(json::object(), config)), "missing 'path' param");
}

}  // namespace
