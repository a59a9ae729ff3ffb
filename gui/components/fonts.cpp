#include "components/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui_freetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "assets/embedded.hpp"
#include "components/font_atlas_cache.hpp"
#include "components/glyph_fallback.hpp"
#include "components/icons.hpp"
#include "ordyn_velk/small_file.hpp"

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

// The icon slots, in the order of icons::kSources.
constexpr auto kIconSlots = [] {
    std::array<ImWchar, std::size(icons::kSources)> slots{};
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i] = static_cast<ImWchar>(icons::kSlotBase + i);
    return slots;
}();

// The replacement character is every face's fallback glyph, drawn for
// whatever a face lacks; it moves to the last icon slot for the same reason
// as the icons (a lookup past the table's end draws the fallback).
constexpr ImWchar kReplacement = 0xFFFD;
constexpr ImWchar kReplacementSlot = static_cast<ImWchar>(icons::kSlotBase + 63);

// The icon font's code points as glyph ranges: one [cp, cp] pair each.
const std::vector<ImWchar>& icon_ranges() {
    static const std::vector<ImWchar> ranges = [] {
        std::vector<ImWchar> r;
        for (char32_t cp : icons::kSources) {
            r.push_back(static_cast<ImWchar>(cp));
            r.push_back(static_cast<ImWchar>(cp));
        }
        r.push_back(0);
        return r;
    }();
    return ranges;
}

// Renames the baked icons and the replacement character to their slots and
// rebuilds the font's tables, which then end below U+2800 instead of
// reaching U+FFFD.
void move_to_slots(ImFont& font) {
    for (ImFontGlyph& g : font.Glyphs) {
        if (g.Codepoint == kReplacement) {
            g.Codepoint = kReplacementSlot;
            continue;
        }
        if (g.Codepoint < 0xE000) continue;
        for (std::size_t i = 0; i < kIconSlots.size(); ++i) {
            if (g.Codepoint == icons::kSources[i]) g.Codepoint = kIconSlots[i];
        }
    }
    if (font.FallbackChar == kReplacement) font.FallbackChar = kReplacementSlot;
    font.BuildLookupTable();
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
    ImFont* font =
        atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.data()),
                                    static_cast<int>(data.size()), config.SizePixels, &config);
    if (font) atlas->ConfigData.back().FontDataOwnedByAtlas = false;
    return font;
}

// One text font of the atlas and the icons merged into it.
struct Source {
    font_atlas_cache::BakedFont font;
    std::span<const std::uint8_t> data;
    ImFontConfig text;
    ImFontConfig icon;
};

