#include "components/fonts.hpp"

#include <imgui_freetype.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/embedded.hpp"

namespace ordyn_gui::components {
namespace {

constexpr std::array<float, 9> kRegularSizes = {9, 11, 13, 15, 18, 24, 28, 36, 48};
constexpr std::array<float, 7> kBoldSizes = {9, 11, 13, 15, 18, 24, 28};
constexpr std::array<float, 3> kMonoSizes = {9, 11, 13};
constexpr std::array<float, 3> kMonoBoldSizes = {11, 13, 28};

// Body sizes carry everything text from a server or a model is likely to
// hold in Latin script, plus punctuation, arrows and a few symbols. The
// ranges list what a font may have: glyphs a font lacks cost nothing.
constexpr ImWchar kBodyRanges[] = {
    0x0020, 0x017F,  // Basic Latin, Latin-1, Latin Extended-A
    0x2000, 0x206F,  // General Punctuation
    0x20AC, 0x20AC,  // euro sign
    0x2122, 0x2122,  // trade mark
    0x2190, 0x21FF,  // Arrows
    0x2212, 0x2212,  // minus
    0x221E, 0x221E,  // infinity
    0x2248, 0x2248,  // almost equal
    0x2260, 0x2265,  // not equal, less and greater or equal
    0x25A0, 0x25FF,  // Geometric Shapes (bullets, triangles, circles)
    0x2713, 0x2717,  // check and cross marks
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

// Monospace adds the line-drawing characters of tree and table output.
constexpr ImWchar kMonoRanges[] = {
    0x0020, 0x017F, 0x2000, 0x206F, 0x20AC, 0x20AC, 0x2190,
    0x21FF, 0x2212, 0x2212, 0x2500, 0x259F,  // Box Drawing, Block Elements
    0x25A0, 0x25FF, 0x2713, 0x2717, 0xFFFD, 0xFFFD, 0,
};

// Headings and big glyph sizes show the program's own texts only.
constexpr ImWchar kHeadingRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1
    0x2000, 0x206F,  // General Punctuation
    0x2190, 0x21FF,  // Arrows
    0xFFFD, 0xFFFD, 0,
};

// The icons the interface shows (Phosphor, regular weight). A code point
// listed twice costs nothing.
constexpr ImWchar kIcons[] = {
    // Kit and frame.
    0xE036, 0xE038, 0xE08A, 0xE136, 0xE17E, 0xE182, 0xE184, 0xE1A0, 0xE1AA, 0xE1B6, 0xE1CA, 0xE1DE,
    0xE1FE, 0xE208, 0xE272, 0xE2B8, 0xE2CE, 0xE30C, 0xE398, 0xE39A, 0xE3AE, 0xE3B4, 0xE3D0, 0xE3D4,
    0xE42A, 0xE476, 0xE478, 0xE47E, 0xE4A6, 0xE4D6, 0xE4E0, 0xE4E2, 0xE4F6, 0xE4F8, 0xE66A, 0xE6A2,
    0xE7C8, 0xEAF0,
    // Chat screen: list, header, composer, prompt, windows.

    // Chat transcript and tool-call views.

    // Agents, settings, logs.
    0xE3DE, 0xE19A,

    // Deployments.
    0xE288,

    // Manage window.
    0xE18A, 0xE2F6,
};

// kIcons as ImGui glyph ranges: one [cp, cp] pair per code point.
const std::vector<ImWchar>& icon_ranges() {
    static const std::vector<ImWchar> ranges = [] {
        std::vector<ImWchar> r;
        for (ImWchar cp : kIcons) {
            r.push_back(cp);
            r.push_back(cp);
        }
        r.push_back(0);
        return r;
    }();
    return ranges;
}

constexpr const char* face_name(FontFace face) {
    switch (face) {
        case FontFace::Bold:
            return "bold";
        case FontFace::Mono:
            return "mono";
        case FontFace::MonoBold:
            return "monobold";
        default:
            return "regular";
    }
}

std::span<const std::uint8_t> face_data(FontFace face) {
    switch (face) {
        case FontFace::Bold:
            return assets::inter_semibold();
        case FontFace::Mono:
        case FontFace::MonoBold:
            return assets::mono();
        default:
            return assets::inter_regular();
    }
}

// The fonts each built atlas holds by face and size, written while the
// atlas is built: the atlas lets go of its font configurations (and the
// font file copies they hold) once built.
struct FontEntry {
    FontFace face;
    float size;
    ImFont* font;
};
struct FontTable {
    std::vector<FontEntry> entries;
    // What the atlas held when the table was written: another atlas at the
    // same address (the old one gone) does not match.
    const ImFont* first = nullptr;
    int count = 0;
    bool matches(const ImFontAtlas* atlas) const {
        return atlas->Fonts.Size == count && count > 0 && atlas->Fonts[0] == first;
    }
};
std::unordered_map<const ImFontAtlas*, FontTable>& font_tables() {
    static std::unordered_map<const ImFontAtlas*, FontTable> tables;
    return tables;
}

// Adds a face from font data that lives in the program image. The toolkit
// copies data it does not own into every configuration (22 faces and the
// icons merged into each: megabytes copied and paged in at start-up);
// owned data is taken as it is, and the configuration is then told it does
// not own it after all, so that nothing frees the program's own bytes.
ImFont* add_font(ImFontAtlas* atlas, std::span<const std::uint8_t> data, ImFontConfig config) {
    config.FontDataOwnedByAtlas = true;
    ImFont* font = atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.data()),
                                               static_cast<int>(data.size()), config.SizePixels,
                                               &config);
    if (font) atlas->ConfigData.back().FontDataOwnedByAtlas = false;
    return font;
}

}  // namespace

