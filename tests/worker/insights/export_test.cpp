// Exporting a customer session: what goes into the file, where the file
// lands, and that nothing outside the Downloads folder or already there is
// ever written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "tool_worker.hpp"
#include "worker/session_export.hpp"

namespace tool_worker {
namespace {

namespace fs = std::filesystem;
using ordyn_testing::read_file;
using ordyn_testing::ScopedEnv;
using ordyn_testing::TempDir;

// A home whose Downloads folder exists, the only one the export may use.
class WorkerInsightsExport : public ::testing::Test {
  protected:
    // Drives the session-export command through a tool worker inside a temporary home, then
    // inspects what landed on disk and which notices or failures the worker emitted. The fixture
    // points HOME at a fresh directory and creates its Downloads folder before each test, so every
    // written file can be listed and checked to sit directly in that folder. One test calls
    // safe_export_name on its own to pin down how a requested path becomes a file name.
    TempDir home;
    // Declared after home because members initialise in declaration order and this reads home's
    // path; the next member holds XDG_DOWNLOAD_DIR unset.
    ScopedEnv home_env{"HOME", home.path().string()};
    ScopedEnv xdg_env{"XDG_DOWNLOAD_DIR", std::nullopt};
    fs::path downloads = home.path() / "Downloads";
    ToolWorker t;

    void SetUp() override { fs::create_directory(downloads); }

    // Paths are relative to home and sorted, so a test can compare the whole set of written files
    // as one vector.
    std::vector<fs::path> files_under_home() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::recursive_directory_iterator(home.path())) {
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), home.path()));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Collects Notice texts. Each pass of a loop below sees only its own notice, so reading the
    // events also empties them.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& e : t.w.events()) {
            if (const auto* n = get_if<ev::Notice>(&e)) out.push_back(n->text);
        }
        return out;
    }
};