std::span<const float> sizes_of(FontFace face) {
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

std::vector<Source> recipe(float content_scale) {
    std::vector<Source> out;
    for (FontFace face : {FontFace::Regular, FontFace::Bold, FontFace::Mono, FontFace::MonoBold}) {
        for (float size : sizes_of(face)) {
            Source s;
            s.font = {face, size};
            s.data = face_data(face);
            ImFontConfig& text = s.text;
            text.SizePixels = size * content_scale;
            const bool mono = face == FontFace::Mono || face == FontFace::MonoBold;
            text.GlyphRanges = size >= 24 ? kHeadingRanges : mono ? kMonoRanges : kBodyRanges;
            text.OversampleH = 1;
            text.OversampleV = 1;
            if (face == FontFace::MonoBold) text.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_Bold;
            std::snprintf(text.Name, sizeof(text.Name), "ordyn-%s-%g", face_name(face), size);

            ImFontConfig& icon = s.icon;
            icon.SizePixels = text.SizePixels;
            icon.MergeMode = true;
            icon.PixelSnapH = true;
            icon.OversampleH = 1;
            icon.OversampleV = 1;
            icon.GlyphRanges = icon_ranges().data();
            // Phosphor glyphs sit on the baseline; a little lower centres
            // them on the text's x-height.
            icon.GlyphOffset = ImVec2(0, std::round(size * content_scale * 0.1f));
            out.push_back(s);
        }
    }
    return out;
}

// The toolkit's builder rasterises an atlas's fonts one after another on
// one thread, and a first start waited on it before its first frame. The
// fonts are split into parts of about the same number of glyphs, each part
// baked into an atlas of its own on a thread of its own, and the parts'
// textures stacked into one: the glyphs are the same pixels, only where
// they sit in the texture differs.
struct Part {
    std::vector<std::size_t> sources;  // indices into the recipe, ascending
    std::size_t glyphs = 0;            // code points asked for, to balance the parts
    ImFontAtlas atlas;
    bool built = false;
};

std::size_t code_points(const ImWchar* ranges) {
    std::size_t n = 0;
    for (const ImWchar* r = ranges; r && r[0] && r[1]; r += 2)
        n += static_cast<std::size_t>(r[1] - r[0]) + 1;
    return n;
}

// Each font to the part with the fewest glyphs so far, the largest first.
void split(const std::vector<Source>& sources, std::vector<Part>& parts) {
    std::vector<std::size_t> order(sources.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto glyphs = [&](std::size_t i) {
        return code_points(sources[i].text.GlyphRanges) + code_points(sources[i].icon.GlyphRanges);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return glyphs(a) > glyphs(b); });
    for (const std::size_t i : order) {
        Part& least =
            *std::min_element(parts.begin(), parts.end(),
                              [](const Part& a, const Part& b) { return a.glyphs < b.glyphs; });
        least.sources.push_back(i);
        least.glyphs += glyphs(i);
    }
    for (Part& p : parts)
        std::sort(p.sources.begin(), p.sources.end());
}

bool bake_part(Part& part, const std::vector<Source>& sources, const ImFontAtlas& like,
               float content_scale) {
    ImFontAtlas& atlas = part.atlas;
    atlas.FontBuilderIO = like.FontBuilderIO;
    atlas.FontBuilderFlags = like.FontBuilderFlags;
    atlas.Flags = like.Flags;
    atlas.TexGlyphPadding = like.TexGlyphPadding;
    atlas.TexDesiredWidth = like.TexDesiredWidth;
    for (const std::size_t i : part.sources) {
        if (!add_font(&atlas, sources[i].data, sources[i].text)) return false;
        if (!add_font(&atlas, assets::icons(), sources[i].icon)) return false;
    }
    if (!atlas.Build()) return false;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    if (!pixels) return false;
    for (ImFont* f : atlas.Fonts) {
        move_to_slots(*f);
        f->Scale = 1.0f / content_scale;
    }
    // The built glyphs are all the toolkit needs from now on.
    atlas.ClearInputData();
    return true;
}

// The width the toolkit gives an atlas of `surface` pixels of glyphs.
int texture_width(std::size_t surface) {
    const float side = std::sqrt(static_cast<float>(surface)) + 1;
    return side >= 4096 * 0.7f   ? 4096
           : side >= 2048 * 0.7f ? 2048
           : side >= 1024 * 0.7f ? 1024
                                 : 512;
}

// The parts' textures side by side in rows of the width the toolkit would
// give all of them, in `atlas`; their fonts moved into it in the recipe's
// order and their texture coordinates moved with them. The first part's
// white pixel and lines serve the whole.
void stack_parts(ImFontAtlas& atlas, std::vector<Part>& parts, std::size_t font_count) {
    std::size_t surface = 0;
    int width = 0;
    for (const Part& p : parts) {
        surface += static_cast<std::size_t>(p.atlas.TexWidth) *
                   static_cast<std::size_t>(p.atlas.TexHeight);
        width = std::max(width, p.atlas.TexWidth);
    }
    width = std::max(width, texture_width(surface));
    struct Place {
        int x, y;
    };
    // Rows of parts of about the same height, the tallest first.
    std::vector<std::size_t> tallest(parts.size());
    for (std::size_t k = 0; k < tallest.size(); ++k)
        tallest[k] = k;
    std::stable_sort(tallest.begin(), tallest.end(), [&](std::size_t a, std::size_t b) {
        return parts[a].atlas.TexHeight > parts[b].atlas.TexHeight;
    });
    std::vector<Place> places(parts.size());
    int x = 0, y = 0, row = 0;
    for (const std::size_t k : tallest) {
        const ImFontAtlas& from = parts[k].atlas;
        if (x + from.TexWidth > width) {
            x = 0;
            y += row;
            row = 0;
        }
        places[k] = {x, y};
        x += from.TexWidth;
        row = std::max(row, from.TexHeight);
    }
    const int height = y + row;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto* pixels = static_cast<unsigned char*>(IM_ALLOC(bytes));
    std::memset(pixels, 0, bytes);
    std::vector<ImFont*> fonts(font_count, nullptr);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        ImFontAtlas& from = parts[k].atlas;
        const Place at = places[k];
        for (int row_y = 0; row_y < from.TexHeight; ++row_y)
            std::memcpy(pixels + static_cast<std::size_t>(at.y + row_y) * width + at.x,
                        from.TexPixelsAlpha8 + static_cast<std::size_t>(row_y) * from.TexWidth,
                        static_cast<std::size_t>(from.TexWidth));
        const auto u = [&](float of) {
            return (of * static_cast<float>(from.TexWidth) + static_cast<float>(at.x)) /
                   static_cast<float>(width);
        };
        const auto v = [&](float of) {
            return (of * static_cast<float>(from.TexHeight) + static_cast<float>(at.y)) /
                   static_cast<float>(height);
        };
        if (k == 0) {
            atlas.TexUvWhitePixel = ImVec2(u(from.TexUvWhitePixel.x), v(from.TexUvWhitePixel.y));
            for (int n = 0; n < IM_ARRAYSIZE(atlas.TexUvLines); ++n) {
                const ImVec4& uv = from.TexUvLines[n];
                atlas.TexUvLines[n] = ImVec4(u(uv.x), v(uv.y), u(uv.z), v(uv.w));
            }
        }
        for (std::size_t j = 0; j < parts[k].sources.size(); ++j) {
            ImFont* font = from.Fonts[static_cast<int>(j)];
            for (ImFontGlyph& g : font->Glyphs) {
                g.U0 = u(g.U0);
                g.U1 = u(g.U1);
                g.V0 = v(g.V0);
                g.V1 = v(g.V1);
            }
            font->ContainerAtlas = &atlas;
            fonts[parts[k].sources[j]] = font;
        }
        // The fonts belong to `atlas` now.
        from.Fonts.clear();
    }
    for (ImFont* font : fonts)
        atlas.Fonts.push_back(font);
    atlas.TexPixelsAlpha8 = pixels;
    atlas.TexPixelsUseColors = false;
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    atlas.TexReady = true;
}

