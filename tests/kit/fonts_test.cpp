/*
 * Tests the kit's font table: which faces and sizes are baked, which glyphs each carries, how font
 * picks a baked font for a requested size, and how atlases built at another density, without a
 * context, on other threads or in parts behave. Several tests create and destroy their own ImGui
 * context and restore the previous one afterwards, since font and adopt_fonts act on the current
 * context.
 */
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "components/fonts.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;
using kit::FontFace;

TEST(Fonts, EveryBakedFontHasTextAndEveryIcon) {
    ordyn_testing::ImGuiHarness ui;
    for (FontFace face : {FontFace::Regular, FontFace::Bold, FontFace::Mono, FontFace::MonoBold}) {
        for (float size : kit::baked_sizes(face)) {
            SCOPED_TRACE(std::to_string(static_cast<int>(face)) + "@" + std::to_string(size));
            ImFont* f = kit::font(size, face);
            ASSERT_NE(f, nullptr);
            // FontSize times Scale is the drawn size, which must equal the size baked_sizes lists.
            EXPECT_FLOAT_EQ(f->FontSize * f->Scale, size);
            // A few text characters beyond ASCII must be baked, not drawn through the fallback.
            for (ImWchar c : {ImWchar('A'), ImWchar(0xE9), ImWchar(0x2014), ImWchar(0x2026)}) {
                EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << std::hex << c;
            }
            // Every icon the kit draws must be present in every face and size.
            for (ImWchar icon : kit::icon_code_points()) {
                EXPECT_NE(f->FindGlyphNoFallback(icon), nullptr) << std::hex << icon;
            }
        }
    }
    // Body sizes carry the separators and bullets the widgets draw.
    for (ImWchar c : {ImWchar(0x203A), ImWchar(0x2022), ImWchar(0x2192)}) {
        EXPECT_NE(kit::font(11)->FindGlyphNoFallback(c), nullptr);
    }
}

TEST(Fonts, LookupTablesStopAtTheLastBakedCharacter) {
    // Tables indexed by code point: icons and the replacement character
    // baked at U+E000 and U+FFFD would make every face's table 65k long.
    ordyn_testing::ImGuiHarness ui;
    for (FontFace face : {FontFace::Regular, FontFace::Bold, FontFace::Mono, FontFace::MonoBold}) {
        for (float size : kit::baked_sizes(face)) {
            SCOPED_TRACE(std::to_string(static_cast<int>(face)) + "@" + std::to_string(size));
            const ImFont* f = kit::font(size, face);
            // Staying under this bound shows the table ends at the last text character instead of
            // reaching the icons and the replacement character.
            EXPECT_LT(f->IndexLookup.Size, 0x2800);
            // What a face lacks, and invalid UTF-8, still draw as the
            // replacement character.
            const ImFontGlyph* fallback = f->FindGlyph(0xFFFD);
            ASSERT_NE(fallback, nullptr);
            EXPECT_TRUE(fallback->Visible);
            // Two code points the faces do not carry both resolve to the visible replacement
            // glyph.
            EXPECT_EQ(f->FindGlyph(0x4E00), fallback);
            EXPECT_EQ(f->FindGlyph(0xE036), fallback);
        }
    }
}

TEST(Fonts, OneCallPicksAFaceAndTheNearestSize) {
    ordyn_testing::ImGuiHarness ui;
    EXPECT_NE(kit::font(13, FontFace::Bold), kit::font(13));
    EXPECT_NE(kit::font(13, FontFace::Mono), kit::font(13));
    // Sizes snap to the nearest baked one: 13.4 gives the 13 font, 100 the largest at 48, and Mono
    // at 14 the Mono 13.
    EXPECT_EQ(kit::font(13.4f), kit::font(13));
    EXPECT_EQ(kit::font(100), kit::font(48));
    EXPECT_EQ(kit::font(14, FontFace::Mono), kit::font(13, FontFace::Mono));
    ui.frame([] {
        // FontScope makes its font current while it lives, here for the rest of the frame.
        kit::FontScope f(18, FontFace::Bold);
        EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 18.0f);
        EXPECT_EQ(ImGui::GetFont(), kit::font(18, FontFace::Bold));
    });
    // Outside the scope the default font is the regular 13.
    EXPECT_EQ(ImGui::GetIO().FontDefault, kit::font(13));
}

TEST(Fonts, HighDensityScreensGetDenserGlyphsAtTheSameSize) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    // At density 2 glyphs are baked at 26 pixels and scaled by half, so text still draws at 13.
    ASSERT_TRUE(kit::install_fonts(2.0f));
    ImFont* f = kit::font(13);
    EXPECT_FLOAT_EQ(f->FontSize, 26.0f);
    EXPECT_FLOAT_EQ(f->FontSize * f->Scale, 13.0f);
    EXPECT_EQ(ImGui::GetIO().FontDefault, f);
    // The atlas stays a sensible size for a GPU texture.
    EXPECT_LE(ImGui::GetIO().Fonts->TexWidth, 4096);
    EXPECT_LE(ImGui::GetIO().Fonts->TexHeight, 4096);
    ImGui::DestroyContext(ctx);
    ImGui::SetCurrentContext(previous);
}

