/*
 * Tests two layout helpers. fit_side_panels splits a row's room between side panels and a centre
 * that has a least width. elide_to_width cuts text to a width and ends it with an ellipsis. The
 * first test is a table of plain numbers. The second runs inside a harness frame because measuring
 * text needs the toolkit's current font.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/layout.hpp"
#include "components/panel_fit.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;

// Each want is {wished width, narrowest width}. Each expected entry is {width, collapsed}. Case 3
// traced: 700 minus the centre's 400 leaves 300. Two narrowest widths need 400, so the first panel
// becomes a 40 strip. The second then gets the remaining 260, which lies between its narrowest and
// its wish.
TEST(PanelFit, PanelsNarrowThenCollapseTheOldestBeforeTheCentreShrinks) {
    struct Case {
        const char* name;
        float room;
        std::vector<kit::SidePanelWant> wants;
        std::vector<kit::SidePanelFit> expected;
    };
    // The centre keeps 400; a strip is 40 wide.
    const Case cases[] = {
        {"room for all", 1000, {{300, 200}, {280, 200}}, {{300, false}, {280, false}}},
        {"each gives the same share of its slack",
         900,
         {{300, 200}, {300, 250}},
         // 100 too much; slack 100 and 50: both give two thirds.
         {{233.33f, false}, {266.67f, false}}},
        {"the oldest collapses, the newest gets its width back",
         700,
         {{300, 200}, {300, 200}},
         {{40, true}, {260, false}}},
        {"all strips when even that does not fit",
         450,
         {{300, 200}, {300, 200}},
         {{40, true}, {40, true}}},
        {"a wish below the narrowest counts as the narrowest", 1000, {{100, 200}}, {{200, false}}},
    };
    for (const Case& c : cases) {
        // The arguments are room, wants, the centre's least width of 400 and the strip width of
        // 40. The 0.01 tolerance below covers the thirds that the slack sharing produces.
        const auto got = kit::fit_side_panels(c.room, c.wants, 400, 40);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].width, c.expected[i].width, 0.01f) << c.name << " panel " << i;
            EXPECT_EQ(got[i].collapsed, c.expected[i].collapsed) << c.name << " panel " << i;
        }
    }
}

// The title holds "é", a two-byte UTF-8 character, so a cut made at any byte count could split it.
TEST(PanelFit, TextElidesToTheWidthAtACharacterBoundary) {
    ordyn_testing::ImGuiHarness ui;
    ui.frame([] {
        const std::string title = "Migrating the \u00e9normous orders collection to shards";
        const float whole = kit::text_size(title).x;
        EXPECT_EQ(kit::elide_to_width(title, whole), title);
        // The widths are just under the whole width, half of it, and a very small 30.
        for (const float w : {whole - 1, whole / 2, 30.0f}) {
            const std::string cut = kit::elide_to_width(title, w);
            EXPECT_LE(kit::text_size(cut).x, w) << cut;
            EXPECT_TRUE(cut.ends_with("\u2026")) << cut;
            // Drops the three bytes that U+2026 takes in UTF-8. What remains must be an exact byte
            // prefix of the title.
            const std::string kept = cut.substr(0, cut.size() - 3);
            EXPECT_TRUE(title.starts_with(kept)) << cut;
        }
        // No room at all still says that something was cut.
        EXPECT_EQ(kit::elide_to_width(title, 0), "\u2026");
    });
}

}  // namespace
