#pragma once
// Typography. Dear ImGui draws a font only at the size it was baked at, so
// every size the interface uses is baked once at start-up, in each face
// that uses it, each with the icons merged in. Picking "13 pt bold" is
// one call: `font(13, FontFace::Bold)`, or a `FontScope` for a block.

#include <filesystem>
#include <memory>
#include <span>

#include <imgui.h>

namespace ordyn_gui::components {

enum class FontFace : unsigned char { Regular, Bold, Mono, MonoBold };

// The text size where a widget says "the default size".
inline constexpr float kDefaultTextSize = 13.0f;

// Bakes every face and size into the atlas (replacing what it held) and
// builds it with FreeType. Glyphs are rasterised at size × content_scale
// pixels and laid out at their nominal size in window coordinates, so on a
// display whose framebuffer has content_scale pixels per window unit the
// text is sharp. With a cache file, an atlas baked earlier from the same
// fonts and settings is read from it instead (anything else there is
// ignored), and a freshly baked one is written to it. The baking is split
// into `parts` run side by side (0: as the machine's cores allow). False
// when the atlas could not be built.
bool build_fonts(ImFontAtlas* atlas, float content_scale = 1.0f,
                 const std::filesystem::path& cache_file = {}, unsigned parts = 0);

// build_fonts on the current context's atlas, and makes 13 pt regular the
// default font.
bool install_fonts(float content_scale = 1.0f, const std::filesystem::path& cache_file = {});

// A new atlas holding the program's fonts (build_fonts), for a context made
// on it; none when they cannot be built. No context is needed: it may run
// on a task of its own while no other font call runs.
std::unique_ptr<ImFontAtlas> make_font_atlas(float content_scale,
                                             const std::filesystem::path& cache_file = {});

// Makes 13 pt regular the current context's default font when its atlas
// already holds the program's fonts (a context made on make_font_atlas's
// atlas); false, changing nothing, when it does not.
bool adopt_fonts();

// The baked font of the current context closest to `size` in that face
// (the toolkit's current font when the atlas holds none of the kit's).
ImFont* font(float size, FontFace face = FontFace::Regular);

// Pushes a font for the lifetime of the scope.
class FontScope {
  public:
    explicit FontScope(float size, FontFace face = FontFace::Regular) {
        ImGui::PushFont(font(size, face));
    }
    ~FontScope() { ImGui::PopFont(); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

// The sizes baked for a face (ascending).
std::span<const float> baked_sizes(FontFace face);

// The code points the icons are baked at in every font (icons.hpp).
std::span<const ImWchar> icon_code_points();

}  // namespace ordyn_gui::components
