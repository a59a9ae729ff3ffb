/*
 * Tests load_toolkit_ini, save_toolkit_ini and save_toolkit_ini_when_asked against a fresh ImGui
 * context per case, with the toolkit's own ini name cleared. The Probe window in kIni marks
 * whether a load took effect. Odd files are placed at the path: a folder, a FIFO, an oversized
 * file and a link. returns_within guards that no load or save blocks on them; the link is followed
 * and the FIFO is neither read nor written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/toolkit_ini.hpp"
#include "fixtures.hpp"
#include "odd_files.hpp"

namespace {

using ordyn_testing::OddFile;

constexpr const char* kIni = "[Window][Probe]\nPos=10,20\nSize=300,200\nCollapsed=0\n\n";

class ToolkitIni : public ::testing::Test {
  protected:
    ordyn_testing::TempDir dir;
    std::filesystem::path path = dir / "imgui.ini";
    ImGuiContext* ctx = nullptr;

    void SetUp() override { fresh_context(); }
    void TearDown() override { ImGui::DestroyContext(ctx); }

    void fresh_context() {
        if (ctx) ImGui::DestroyContext(ctx);
        ctx = ImGui::CreateContext();
        // With IniFilename null, the toolkit never loads or saves imgui.ini by itself, so only the
        // calls under test touch settings.
        ImGui::GetIO().IniFilename = nullptr;
    }

    // A successful load leaves settings for the Probe window in the context, found by the hash of
    // its name.
    static bool probe_window_loaded() {
        return ImGui::FindWindowSettings(ImHashStr("Probe")) != nullptr;
    }
};

TEST_F(ToolkitIni, OnlyARegularFileOfASaneSizeIsLoaded) {
    struct Case {
        OddFile kind;
        bool loaded;
    };
    const Case cases[] = {{OddFile::Folder, false},
                          {OddFile::Fifo, false},
                          {OddFile::Huge, false},
                          {OddFile::Link, true}};  // followed, as the toolkit would
    for (const Case& c : cases) {
        SCOPED_TRACE(ordyn_testing::odd_file_name(c.kind));
        fresh_context();
        // Clears whatever the previous case placed at the path, since a folder or FIFO cannot
        // simply be overwritten.
        std::filesystem::remove_all(path);
        ordyn_testing::place_odd_file(path, c.kind, kIni);
        ASSERT_TRUE(ordyn_testing::returns_within([&] { ordyn_gui::app::load_toolkit_ini(path); }));
        EXPECT_EQ(probe_window_loaded(), c.loaded);
    }
    fresh_context();
    ordyn_testing::TempDir plain;
    ordyn_gui::app::load_toolkit_ini(plain.write("imgui.ini", kIni));
    EXPECT_TRUE(probe_window_loaded());
}

TEST_F(ToolkitIni, SavesWhenAskedAndOnlyIntoARegularFile) {
    ordyn_gui::app::load_toolkit_ini(dir.write("source.ini", kIni));
    ImGuiIO& io = ImGui::GetIO();

    // Not asked: nothing written.
    io.WantSaveIniSettings = false;
    // save_toolkit_ini_when_asked writes only while WantSaveIniSettings is set, and clears the
    // flag once it has saved.
    EXPECT_FALSE(ordyn_gui::app::save_toolkit_ini_when_asked(path));
    EXPECT_FALSE(std::filesystem::exists(path));

    io.WantSaveIniSettings = true;
    EXPECT_TRUE(ordyn_gui::app::save_toolkit_ini_when_asked(path));
    EXPECT_FALSE(io.WantSaveIniSettings);
    EXPECT_NE(ordyn_testing::read_file(path).find("[Window][Probe]"), std::string::npos);

    // A longer file is replaced whole, not overwritten at its start.
    ordyn_testing::TempDir other;
    // A file of 10000 '#' is longer than the saved settings, so any '#' left afterwards would show
    // the old content surviving past the new end.
    const auto longer = other.write("imgui.ini", std::string(10000, '#'));
    EXPECT_TRUE(ordyn_gui::app::save_toolkit_ini(longer));
    EXPECT_EQ(ordyn_testing::read_file(longer).find('#'), std::string::npos);

    for (OddFile kind : {OddFile::Folder, OddFile::Fifo}) {
        SCOPED_TRACE(ordyn_testing::odd_file_name(kind));
        ordyn_testing::TempDir d;
        const auto odd = d / "imgui.ini";
        ordyn_testing::place_odd_file(odd, kind);
        bool wrote = true;
        ASSERT_TRUE(
            ordyn_testing::returns_within([&] { wrote = ordyn_gui::app::save_toolkit_ini(odd); }));
        EXPECT_FALSE(wrote);
    }
}

}  // namespace
