// Short ids, chat export names and times, and the export arm writing into
// a Downloads folder of a home made for the test.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "admin_harness.hpp"
#include "worker/session_export.hpp"

namespace {

using namespace admin_tests;
namespace admin = ordyn_gui::worker::admin;
namespace worker = ordyn_gui::worker;
namespace fs = std::filesystem;
using std::chrono::system_clock;

// The local time zone, for one scope.
class ScopedTimeZone {
  public:
    // Sets TZ and calls tzset so that later local-time conversions in the process use the new zone
    // rather than a cached one.
    explicit ScopedTimeZone(const char* tz) : env_("TZ", tz) { ::tzset(); }
    ~ScopedTimeZone() { ::tzset(); }

  private:
    ordyn_testing::ScopedEnv env_;
};

// 2025-03-14T09:15:02Z
system_clock::time_point instant(std::chrono::nanoseconds extra = {}) {
    // The extra time is added at nanosecond precision and then cast to the clock's own tick;
    // duration_cast truncates, so an extra finer than the tick, such as 7ns on a microsecond
    // clock, is lost.
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(1741943702) + extra));
}

// short_id keeps at most the first eight bytes and, when the cut would land inside a multi-byte
// UTF-8 character, steps back to that character's first byte. For example, seven ASCII bytes
// followed by a three-byte character give ten bytes, so cutting at eight would split it and only
// seven bytes are kept; six bytes plus a two-byte character fit exactly and are kept whole.
TEST(WorkerAdminExport, ShortIdKeepsEightBytesWithoutSplittingACharacter) {
    struct Case {
        std::string id;
        std::string shown;
    };
    const Case cases[] = {
        {"abcdefghij", "abcdefgh"},
        {"abcdefg\xE2\x82\xAC"
         "z",
         "abcdefg"},                           // a three-byte character at bytes 8-10
        {"abcdef\xC3\xA9", "abcdef\xC3\xA9"},  // exactly 8 bytes
        {"short", "short"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(admin::short_id(c.id), c.shown) << c.id;
}

// The name is "ordyn-chat_", the chat id cut to eight bytes with '/', '\\' and newlines turned
// into '_', then the local time as _YYYYMMDD_HHMMSS and ".json". For example, "../../etc/passwd"
// becomes ".._.._et", which has no separator left and so cannot climb out of the target folder.
TEST(WorkerAdminExport, FileNameIsOneSafeComponentWithTheLocalTime) {
    // Fixes the zone so that the instant reads 09:15:02 in the expected names.
    ScopedTimeZone utc("UTC");
    struct Case {
        std::string chat_id;
        std::string name;
    };
    const Case cases[] = {
        {"chat-0123456789", "ordyn-chat_chat-012_20250314_091502.json"},
        {"ab/cd/efgh", "ordyn-chat_ab_cd_ef_20250314_091502.json"},
        {"../../etc/passwd", "ordyn-chat_.._.._et_20250314_091502.json"},
        {"a\\b\nc", "ordyn-chat_a_b_c_20250314_091502.json"},
    };
    for (const auto& c : cases) {
        const std::string name = admin::export_file_name(c.chat_id, instant());
        EXPECT_EQ(name, c.name);
        // filename() equals the whole name only when the name contains no separator, i.e. it is a
        // single path component.
        EXPECT_EQ(fs::path(name).filename().string(), name);
    }
}

// The fraction is left out when it is zero and otherwise uses the shortest of 3, 6 or 9 digits
// that holds it exactly: 500ms gives .500, 20ms gives .020 and 123456us gives .123456. POSIX TZ
// strings give the offset west of UTC, so EST5 shows 04:15:02-05:00 and IST-5:30 shows
// 14:45:02+05:30.
TEST(WorkerAdminExport, ExportTimeIsRfc3339WithTheOffsetAndAShortestFraction) {
    using namespace std::chrono_literals;
    struct Case {
        const char* tz;
        std::chrono::nanoseconds extra;
        std::string text;
    };
    const Case cases[] = {
        {"UTC", 0ns, "2025-03-14T09:15:02+00:00"},
        {"UTC", 500ms, "2025-03-14T09:15:02.500+00:00"},
        {"UTC", 123456us, "2025-03-14T09:15:02.123456+00:00"},
        {"EST5", 0ns, "2025-03-14T04:15:02-05:00"},
        {"IST-5:30", 20ms, "2025-03-14T14:45:02.020+05:30"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.tz);
        EXPECT_EQ(admin::rfc3339_local(instant(c.extra)), c.text) << c.tz;
    }
    // Nanoseconds only where the clock keeps them.
    if constexpr (std::ratio_less_equal_v<system_clock::period, std::nano>) {
        ScopedTimeZone utc("UTC");
        EXPECT_EQ(admin::rfc3339_local(instant(7ns)), "2025-03-14T09:15:02.000000007+00:00");
    }
}

// write_new_export never overwrites. When the name is taken it tries "-1", "-2" and so on before
// the extension and writes to the first free one, here "-2" because both the plain name and "-1"
// already exist.
TEST(WorkerAdminExport, AnExistingFileIsNeverReplaced) {
    ordyn_testing::TempDir dir;
    const fs::path taken = dir.write("ordyn-chat_x_1.json", "keep me");
    dir.write("ordyn-chat_x_1-1.json", "me too");

    auto written = worker::write_new_export(dir.path(), "ordyn-chat_x_1.json", "new");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->filename(), "ordyn-chat_x_1-2.json");
    EXPECT_EQ(ordyn_testing::read_file(*written), "new");
    EXPECT_EQ(ordyn_testing::read_file(taken), "keep me");
    EXPECT_EQ(ordyn_testing::read_file(dir / "ordyn-chat_x_1-1.json"), "me too");

    // A link planted under the name is not followed either.
    const fs::path target = dir / "elsewhere.txt";
    // A dangling link whose target does not exist yet, so writing through it would create
    // elsewhere.txt.
    fs::create_symlink(target, dir / "planted.json");
    auto beside = worker::write_new_export(dir.path(), "planted.json", "x");
    ASSERT_TRUE(beside) << beside.error();
    // The link counts as taken even though its target is missing, so the file goes to "-1" and the
    // target is never created.
    EXPECT_EQ(beside->filename(), "planted-1.json");
    EXPECT_FALSE(fs::exists(target));

    // A missing folder is not created; the result carries a non-empty error message instead of a
    // path.
    auto missing = worker::write_new_export(dir / "no-such-folder", "a.json", "x");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
}

// Export runs with HOME pointing at a folder of the test.
struct ExportHome {
    ordyn_testing::TempDir home;
    // Points HOME at the temporary folder so the export looks for Downloads there.
    ordyn_testing::ScopedEnv home_env{"HOME", home.path().string()};
    // Removes XDG_DOWNLOAD_DIR for this scope, so the download folder is taken from HOME and the
    // tests can expect home/Downloads.
    ordyn_testing::ScopedEnv xdg_env{"XDG_DOWNLOAD_DIR", std::nullopt};

    // Lists every regular file anywhere under the test home, so a file written outside Downloads
    // would still be counted.
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(home.path())) {
            if (e.is_regular_file()) out.push_back(e.path());
        }
        return out;
    }
};