TEST(Fonts, AnAtlasMadeWithoutAContextServesTheContextMadeOnIt) {
    // The window makes the fonts on a task of its own before the toolkit's
    // context exists.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // With no current context, the atlas is made on another thread to show make_font_atlas needs
    // none.
    ImGui::SetCurrentContext(nullptr);
    std::unique_ptr<ImFontAtlas> atlas;
    std::thread([&] { atlas = kit::make_font_atlas(1.0f); }).join();
    ASSERT_NE(atlas, nullptr);

    // A context with its own empty atlas has nothing to adopt: adopt_fonts fails and leaves no
    // default font.
    ImGuiContext* own = ImGui::CreateContext();  // an atlas of its own, empty
    EXPECT_FALSE(kit::adopt_fonts());
    EXPECT_EQ(ImGui::GetIO().FontDefault, nullptr);
    ImGui::DestroyContext(own);

    // A context created on the prepared atlas adopts its fonts: the default is the regular 13 and
    // every font belongs to that atlas.
    ImGuiContext* ctx = ImGui::CreateContext(atlas.get());
    ASSERT_TRUE(kit::adopt_fonts());
    EXPECT_EQ(ImGui::GetIO().Fonts, atlas.get());
    EXPECT_EQ(ImGui::GetIO().FontDefault, kit::font(13));
    EXPECT_EQ(kit::font(13)->ContainerAtlas, atlas.get());
    EXPECT_NE(kit::font(18, FontFace::Bold), kit::font(13));
    ImGui::DestroyContext(ctx);
    ImGui::SetCurrentContext(previous);
}

// The pixels of a glyph as the atlas draws it, row by row.
std::vector<unsigned char> glyph_pixels(const ImFontAtlas& atlas, const ImFontGlyph& g) {
    // UVs are rounded to the nearest pixel so edges that fall on pixel borders map to exact
    // indexes.
    const auto px = [](float uv, int side) { return static_cast<int>(std::lround(uv * side)); };
    const int x0 = px(g.U0, atlas.TexWidth), x1 = px(g.U1, atlas.TexWidth);
    const int y0 = px(g.V0, atlas.TexHeight), y1 = px(g.V1, atlas.TexHeight);
    std::vector<unsigned char> out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            out.push_back(atlas.TexPixelsAlpha8[static_cast<std::size_t>(y) * atlas.TexWidth + x]);
    return out;
}

unsigned char pixel_at(const ImFontAtlas& atlas, ImVec2 uv) {
    // Truncation picks the pixel that contains the UV point.
    const int x = static_cast<int>(uv.x * atlas.TexWidth),
              y = static_cast<int>(uv.y * atlas.TexHeight);
    return atlas.TexPixelsAlpha8[static_cast<std::size_t>(y) * atlas.TexWidth + x];
}

TEST(Fonts, AnAtlasBakedInPartsDrawsTheSameGlyphsAsOneBakedWhole) {
    // Baked on threads of their own, as the window does before its context
    // exists.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(nullptr);
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ImFontAtlas whole, parts;
        std::thread([&] {
            // The two bakes differ only in their last argument, 1 against 3.
            ASSERT_TRUE(kit::build_fonts(&whole, scale, {}, 1));
            ASSERT_TRUE(kit::build_fonts(&parts, scale, {}, 3));
        }).join();
        ASSERT_EQ(parts.Fonts.Size, whole.Fonts.Size);
        EXPECT_LE(parts.TexWidth, 4096);
        EXPECT_LE(parts.TexHeight, 4096);
        // The white pixel's UV must land on a fully opaque texel.
        EXPECT_EQ(pixel_at(parts, parts.TexUvWhitePixel), 0xFF);
        for (int i = 0; i < whole.Fonts.Size; ++i) {
            const ImFont& a = *whole.Fonts[i];
            const ImFont& b = *parts.Fonts[i];
            SCOPED_TRACE(a.FontSize);
            // Each font must point at the atlas it was built into.
            EXPECT_EQ(b.ContainerAtlas, &parts);
            ASSERT_EQ(b.Glyphs.Size, a.Glyphs.Size);
            EXPECT_EQ(b.FontSize, a.FontSize);
            EXPECT_EQ(b.Ascent, a.Ascent);
            // Glyphs are matched by code point rather than position, so the check does not depend
            // on glyph order.
            for (int n = 0; n < a.Glyphs.Size; ++n) {
                const ImFontGlyph& ga = a.Glyphs[n];
                const ImFontGlyph* gb = b.FindGlyphNoFallback(static_cast<ImWchar>(ga.Codepoint));
                ASSERT_NE(gb, nullptr) << std::hex << ga.Codepoint;
                EXPECT_EQ(gb->AdvanceX, ga.AdvanceX);
                EXPECT_EQ(gb->X0, ga.X0);
                EXPECT_EQ(gb->Y1, ga.Y1);
                // The glyph's cell must hold the same pixels in both atlases, wherever each placed
                // it.
                EXPECT_EQ(glyph_pixels(parts, *gb), glyph_pixels(whole, ga))
                    << std::hex << ga.Codepoint;
            }
        }
    }
    ImGui::SetCurrentContext(previous);
}

}  // namespace
