#pragma once
// Characters the baked atlas lacks. Text drawn in a kit font notes the
// characters that font has no glyph for; between two frames
// `update_font_atlas` finds each one in the font's own file or, failing
// that, in an installed font (fontconfig, the way desktop programs pick a
// fallback font), rasterises it at the font's size and adds it below the
// baked glyphs, so the next frame draws it. The baked glyphs are never
// rasterised again and the fonts keep their addresses: a rebuild costs the
// new glyphs and one texture upload.
//
// Text from a server is hostile, so everything here is bounded: at most
// kMaxAddedGlyphs glyphs are added in a run (then the replacement glyph
// shows), at most one font file is read between two frames (the list of
// installed fonts is loaded on a task of its own), a rebuild
// comes at most every kMinRebuildGap, and what no installed font has is
// looked up once.
//
// Characters past U+FFFF (most emoji) are found and added the same way
// (the toolkit's characters are 32 bits wide). Text laid out by the kit
// goes through `shown_text`, which gives such characters a slot of the
// private use area for display, the way the icons have theirs, and
// `source_text` turns a shown text back.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

namespace ordyn_gui::components {

// Glyphs added to one atlas in a run, over all its fonts. Everyday Chinese
// or Japanese text uses about 3,500 characters; a reply uses a few hundred,
// in two or three of the fonts. The cap keeps the added rows of the texture
// near 1024 x 1500 at the body sizes.
inline constexpr std::size_t kMaxAddedGlyphs = 4096;
// Characters past U+FFFF given a display slot in a run.
inline constexpr std::size_t kMaxShownSupplementary = 1024;
// The private use slots they are shown at: past the icon font's own code
// points, which the baking renames to the icons' slots (fonts.cpp).
inline constexpr char32_t kSupplementarySlotBase = 0xF000;
// Glyphs rasterised between two frames; the rest wait for the next.
inline constexpr std::size_t kGlyphsPerStep = 512;
// The least time between two rebuilds after the first.
inline constexpr std::chrono::milliseconds kMinRebuildGap{250};

// Notes the characters of `utf8` that `font` (the current font when null)
// has no glyph for. Costs a table lookup per character once they are known.
// False when too many wait already and the rest must be noted again by a
// later frame.
bool note_glyphs(std::string_view utf8, ImFont* font = nullptr);
// The same for text in the toolkit's characters (a text field's own copy).
bool note_glyphs(const ImWchar* text, std::size_t count, ImFont* font = nullptr);

// The text with every character past U+FFFF replaced by its display slot
// (the replacement character once the slots are used up), and characters
// that stand in the slots themselves replaced by the replacement character.
std::string shown_text(std::string_view utf8);
// The shown text as it came: slots back to their characters.
std::string source_text(std::string_view shown);
// True when shown_text would change the text (no allocation).
bool needs_shown_text(std::string_view utf8);

// Between frames: adds what the last frames noted to the current context's
// atlas (or `atlas`). True when the atlas changed and its texture must be
// uploaded again (its pixels are then in TexPixelsAlpha8).
bool update_font_atlas(ImFontAtlas* atlas = nullptr);

// Changes whenever glyphs were added to any atlas: text measured before
// must be measured again.
std::uint64_t glyph_generation();

// How many glyphs were added to an atlas, and how many requests wait.
struct GlyphFallbackStats {
    std::size_t added = 0;
    std::size_t pending = 0;
    std::size_t files_read = 0;
    std::size_t rebuilds = 0;
};
GlyphFallbackStats glyph_fallback_stats(const ImFontAtlas* atlas = nullptr);

// Where an installed font that has a character is. The program's finder
// asks fontconfig; tests may give their own.
struct FontFileRef {
    std::string path;
    int index = 0;  // the face in a collection
};
using FontFinder = std::function<std::optional<FontFileRef>(char32_t)>;
void set_font_finder(FontFinder finder);
// The installed fonts' list is loaded on a task of its own when a
// character first needs it (characters wait meanwhile); this starts it and
// waits up to `timeout` for it (tests). True once it is loaded.
bool wait_for_installed_fonts(std::chrono::milliseconds timeout);
// The clock the rebuild gap is measured with (tests).
using GlyphClock = std::function<std::chrono::steady_clock::time_point()>;
void set_glyph_clock(GlyphClock clock);

namespace detail {
// fonts.cpp, once an atlas is built or read back: its fonts by face and
// size, and the pixels the added glyphs go below.
struct BuiltFont {
    ImFont* font;
    int face;  // FontFace
    float pixel_size;
};
void atlas_built(ImFontAtlas& atlas, const BuiltFont* fonts, std::size_t count);
}  // namespace detail

}  // namespace ordyn_gui::components