// Bakes the recipe into `atlas` in `parts` parts (0: one per core, up to
// four). The parts run on threads of their own while no context is
// current; with one, in turn, since the toolkit counts its allocations in
// the context.
bool bake(ImFontAtlas& atlas, const std::vector<Source>& sources, float content_scale,
          unsigned parts) {
    if (parts == 0) parts = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    parts = std::clamp<unsigned>(parts, 1u, static_cast<unsigned>(sources.size()));
    std::vector<Part> baked(parts);
    split(sources, baked);
    const auto bake_one = [&](Part& p) { p.built = bake_part(p, sources, atlas, content_scale); };
    if (ImGui::GetCurrentContext()) {
        for (Part& p : baked)
            bake_one(p);
    } else {
        std::vector<std::jthread> others;
        for (std::size_t i = 1; i < baked.size(); ++i)
            others.emplace_back([&, i] { bake_one(baked[i]); });
        bake_one(baked.front());
    }
    for (const Part& p : baked) {
        if (!p.built) return false;
    }
    stack_parts(atlas, baked, sources.size());
    return true;
}

// Everything the baked glyphs and pixels depend on: the font files, every
// configuration and range, the slots, the width of the toolkit's characters
// and the versions of the toolkit and the rasteriser. Bump kFormat when the
// baking changes in a way none of these shows.
std::uint64_t recipe_key(const std::vector<Source>& sources, float content_scale,
                         const ImFontAtlas& atlas) {
    constexpr int kFormat = 1;
    std::string k;
    const auto add = [&k](const auto& v) { k.append(reinterpret_cast<const char*>(&v), sizeof v); };
    add(kFormat);
    add(IMGUI_VERSION_NUM);
    add(sizeof(ImWchar));  // the width of every code point the file holds
    add(FREETYPE_MAJOR);
    add(FREETYPE_MINOR);
    add(FREETYPE_PATCH);
    add(content_scale);
    add(atlas.Flags);
    add(atlas.FontBuilderFlags);
    add(atlas.TexGlyphPadding);
    add(atlas.TexDesiredWidth);
    add(icons::kSlotBase);
    add(kReplacementSlot);
    std::vector<std::pair<const std::uint8_t*, std::uint64_t>> data_hashes;
    const auto data_hash = [&](std::span<const std::uint8_t> data) {
        for (const auto& [p, h] : data_hashes) {
            if (p == data.data()) return h;
        }
        const std::uint64_t h =
            font_atlas_cache::hash_bytes({reinterpret_cast<const char*>(data.data()), data.size()});
        data_hashes.emplace_back(data.data(), h);
        return h;
    };
    const auto add_config = [&](const ImFontConfig& c, std::span<const std::uint8_t> data) {
        add(data_hash(data));
        add(c.SizePixels);
        add(c.OversampleH);
        add(c.OversampleV);
        add(c.PixelSnapH);
        add(c.GlyphExtraSpacing);
        add(c.GlyphOffset);
        add(c.GlyphMinAdvanceX);
        add(c.GlyphMaxAdvanceX);
        add(c.MergeMode);
        add(c.FontBuilderFlags);
        add(c.RasterizerMultiply);
        add(c.EllipsisChar);
        for (const ImWchar* r = c.GlyphRanges; r && *r; ++r)
            add(*r);
        add(ImWchar{0});
    };
    for (const Source& s : sources) {
        add(s.font.face);
        add(s.font.size);
        add_config(s.text, s.data);
        add_config(s.icon, assets::icons());
    }
    return font_atlas_cache::hash_bytes(k);
}

}  // namespace

