// The baked font atlas read back from the client home, under arbitrary
// bytes. The first byte picks the form: even, the bytes are the whole file;
// odd, they are the payload, sealed with the right key and checksum, so the
// parser behind the header check is reached. An atlas read back must draw
// any text in every one of its fonts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "components/font_atlas_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace cache = ordyn_gui::components::font_atlas_cache;
    using ordyn_gui::components::FontFace;
    if (size < 1) return 0;
    constexpr std::uint64_t kKey = 0x0123456789abcdefull;
    static const cache::BakedFont kFonts[] = {{FontFace::Regular, 13}, {FontFace::Mono, 11}};
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = data[0] % 2 ? cache::seal(body, kKey) : std::string(body);

    ImFontAtlas atlas;
    if (!cache::restore(file, kKey, kFonts, atlas)) {
        if (atlas.Fonts.Size != 0 || atlas.TexPixelsAlpha8) __builtin_trap();
        return 0;
    }
    if (!atlas.IsBuilt() || atlas.Fonts.Size != 2) __builtin_trap();

    ImDrawListSharedData shared;
    ImDrawList list(&shared);
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(0, 0), ImVec2(640, 480));
    list.PushTextureID(atlas.TexID);
    const std::string text =
        "Hi \xE2\x80\xA6 \xEF\xBF\xBD \xE2\x90\x80\t\xFF" + std::string(body.substr(0, 64));
    for (ImFont* font : atlas.Fonts) {
        (void)font->CalcTextSizeA(13, 200, 120, text.data(), text.data() + text.size());
        list.AddText(font, 13, ImVec2(5, 5), IM_COL32_WHITE, text.data(), text.data() + text.size(),
                     120);
    }
    return 0;
}
