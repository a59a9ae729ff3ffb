/*
 * Tests the settings logs panel. The filter matches message or level with ASCII-only case folding,
 * and odd rows get a faint stripe. A count line covers only the newest thousand entries, and
 * frames share one snapshot until the log changes. Each row shows a message's first line plus a
 * count of the remaining lines, and the list keeps the newest row in view. Pure helpers are tested
 * directly; the rest runs the whole App through the frame fixture with the panel opened.
 */
#include <string>
#include <string_view>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "screens/settings/logs.hpp"

#include <imgui_internal.h>

namespace {

using namespace ordyn_gui::app;
using namespace ordyn_gui::screens;

// Every entry has the same fixed time stamp, so the "jan" case can show that the time is never
// searched.
AppLogEntry entry(std::string message, AppLogLevel level = AppLogLevel::Info) {
    return AppLogEntry{"Jan 01 2026, 09:00 AM", std::move(message), level};
}

TEST(LogsPanel, FilterMatchesMessageOrLevelIgnoringAsciiCase) {
    struct Case {
        const char* filter;
        AppLogEntry e;
        bool kept;
    };
    const Case cases[] = {
        {"", entry("anything"), true},
        {"warn", entry("quiet", AppLogLevel::Warn), true},
        {"warn", entry("a WARNing here"), true},
        {"warn", entry("quiet"), false},
        {"Err", entry("quiet", AppLogLevel::Error), true},
        {"Err", entry("ERRNO 5"), true},
        {"Err", entry("fine"), false},
        {"\xC3\x89", entry("caf\xC3\xA9"), false},  // not folded beyond ASCII
        {"\xC3\x89", entry("CAF\xC3\x89"), true},
        {" ", entry("two words"), true},
        {" ", entry("one"), false},
        {"jan", entry("one"), false},  // the time is not searched
    };
    // The filter is lowered with lower_ascii before the call, the form log_entry_matches expects.
    // For example, "Err" becomes "err", which matches the folded "errno 5".
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.filter + "' in '" + c.e.message + "'");
        EXPECT_EQ(log_entry_matches(c.e, lower_ascii(c.filter)), c.kept);
    }
}

// Outline alpha 200 becomes 200 / 10 = 20 on odd rows, with the same RGB. Even rows get 0, meaning
// no fill at all.
TEST(LogsPanel, OddRowsTakeTheOutlineAtATenthOfItsOpacity) {
    const ImU32 outline = IM_COL32(0x40, 0x50, 0x60, 200);
    EXPECT_EQ(log_row_fill(0, outline), 0u);
    EXPECT_EQ(log_row_fill(1, outline), IM_COL32(0x40, 0x50, 0x60, 20));
    EXPECT_EQ(log_row_fill(2, outline), 0u);
}

class LogsPanelFrame : public frame_tests::FrameTestBase {
  protected:
    // The panel is opened and drawn for three frames before each test begins.
    LogsPanelFrame() {
        app->show_logs_panel = true;
        ui.frames(3);
    }
};

// Of 1500 entries, the odd indices are Warn. The panel counts the newest 1000 (indices 500 to
// 1499), and 500 of those are odd, which gives "500 of 1000". With no filter set, neither the
// count line nor the clear button is drawn.
TEST_F(LogsPanelFrame, CountLineAndTheNewestThousand) {
    {
        auto s = state();
        for (int i = 0; i < 1500; ++i)
            s->logs.push_back(entry("message " + std::to_string(i),
                                    i % 2 ? AppLogLevel::Warn : AppLogLevel::Info));
    }
    ui.frames(2);
    EXPECT_FALSE(ui.find("logs_match_count"));
    EXPECT_FALSE(ui.find("✕##logs_filter_clear"));

    app->logs_filter = "WARN";
    ui.frames(2);
    ASSERT_TRUE(ui.find("logs_match_count"));
    EXPECT_EQ(ui.find("logs_match_count")->label, "500 of 1000 entries match");
    ASSERT_TRUE(ui.find("✕##logs_filter_clear"));

    // "Clear" empties the list and keeps the filter.
    ASSERT_TRUE(ui.click("Clear##logs"));
    ui.frames(1);
    EXPECT_TRUE(state()->logs.empty());
    EXPECT_EQ(app->logs_filter, "WARN");
    // With the filter still set, the count line stays up and reads zero of zero.
    EXPECT_EQ(ui.find("logs_match_count")->label, "0 of 0 entries match");

    // The ✕ button clears only the filter text.
    ASSERT_TRUE(ui.click("✕##logs_filter_clear"));
    EXPECT_EQ(app->logs_filter, "");
}

