/*
 * Tests how GUI settings are parsed from TOML text, written back, and loaded from and saved to a
 * file. parse_gui_settings returns either every value in the document or all defaults.
 * read_gui_settings returns the error text instead of defaults. format_gui_settings writes lines
 * that parse back to equal settings. load_gui_settings and save_gui_settings work on a path: a
 * missing file loads as defaults and nothing is created. A save creates missing folders and leaves
 * no temporary file behind. A save also moves an odd or unparsable old file to a ".bad" name and
 * reports it through the small_file warning sink, which the fixture captures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/gui_settings.hpp"
#include "fixtures.hpp"
#include "odd_files.hpp"
#include "ordyn_velk/small_file.hpp"

namespace {

using ordyn_gui::app::GuiSettings;
using ordyn_gui::components::ThemeMode;
namespace app = ordyn_gui::app;

TEST(GuiSettings, ReadsTheDocumentOrFallsBackToDefaultsAsAWhole) {
    struct Case {
        const char* text;
        GuiSettings expected;
    };
    const GuiSettings defaults{};
    // A boolean theme_mode maps true to Dark and false to Light. dark_mode is the older key and
    // takes either form. An omitted show_thinking stays true. Any of these discards every value in
    // the file: both keys in either order, a repeated key, a wrong type, a lowercase name such as
    // "retro", a key with no value, or text that is not TOML.
    const Case cases[] = {
        {"", defaults},
        {"theme_mode = \"Retro\"\nshow_thinking = false\n", {ThemeMode::Retro, false}},
        {"theme_mode = \"Light\"\n", {ThemeMode::Light, true}},
        {"theme_mode = true\n", {ThemeMode::Dark, true}},
        {"theme_mode = false\nshow_thinking = false\n", {ThemeMode::Light, false}},
        // legacy name
        {"dark_mode = false\n", {ThemeMode::Light, true}},
        {"dark_mode = \"Retro\"\n", {ThemeMode::Retro, true}},
        // unknown keys of any type are skipped
        {"zoom = [1, 2]\n[window]\nw = 3\n", defaults},
        {"extra = 1.5\ntheme_mode = \"Light\"\n", {ThemeMode::Light, true}},
        // any error discards the whole file, valid values included
        {"theme_mode = \"retro\"\nshow_thinking = false\n", defaults},
        {"theme_mode = 3\nshow_thinking = false\n", defaults},
        {"theme_mode = \"Light\"\ndark_mode = true\n", defaults},
        {"dark_mode = false\ntheme_mode = \"Light\"\n", defaults},
        {"show_thinking = \"no\"\ntheme_mode = \"Light\"\n", defaults},
        {"theme_mode = \"Light\"\nshow_thinking = false\nshow_thinking = false\n", defaults},
        {"theme_mode = \n", defaults},
        {"\xff\xfe garbage", defaults},
    };
    for (const auto& c : cases) {
        // Puts the document into any failure message, so the failing row can be told apart.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(app::parse_gui_settings(c.text), c.expected);
    }
}

TEST(GuiSettings, ErrorsNameWhatWasWrong) {
    // The error must quote both the key and its bad value, so a user can find the line to change.
    auto doc = toml::parse("theme_mode = \"retro\"");
    auto r = app::read_gui_settings(doc);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("theme_mode"), std::string::npos);
    EXPECT_NE(r.error().find("retro"), std::string::npos);
}

TEST(GuiSettings, WritesExactlyTwoLines) {
    // The key order is theme_mode then show_thinking. Theme names are written capitalised, because
    // the parser rejects other spellings.
    EXPECT_EQ(app::format_gui_settings({ThemeMode::Dark, true}),
              "theme_mode = \"Dark\"\nshow_thinking = true\n");
    EXPECT_EQ(app::format_gui_settings({ThemeMode::Retro, false}),
              "theme_mode = \"Retro\"\nshow_thinking = false\n");
}

TEST(GuiSettings, MissingFileGivesDefaultsAndWritesNothing) {
    ordyn_testing::TempDir dir;
    const auto path = dir / "ordyn-velk" / "gui-settings.toml";
    // The path lies two levels below the temporary folder. Loading it must create neither the file
    // nor its ordyn-velk folder.
    EXPECT_EQ(app::load_gui_settings(path), GuiSettings{});
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir / "ordyn-velk"));
}

TEST(GuiSettings, LegacyFileIsRewrittenWithoutItsOtherKeys) {
    ordyn_testing::TempDir dir;
    const auto path = dir.write("gui-settings.toml", "dark_mode = false\nzoom = 2\n");
    // The legacy dark_mode = false loads as Light. The save then writes only the current keys, so
    // zoom is gone, and the new file reads back equal.
    GuiSettings s = app::load_gui_settings(path);
    EXPECT_EQ(s, (GuiSettings{ThemeMode::Light, true}));
    ASSERT_TRUE(app::save_gui_settings(path, s));
    EXPECT_EQ(ordyn_testing::read_file(path), "theme_mode = \"Light\"\nshow_thinking = true\n");
    EXPECT_EQ(app::load_gui_settings(path), s);
}

TEST(GuiSettings, SaveCreatesTheFoldersUnderTheSettingsDirectory) {
    ordyn_testing::TempDir dir;
    // XDG_CONFIG_HOME points at a folder that does not exist yet. HOME is also set, so the lookup
    // stays inside the temporary folder whichever variable it uses.
    ordyn_testing::ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "deep" / "config").string());
    ordyn_testing::ScopedEnv home("HOME", dir.path().string());
    auto path = app::gui_settings_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "gui-settings.toml");
    EXPECT_EQ(path->parent_path().filename(), "ordyn-velk");

    // The overloads without a path go through gui_settings_path, so this save must create
    // deep/config/ordyn-velk first.
    ASSERT_TRUE(app::save_gui_settings(GuiSettings{ThemeMode::Retro, false}));
    EXPECT_EQ(ordyn_testing::read_file(*path), "theme_mode = \"Retro\"\nshow_thinking = false\n");
    EXPECT_EQ(app::load_gui_settings(), (GuiSettings{ThemeMode::Retro, false}));
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    // Counting entries checks that the save left nothing but the file, such as a temporary copy,
    // in the folder.
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(path->parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(GuiSettings, AFailedSaveLeavesTheOldFileWhole) {
    ordyn_testing::TempDir dir;
    // The target is a non-empty folder: the replacement cannot happen.
    const auto path = dir / "gui-settings.toml";
    // A directory with content at the target path makes replacing it with a file impossible.
    std::filesystem::create_directories(path / "inside");
    auto r = app::save_gui_settings(path, GuiSettings{ThemeMode::Light, false});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("gui-settings.toml"), std::string::npos);
    // After the failure the directory and its content are untouched.
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left behind
}

// Captures small_file warnings for each test, so the tests can check how many were given and what
// they name.
class GuiSettingsFile : public ::testing::Test {
  protected:
    ordyn_testing::TempDir dir;
    std::filesystem::path path = dir / "gui-settings.toml";
    // The path where a save moves an old file that it could not use.
    std::filesystem::path bad = dir / "gui-settings.toml.bad";
    std::vector<std::string> warnings;
    void SetUp() override {
        ordyn_velk::small_file::set_warning_sink(
            [this](std::string w) { warnings.push_back(std::move(w)); });
    }
    // An empty sink is set at teardown, so the lambda holding this does not outlive the fixture.
    void TearDown() override { ordyn_velk::small_file::set_warning_sink({}); }
};

TEST_F(GuiSettingsFile, OddFilesGiveDefaultsAndAreMovedAsideAtTheFirstSave) {
    using ordyn_testing::OddFile;
    struct Case {
        OddFile kind;
        GuiSettings loaded;
        bool moved;
    };
    // A link is read through (settings kept elsewhere are common).
    const Case cases[] = {{OddFile::Folder, GuiSettings{}, true},
                          {OddFile::Fifo, GuiSettings{}, true},
                          {OddFile::Huge, GuiSettings{}, true},
                          {OddFile::Link, GuiSettings{ThemeMode::Retro, false}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ordyn_testing::odd_file_name(c.kind));
        // Both paths are cleared each round, so a .bad file left by the previous kind cannot
        // satisfy the moved check.
        for (const auto& p : {path, bad})
            std::filesystem::remove_all(p);
        warnings.clear();
        ordyn_testing::place_odd_file(path, c.kind,
                                      "theme_mode = \"Retro\"\nshow_thinking = false\n");

        GuiSettings loaded;
        // returns_within fails the test instead of hanging if loading blocks, as opening a fifo
        // with no writer can.
        ASSERT_TRUE(ordyn_testing::returns_within([&] { loaded = app::load_gui_settings(path); }));
        EXPECT_EQ(loaded, c.loaded);
        // Loading warns about nothing. Only the save that moves the file aside warns.
        EXPECT_TRUE(warnings.empty());

        ASSERT_TRUE(app::save_gui_settings(path, GuiSettings{ThemeMode::Light, true}));
        EXPECT_EQ(app::load_gui_settings(path), (GuiSettings{ThemeMode::Light, true}));
        // symlink_status checks the entry itself without following it. In the Link case no .bad
        // entry of any kind may appear, because the link was read through.
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(bad)), c.moved);
        EXPECT_EQ(warnings.size(), c.moved ? 1u : 0u);
        // The single warning names the .bad path, so a user knows where the old content went.
        if (c.moved) EXPECT_NE(warnings[0].find(bad.string()), std::string::npos) << warnings[0];
    }
}

TEST_F(GuiSettingsFile, AFileThatDoesNotParseIsKeptAsBad) {
    const std::string text = "theme_mode = \"retro\"\nshow_thinking = false\n";
    std::ofstream(path) << text;
    EXPECT_EQ(app::load_gui_settings(path), GuiSettings{});
    ASSERT_TRUE(app::save_gui_settings(path, GuiSettings{ThemeMode::Retro, false}));
    EXPECT_EQ(ordyn_testing::read_file(bad), text);
    // 0600 gives read and write to the owner only.
    EXPECT_EQ(ordyn_testing::permission_bits(bad), 0600u);
    EXPECT_EQ(warnings.size(), 1u);
    // The next save writes straight over the new file.
    ASSERT_TRUE(app::save_gui_settings(path, GuiSettings{ThemeMode::Dark, true}));
    EXPECT_EQ(ordyn_testing::read_file(bad), text);
    EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace

namespace {

TEST(GuiSettings, PictureHostsAreReadWhereValidAndNeverCostTheOtherSettings) {
    struct Case {
        const char* text;
        std::vector<std::string> hosts;
    };
    // Host names are lowercased, sorted and deduplicated: ["b.example", "A.Example", "b.example"]
    // gives ["a.example", "b.example"]. IPv4 addresses and bracketed IPv6 addresses are kept.
    const Case cases[] = {
        {"picture_hosts = [\"b.example\", \"A.Example\", \"b.example\"]\n",
         {"a.example", "b.example"}},
        {"picture_hosts = [\"127.0.0.1\", \"[::1]\"]\n", {"127.0.0.1", "[::1]"}},
        // Entries that are no host name are passed over, one by one.
        {"picture_hosts = [\"ok.example\", 3, \"https://x.example/\", \"a b\", \"u@h\", \"\"]\n",
         {"ok.example"}},
        // A value that is no list gives none; nothing else is lost.
        {"picture_hosts = \"ok.example\"\n", {}},
        {"picture_hosts = { a = 1 }\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The prefix shows that bad host entries never cost theme_mode. This differs from the
        // other keys, where one error discards the whole file.
        const std::string text = std::string("theme_mode = \"Light\"\n") + c.text;
        const GuiSettings s = app::parse_gui_settings(text);
        EXPECT_EQ(s.theme_mode, ThemeMode::Light);
        EXPECT_EQ(s.picture_hosts, c.hosts);
        // What is written reads back the same.
        EXPECT_EQ(app::parse_gui_settings(app::format_gui_settings(s)), s);
    }
    // Without hosts the file keeps its two lines; with them a third.
    const std::string text = app::format_gui_settings({ThemeMode::Dark, true, {"a.example"}});
    EXPECT_TRUE(text.starts_with("theme_mode = \"Dark\"\nshow_thinking = true\npicture_hosts = "))
        << text;
    // A non-empty host list adds exactly one line, so three newlines in all.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

}  // namespace
