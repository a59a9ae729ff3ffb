// Characters the baked fonts lack, added between frames: what is shown at
// a display slot, what is never looked up, and the bounds a flood of
// distinct characters meets.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "components/fonts.hpp"
#include "components/glyph_fallback.hpp"
#include "components/layout.hpp"
#include "imgui_harness.hpp"
#include "ordyn_velk/utf8.hpp"

namespace {

namespace kit = ordyn_gui::components;

using ordyn_velk::utf8::encode;

class GlyphFallback : public ::testing::Test {
  protected:
    GlyphFallback() {
        kit::set_glyph_clock([this] { return clock_; });
        EXPECT_TRUE(kit::wait_for_installed_fonts(std::chrono::seconds(20)));
    }
    ~GlyphFallback() override {
        kit::set_glyph_clock(nullptr);
        kit::set_font_finder(nullptr);
    }
    std::chrono::steady_clock::time_point clock_{};
    ordyn_testing::ImGuiHarness ui{ordyn_testing::ImGuiHarness::Options{.own_fonts = true}};
};

TEST_F(GlyphFallback, ShownTextPutsSupplementaryCharactersAtSlotsAndBack) {
    const std::string grin = encode(0x1F600), rocket = encode(0x1F680);
    const std::string shown = kit::shown_text("a" + grin + "b" + rocket + grin);
    // Three bytes each, the same slot for the same character.
    ASSERT_EQ(shown.size(), 2u + 3 * 3);
    EXPECT_EQ(shown.substr(1, 3), shown.substr(8, 3));
    EXPECT_NE(shown.substr(1, 3), shown.substr(5, 3));
    EXPECT_EQ(kit::source_text(shown), "a" + grin + "b" + rocket + grin);

    struct Case {
        const char* what;
        std::string in;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text", "Привет 你好", "Привет 你好"},
        {"a character standing in a slot", "x" + encode(kit::kSupplementarySlotBase + 900),
         "x" + encode(0xFFFD)},
        {"private use past the slots", encode(0xF8FF), encode(0xF8FF)},
        {"bytes that are not UTF-8", "\xFF\xF0\x9F\xED\xA0\x80", "\xFF\xF0\x9F\xED\xA0\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kit::shown_text(c.in), c.shown);
    }
}

TEST_F(GlyphFallback, WhatNoFontShouldDrawIsNeverLookedUp) {
    int lookups = 0;
    kit::set_font_finder([&](char32_t) {
        ++lookups;
        return std::nullopt;
    });
    std::string hostile;
    for (char32_t cp :
         {0x01u, 0x85u, 0x2400u, 0xE000u, 0xF000u, 0xF8FFu, 0xFDD0u, 0xFFFEu, 0xFFFDu})
        hostile += encode(cp);
    hostile +=
        "\xED\xA0\x80\xED\xBF\xBF\xC0\x80\xF4\x90\x80\x80";  // surrogates, overlong, > U+10FFFF
    ui.set_draw([&] { kit::text(hostile); });
    ui.frames(3);
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(kit::glyph_fallback_stats().pending, 0u);
    EXPECT_EQ(kit::glyph_fallback_stats().added, 0u);
    EXPECT_EQ(kit::glyph_fallback_stats().files_read, 0u);

    // An unassigned character is looked up once, in one font, whatever
    // the frames drawing it.
    ui.set_draw([&] { kit::text(encode(0x0378) + encode(0x0378)); });
    ui.frames(5);
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(kit::glyph_fallback_stats().rebuilds, 0u);
}

TEST_F(GlyphFallback, AFloodOfDistinctCharactersStopsAtTheCap) {
    // 6,000 distinct ideographs in two fonts, more than the cap.
    std::string flood;
    for (char32_t cp = 0x4E00; cp < 0x4E00 + 3000; ++cp)
        flood += encode(cp);
    ui.set_draw([&] {
        kit::text_wrapped(flood);
        kit::text_wrapped(flood, 15, 0, kit::FontFace::Bold);
    });
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const int base_height = atlas->TexHeight;
    ui.frame();
    // Without time passing only the first rebuild happens.
    ui.frames(4);
    EXPECT_EQ(kit::glyph_fallback_stats().rebuilds, 1u);
    for (int i = 0; i < 40; ++i) {
        clock_ += kit::kMinRebuildGap;
        ui.frame();
    }
    const auto stats = kit::glyph_fallback_stats();
    EXPECT_EQ(stats.added, kit::kMaxAddedGlyphs);
    EXPECT_EQ(stats.pending, 0u);
    // One font file read for all of them, and a rebuild per step's batch.
    EXPECT_EQ(stats.files_read, 1u);
    EXPECT_LE(stats.rebuilds, kit::kMaxAddedGlyphs / kit::kGlyphsPerStep + 1);
    EXPECT_LE(atlas->TexHeight, base_height + 4096);
    // The glyphs added are drawn; past the cap the replacement shows, and
    // the atlas is not rebuilt again.
    EXPECT_NE(kit::font(13)->FindGlyphNoFallback(0x4E00), nullptr);
    for (int i = 0; i < 5; ++i) {
        clock_ += kit::kMinRebuildGap;
        ui.frame();
    }
    EXPECT_EQ(kit::glyph_fallback_stats().rebuilds, stats.rebuilds);
    std::string more;
    for (char32_t cp = 0x6000; cp < 0x6100; ++cp)
        more += encode(cp);
    ui.frame([&] { kit::text(more); });
    clock_ += kit::kMinRebuildGap;
    ui.frames(2);
    EXPECT_EQ(kit::glyph_fallback_stats().rebuilds, stats.rebuilds);
    EXPECT_EQ(kit::glyph_fallback_stats().pending, 0u);
}

TEST_F(GlyphFallback, AddedGlyphsSitOnTheBaselineAndTheBakedOnesStayPut) {
    ImFont* f = kit::font(13);
    const ImFontGlyph a_before = *f->FindGlyph('A');
    const float a_top = a_before.V0 * static_cast<float>(ImGui::GetIO().Fonts->TexHeight);
    ui.set_draw([] { kit::text("AЖ你"); });
    ui.frames(2);
    const ImFontGlyph* zhe = f->FindGlyphNoFallback(0x0416);
    const ImFontGlyph* ni = f->FindGlyphNoFallback(0x4F60);
    ASSERT_NE(zhe, nullptr);
    ASSERT_NE(ni, nullptr);
    const ImFontGlyph* a = f->FindGlyph('A');
    // Capitals of the same face share their top; the baked glyph keeps its
    // pixels though the texture grew.
    EXPECT_FLOAT_EQ(zhe->Y0, a->Y0);
    EXPECT_NEAR(a->V0 * static_cast<float>(ImGui::GetIO().Fonts->TexHeight), a_top, 0.01f);
    EXPECT_GT(ni->Y1, ni->Y0);
    EXPECT_GT(ni->AdvanceX, a->AdvanceX);
    EXPECT_EQ(ui.replacement_glyphs(), 0);
}

}  // namespace
