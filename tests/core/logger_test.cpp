/*
 * Tests for the logger. A Logger writes timestamped lines to an optional file, creating parent
 * folders. It keeps the latest 50 entries in a ring and rotates the file at kRotateAtBytes into
 * .1, .2 and .3, shifting each down one. If it cannot open the file it warns once on its warnings
 * stream and keeps only the ring. Free functions are tested too: escape-sequence stripping, level
 * parsing, env_or, and the LOG_FILE path rules. The process-wide write_log and recent_entries are
 * shown to honour log_min_level.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fixtures.hpp"
#include "ordyn_velk/logger.hpp"

using namespace ordyn_velk::logger;
using ordyn_testing::read_file;
using ordyn_testing::ScopedEnv;
using ordyn_testing::TempDir;

namespace {

// getline splits on newlines, and a final newline adds no empty element, so a file of two
// terminated lines gives two strings.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

}  // namespace

TEST(Logger, LineFormatAndRing) {
    TempDir dir;
    std::ostringstream warnings;
    // Nothing is written to warnings unless the file cannot be used, so the empty check below
    // shows the open succeeded.
    Logger logger(dir / "logs/nested/velk.log", warnings);  // parents are created
    logger.write(LogLevel::Warn, "disk \xe2\x80\x94 nearly full\xe2\x80\xa6 caf\xc3\xa9");
    logger.write(LogLevel::Error, "boom");
    const auto lines = lines_of(read_file(dir / "logs/nested/velk.log"));
    ASSERT_EQ(lines.size(), 2u);
    // [YYYY-MM-DD HH:MM:SS.mmm] [WARN ] [gui] message
    EXPECT_EQ(lines[0].size(),
              1 + 23 + 2 + 7 + 1 + 5 + 1 +
                  std::string("disk \xe2\x80\x94 nearly full\xe2\x80\xa6 caf\xc3\xa9").size());
    // The width adds 1 for '[', 23 for the timestamp, 2 for "] ", 7 for the padded level, 1 space,
    // 5 for "[gui]" and 1 space. That is 40 bytes before the message, and the message is measured
    // in bytes by std::string::size.
    EXPECT_EQ(lines[0][0], '[');
    // substr(24) skips '[' and the 23-character timestamp, leaving fixed text. The level is padded
    // to five characters, so WARN gets a trailing space.
    EXPECT_EQ(lines[0].substr(24),
              "] [WARN ] [gui] disk \xe2\x80\x94 nearly full\xe2\x80\xa6 caf\xc3\xa9");
    EXPECT_EQ(lines[1].substr(24), "] [ERROR] [gui] boom");
    EXPECT_TRUE(warnings.str().empty());

    const auto ring = logger.ring();
    ASSERT_EQ(ring.size(), 2u);
    EXPECT_EQ(ring[0].level, "WARN");
    EXPECT_EQ(ring[0].target, "gui");
    // Ring entries keep only the time of day, eight characters, not the file line's date and
    // milliseconds.
    EXPECT_EQ(ring[0].time.size(), 8u);  // HH:MM:SS
    EXPECT_EQ(ring[1].level, "ERROR");
}

TEST(Logger, RingKeepsTheLatestFifty) {
    std::ostringstream warnings;
    // With no path there is no file, and entries go only to the ring.
    Logger logger(std::nullopt, warnings);
    for (int i = 1; i <= 51; ++i)
        logger.write(LogLevel::Info, "entry " + std::to_string(i));
    const auto ring = logger.ring();
    ASSERT_EQ(ring.size(), 50u);
    // 51 writes into 50 slots push out the first, so the oldest kept entry is number 2.
    EXPECT_EQ(ring.front().message, "entry 2");
    EXPECT_EQ(ring.back().message, "entry 51");
    EXPECT_FALSE(logger.file_enabled());
}

TEST(Logger, RotatesAtExactlyFiveMebibytes) {
    struct Case {
        std::uint64_t existing;
        bool rotated;
    };
    // Checks the boundary: a file one byte short of kRotateAtBytes is appended to, and one of
    // exactly that size is rotated first. The size check is therefore greater than or equal to the
    // limit, and it runs before the new line is written.
    for (const Case c : {Case{kRotateAtBytes - 1, false}, Case{kRotateAtBytes, true}}) {
        TempDir dir;
        const auto path = dir / "velk.log";
        {
            std::ofstream out(path, std::ios::binary);
            out << std::string(c.existing, 'x');
        }
        std::ostringstream warnings;
        Logger logger(path, warnings);
        logger.write(LogLevel::Error, "next line");
        const auto live = read_file(path);
        if (c.rotated) {
            // The whole old file moved to .1 unchanged, and the live file holds only the new line.
            EXPECT_EQ(std::filesystem::file_size(dir / "velk.log.1"), c.existing);
            EXPECT_EQ(lines_of(live).size(), 1u);
            EXPECT_NE(live.find("next line"), std::string::npos);
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir / "velk.log.1"));
            // Not rotated, so the new line was appended to the existing bytes and the file now
            // passes the threshold.
            EXPECT_GT(live.size(), kRotateAtBytes);
        }
    }
}

TEST(Logger, RotationShiftsOlderFilesAndDropsTheThird) {
    TempDir dir;
    const auto path = dir / "velk.log";
    dir.write("velk.log.1", "one");
    dir.write("velk.log.2", "two");
    dir.write("velk.log.3", "three");
    // The live file is exactly at the threshold, so the next write triggers a rotation.
    dir.write("velk.log", std::string(kRotateAtBytes, 'x'));
    std::ostringstream warnings;
    Logger logger(path, warnings);
    logger.write(LogLevel::Info, "fresh");
    // .2 moved to .3, replacing "three", which is gone; .1 moved to .2, and the full live file
    // became .1.
    EXPECT_EQ(read_file(dir / "velk.log.3"), "two");
    EXPECT_EQ(read_file(dir / "velk.log.2"), "one");
    EXPECT_EQ(std::filesystem::file_size(dir / "velk.log.1"), kRotateAtBytes);
    EXPECT_NE(read_file(path).find("fresh"), std::string::npos);
}

TEST(Logger, UnwritableFileWarnsOnceAndKeepsTheRing) {
    TempDir dir;
    dir.write("blocker", "a file where a folder should be");
    std::ostringstream warnings;
    // The path runs through a regular file, so its folder can never be created and the file cannot
    // be opened.
    Logger logger(dir / "blocker/velk.log", warnings);
    for (int i = 0; i < 5; ++i)
        logger.write(LogLevel::Error, "still logged");
    const std::string w = warnings.str();
    // Five failed writes still give one warning line, and every entry reaches the ring.
    EXPECT_EQ(lines_of(w).size(), 1u);
    // rfind with position 0 only matches at the start, so a result of 0 means the warning begins
    // with this prefix.
    EXPECT_EQ(w.rfind("[velk] warning: cannot open log file " +
                          (dir / "blocker/velk.log").string() + ": ",
                      0),
              0u);
    EXPECT_NE(w.find(" - file logging disabled; entries are kept in the in-memory ring buffer and "
                     "echoed to stderr only when verbose/echo is enabled"),
              std::string::npos);
    EXPECT_EQ(logger.ring().size(), 5u);
}

TEST(Logger, StripsEscapeSequences) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The cases cover escapes removed in full, a lone trailing ESC kept, an unfinished sequence
    // that eats the rest of the text, and non-ASCII bytes left unchanged. The sequences removed
    // are CSI, OSC ended by BEL or by ESC backslash, DCS, and ESC followed by a single character.
    const Case cases[] = {
        {"\x1b[1;32mgreen\x1b[0m word", "green word"},
        {"ends with escape \x1b", "ends with escape \x1b"},
        {"\x1b]0;window title\x07"
         "after",
         "after"},
        {"\x1b]8;;http://x\x1b\\link", "link"},
        {"\x1bPdevice control\x1b\\kept", "kept"},
        {"\x1b[12;3", ""},
        {"\x1b[31munterminated", "unterminated"},
        {"a\x1b"
         "7b",
         "ab"},
        {"caf\xc3\xa9 \xe2\x80\x94 ok", "caf\xc3\xa9 \xe2\x80\x94 ok"},
        {"\x1b]no terminator", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strip_escape_sequences(c.in), c.out) << c.in;
    }
}

TEST(Logger, ParseLevelAndEnvOr) {
    // Level names are trimmed and matched without regard to case. "Warning" maps to Warn and
    // "TRACE" to Debug; unknown or empty text gives nullopt.
    EXPECT_EQ(parse_log_level(" Warning "), LogLevel::Warn);
    EXPECT_EQ(parse_log_level("TRACE"), LogLevel::Debug);
    EXPECT_EQ(parse_log_level("error"), LogLevel::Error);
    EXPECT_FALSE(parse_log_level("verbose"));
    EXPECT_FALSE(parse_log_level(""));

    ScopedEnv set("ORDYN_TEST_KEY", std::string("  value "));
    // A set value that is not blank is returned untrimmed. A blank one falls back to the second
    // argument, and a blank fallback falls back to the default.
    EXPECT_EQ(env_or("ORDYN_TEST_KEY", std::nullopt, "d"), "  value ");
    ScopedEnv blank("ORDYN_TEST_KEY", std::string("   "));
    EXPECT_EQ(env_or("ORDYN_TEST_KEY", "fb", "d"), "fb");
    EXPECT_EQ(env_or("ORDYN_TEST_KEY", " ", "d"), "d");
}

TEST(Logger, LogFilePathFromEnvironment) {
    TempDir home;
    ScopedEnv client_home("ORDYN_CLIENT_HOME", home.path().string());
    struct Case {
        std::optional<std::string> value;
        std::optional<std::filesystem::path> expected;
    };
    // With LOG_FILE unset, velk.log goes in ORDYN_CLIENT_HOME. Only exact lowercase "off" or
    // "none" turn file logging off; other casing or padding is taken as a path.
    const Case cases[] = {
        {std::nullopt, home.path() / "velk.log"},
        {"off", std::nullopt},
        {"none", std::nullopt},
        {"OFF", std::filesystem::path("OFF")},
        {" none", std::filesystem::path(" none")},
        {"/tmp/x.log", std::filesystem::path("/tmp/x.log")},
    };
    for (const auto& c : cases) {
        ScopedEnv env("LOG_FILE", c.value);
        EXPECT_EQ(log_file_path(), c.expected) << c.value.value_or("<unset>");
    }
    // The index is added after a dot, and a bare file name gains a "./" prefix.
    EXPECT_EQ(rotated_log_path("velk.log", 2), std::filesystem::path("./velk.log.2"));
    EXPECT_EQ(rotated_log_path("/a/b/velk.log", 1), std::filesystem::path("/a/b/velk.log.1"));
}

TEST(Logger, EntriesBelowTheMinimumLeaveNoTrace) {
    TempDir dir;
    ScopedEnv file("LOG_FILE", (dir / "velk.log").string());
    // log_min_level is a global atomic holding the level as a byte. At Warn, an Info entry is
    // dropped before any file is created or ring entry added.
    log_min_level.store(static_cast<std::uint8_t>(LogLevel::Warn));
    write_log(LogLevel::Info, "dropped");
    EXPECT_FALSE(std::filesystem::exists(dir / "velk.log"));
    EXPECT_TRUE(recent_entries().empty());
    write_log(LogLevel::Error, "kept");
    // The global logger writes to the path in LOG_FILE, and the Error entry appears in both the
    // file and the ring.
    EXPECT_NE(read_file(dir / "velk.log").find("[ERROR] [gui] kept"), std::string::npos);
    ASSERT_EQ(recent_entries().size(), 1u);
}