TEST_F(WorkerInsightsExport, WritesTheBodyForMarkdownAndTheWholeResultOtherwise) {
    struct Case {
        const char* format;
        const char* reply;
        std::string content;
    };
    // Only the exact format "markdown" writes the reply's body string; a non-string body or a
    // non-object reply leaves the file empty. "md", "Markdown" and "json" write the whole reply as
    // JSON indented by two spaces with keys sorted, so {"z":1,"body":"x"} comes out body first.
    const Case table[] = {
        {"markdown", R"({"body":"# Session\nhi","id":7})", "# Session\nhi"},
        {"markdown", R"({"body":42})", ""},
        {"markdown", R"(["# not an object"])", ""},
        {"md", R"({"z":1,"body":"x"})", "{\n  \"body\": \"x\",\n  \"z\": 1\n}"},
        {"Markdown", R"({"body":"x"})", "{\n  \"body\": \"x\"\n}"},
        {"json", R"({"messages":[{"role":"user"}]})",
         "{\n  \"messages\": [\n    {\n      \"role\": \"user\"\n    }\n  ]\n}"},
    };
    int n = 0;
    for (const auto& c : table) {
        SCOPED_TRACE(c.format);
        t.reply("export_customer_session", Reply::json(200, c.reply));
        // A new name per pass, so an earlier pass's file never forces a suffix on this one.
        const fs::path path = downloads / ("export-" + std::to_string(n++) + ".out");
        t.w.run(cmd::ExportCustomerSession{"agent-1", "cust-1", c.format, path.string()});

        EXPECT_EQ(t.calls().back(),
                  tool("export_customer_session",
                       {{"agent_id", "agent-1"}, {"customer_id", "cust-1"}, {"format", c.format}}));
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(read_file(path), c.content);
        EXPECT_EQ(notices(), std::vector<std::string>{"Session exported → " + path.string()});
        EXPECT_TRUE(log_lines(t.w).empty());
    }
}

TEST_F(WorkerInsightsExport, AFailedToolWritesNothing) {
    t.reply("export_customer_session", Reply::json(500, "boom"));
    t.w.run(cmd::ExportCustomerSession{"a", "c", "markdown", (downloads / "x.md").string()});

    EXPECT_TRUE(files_under_home().empty());
    // The failure is the user's to see (a toast), not only the log's.
    const auto events = t.w.events();
    ASSERT_EQ(events.size(), 1u);
    const auto* failure = get_if<ev::Failure>(&events[0]);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text, "Export failed: HTTP 500: boom");
    EXPECT_TRUE(log_lines(t.w).empty());
}

TEST_F(WorkerInsightsExport, AnExistingFileIsNeverReplaced) {
    const fs::path taken = downloads / "ordyn-session-a-c-T.md";
    {
        std::FILE* f = std::fopen(taken.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("keep me", f);
        std::fclose(f);
    }
    t.reply("export_customer_session", Reply::json(200, R"({"body":"new"})"));

    // Both exports aim at the taken name: the existing file keeps its bytes, and the numbered
    // suffix goes before the extension, -1 and then -2.
    t.w.run(cmd::ExportCustomerSession{"a", "c", "markdown", taken.string()});
    t.w.run(cmd::ExportCustomerSession{"a", "c", "markdown", taken.string()});

    const fs::path first = downloads / "ordyn-session-a-c-T-1.md";
    const fs::path second = downloads / "ordyn-session-a-c-T-2.md";
    EXPECT_EQ(read_file(taken), "keep me");
    EXPECT_EQ(read_file(first), "new");
    EXPECT_EQ(read_file(second), "new");
    EXPECT_EQ(notices(), (std::vector<std::string>{"Session exported → " + first.string(),
                                                   "Session exported → " + second.string()}));
}

TEST_F(WorkerInsightsExport, IdsCannotLeadTheFileOutOfDownloads) {
    struct Case {
        const char* name;
        std::string path;
        std::string file;  // inside Downloads
    };
    const std::string d = downloads.string();
    // Only the part of the path after the Downloads folder is kept. Each ".." and each "/" becomes
    // "_", so "../../../" becomes six underscores, and a leading dot becomes "_". A path elsewhere
    // keeps only its last name, and an empty remainder falls back to "ordyn-session-export".
    const Case table[] = {
        {"separators and dots from the ids", d + "/ordyn-session-../../../-x/y-T.md",
         "ordyn-session-______-x_y-T.md"},
        {"a path somewhere else keeps only its name", home.path().string() + "/elsewhere/evil.md",
         "evil.md"},
        {"a hidden name", d + "/.bashrc", "_bashrc"},
        {"nothing left", d + "/", "ordyn-session-export"},
    };
    t.reply("export_customer_session", Reply::json(200, R"({"body":"b"})"));
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        t.w.run(cmd::ExportCustomerSession{"a", "c", "markdown", c.path});
        EXPECT_EQ(notices(),
                  std::vector<std::string>{"Session exported → " + (downloads / c.file).string()});
        EXPECT_EQ(read_file(downloads / c.file), "b");
    }
    // Across all rows, nothing was written under home except directly in Downloads.
    for (const auto& f : files_under_home()) {
        EXPECT_EQ(f.parent_path(), fs::path("Downloads")) << f;
    }
}

// A missing Downloads folder is made, for the user alone, and the export
// lands there; one that cannot be made is a failure the user is shown.
TEST_F(WorkerInsightsExport, AMissingDownloadsFolderIsMadeForTheUserAlone) {
    fs::remove(downloads);
    t.reply("export_customer_session", Reply::json(200, R"({"body":"b"})"));
    t.w.run(cmd::ExportCustomerSession{"a", "c", "markdown", (downloads / "x.md").string()});

    EXPECT_EQ(files_under_home(), std::vector<fs::path>{fs::path("Downloads") / "x.md"});
    // The created folder gives its owner read, write and search permission and gives nobody else
    // any.
    EXPECT_EQ(fs::status(downloads).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(notices(),
              std::vector<std::string>{"Session exported → " + (downloads / "x.md").string()});

    fs::remove_all(downloads);
    {
        std::FILE* f = std::fopen(downloads.c_str(), "wb");  // a file where the folder goes
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    t.w.run(cmd::ExportCustomerSession{"a", "c", "markdown", (downloads / "x.md").string()});
    // notices() above already read the first run's events, so only the second run's failure is
    // left.
    const auto events = t.w.events();
    ASSERT_EQ(events.size(), 1u);
    const auto* failure = get_if<ev::Failure>(&events[0]);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->text, "Export failed: could not write the file: " + downloads.string() +
                                 " is not a folder");
    EXPECT_TRUE(log_lines(t.w).empty());
}

TEST(WorkerInsightsExportName, KeepsOnlyAHarmlessNameInsideTheFolder) {
    struct Case {
        std::string requested;
        std::string name;
    };
    // Paths are judged against the folder "/dl/". "/dlx/y.md" is outside it despite sharing the
    // prefix. In "/dl/a...md" the first two dots become "_". A tab or backslash becomes "_", and
    // non-ASCII letters pass through.
    const Case table[] = {
        {"/dl/ordyn-session-a-c-T.md", "ordyn-session-a-c-T.md"},
        {"/dl//x.md", "_x.md"},
        {"/dl/a\\b.md", "a_b.md"},
        {"/dl/..", "_"},
        {"/dl/a...md", "a_.md"},
        {"/dl/tab\there.md", "tab_here.md"},
        {"/other/place/x.json", "x.json"},
        {"/dlx/y.md", "y.md"},
        {"relative.md", "relative.md"},
        {"", "ordyn-session-export"},
        {"/dl/ünïcødé.md", "ünïcødé.md"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(ordyn_gui::worker::safe_export_name(c.requested, "/dl/"), c.name) << c.requested;
    }
}

}  // namespace
}  // namespace tool_worker
