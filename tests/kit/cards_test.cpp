/*
 * Tests server cards, generic cards and badges. server_status_tone maps a status word to a badge
 * tone, and server_card draws a card whose action button appears only for some statuses with a
 * non-empty label, returning true when that button is clicked. Hover emphasis on a card is read
 * through animation_value and card_border, and the badge helpers are checked both as colour
 * functions and as drawn widgets.
 */
#include <gtest/gtest.h>

#include "components/badges.hpp"
#include "components/cards.hpp"
#include "components/icons.hpp"
#include "components/layout.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;
using ordyn_testing::ImGuiHarness;

TEST(ServerCard, OnlyLiveCardsWithALabelOfferTheirAction) {
    struct Case {
        const char* status;
        const char* action;
        bool button;
        kit::BadgeTone tone;
    };
    // Status words match case-sensitively: "Running" falls to Muted and loses its button, while
    // "running" with an empty label keeps its tone but shows no button.
    const Case cases[] = {
        {"running", "Connect", true, kit::BadgeTone::Success},
        {"healthy", "Connect", true, kit::BadgeTone::Success},
        {"Running", "Connect", false, kit::BadgeTone::Muted},
        {"running", "", false, kit::BadgeTone::Success},
        {"deploying", "Connect", false, kit::BadgeTone::Warning},
        {"stopped", "Connect", false, kit::BadgeTone::Error},
        {"mystery", "Connect", false, kit::BadgeTone::Muted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + "/" + c.action);
        EXPECT_EQ(kit::server_status_tone(c.status), c.tone);
        // A fresh harness per case, so no widget state from the previous card carries over.
        ImGuiHarness ui;
        int clicks = 0;
        ui.set_draw([&] {
            kit::ServerCard card{
                .name = "ordyn-prod", .status = c.status, .action_label = c.action};
            if (kit::server_card(card, "n2-standard-4")) ++clicks;
        });
        // Two frames so the card is drawn and its action registered before the harness looks for
        // it.
        ui.frames(2);
        // The action button is found under the card's name followed by /action.
        EXPECT_EQ(ui.find("ordyn-prod/action").has_value(), c.button);
        if (c.button) {
            ASSERT_TRUE(ui.click("ordyn-prod/action"));
            ui.frames(2);
            EXPECT_EQ(clicks, 1);
        }
    }
}

TEST(ServerCard, BadgesAndDetailsComeFromTheRecord) {
    ImGuiHarness ui;
    kit::ServerCard card{.node_count = 3u,
                         .name = "db",
                         .status = "running",
                         .instance_type = "e2-medium",
                         .zone = "us-east1",
                         .env_type = "staging",
                         .external_ip = "10.0.0.1",
                         .url = "https://db.example",
                         .created_at = "2024-05-01T10:20:30Z",
                         .action_label = "Connect"};
    ui.set_draw([&] { kit::server_card(card, "unused subtitle"); });
    ui.frames(2);
    // "3 nodes" is built from node_count; the other labels come straight from the record's fields.
    for (const char* label : {"3 nodes", "e2-medium", "us-east1", "staging", "running"}) {
        EXPECT_TRUE(ui.find(label)) << label;
    }
    // The action sits at the right edge; the badges to its left.
    EXPECT_LT(ui.rect("staging")->Max.x, ui.rect("db/action")->Min.x);
    // Within the badge row the instance type comes before the environment.
    EXPECT_LT(ui.rect("e2-medium")->Max.x, ui.rect("staging")->Min.x);

    // The URL is shown as a link to its health path; clicking queues that address, and take_link
    // returns it once and nullopt after.
    ASSERT_TRUE(ui.click("https://db.example/api/health"));
    EXPECT_EQ(kit::take_link(), "https://db.example/api/health");
    EXPECT_EQ(kit::take_link(), std::nullopt);

    // The draw callback holds card by reference, so the change shows in the next frames; a single
    // node must not be shown as "1 nodes".
    card.node_count = 1u;
    ui.frames(2);
    EXPECT_FALSE(ui.find("1 nodes"));
}

TEST(ServerCard, DatePartKeepsWholeCharacters) {
    // date_part keeps at most ten characters; the last case counts characters rather than bytes,
    // so eleven two-byte characters become ten whole characters, not five.
    EXPECT_EQ(kit::date_part("2024-05-01T10:20:30Z"), "2024-05-01");
    EXPECT_EQ(kit::date_part("2024"), "2024");
    EXPECT_EQ(kit::date_part(""), "");
    EXPECT_EQ(kit::date_part("ééééééééééé"), "éééééééééé");
}