std::span<const float> baked_sizes(FontFace face) {
    switch (face) {
        case FontFace::Bold:
            return kBoldSizes;
        case FontFace::Mono:
            return kMonoSizes;
        case FontFace::MonoBold:
            return kMonoBoldSizes;
        default:
            return kRegularSizes;
    }
}

std::span<const ImWchar> icon_code_points() {
    return kIcons;
}

bool build_fonts(ImFontAtlas* atlas, float content_scale) {
    if (!(content_scale > 0.25f && content_scale < 8.0f)) content_scale = 1.0f;
    atlas->Clear();
    FontTable& table = font_tables()[atlas];
    table = {};
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;

    auto icons = assets::icons();
    for (FontFace face : {FontFace::Regular, FontFace::Bold, FontFace::Mono, FontFace::MonoBold}) {
        auto data = face_data(face);
        for (float size : baked_sizes(face)) {
            ImFontConfig text;
            text.SizePixels = size * content_scale;
            const bool mono = face == FontFace::Mono || face == FontFace::MonoBold;
            text.GlyphRanges = size >= 24 ? kHeadingRanges : mono ? kMonoRanges : kBodyRanges;
            text.OversampleH = 1;
            text.OversampleV = 1;
            if (face == FontFace::MonoBold) text.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_Bold;
            std::snprintf(text.Name, sizeof(text.Name), "ordyn-%s-%g", face_name(face), size);
            ImFont* f = add_font(atlas, data, text);
            if (!f) return false;
            table.entries.push_back({face, size, f});

            ImFontConfig icon;
            icon.SizePixels = text.SizePixels;
            icon.MergeMode = true;
            icon.PixelSnapH = true;
            icon.OversampleH = 1;
            icon.OversampleV = 1;
            icon.GlyphRanges = icon_ranges().data();
            // Phosphor glyphs sit on the baseline; a little lower centres
            // them on the text's x-height.
            icon.GlyphOffset = ImVec2(0, std::round(size * content_scale * 0.1f));
            if (!add_font(atlas, icons, icon)) return false;
            f->Scale = 1.0f / content_scale;
        }
    }
    if (!atlas->Build()) return false;
    table.first = atlas->Fonts[0];
    table.count = atlas->Fonts.Size;
    for (ImFont* f : atlas->Fonts)
        f->Scale = 1.0f / content_scale;
    // The built glyphs are all the toolkit needs from now on.
    atlas->ClearInputData();
    return true;
}

bool install_fonts(float content_scale) {
    ImGuiIO& io = ImGui::GetIO();
    if (!build_fonts(io.Fonts, content_scale)) return false;
    io.FontDefault = font(kDefaultTextSize, FontFace::Regular);
    return true;
}

ImFont* font(float size, FontFace face) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx) return nullptr;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    auto& tables = font_tables();
    const auto it = tables.find(atlas);
    ImFont* best = nullptr;
    float best_diff = 0;
    static const std::vector<FontEntry> kNone;
    const bool known = it != tables.end() && it->second.matches(atlas);
    for (const auto& e : known ? it->second.entries : kNone) {
        if (e.face != face) continue;
        const float diff = std::fabs(e.size - size);
        if (!best || diff < best_diff) {
            best = e.font;
            best_diff = diff;
        }
    }
    if (best) return best;
    return ImGui::GetFont() ? ImGui::GetFont() : (atlas->Fonts.empty() ? nullptr : atlas->Fonts[0]);
}

}  // namespace ordyn_gui::components