// With 200 rows before it, the newest entry must still be among the drawn items, so the list has
// to sit at its end.
TEST_F(LogsPanelFrame, NewEntriesShowAtTheBottom) {
    {
        auto s = state();
        for (int i = 0; i < 200; ++i)
            s->logs.push_back(entry("old " + std::to_string(i)));
    }
    ui.frames(3);
    state()->logs.push_back(entry("newest", AppLogLevel::Error));
    ui.frames(3);
    bool newest_shown = false;
    for (const auto& item : ui.items())
        newest_shown |= item.label == "newest";
    EXPECT_TRUE(newest_shown);
}

TEST_F(LogsPanelFrame, FramesShareOneSnapshotUntilTheLogChanges) {
    {
        auto s = state();
        for (int i = 0; i < 1000; ++i)
            s->logs.push_back(entry("line " + std::to_string(i)));
    }
    ui.frames(2);
    // The snapshot is held by pointer, so equal pointers over later frames mean no copy was made.
    const auto drawn = app->logs_view.entries;
    ASSERT_TRUE(drawn);
    ui.frames(3);
    EXPECT_EQ(app->logs_view.entries, drawn);  // nothing copied while nothing changed

    // A change while the panel holds its snapshot leaves the snapshot as it
    // was, and the next frame takes the new one.
    state()->logs.push_back(entry("later"));
    EXPECT_EQ(drawn->size(), 1000u);
    EXPECT_EQ(drawn->back().message, "line 999");
    ui.frames(1);
    ASSERT_NE(app->logs_view.entries, drawn);
    // One frame is enough to take a fresh snapshot that includes the new entry.
    EXPECT_EQ(app->logs_view.entries->back().message, "later");
}

TEST(LogsPanel, AMessageShowsItsFirstLineAndCountsTheRest) {
    struct Case {
        const char* message;
        const char* first;
        std::size_t more;
    };
    // A trailing line end adds no line, and "\r\n" counts as one break with the "\r" dropped from
    // the first line. Empty lines in the middle still count, so "a\n\nc\n" has two more. An empty
    // first line shows as "".
    const Case cases[] = {
        {"one line", "one line", 0},
        {"", "", 0},
        {"ends with a line end\n", "ends with a line end", 0},
        {"first\r\nsecond", "first", 1},
        {"a\nb\nc", "a", 2},
        {"a\n\nc\n", "a", 2},
        {"\nafter an empty first line", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const LogLine line = log_line(c.message);
        EXPECT_EQ(line.first, c.first);
        EXPECT_EQ(line.more_lines, c.more);
    }
}

// The scroll area's window, to see what is in view.
ImGuiWindow* logs_scroll_window() {
    // ImGui names a child window after its parent's path, so the scroll area is found by a
    // substring of its name rather than by an exact match.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
        if (std::string_view(w->Name).find("logs_scroll") != std::string_view::npos) return w;
    }
    return nullptr;
}

// Entries with i % 3 == 1 carry three extra lines, so the rows vary in height. The newest entry,
// index 80, has four lines, which gives "(+3 more lines)".
TEST_F(LogsPanelFrame, AMultiLineNewestEntryIsInReach) {
    {
        auto s = state();
        for (int i = 0; i < 80; ++i) {
            s->logs.push_back(
                entry("entry " + std::to_string(i) + (i % 3 == 1 ? "\nwith\nmore\nlines" : "")));
        }
        s->logs.push_back(
            entry("newest\nHTTP 500: <html>\n<body>down</body>\n</html>", AppLogLevel::Error));
    }
    ui.frames(5);
    const auto newest = ui.rect("log_entry_80");
    ASSERT_TRUE(newest);
    EXPECT_EQ(ui.find("log_entry_80")->label, "newest");
    ASSERT_TRUE(ui.find("log_more_80"));
    EXPECT_EQ(ui.find("log_more_80")->label, "(+3 more lines)");
    ImGuiWindow* scroll = logs_scroll_window();
    ASSERT_NE(scroll, nullptr);
    // At the end of the list the newest row is wholly in view.
    EXPECT_GE(newest->Min.y, scroll->InnerRect.Min.y - 0.5f);
    EXPECT_LE(newest->Max.y, scroll->InnerRect.Max.y + 0.5f);
    EXPECT_LE(scroll->Scroll.y, scroll->ScrollMax.y);

    // The whole message on hover.
    ASSERT_TRUE(ui.hover("log_entry_80"));
    ui.frames(1);
    ASSERT_TRUE(ui.find("log_entry_whole"));
    EXPECT_EQ(ui.find("log_entry_whole")->label,
              "newest\nHTTP 500: <html>\n<body>down</body>\n</html>");
}

}  // namespace