TEST(Cards, HoverEmphasisRisesAndFallsOverAFewFrames) {
    ImGuiHarness ui;  // 1/60 s per frame: 0.15 s is 9 frames
    ui.set_draw([&] {
        kit::card({.id = "hover", .title = "Hoverable Card", .hoverable = true},
                  [] { kit::text("Hover me for the border animation."); });
    });
    ui.frame();
    // Before any hover the emphasis is exactly zero.
    EXPECT_EQ(kit::animation_value("hover"), 0.0f);
    ui.hover("hover");
    // Four frames is under half of the nine-frame rise, so the value must sit between the two
    // bounds.
    ui.frames(4);
    const float mid = kit::animation_value("hover");
    EXPECT_GT(mid, 0.2f);
    EXPECT_LT(mid, 0.8f);
    // After ten frames in all the rise is over and the value is held at exactly 1.
    ui.frames(6);
    EXPECT_EQ(kit::animation_value("hover"), 1.0f);
    // With the third argument at 1 the border is 1.5 wide in the accent colour.
    const kit::Stroke full = kit::card_border(false, true, 1.0f);
    EXPECT_EQ(full.width, 1.5f);
    EXPECT_EQ(full.color, kit::COLOR_ACCENT);

    // Moves the mouse to a point away from the card; ten frames later the emphasis is fully back
    // to zero.
    ui.move_mouse({1200, 780});
    ui.frames(10);
    EXPECT_EQ(kit::animation_value("hover"), 0.0f);
    // At zero emphasis the border drops back to 1.0, while a true first argument still gives the
    // accent colour.
    EXPECT_EQ(kit::card_border(false, true, 0.0f).width, 1.0f);
    EXPECT_EQ(kit::card_border(true, false, 0.0f).color, kit::COLOR_ACCENT);
}

TEST(Badges, ToneColoursAndChipTints) {
    EXPECT_EQ(kit::badge_tone_colors(kit::BadgeTone::Muted).text,
              kit::badge_tone_colors(kit::BadgeTone::Default).text);
    EXPECT_EQ(kit::badge_tone_colors(kit::BadgeTone::Info).fill, kit::rgb(0x8b5cf6, 38));
    // to_premultiplied scales each channel by alpha; the border tint ends with alpha 77 against
    // the fill's 31, so it is the stronger of the two.
    EXPECT_EQ(kit::to_premultiplied(kit::chip_fill(kit::rgb(0xc084fc))),
              (kit::Rgba{23, 16, 30, 31}));
    EXPECT_EQ(kit::to_premultiplied(kit::chip_border(kit::rgb(0xc084fc))),
              (kit::Rgba{58, 40, 76, 77}));
    struct Case {
        const char* word;
        kit::BadgeTone tone;
    };
    // Unknown words and words with the wrong case both fall back to Muted.
    for (const Case c :
         {Case{"unknown", kit::BadgeTone::Muted}, Case{"pending", kit::BadgeTone::Warning},
          Case{"in_progress", kit::BadgeTone::Info}, Case{"denied", kit::BadgeTone::Error},
          Case{"completed", kit::BadgeTone::Success}, Case{"Running", kit::BadgeTone::Muted}}) {
        EXPECT_EQ(kit::status_badge_tone(c.word), c.tone) << c.word;
    }
}

TEST(Badges, SmallBadgesAreLowerAndChipsClick) {
    ImGuiHarness ui;
    int chip_clicks = 0;
    ui.set_draw([&] {
        kit::badge({.text = "normal"});
        kit::badge({.text = "small", .small = true, .icon = kit::icons::kTag});
        if (kit::chip("velk-prod", kit::COLOR_ACCENT)) ++chip_clicks;
        // An empty label on a status pill must still draw without disturbing the frame.
        kit::status_pill("", kit::COLOR_SUCCESS);
    });
    ui.frame();
    // Setting small makes the badge lower than a normal one.
    EXPECT_LT(ui.rect("small")->GetHeight(), ui.rect("normal")->GetHeight());
    // A single click call is enough for the chip to report one click.
    ui.click("velk-prod");
    EXPECT_EQ(chip_clicks, 1);
}

}  // namespace