TEST(WorkerAdminExport, ExportWritesTheStoredMessagesIntoDownloads) {
    ExportHome h;
    // The export writes only into an existing Downloads folder; the failure test below leaves it
    // out.
    fs::create_directory(h.home / "Downloads");
    ordyn_testing::WorkerFixture w;
    // The stored messages include an unknown field and a message with no content; the export must
    // keep them exactly as fetched.
    const char* stored = R"([{"role":"user","content":"hi","extra":[1]},{"role":"x"}])";
    // The chat id is percent-encoded into a single path segment, so each '/' is sent as %2F.
    w.velk.on("GET", "/chats/ab%2Fcd%2Fefgh-1/messages",
              Reply::json(200, std::string(R"({"messages":)") + stored + "}"));

    w.run(cmd::ExportChat{"ab/cd/efgh-1"});
    w.run(cmd::ExportChat{"ab/cd/efgh-1"});  // again: a second file, never a replacement

    const auto files = h.files();
    ASSERT_EQ(files.size(), 2u);
    const auto logs = w.logs();
    ASSERT_EQ(logs.size(), 2u);
    for (const fs::path& file : files) {
        EXPECT_EQ(file.parent_path(), h.home / "Downloads");
        // Both exports can fall in the same second, and then the second file takes the "-1"
        // suffix; when they do not, neither name has one, hence the optional group.
        EXPECT_TRUE(std::regex_match(file.filename().string(),
                                     std::regex(R"(ordyn-chat_ab_cd_ef_\d{8}_\d{6}(-1)?\.json)")))
            << file;
        const std::string text = ordyn_testing::read_file(file);
        // Checks the raw text, not just the parsed JSON: the file is indented by two spaces, with
        // chat_id as a top-level key.
        EXPECT_NE(text.find("\n  \"chat_id\": \"ab/cd/efgh-1\""), std::string::npos) << text;
        const Json doc = Json::parse(text);
        EXPECT_EQ(doc["chat_id"], "ab/cd/efgh-1");
        EXPECT_EQ(doc["messages"], Json::parse(stored));
        // exported_at must match the forms of rfc3339_local tested above: an optional 3-, 6- or
        // 9-digit fraction followed by a signed offset.
        EXPECT_TRUE(std::regex_match(
            doc["exported_at"].get<std::string>(),
            std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)")))
            << doc["exported_at"];
        const std::string entry = "Chat exported - 2 messages saved to " + file.string();
        // The order of the two files from the directory walk is not fixed, so each file's entry
        // may be either log line.
        EXPECT_TRUE(logs[0] == entry || logs[1] == entry) << entry;
    }
    // Export only writes files and logs; it raises no event.
    EXPECT_TRUE(w.events().empty());
}

TEST(WorkerAdminExport, ExportFailuresWriteNothing) {
    {
        // Without a Downloads folder the export does not create one and does not fall back to
        // another place.
        SCOPED_TRACE("no Downloads folder: nothing is written anywhere else");
        ExportHome h;
        ordyn_testing::WorkerFixture w;
        w.run(cmd::ExportChat{"c1"});
        EXPECT_TRUE(h.files().empty());
        const auto logs = w.logs();
        ASSERT_EQ(logs.size(), 1u);
        // The star stands for the time part of the name, which depends on when the test runs.
        EXPECT_TRUE(text_matches("Export failed: could not write to " +
                                     (h.home / "Downloads").string() + "/ordyn-chat_c1_*",
                                 logs[0]))
            << logs[0];
        EXPECT_TRUE(w.events().empty());
    }
    {
        // A failed fetch stops the export before any file is opened, leaving a single log line
        // with the HTTP error.
        SCOPED_TRACE("the messages cannot be fetched");
        ExportHome h;
        fs::create_directory(h.home / "Downloads");
        ordyn_testing::WorkerFixture w;
        w.velk.on("GET", "/chats/c1/messages", Reply::json(500, kBoom));
        w.run(cmd::ExportChat{"c1"});
        EXPECT_TRUE(h.files().empty());
        EXPECT_EQ(w.logs(), std::vector<std::string>{"Export failed: " + kHttp500});
    }
}

}  // namespace
