/*
 * Tests for the dotenv reader. parse turns text into ordered key and value pairs and sets complete
 * to false at the first malformed line, keeping only the entries before it. load searches upward
 * from the working directory, loads only the nearest regular file named .env, returns its path and
 * leaves variables that already have a value unchanged. find performs the same search from a given
 * directory. Folders, FIFOs, symlinks and oversized files named .env are also checked for how the
 * search treats them.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "odd_files.hpp"
#include "ordyn_velk/dotenv.hpp"

using ordyn_testing::ScopedCwd;
using ordyn_testing::ScopedEnv;
using ordyn_testing::TempDir;
using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(Dotenv, ParsesTheUsualDialect) {
    // Covers a leading byte sequence before a comment and blank lines. It checks that spaces
    // around '=' and an unquoted value's trailing comment are dropped, an export prefix is
    // accepted and single quotes are kept literally. It also covers escapes in double quotes, a
    // double-quoted value spanning two lines, an empty value, a '#' inside an unquoted word that
    // is kept, and a CRLF ending that is removed.
    const auto parsed = ordyn_velk::dotenv::parse(
        "\xEF\xBB\xBF# comment\n"
        "\n"
        "PLAIN=value\n"
        "SPACED = padded value   # trailing comment\n"
        "export EXPORTED=yes\n"
        "SINGLE='no $escapes\\n here'\n"
        "DOUBLE=\"tab\\there\\n\"\n"
        "MULTI=\"first\nsecond\"\n"
        "EMPTY=\n"
        "HASH=abc#def\r\n");
    EXPECT_TRUE(parsed.complete);
    EXPECT_EQ(parsed.entries, (Entries{{"PLAIN", "value"},
                                       {"SPACED", "padded value"},
                                       {"EXPORTED", "yes"},
                                       {"SINGLE", "no $escapes\\n here"},
                                       {"DOUBLE", "tab\there\n"},
                                       {"MULTI", "first\nsecond"},
                                       {"EMPTY", ""},
                                       {"HASH", "abc#def"}}));
}

TEST(Dotenv, MalformedEntryEndsLoadingKeepingEarlierOnes) {
    // No '=', an empty key, an unclosed double quote and a key starting with a digit each sit
    // between A=1 and B=2. Only A must survive, which shows parsing stops and does not skip the
    // bad line.
    for (const char* bad : {"not an entry\n", "=nokey\n", "Q=\"unterminated\n", "9KEY=x\n"}) {
        const auto parsed = ordyn_velk::dotenv::parse(std::string("A=1\n") + bad + "B=2\n");
        EXPECT_FALSE(parsed.complete) << bad;
        EXPECT_EQ(parsed.entries, (Entries{{"A", "1"}})) << bad;
    }
}

TEST(Dotenv, NearestFileWinsAndSetVariablesAreKept) {
    TempDir root;
    root.write(".env", "ORDYN_T_PARENT=parent\nORDYN_T_BOTH=parent\n");
    std::filesystem::create_directories(root / "child/grandchild");
    {
        // Only the parent has one: it is found from two levels down.
        ScopedCwd cwd(root / "child/grandchild");
        // The variable starts out unset, so the getenv check sees only what load set.
        ScopedEnv a("ORDYN_T_PARENT", std::nullopt);
        EXPECT_EQ(ordyn_velk::dotenv::load(), root / ".env");
        EXPECT_STREQ(std::getenv("ORDYN_T_PARENT"), "parent");
    }
    root.write("child/.env", "ORDYN_T_BOTH=child\nORDYN_T_PRESET=from-file\n");
    // A directory named .env inside .env-dir, used by the third block to show that a non-file
    // match is passed over.
    std::filesystem::create_directories(root / "child/.env-dir/.env");  // a folder named .env
    {
        ScopedCwd cwd(root / "child");
        ScopedEnv a("ORDYN_T_PARENT", std::nullopt);
        ScopedEnv b("ORDYN_T_BOTH", std::nullopt);
        ScopedEnv c("ORDYN_T_PRESET", std::string("already"));
        EXPECT_EQ(ordyn_velk::dotenv::load(), root / "child/.env");
        EXPECT_STREQ(std::getenv("ORDYN_T_BOTH"), "child");
        // This variable is only in root's file. Once child/.env is found the search stops, so it
        // stays unset.
        EXPECT_EQ(std::getenv("ORDYN_T_PARENT"), nullptr);  // only one file is loaded
        // A variable that already had a value keeps it even though the file sets the same key.
        EXPECT_STREQ(std::getenv("ORDYN_T_PRESET"), "already");
    }
    {
        ScopedCwd cwd(root / "child/.env-dir");  // its .env is a folder: passed over
        // find starts from the given directory: it skips the .env folder there and returns the
        // parent's regular file.
        EXPECT_EQ(ordyn_velk::dotenv::find(root / "child/.env-dir"), root / "child/.env");
    }
}

TEST(Dotenv, OddFilesNamedEnvNeitherHangNorLoad) {
    struct Case {
        ordyn_testing::OddFile kind;
        const char* expected;  // the value loaded, or nothing
    };
    // A folder or FIFO is passed over (the parent's file loads), a link is
    // followed, and a huge file ends the search with nothing loaded.
    const Case cases[] = {
        {ordyn_testing::OddFile::Folder, "parent"},
        {ordyn_testing::OddFile::Fifo, "parent"},
        {ordyn_testing::OddFile::Link, "linked"},
        {ordyn_testing::OddFile::Huge, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ordyn_testing::odd_file_name(c.kind));
        TempDir root;
        root.write(".env", "ORDYN_T_ODD=parent\n");
        ordyn_testing::place_odd_file(root / "child/.env", c.kind, "ORDYN_T_ODD=linked\n");
        ScopedCwd cwd(root / "child");
        ScopedEnv unset("ORDYN_T_ODD", std::nullopt);
        // load's returned path is discarded; only the environment variable is checked afterwards.
        // The call is wrapped so a FIFO that blocks a read fails the assertion.
        ASSERT_TRUE(ordyn_testing::returns_within([] { (void)ordyn_velk::dotenv::load(); }));
        const char* value = std::getenv("ORDYN_T_ODD");
        if (c.expected) {
            ASSERT_NE(value, nullptr);
            EXPECT_STREQ(value, c.expected);
        } else {
            EXPECT_EQ(value, nullptr);
        }
    }
}
