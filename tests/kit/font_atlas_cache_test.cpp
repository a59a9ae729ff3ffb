/*
 * Tests the on-disk font atlas cache that build_fonts uses when given a file path. Every path is
 * compared with an atlas baked without a cache through expect_same_atlas, so a cached file must
 * reproduce the texture and each font's metrics, glyphs and lookup table. The fixture gives each
 * test its own temporary directory and a fresh reference bake. Tests cover first write and later
 * read, file permissions, rebaking over damaged files, files written for other settings or read
 * with another key, and a serialise and restore round trip.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "components/font_atlas_cache.hpp"
#include "components/fonts.hpp"

namespace {

namespace kit = ordyn_gui::components;
namespace cache = ordyn_gui::components::font_atlas_cache;
namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a missing file yields an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so the file holds exactly the given bytes.
void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Everything drawing reads from an atlas: texture, white pixel, lines, and
// per font its metrics and glyphs.
void expect_same_atlas(ImFontAtlas& a, ImFontAtlas& b) {
    // Sizes are asserted first so the memcmp lengths below are valid for both atlases.
    ASSERT_EQ(a.Fonts.Size, b.Fonts.Size);
    ASSERT_EQ(a.TexWidth, b.TexWidth);
    ASSERT_EQ(a.TexHeight, b.TexHeight);
    ASSERT_NE(a.TexPixelsAlpha8, nullptr);
    ASSERT_NE(b.TexPixelsAlpha8, nullptr);
    // An Alpha8 texture holds one byte per pixel, so width times height bytes cover it all.
    EXPECT_EQ(std::memcmp(a.TexPixelsAlpha8, b.TexPixelsAlpha8,
                          static_cast<std::size_t>(a.TexWidth) * a.TexHeight),
              0);
    EXPECT_EQ(a.TexUvWhitePixel.x, b.TexUvWhitePixel.x);
    EXPECT_EQ(a.TexUvWhitePixel.y, b.TexUvWhitePixel.y);
    EXPECT_EQ(std::memcmp(a.TexUvLines, b.TexUvLines, sizeof a.TexUvLines), 0);
    for (int i = 0; i < a.Fonts.Size; ++i) {
        const ImFont& x = *a.Fonts[i];
        const ImFont& y = *b.Fonts[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(x.FontSize, y.FontSize);
        EXPECT_EQ(x.Scale, y.Scale);
        EXPECT_EQ(x.Ascent, y.Ascent);
        EXPECT_EQ(x.Descent, y.Descent);
        EXPECT_EQ(x.FallbackChar, y.FallbackChar);
        EXPECT_EQ(x.EllipsisChar, y.EllipsisChar);
        EXPECT_EQ(x.FallbackAdvanceX, y.FallbackAdvanceX);
        ASSERT_EQ(x.Glyphs.Size, y.Glyphs.Size);
        // Comparing raw glyph records catches any difference in position, UVs, advance or code
        // point.
        EXPECT_EQ(std::memcmp(x.Glyphs.Data, y.Glyphs.Data, sizeof(ImFontGlyph) * x.Glyphs.Size),
                  0);
        ASSERT_EQ(x.IndexLookup.Size, y.IndexLookup.Size);
        EXPECT_EQ(std::memcmp(x.IndexLookup.Data, y.IndexLookup.Data,
                              sizeof(ImWchar) * x.IndexLookup.Size),
                  0);
    }
}

class FontAtlasCache : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and tests apart; removing it first
        // clears anything left by an earlier run.
        dir_ = fs::temp_directory_path() /
               ("ordyn-atlas-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // The cache file sits in a folder that does not exist yet, so build_fonts has to create
        // it.
        file_ = dir_ / "home" / "font-atlas.bin";
        ASSERT_TRUE(kit::build_fonts(&baked_, 1.0f));
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    fs::path file_;
    ImFontAtlas baked_;  // baked without a cache: what every path must equal
};

TEST_F(FontAtlasCache, FirstStartWritesTheAtlasPrivatelyAndTheNextReadsIt) {
    ImFontAtlas first;
    ASSERT_TRUE(kit::build_fonts(&first, 1.0f, file_));
    expect_same_atlas(baked_, first);
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // The file is read-write for its owner only, and its folder grants nothing to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file_.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    // The second start reads the file: a changed copy of the cache on disk
    // would not be noticed by a fresh bake, so mark it and look for it.
    const std::string bytes = read_file(file_);
    ImFontAtlas second;
    ASSERT_TRUE(kit::build_fonts(&second, 1.0f, file_));
    expect_same_atlas(baked_, second);
    // Reading the cache leaves the file byte for byte as it was.
    EXPECT_EQ(read_file(file_), bytes);
    // No font configs means the fonts came from the file, not from a new bake.
    EXPECT_EQ(second.ConfigData.Size, 0);  // nothing was handed to the rasteriser

    // The atlas read back draws through the kit's font table.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // A context made on the restored atlas must resolve the kit's faces and sizes through font.
    ImGuiContext* ctx = ImGui::CreateContext(&second);
    ImGui::SetCurrentContext(ctx);
    EXPECT_EQ(kit::font(13, kit::FontFace::Mono)->FontSize, 13.0f);
    EXPECT_NE(kit::font(13, kit::FontFace::Mono), kit::font(13));
    EXPECT_EQ(kit::font(18, kit::FontFace::Bold)->FontSize, 18.0f);
    ImGui::DestroyContext(ctx);
    ImGui::SetCurrentContext(previous);
}

TEST_F(FontAtlasCache, AnyDamagedOrForeignFileIsBakedOverAndRewritten) {
    ImFontAtlas seed;
    ASSERT_TRUE(kit::build_fonts(&seed, 1.0f, file_));
    const std::string good = read_file(file_);
    // A real atlas file is well over a thousand bytes, so the offsets used below land inside it.
    ASSERT_GT(good.size(), 1000u);

    // A payload sealed with a correct checksum but a value out of range.
    const auto resealed = [&](std::size_t at, std::string value) {
        // The payload starts after the first 24 bytes; a value is patched in at the given offset
        // and the result is sealed again with the file's own key, so the checksum passes and only
        // the range checks can reject it.
        std::string payload = good.substr(24);
        payload.replace(at, value.size(), value);
        // The key is the file's own: bytes 8..15.
        std::uint64_t key = 0;
        // Builds the key little-endian, byte 8 lowest.
        for (int i = 0; i < 8; ++i)
            key |= static_cast<std::uint64_t>(static_cast<unsigned char>(good[8 + i])) << (8 * i);
        return cache::seal(payload, key);
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"empty", [&] { write_file(file_, ""); }},
        {"truncated", [&] { write_file(file_, good.substr(0, good.size() / 2)); }},
        {"a byte short", [&] { write_file(file_, good.substr(0, good.size() - 1)); }},
        {"a byte flipped",
         [&] {
             std::string bad = good;
             bad[bad.size() / 3] ^= 0x40;
             write_file(file_, bad);
         }},
        {"trailing bytes", [&] { write_file(file_, good + "x"); }},
        {"not an atlas", [&] { write_file(file_, std::string(5000, 'A')); }},
        {"sealed, texture width zero",
         [&] { write_file(file_, resealed(0, std::string(4, '\0'))); }},
        {"sealed, texture 2^31 wide",
         [&] { write_file(file_, resealed(0, std::string("\0\0\0\x80", 4))); }},
        {"sealed, white pixel NaN",
         [&] { write_file(file_, resealed(8, std::string("\0\0\xc0\x7f", 4))); }},
        {"a folder in its place",
         [&] {
             fs::remove(file_);
             fs::create_directories(file_ / "inside");
         }},
    };
    // Cases run in order on one file; each rebake rewrites it to the good bytes, so every spoil
    // starts from a good file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        ImFontAtlas atlas;
        ASSERT_TRUE(kit::build_fonts(&atlas, 1.0f, file_));
        expect_same_atlas(baked_, atlas);
        if (fs::is_directory(file_)) continue;  // left alone: not ours to remove
        // The rewritten file equals the first one exactly, so baking produces the same bytes each
        // time.
        EXPECT_EQ(read_file(file_), good);
    }
}

TEST_F(FontAtlasCache, AnAtlasForOtherSettingsIsNotUsed) {
    ImFontAtlas dense;
    // A cache written at density 2 must not be used for a density-1 request, which bakes afresh.
    ASSERT_TRUE(kit::build_fonts(&dense, 2.0f, file_));
    ImFontAtlas atlas;
    ASSERT_TRUE(kit::build_fonts(&atlas, 1.0f, file_));
    expect_same_atlas(baked_, atlas);

    // Restoring asks for the fonts the caller is about to use.
    const std::string file = read_file(file_);
    std::uint64_t key = 0;
    for (int i = 0; i < 8; ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(file[8 + i])) << (8 * i);
    // One font where the file holds more: restore fails and leaves the target atlas with no fonts.
    const cache::BakedFont fewer[] = {{kit::FontFace::Regular, 9}};
    ImFontAtlas other;
    EXPECT_FALSE(cache::restore(file, key, fewer, other));
    EXPECT_EQ(other.Fonts.Size, 0);
    // A key that differs from the file's is rejected as well.
    EXPECT_FALSE(cache::restore(file, key + 1, fewer, other));
}

// Characters are 32 bits wide: a glyph past U+FFFF (an emoji the glyph
// fallback added to a font) and a font without an ellipsis character (the
// toolkit's -1) come back as they were.
TEST(FontAtlasCacheFile, GlyphsPastU_FFFFAndAMissingEllipsisSurviveTheRoundTrip) {
    ImFontAtlas atlas;
    ImFont* font = atlas.AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
    font->EllipsisChar = static_cast<ImWchar>(-1);  // as in a font without one
    constexpr unsigned kGrin = 0x1F600, kBoldA = 0x1D400;
    for (unsigned c : {kBoldA, kGrin}) {
        // Copies of the A glyph are given code points past U+FFFF, and the lookup table is rebuilt
        // so FindGlyph sees them.
        ImFontGlyph g = *font->FindGlyph('A');
        g.Codepoint = c;
        font->Glyphs.push_back(g);
    }
    font->BuildLookupTable();

    const cache::BakedFont fonts[] = {{kit::FontFace::Regular, 13}};
    // 42 is the key for both serialising and restoring.
    const std::string file = cache::serialise(atlas, fonts, 42);
    ImFontAtlas back;
    ASSERT_TRUE(cache::restore(file, 42, fonts, back));
    const ImFont& f = *back.Fonts[0];
    EXPECT_EQ(f.EllipsisChar, font->EllipsisChar);
    EXPECT_EQ(f.DotChar, font->DotChar);
    EXPECT_EQ(f.FallbackChar, font->FallbackChar);
    for (unsigned c : {kBoldA, kGrin}) {
        // The cast keeps these code points whole only because characters are 32 bits wide here.
        const ImFontGlyph* g = f.FindGlyphNoFallback(static_cast<ImWchar>(c));
        ASSERT_NE(g, nullptr) << c;
        EXPECT_EQ(g->Codepoint, c);
    }
}

}  // namespace
