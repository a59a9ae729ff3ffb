/*
 * Covers the session file: save_session writes a SessionState as indented JSON in a fixed member
 * order, and load_session reads it back strictly, returning an empty state on any problem. The
 * fixture points HOME and XDG_CONFIG_HOME into a temporary folder, so session_path resolves there,
 * and collects small_file warnings. Further tests check private permissions, failure injection
 * through session_file_testing, and the refresh_session_file merge. The merge is guarded by
 * session_generation, so a refresh taken before delete_session cannot recreate the file. Files
 * that cannot be read, whether malformed or of an odd kind, are moved aside to a ".bad" path at
 * the first write, with one warning.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/session_file.hpp"
#include "fixtures.hpp"
#include "odd_files.hpp"
#include "ordyn_velk/small_file.hpp"

namespace {

using ordyn_gui::app::SessionState;
namespace app = ordyn_gui::app;
using ordyn_testing::read_file;

// Sets every member, so a save writes no nulls; the quotes in agent_name exercise escaping.
SessionState full_state() {
    SessionState s;
    s.velk_server_url = "https://velk-a.example";
    s.velk_server_subdomain = "velk-a";
    s.session_token = "sess-123";
    s.deployment_id = "dep-1";
    s.deployment_subdomain = "db-one";
    s.agent_id = "agent-9";
    s.agent_name = "Helper \"Q\"";
    s.chat_id = "chat-7";
    s.user_name = "ann@example.com";
    s.auth0_refresh_token = "refresh-xyz";
    return s;
}

// Points the settings folder into a temporary home for one test.
class SessionFile : public ::testing::Test {
  protected:
    ordyn_testing::TempDir home;
    ordyn_testing::ScopedEnv env_home{"HOME", home.path().string()};
    ordyn_testing::ScopedEnv env_xdg{"XDG_CONFIG_HOME", (home.path() / "config").string()};

    // Filled by the sink installed in SetUp. TearDown clears the sink again so nothing later
    // writes into a destroyed fixture.
    std::vector<std::string> warnings;

    std::filesystem::path path() const { return *app::session_path(); }
    std::filesystem::path bad_path() const {
        auto p = path();
        p += ".bad";
        return p;
    }
    void SetUp() override {
        ordyn_velk::small_file::set_warning_sink(
            [this](std::string w) { warnings.push_back(std::move(w)); });
    }
    // Lifts any write-failure injection even if a test stopped midway, so the next test's saves
    // are not cut short.
    void TearDown() override {
        app::session_file_testing::fail_writes_after(std::nullopt);
        ordyn_velk::small_file::set_warning_sink({});
    }
};

// Pins the exact bytes: two-space indent, one member per line, no trailing newline, and an
// explicit null for every unset member rather than leaving it out. Loading each file must give
// back the same state.
TEST_F(SessionFile, WritesEachStateByteForByte) {
    struct Case {
        const char* name;
        SessionState state;
        const char* expected;
    };
    const Case cases[] = {
        {"full", full_state(),
         "{\n"
         "  \"velk_server_url\": \"https://velk-a.example\",\n"
         "  \"velk_server_subdomain\": \"velk-a\",\n"
         "  \"session_token\": \"sess-123\",\n"
         "  \"deployment_id\": \"dep-1\",\n"
         "  \"deployment_subdomain\": \"db-one\",\n"
         "  \"agent_id\": \"agent-9\",\n"
         "  \"agent_name\": \"Helper \\\"Q\\\"\",\n"
         "  \"chat_id\": \"chat-7\",\n"
         "  \"user_name\": \"ann@example.com\",\n"
         "  \"auth0_refresh_token\": \"refresh-xyz\"\n"
         "}"},
        {"empty", SessionState{},
         "{\n"
         "  \"velk_server_url\": null,\n"
         "  \"velk_server_subdomain\": null,\n"
         "  \"session_token\": null,\n"
         "  \"deployment_id\": null,\n"
         "  \"deployment_subdomain\": null,\n"
         "  \"agent_id\": null,\n"
         "  \"agent_name\": null,\n"
         "  \"chat_id\": null,\n"
         "  \"user_name\": null,\n"
         "  \"auth0_refresh_token\": null\n"
         "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app::save_session(c.state);
        EXPECT_EQ(read_file(path()), c.expected);
        EXPECT_EQ(app::load_session(), c.state);
    }
}

// Only user_name and agent_id are set; the others print as null, but their keys must still be
// present.
TEST_F(SessionFile, MembersKeepTheirOrderWhateverTheValues) {
    // Sorted keys would put agent_id first; the file keeps the record's order.
    SessionState s;
    s.user_name = "zed";
    s.agent_id = "a";
    const std::string text = app::serialize_session(s);
    const char* order[] = {"velk_server_url",
                           "velk_server_subdomain",
                           "session_token",
                           "deployment_id",
                           "deployment_subdomain",
                           "agent_id",
                           "agent_name",
                           "chat_id",
                           "user_name",
                           "auth0_refresh_token"};
    std::size_t last = 0;
    for (const char* key : order) {
        const auto at = text.find(std::string("\"") + key + "\"");
        ASSERT_NE(at, std::string::npos) << key;
        // Positions must never decrease; since last starts at 0, the first key may sit anywhere.
        EXPECT_GE(at, last) << key;
        last = at;
    }
}

// Strict reading: a wrongly typed member, a duplicated key, anything other than white space after
// the object, a top-level array, non-JSON, an empty file and invalid UTF-8 all load as an empty
// state. Unknown members, trailing white space and null members are tolerated. Every case either
// yields agent_id "a" or nothing at all.
TEST_F(SessionFile, ReadsOnlyWellFormedFiles) {
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"member of another type", R"({"velk_server_url": 5})", false},
        {"same member twice", R"({"agent_id": "a", "agent_id": "b"})", false},
        {"characters after the object", R"({"agent_id": "a"} x)", false},
        {"second object", R"({"agent_id": "a"}{})", false},
        {"not an object", R"(["agent_id"])", false},
        {"not JSON", "agent_id=a", false},
        {"empty file", "", false},
        {"invalid UTF-8", "{\"agent_id\": \"\xff\"}", false},
        {"unknown member", R"({"agent_id": "a", "theme": "dark"})", true},
        {"white space after", "{\"agent_id\": \"a\"}\n\t  \n", true},
        {"null and absent members", R"({"agent_id": "a", "chat_id": null})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(path().parent_path());
        { std::ofstream(path(), std::ios::binary | std::ios::trunc) << c.text; }
        SessionState expected;
        if (c.loads) expected.agent_id = "a";
        EXPECT_EQ(app::load_session(), expected);
    }
}

// Loading ignores "theme", and saving writes only known members, so the foreign member is gone
// after one round trip.
TEST_F(SessionFile, ForeignMembersAreDroppedAtTheNextSave) {
    std::filesystem::create_directories(path().parent_path());
    std::ofstream(path()) << R"({"agent_id": "a", "theme": "dark"})";
    app::save_session(app::load_session());
    EXPECT_EQ(read_file(path()).find("theme"), std::string::npos);
    EXPECT_EQ(app::load_session().agent_id, "a");
}

// Creates the file and folder with wider modes first. The save must leave 0600 on the file and
// 0700 on the folder anyway.
TEST_F(SessionFile, FileAndFolderAreTheUsersAlone) {
    // An existing file with open permissions is replaced by a private one.
    std::filesystem::create_directories(path().parent_path());
    std::ofstream(path()) << "{}";
    ::chmod(path().c_str(), 0644);
    ::chmod(path().parent_path().c_str(), 0755);

    app::save_session(full_state());
    struct stat file {
    }, dir{};
    ASSERT_EQ(::stat(path().c_str(), &file), 0);
    ASSERT_EQ(::stat(path().parent_path().c_str(), &dir), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
}

// For each injected failure point (0, 1 and 40), the save must leave the earlier file byte for
// byte and still load as full_state. Once the injection is lifted, the same save goes through.
TEST_F(SessionFile, InterruptedWriteLeavesTheOldFile) {
    app::save_session(full_state());
    const std::string before = read_file(path());

    SessionState other;
    other.agent_id = "other";
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
        SCOPED_TRACE(cut);
        app::session_file_testing::fail_writes_after(cut);
        app::save_session(other);
        EXPECT_EQ(read_file(path()), before);
        EXPECT_EQ(app::load_session(), full_state());
    }
    app::session_file_testing::fail_writes_after(std::nullopt);
    app::save_session(other);
    EXPECT_EQ(app::load_session(), other);
}

// The second delete runs on a missing file and must not fail; loading then gives an empty state.
TEST_F(SessionFile, DeleteRemovesTheFileAndToleratesItsAbsence) {
    app::save_session(full_state());
    app::delete_session();
    EXPECT_FALSE(std::filesystem::exists(path()));
    app::delete_session();
    EXPECT_EQ(app::load_session(), SessionState{});
}

TEST_F(SessionFile, RefreshMergesOnlyPresentSelections) {
    app::save_session(full_state());

    SessionState selection;
    selection.velk_server_subdomain = "velk-b";  // server not in the list: no URL
    selection.chat_id = "chat-8";
    selection.session_token = "must-not-land";
    // No agent selected: the saved agent stays.
    app::refresh_session_file(selection, app::session_generation());

    // Only the selected subdomain and chat_id change. The session_token in the selection is
    // ignored, the unset agent leaves the saved agent alone, and the saved URL stays even though
    // the new server has none.
    SessionState expected = full_state();
    expected.velk_server_subdomain = "velk-b";
    expected.chat_id = "chat-8";
    EXPECT_EQ(app::load_session(), expected);
}

// Matching is exact and case-sensitive: "Velk-A" is skipped, and of two "velk-a" entries the first
// wins. "db " does not match "db", because nothing is trimmed, and a missing selection gives
// nothing.
TEST_F(SessionFile, SelectionsResolveToTheFirstExactMatch) {
    using ordyn_velk::api::DeploymentRecord;
    using ordyn_velk::api::DiscoveredDatabase;
    std::vector<DiscoveredDatabase> servers(3);
    servers[0].subdomain = "Velk-A";
    servers[0].full_path = "https://wrong-case";
    servers[1].subdomain = "velk-a";
    servers[1].full_path = "https://first";
    servers[2].subdomain = "velk-a";
    servers[2].full_path = "https://second";
    EXPECT_EQ(app::server_url_for("velk-a", servers), "https://first");
    EXPECT_EQ(app::server_url_for("velk-b", servers), std::nullopt);
    EXPECT_EQ(app::server_url_for(std::nullopt, servers), std::nullopt);

    std::vector<DeploymentRecord> deployments(2);
    deployments[0].subdomain = "db";
    deployments[0].id = "dep-1";
    deployments[1].subdomain = "db";
    deployments[1].id = "dep-2";
    EXPECT_EQ(app::deployment_id_for("db", deployments), "dep-1");
    EXPECT_EQ(app::deployment_id_for("db ", deployments), std::nullopt);
}

// The generation is read before the delete, so the refresh carries an outdated one and must be
// dropped rather than recreate the file. A plain save is not gated this way.
TEST_F(SessionFile, SaveAfterLogoutDoesNotRestoreTheSession) {
    app::save_session(full_state());
    // The interface read its selections before the logout went through.
    const auto generation = app::session_generation();
    SessionState stale = full_state();
    stale.session_token.reset();

    app::delete_session();
    app::refresh_session_file(stale, generation);
    EXPECT_FALSE(std::filesystem::exists(path()));

    // A new sign-in starts a new file as usual.
    SessionState fresh;
    fresh.session_token = "new";
    app::save_session(fresh);
    EXPECT_EQ(app::load_session(), fresh);
}

// Sixty rounds give the two threads many chances to interleave differently. The only check is that
// no interleaving leaves a token in the file.
TEST_F(SessionFile, RefreshRacingLogoutNeverBringsTheTokenBack) {
    // The interface merging its selections while the worker signs out: in
    // whatever order the two land, the session token must not come back.
    SessionState selection;
    selection.agent_id = "agent-x";
    for (int round = 0; round < 60; ++round) {
        app::save_session(full_state());
        std::thread gui([&] { app::refresh_session_file(selection, app::session_generation()); });
        std::thread worker([] { app::delete_session(); });
        gui.join();
        worker.join();
        EXPECT_FALSE(app::load_session().session_token) << "round " << round;
    }
}

// Each kind is placed with a valid session's text where relevant, yet loading must return promptly
// with an empty state and say nothing. returns_within guards against a load that blocks, for
// instance on a fifo. The first save must then put a regular file in place and move the odd one to
// the ".bad" path, keeping its mode. It raises exactly one warning, which names that path.
TEST_F(SessionFile, OddFilesLoadAsNothingAndAreMovedAsideAtTheFirstWrite) {
    struct Case {
        ordyn_testing::OddFile kind;
        unsigned mode;  // of session.json.bad; a link has none
    };
    // A link is refused even when it leads to a valid session: the program
    // only ever writes a regular file there.
    const Case cases[] = {{ordyn_testing::OddFile::Folder, 0700},
                          {ordyn_testing::OddFile::Fifo, 0600},
                          {ordyn_testing::OddFile::Huge, 0600},
                          {ordyn_testing::OddFile::Link, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ordyn_testing::odd_file_name(c.kind));
        std::filesystem::remove_all(path().parent_path());
        warnings.clear();
        ordyn_testing::place_odd_file(path(), c.kind, app::serialize_session(full_state()));

        SessionState loaded = full_state();
        ASSERT_TRUE(ordyn_testing::returns_within([&] { loaded = app::load_session(); }));
        EXPECT_EQ(loaded, SessionState{});
        EXPECT_TRUE(warnings.empty());  // silent until something is written

        SessionState fresh;
        fresh.session_token = "fresh";
        app::save_session(fresh);
        // symlink_status inspects the link itself rather than whatever it points to.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path())));
        EXPECT_EQ(app::load_session(), fresh);
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(bad_path())));
        // A mode of 0 marks the link case, whose permission bits are not checked.
        if (c.mode) EXPECT_EQ(ordyn_testing::permission_bits(bad_path()), c.mode);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(bad_path().string()), std::string::npos) << warnings[0];
    }
}

// A single wrongly typed member makes the whole file unreadable. Saving, refreshing and deleting
// must each first move it to the ".bad" path with mode 0600, although it was 0644, so the refresh
// token in it survives. The one warning names the path but never the content. Only delete leaves
// no session.json behind, and once the file is moved, later saves warn no more.
TEST_F(SessionFile, AMistypedMemberNoLongerLosesTheRefreshToken) {
    struct Case {
        const char* name;
        std::function<void()> write;
        bool file_after;  // session.json exists after the write
    };
    SessionState selection;
    selection.agent_id = "agent-new";
    const Case cases[] = {
        {"save", [] { app::save_session(SessionState{.user_name = "new"}); }, true},
        {"refresh", [&] { app::refresh_session_file(selection, app::session_generation()); }, true},
        {"delete", [] { app::delete_session(); }, false},
    };
    std::string text = app::serialize_session(full_state());
    const std::string url = "\"https://velk-a.example\"";
    // Replaces the quoted server URL with the number 5, giving velk_server_url the wrong type.
    text.replace(text.find(url), url.size(), "5");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path().parent_path());
        std::filesystem::create_directories(path().parent_path());
        std::ofstream(path(), std::ios::binary) << text;
        ::chmod(path().c_str(), 0644);
        warnings.clear();

        EXPECT_EQ(app::load_session(), SessionState{});
        c.write();

        EXPECT_EQ(read_file(bad_path()), text);  // refresh-xyz is still there
        EXPECT_EQ(ordyn_testing::permission_bits(bad_path()), 0600u);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(bad_path().string()), std::string::npos) << warnings[0];
        EXPECT_EQ(warnings[0].find("refresh-xyz"), std::string::npos);  // never the content
        EXPECT_EQ(std::filesystem::exists(path()), c.file_after);

        // Once moved, later writes go through without a word.
        app::save_session(full_state());
        EXPECT_EQ(app::load_session(), full_state());
        EXPECT_EQ(warnings.size(), 1u);
    }
}

}  // namespace
