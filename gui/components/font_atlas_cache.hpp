#pragma once
// The baked font atlas kept on disk, so that a start after the first skips
// rasterising every glyph of every size. The toolkit cannot load a baked
// atlas, so this file holds what the atlas needs to draw: the texture's
// alpha channel, its white pixel and line UVs, and per font its metrics and
// glyph table.
//
// The file is data on disk and read as hostile: anything that does not
// match the key of the fonts being baked, fails its checksum or holds a
// value out of range is refused, and the caller bakes instead.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "components/fonts.hpp"

namespace ordyn_gui::components::font_atlas_cache {

// What one font of the atlas is, in the order the atlas holds them.
struct BakedFont {
    FontFace face = FontFace::Regular;
    float size = 0;  // nominal size in points
    bool operator==(const BakedFont&) const = default;
};

// The largest file read back; a real one is about 2 MB.
inline constexpr std::size_t kMaxFileBytes = 64u << 20;

// A 64-bit hash for keys and checksums (not a defence against tampering:
// everything read back is checked on its own).
std::uint64_t hash_bytes(std::string_view bytes, std::uint64_t seed = 0);

// The file for a built atlas whose alpha8 texture is still in memory;
// empty when it holds none.
std::string serialise(ImFontAtlas& atlas, std::span<const BakedFont> fonts, std::uint64_t key);

// The payload wrapped in the file's header: its magic, the key and the
// payload's checksum.
std::string seal(std::string_view payload, std::uint64_t key);

// Fills `atlas`, which must hold no fonts, from a file written for `key`
// and for exactly the fonts `expected`. True when the atlas is ready to
// draw; false (and the atlas cleared) on any mismatch or damage.
bool restore(std::string_view file, std::uint64_t key, std::span<const BakedFont> expected,
             ImFontAtlas& atlas);

}  // namespace ordyn_gui::components::font_atlas_cache
