// Short ids, chat export names and times, and the export arm writing into
// a Downloads folder of a home made for the test.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "arm_table.hpp"
#include "worker/session_export.hpp"

namespace {

using namespace arm_table;
namespace chat_export = ordyn_gui::worker::chat_export;
namespace worker = ordyn_gui::worker;
namespace fs = std::filesystem;
using std::chrono::system_clock;

// The local time zone, for one scope.
class ScopedTimeZone {
  public:
    // tzset runs after env_ has set TZ, so local time uses the new zone.
    explicit ScopedTimeZone(const char* tz) : env_("TZ", tz) { ::tzset(); }
    ~ScopedTimeZone() { ::tzset(); }

  private:
    ordyn_testing::ScopedEnv env_;
};

// 2025-03-14T09:15:02Z
system_clock::time_point instant(std::chrono::nanoseconds extra = {}) {
    // 1741943702 seconds is the instant in the comment above. extra is added before the cast, so
    // parts finer than the clock's period are dropped.
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(1741943702) + extra));
}

TEST(WorkerChatExport, ShortIdKeepsEightBytesWithoutSplittingACharacter) {
    struct Case {
        std::string id;
        std::string shown;
    };
    // The id is cut to 8 bytes, backing off when a multibyte character would be split. The euro
    // sign spans bytes 8-10, so only 7 bytes are kept, while é ending exactly at byte 8 stays.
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
        EXPECT_EQ(ordyn_gui::app::short_id(c.id), c.shown) << c.id;
}

TEST(WorkerChatExport, FileNameIsOneSafeComponentWithTheLocalTime) {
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
        const std::string name = chat_export::export_file_name(c.chat_id, instant());
        EXPECT_EQ(name, c.name);
        // filename() returning the whole name shows it holds no directory part.
        EXPECT_EQ(fs::path(name).filename().string(), name);
    }
}

TEST(WorkerChatExport, ExportTimeIsRfc3339WithTheOffsetAndAShortestFraction) {
    using namespace std::chrono_literals;
    struct Case {
        const char* tz;
        std::chrono::nanoseconds extra;
        std::string text;
    };
    // A fraction is shown only when nonzero and is padded to 3, 6 or 9 digits: 500 ms gives .500
    // and 20 ms gives .020. EST5 is five hours west, turning 09:15 into 04:15-05:00, and IST-5:30
    // turns it into 14:45+05:30.
    const Case cases[] = {
        {"UTC", 0ns, "2025-03-14T09:15:02+00:00"},
        {"UTC", 500ms, "2025-03-14T09:15:02.500+00:00"},
        {"UTC", 123456us, "2025-03-14T09:15:02.123456+00:00"},
        {"EST5", 0ns, "2025-03-14T04:15:02-05:00"},
        {"IST-5:30", 20ms, "2025-03-14T14:45:02.020+05:30"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone zone(c.tz);
        EXPECT_EQ(chat_export::rfc3339_local(instant(c.extra)), c.text) << c.tz;
    }
    // Nanoseconds only where the clock keeps them.
    if constexpr (std::ratio_less_equal_v<system_clock::period, std::nano>) {
        ScopedTimeZone utc("UTC");
        EXPECT_EQ(chat_export::rfc3339_local(instant(7ns)), "2025-03-14T09:15:02.000000007+00:00");
    }
}

TEST(WorkerChatExport, AnExistingFileIsNeverReplaced) {
    ordyn_testing::TempDir dir;
    const fs::path taken = dir.write("ordyn-chat_x_1.json", "keep me");
    dir.write("ordyn-chat_x_1-1.json", "me too");

    // Names ending in -1 and the bare name are taken, so -2 is put before the extension.
    auto written = worker::write_new_export(dir.path(), "ordyn-chat_x_1.json", "new");
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->filename(), "ordyn-chat_x_1-2.json");
    EXPECT_EQ(ordyn_testing::read_file(*written), "new");
    EXPECT_EQ(ordyn_testing::read_file(taken), "keep me");
    EXPECT_EQ(ordyn_testing::read_file(dir / "ordyn-chat_x_1-1.json"), "me too");

    // A link planted under the name is not followed either.
    const fs::path target = dir / "elsewhere.txt";
    // The link's target does not exist, but the link itself makes the name taken, and writing
    // beside it leaves the target uncreated.
    fs::create_symlink(target, dir / "planted.json");
    auto beside = worker::write_new_export(dir.path(), "planted.json", "x");
    ASSERT_TRUE(beside) << beside.error();
    EXPECT_EQ(beside->filename(), "planted-1.json");
    EXPECT_FALSE(fs::exists(target));

    // A missing folder is made, for the user alone; one that cannot be made
    // is named in the error.
    auto made = worker::write_new_export(dir / "no-such" / "folder", "a.json", "x");
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, dir / "no-such" / "folder" / "a.json");
    for (const fs::path& folder : {dir / "no-such", dir / "no-such" / "folder"}) {
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << folder;
    }
    const fs::path file = dir.write("a-file", "x");
    // A regular file as a parent cannot become a folder, and the error names its path.
    auto blocked = worker::write_new_export(file / "sub", "a.json", "x");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().find(file.string()), std::string::npos) << blocked.error();
}

// What the export arm told the interface: its notices and failures, in order.
std::vector<std::string> told(const std::vector<worker::WorkerEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) {
        if (const auto* n = ordyn_velk::get_if<ev::Notice>(&e)) out.push_back("notice: " + n->text);
        if (const auto* f = ordyn_velk::get_if<ev::Failure>(&e))
            out.push_back("failure: " + f->text);
    }
    return out;
}