std::span<const float> baked_sizes(FontFace face) {
    return sizes_of(face);
}

std::span<const ImWchar> icon_code_points() {
    return kIconSlots;
}

bool build_fonts(ImFontAtlas* atlas, float content_scale, const std::filesystem::path& cache_file,
                 unsigned parts) {
    if (!(content_scale > 0.25f && content_scale < 8.0f)) content_scale = 1.0f;
    atlas->Clear();
    FontTable& table = font_tables()[atlas];
    table = {};
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;

    const std::vector<Source> sources = recipe(content_scale);
    std::vector<font_atlas_cache::BakedFont> baked;
    for (const Source& s : sources)
        baked.push_back(s.font);
    const auto finish_table = [&] {
        for (std::size_t i = 0; i < sources.size(); ++i)
            table.entries.push_back(
                {sources[i].font.face, sources[i].font.size, atlas->Fonts[static_cast<int>(i)]});
        table.first = atlas->Fonts[0];
        table.count = atlas->Fonts.Size;
        // Characters met later are added below the baked glyphs.
        std::vector<detail::BuiltFont> built;
        for (std::size_t i = 0; i < sources.size(); ++i)
            built.push_back({atlas->Fonts[static_cast<int>(i)],
                             static_cast<int>(sources[i].font.face), sources[i].text.SizePixels});
        detail::atlas_built(*atlas, built.data(), built.size());
    };

    std::uint64_t key = 0;
    if (!cache_file.empty()) {
        key = recipe_key(sources, content_scale, *atlas);
        namespace sf = ordyn_velk::small_file;
        const auto file = sf::read(cache_file, font_atlas_cache::kMaxFileBytes, sf::Links::Refuse);
        if (file && font_atlas_cache::restore(*file, key, baked, *atlas)) {
            finish_table();
            return true;
        }
    }

    if (!bake(*atlas, sources, content_scale, parts)) return false;
    finish_table();
    if (!cache_file.empty()) {
        const std::string bytes = font_atlas_cache::serialise(*atlas, baked, key);
        if (!bytes.empty())
            (void)ordyn_velk::small_file::write_atomically(cache_file, bytes, false);
    }
    return true;
}

bool install_fonts(float content_scale, const std::filesystem::path& cache_file) {
    ImGuiIO& io = ImGui::GetIO();
    if (!build_fonts(io.Fonts, content_scale, cache_file)) return false;
    io.FontDefault = font(kDefaultTextSize, FontFace::Regular);
    return true;
}

std::unique_ptr<ImFontAtlas> make_font_atlas(float content_scale,
                                             const std::filesystem::path& cache_file) {
    auto atlas = std::make_unique<ImFontAtlas>();
    if (!build_fonts(atlas.get(), content_scale, cache_file)) return nullptr;
    return atlas;
}

bool adopt_fonts() {
    ImGuiIO& io = ImGui::GetIO();
    const auto it = font_tables().find(io.Fonts);
    if (it == font_tables().end() || !it->second.matches(io.Fonts)) return false;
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