// Export runs with HOME pointing at a folder of the test.
struct ExportHome {
    ordyn_testing::TempDir home;
    ordyn_testing::ScopedEnv home_env{"HOME", home.path().string()};
    // XDG_DOWNLOAD_DIR is cleared so the Downloads folder comes from HOME alone.
    ordyn_testing::ScopedEnv xdg_env{"XDG_DOWNLOAD_DIR", std::nullopt};

    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        // Recursive, so a file written anywhere under the home is counted.
        for (const auto& e : fs::recursive_directory_iterator(home.path())) {
            if (e.is_regular_file()) out.push_back(e.path());
        }
        return out;
    }
};

TEST(WorkerChatExport, ExportWritesTheStoredMessagesIntoDownloads) {
    ExportHome h;
    fs::create_directory(h.home / "Downloads");
    ordyn_testing::WorkerFixture w;
    const char* stored = R"([{"role":"user","content":"hi","extra":[1]},{"role":"x"}])";
    // The slashes in the chat id reach the server percent-encoded as %2F in the path.
    w.velk.on("GET", "/chats/ab%2Fcd%2Fefgh-1/messages",
              Reply::json(200, std::string(R"({"messages":)") + stored + "}"));

    w.run(cmd::ExportChat{"ab/cd/efgh-1"});
    // The second run finds the first file's name taken and adds -1.
    w.run(cmd::ExportChat{"ab/cd/efgh-1"});  // again: a second file, never a replacement

    const auto files = h.files();
    ASSERT_EQ(files.size(), 2u);
    // Each success is a notice naming the file written (a toast, and the log).
    const auto logs = told(w.events());
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_TRUE(w.logs().empty());
    for (const fs::path& file : files) {
        EXPECT_EQ(file.parent_path(), h.home / "Downloads");
        EXPECT_TRUE(std::regex_match(file.filename().string(),
                                     std::regex(R"(ordyn-chat_ab_cd_ef_\d{8}_\d{6}(-1)?\.json)")))
            << file;
        const std::string text = ordyn_testing::read_file(file);
        // The file is indented by two spaces, with chat_id on a line of its own.
        EXPECT_NE(text.find("\n  \"chat_id\": \"ab/cd/efgh-1\""), std::string::npos) << text;
        const Json doc = Json::parse(text);
        EXPECT_EQ(doc["chat_id"], "ab/cd/efgh-1");
        // Messages are written as fetched, including the extra field and the role-only entry,
        // which also count toward "2 messages".
        EXPECT_EQ(doc["messages"], Json::parse(stored));
        EXPECT_TRUE(std::regex_match(
            doc["exported_at"].get<std::string>(),
            std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)")))
            << doc["exported_at"];
        const std::string entry = "notice: Chat exported - 2 messages saved to " + file.string();
        // Directory iteration order is unspecified, so either notice may belong to this file.
        EXPECT_TRUE(logs[0] == entry || logs[1] == entry) << entry;
    }
}

TEST(WorkerChatExport, ExportFailuresWriteNothing) {
    {
        SCOPED_TRACE("no Downloads folder: it is made, and the file lands there");
        ExportHome h;
        ordyn_testing::WorkerFixture w;
        w.velk.on("GET", "/chats/c1/messages", Reply::json(200, R"({"messages":[]})"));
        w.run(cmd::ExportChat{"c1"});
        const auto files = h.files();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].parent_path(), h.home / "Downloads");
        EXPECT_EQ(fs::status(h.home / "Downloads").permissions() & fs::perms::all,
                  fs::perms::owner_all);
        EXPECT_EQ(told(w.events()),
                  std::vector<std::string>{"notice: Chat exported - 0 messages saved to " +
                                           files[0].string()});
    }
    {
        SCOPED_TRACE("a Downloads folder that cannot be made: the failure says why");
        ExportHome h;
        // A regular file named Downloads keeps the folder from being made, and it stays the only
        // file under the home.
        h.home.write("Downloads", "a file in the way");
        ordyn_testing::WorkerFixture w;
        w.velk.on("GET", "/chats/c1/messages", Reply::json(200, R"({"messages":[]})"));
        w.run(cmd::ExportChat{"c1"});
        EXPECT_EQ(h.files(), std::vector<fs::path>{h.home / "Downloads"});
        const auto logs = told(w.events());
        ASSERT_EQ(logs.size(), 1u);
        // The time in the file name varies, so the rest of the name is matched with a wildcard.
        EXPECT_TRUE(text_matches("failure: Export failed: could not write to " +
                                     (h.home / "Downloads").string() + "/ordyn-chat_c1_*",
                                 logs[0]))
            << logs[0];
        EXPECT_TRUE(w.logs().empty());
    }
    {
        SCOPED_TRACE("the messages cannot be fetched");
        ExportHome h;
        fs::create_directory(h.home / "Downloads");
        ordyn_testing::WorkerFixture w;
        // The fetch fails with HTTP 500, so nothing is written and the failure repeats the fetch
        // error text.
        w.velk.on("GET", "/chats/c1/messages", Reply::json(500, kBoom));
        w.run(cmd::ExportChat{"c1"});
        EXPECT_TRUE(h.files().empty());
        EXPECT_EQ(told(w.events()),
                  std::vector<std::string>{"failure: Export failed: " + kHttp500});
    }
}

}  // namespace
