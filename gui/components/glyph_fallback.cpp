#include "components/glyph_fallback.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#if !defined(__APPLE__)
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "assets/embedded.hpp"
#include "components/fonts.hpp"
#include "ordyn_velk/small_file.hpp"
#include "ordyn_velk/utf8.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::components {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kSlotEnd = kSupplementarySlotBase + kMaxShownSupplementary;
static_assert(kSlotEnd <= 0xF900, "the display slots stay in the private use area");

// Requests waiting for a step; past this many, what a frame notes is noted
// again by a later frame.
constexpr std::size_t kMaxPending = 4 * kGlyphsPerStep;
// Characters looked up in the installed fonts between two frames.
constexpr std::size_t kLookupsPerStep = 2048;
// The added rows of the texture, below the baked glyphs.
constexpr int kMaxAddedHeight = 4096;
// A glyph larger than this is not added (the largest size at the densest
// scale is far below).
constexpr int kMaxGlyphSide = 1024;
// A font file larger than this is not read.
constexpr std::size_t kMaxFontFileBytes = 64u << 20;
// Installed font files held for rasterising.
constexpr std::size_t kMaxFontFiles = 32;
constexpr int kPadding = 1;

// One UTF-8 character at `i` (advanced past it); kInvalid for a byte that
// starts no well-formed character (the toolkit draws those as the
// replacement character).
char32_t decode(std::string_view s, std::size_t& i) {
    const auto c = ordyn_velk::utf8::code_point_at(s, i);
    if (!c) {
        ++i;
        return kInvalid;
    }
    i += c->length;
    return c->value;
}

// --- display slots of characters past U+FFFF ---------------------------------

struct Slots {
    std::unordered_map<char32_t, char32_t> slot_of;
    std::vector<char32_t> source;  // by slot - kSupplementarySlotBase
};
Slots& slots() {
    static Slots s;
    return s;
}

char32_t slot_for(char32_t cp) {
    Slots& s = slots();
    if (auto it = s.slot_of.find(cp); it != s.slot_of.end()) return it->second;
    if (s.source.size() >= kMaxShownSupplementary) return kReplacement;
    const char32_t slot = kSupplementarySlotBase + static_cast<char32_t>(s.source.size());
    s.source.push_back(cp);
    s.slot_of.emplace(cp, slot);
    return slot;
}

bool in_slots(char32_t cp) {
    return cp >= kSupplementarySlotBase && cp < kSlotEnd;
}

// What a glyph shown at `cp` is drawn from: the slot's character, or the
// character itself; kInvalid for what no font is asked for (controls, the
// icons' and the private slots, noncharacters, slots not given out).
char32_t source_of(char32_t cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return kInvalid;
    if (cp >= 0x2400 && cp < 0x2440) return kInvalid;  // the icon slots (icons.hpp)
    if (in_slots(cp)) {
        const Slots& s = slots();
        const std::size_t i = cp - kSupplementarySlotBase;
        return i < s.source.size() ? s.source[i] : kInvalid;
    }
    if (cp >= 0xE000 && cp < 0xF900) return kInvalid;  // private use: no meaning to look up
    if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE || cp == kReplacement)
        return kInvalid;
    if (cp >= 0xF0000 || cp > IM_UNICODE_CODEPOINT_MAX) return kInvalid;  // private use planes
    return cp;
}

// --- fonts and files ------------------------------------------------------------

FT_Library freetype() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

FT_Face memory_face(const std::uint8_t* data, std::size_t size, int index) {
    FT_Library lib = freetype();
    FT_Face face = nullptr;
    if (!lib || FT_New_Memory_Face(lib, data, static_cast<FT_Long>(size), index, &face) != 0)
        return nullptr;
    // Outlines only: a bitmap or colour font cannot be drawn at every size
    // into this one-channel atlas.
    if (!FT_IS_SCALABLE(face) || FT_HAS_COLOR(face) ||
        FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

// The kit's own font file behind each face (fonts.cpp bakes the same).
FT_Face own_face(FontFace face) {
    static std::map<const std::uint8_t*, FT_Face> faces;
    std::span<const std::uint8_t> data;
    switch (face) {
        case FontFace::Bold:
            data = assets::inter_semibold();
            break;
        case FontFace::Mono:
        case FontFace::MonoBold:
            data = assets::mono();
            break;
        default:
            data = assets::inter_regular();
    }
    auto [it, fresh] = faces.try_emplace(data.data(), nullptr);
    if (fresh) it->second = memory_face(data.data(), data.size(), 0);
    return it->second;
}

// An installed font file, read once when a character first needs it.
struct FontFile {
    enum class State { Unread, Usable, Refused } state = State::Unread;
    std::string bytes;  // the face reads from these
    FT_Face face = nullptr;
};

#if !defined(__APPLE__)
// Fontconfig's fallback list for sans-serif text, sorted as the desktop
// would try them and trimmed to the fonts that add characters. Loading it
// reads fontconfig's configuration and caches: that happens on a task of
// its own, started by the first character the fonts lack, and the
// characters wait until it is done.
class FontconfigFinder {
  public:
    ~FontconfigFinder() {
        if (loader_.joinable()) loader_.join();
        if (set_) FcFontSetDestroy(set_);
        if (config_) FcConfigDestroy(config_);
    }

    // Starts loading; true once the list is ready.
    bool ready() {
        if (!loader_.joinable()) loader_ = std::jthread([this] { load(); });
        if (!ready_.load(std::memory_order_acquire)) return false;
        return true;
    }

    // Waits for the list up to `timeout`; true when it is ready.
    bool wait(std::chrono::milliseconds timeout) {
        ready();
        std::unique_lock lock(mutex_);
        return loaded_.wait_for(lock, timeout,
                                [this] { return ready_.load(std::memory_order_acquire); });
    }

    // Call only once ready().
    std::optional<FontFileRef> find(char32_t cp) const {
        for (const Candidate& c : candidates_) {
            if (FcCharSetHasChar(c.charset, cp)) return FontFileRef{c.path, c.index};
        }
        return std::nullopt;
    }

  private:
    struct Candidate {
        std::string path;
        int index;
        FcCharSet* charset;  // owned by set_
    };

    void load() {
        fill();
        {
            std::lock_guard lock(mutex_);
            ready_.store(true, std::memory_order_release);
        }
        loaded_.notify_all();
    }

    void fill() {
        config_ = FcInitLoadConfigAndFonts();
        FcConfig* config = config_;
        if (!config) return;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
        if (!pattern) return;
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        set_ = FcFontSort(config, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy(pattern);
        if (!set_) return;
        for (int i = 0; i < set_->nfont; ++i) {
            FcPattern* f = set_->fonts[i];
            FcChar8* file = nullptr;
            FcCharSet* charset = nullptr;
            int index = 0;
            FcBool scalable = FcFalse, color = FcFalse;
            if (FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch ||
                FcPatternGetCharSet(f, FC_CHARSET, 0, &charset) != FcResultMatch)
                continue;
            FcPatternGetInteger(f, FC_INDEX, 0, &index);
            FcPatternGetBool(f, FC_SCALABLE, 0, &scalable);
            FcPatternGetBool(f, FC_COLOR, 0, &color);
            if (!scalable || color) continue;
            candidates_.push_back({reinterpret_cast<const char*>(file), index, charset});
        }
    }

    std::jthread loader_;
    std::mutex mutex_;
    std::condition_variable loaded_;
    std::atomic<bool> ready_{false};
    FcConfig* config_ = nullptr;  // kept for the run, with the fonts it found
    FcFontSet* set_ = nullptr;    // kept for the run: the charsets live in it
    std::vector<Candidate> candidates_;
};

FontconfigFinder& fontconfig() {
    static FontconfigFinder finder;
    return finder;
}
#endif

// The installed font that has a character; `ready` false while the
// system's list is still loading.
std::optional<FontFileRef> system_find(char32_t cp, bool& ready) {
#if !defined(__APPLE__)
    ready = fontconfig().ready();
    return ready ? fontconfig().find(cp) : std::nullopt;
#else
    // Nothing to look in yet: the glyph stays the replacement character.
    (void)cp;
    ready = true;
    return std::nullopt;
#endif
}

struct Global {
    FontFinder finder;
    GlyphClock clock;
    std::uint64_t generation = 1;
    // Per character: 0 not looked up, 1 in no installed font, else 2 + the
    // file's place in `files`.
    std::unordered_map<char32_t, std::uint32_t> found;
    std::vector<std::pair<FontFileRef, FontFile>> files;
};
Global& global() {
    static Global g;
    return g;
}

std::chrono::steady_clock::time_point now() {
    const Global& g = global();
    return g.clock ? g.clock() : std::chrono::steady_clock::now();
}

// --- the atlas --------------------------------------------------------------------

struct Bitmap {
    int width = 0, height = 0, left = 0, top = 0;
    float advance = 0;
    std::vector<std::uint8_t> pixels;
};

std::optional<Bitmap> rasterise(FT_Face face, float pixel_size, char32_t cp, bool embolden) {
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0) return std::nullopt;
    // As the toolkit's FreeType builder sizes and hints the baked glyphs.
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    req.height = static_cast<FT_Long>(std::lround(pixel_size)) * 64;
    if (FT_Request_Size(face, &req) != 0) return std::nullopt;
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0)
        return std::nullopt;
    if (embolden) FT_GlyphSlot_Embolden(face->glyph);
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
    const FT_Bitmap& bm = face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width > kMaxGlyphSide || bm.rows > kMaxGlyphSide)
        return std::nullopt;
    Bitmap out;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.advance = std::round(static_cast<float>(face->glyph->advance.x) / 64.0f);
    if (std::abs(out.left) > kMaxGlyphSide || std::abs(out.top) > kMaxGlyphSide ||
        !(std::fabs(out.advance) <= kMaxGlyphSide))
        return std::nullopt;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.width,
                    bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch,
                    static_cast<std::size_t>(out.width));
    }
    return out;
}

struct Added {
    ImWchar shown;
    float x0, y0, x1, y1, advance;
    int x, y, w, h;  // in the added rows
};

struct FontState {
    ImFont* font = nullptr;
    FontFace face = FontFace::Regular;
    float pixel_size = 0;
    int base_glyphs = 0;
    std::vector<float> base_v;  // V0 and V1 of each baked glyph, in pixels
    std::vector<Added> added;
    std::bitset<0x10000> seen;  // baked, added, asked for or in no font
    // The same past U+FFFF (emoji, rarer letters), made when one first shows.
    std::unique_ptr<std::bitset<IM_UNICODE_CODEPOINT_MAX + 1 - 0x10000>> seen_beyond;
    bool test_seen(char32_t cp) const {
        if (cp <= 0xFFFF) return seen.test(cp);
        return seen_beyond && seen_beyond->test(cp - 0x10000);
    }
    void set_seen(char32_t cp) {
        if (cp <= 0xFFFF) {
            seen.set(cp);
            return;
        }
        if (!seen_beyond) seen_beyond = std::make_unique<decltype(seen_beyond)::element_type>();
        seen_beyond->set(cp - 0x10000);
    }
};

struct Request {
    std::size_t font;
    ImWchar shown;
};

struct AtlasState {
    int width = 0;
    int base_height = 0;
    std::vector<std::uint8_t> base_pixels;
    ImVec2 white_px;
    std::vector<ImVec4> lines_px;
    std::vector<FontState> fonts;
    std::unordered_map<const ImFont*, std::size_t> index_of;

    std::vector<std::uint8_t> added_pixels;  // width x added_height
    int added_height = 0;
    int shelf_x = 0, shelf_y = kPadding, shelf_h = 0;
    std::size_t added = 0;
    std::size_t staged = 0;  // rasterised, not yet in the fonts' tables
    bool full = false;

    std::vector<Request> pending;
    std::size_t files_read = 0;
    std::size_t rebuilds = 0;
    std::optional<std::chrono::steady_clock::time_point> last_rebuild;
};

std::unordered_map<const ImFontAtlas*, AtlasState>& atlases() {
    static std::unordered_map<const ImFontAtlas*, AtlasState> map;
    return map;
}

// A place in the added rows for a glyph of w x h pixels.
bool place(AtlasState& a, int w, int h, int& x, int& y) {
    if (w + 2 * kPadding > a.width) return false;
    if (a.shelf_x + w + kPadding > a.width) {
        a.shelf_y += a.shelf_h + kPadding;
        a.shelf_x = 0;
        a.shelf_h = 0;
    }
    if (a.shelf_y + h + kPadding > kMaxAddedHeight) return false;
    x = a.shelf_x + kPadding;
    y = a.shelf_y;
    a.shelf_x += w + kPadding;
    a.shelf_h = std::max(a.shelf_h, h);
    const int needed = a.shelf_y + a.shelf_h + kPadding;
    if (needed > a.added_height) {
        a.added_height = needed;
        a.added_pixels.resize(static_cast<std::size_t>(a.width) * a.added_height, 0);
    }
    return true;
}

// The face of the installed font that has a character: looked up once per
// character, its file read when no other file was read in this step.
// nullptr when no usable font has it, or when it must wait for a later
// step (`waits`).
FT_Face installed_face(char32_t cp, std::size_t& lookups, bool& may_read, bool& waits,
                       AtlasState& a) {
    Global& g = global();
    auto it = g.found.find(cp);
    if (it == g.found.end()) {
        if (lookups == 0) {
            waits = true;
            return nullptr;
        }
        bool ready = true;
        const std::optional<FontFileRef> ref = g.finder ? g.finder(cp) : system_find(cp, ready);
        if (!ready) {
            waits = true;
            return nullptr;
        }
        --lookups;
        std::uint32_t found = 1;
        if (ref) {
            std::size_t i = 0;
            while (i < g.files.size() &&
                   (g.files[i].first.path != ref->path || g.files[i].first.index != ref->index))
                ++i;
            if (i == g.files.size() && g.files.size() < kMaxFontFiles)
                g.files.emplace_back(*ref, FontFile{});
            if (i < g.files.size()) found = static_cast<std::uint32_t>(2 + i);
        }
        it = g.found.emplace(cp, found).first;
    }
    if (it->second < 2) return nullptr;
    auto& [ref, file] = g.files[it->second - 2];
    if (file.state == FontFile::State::Unread) {
        if (!may_read) {
            waits = true;
            return nullptr;
        }
        may_read = false;
        ++a.files_read;
        namespace sf = ordyn_velk::small_file;
        auto bytes = sf::read(ref.path, kMaxFontFileBytes, sf::Links::Follow);
        file.state = FontFile::State::Refused;
        if (bytes && !bytes->empty()) {
            file.bytes = std::move(*bytes);
            file.face = memory_face(reinterpret_cast<const std::uint8_t*>(file.bytes.data()),
                                    file.bytes.size(), ref.index);
            if (file.face) {
                file.state = FontFile::State::Usable;
            } else {
                std::string().swap(file.bytes);
            }
        }
    }
    return file.face;
}

// Rasterises what waits, as far as this step's budgets go. True when
// glyphs were staged.
bool work_through(AtlasState& a) {
    std::size_t lookups = kLookupsPerStep;
    std::size_t rasterised = 0;
    bool may_read = true;
    std::vector<Request> later;
    bool staged = false;
    for (const Request& r : a.pending) {
        FontState& f = a.fonts[r.font];
        if (a.full || rasterised >= kGlyphsPerStep) {
            if (a.full) continue;
            later.push_back(r);
            continue;
        }
        const char32_t source = source_of(r.shown);
        if (source == kInvalid) continue;
        const bool bold = f.face == FontFace::Bold || f.face == FontFace::MonoBold;
        std::optional<Bitmap> bm;
        if (FT_Face own = own_face(f.face)) {
            bm = rasterise(own, f.pixel_size, source, f.face == FontFace::MonoBold);
        }
        if (!bm) {
            bool waits = false;
            FT_Face installed = installed_face(source, lookups, may_read, waits, a);
            if (waits) {
                later.push_back(r);
                continue;
            }
            if (!installed) continue;
            bm = rasterise(installed, f.pixel_size, source, bold);
            if (!bm) continue;
        }
        ++rasterised;
        if (a.added + a.staged >= kMaxAddedGlyphs) {
            a.full = true;
            continue;
        }
        Added g{};
        g.shown = r.shown;
        g.advance = bm->advance;
        if (bm->width > 0 && bm->height > 0) {
            if (!place(a, bm->width, bm->height, g.x, g.y)) {
                a.full = true;
                continue;
            }
            for (int y = 0; y < bm->height; ++y) {
                std::memcpy(
                    a.added_pixels.data() + static_cast<std::size_t>(g.y + y) * a.width + g.x,
                    bm->pixels.data() + static_cast<std::size_t>(y) * bm->width,
                    static_cast<std::size_t>(bm->width));
            }
            g.w = bm->width;
            g.h = bm->height;
            g.x0 = static_cast<float>(bm->left);
            g.x1 = g.x0 + static_cast<float>(bm->width);
            // On the baked font's baseline, as the toolkit places merged glyphs.
            g.y0 = std::round(f.font->Ascent) - static_cast<float>(bm->top);
            g.y1 = g.y0 + static_cast<float>(bm->height);
        }
        f.added.push_back(g);
        ++a.staged;
        staged = true;
    }
    a.pending = std::move(later);
    return staged;
}

// The texture and every font's table from the baked part and the added rows.
void compose(ImFontAtlas& atlas, AtlasState& a) {
    const int height = a.base_height + a.added_height;
    atlas.ClearTexData();
    const std::size_t base_bytes = a.base_pixels.size();
    auto* pixels = static_cast<unsigned char*>(IM_ALLOC(base_bytes + a.added_pixels.size()));
    std::memcpy(pixels, a.base_pixels.data(), base_bytes);
    if (!a.added_pixels.empty())
        std::memcpy(pixels + base_bytes, a.added_pixels.data(), a.added_pixels.size());
    atlas.TexPixelsAlpha8 = pixels;
    atlas.TexPixelsUseColors = false;
    atlas.TexWidth = a.width;
    atlas.TexHeight = height;
    const float w = static_cast<float>(a.width);
    const float h = static_cast<float>(height);
    atlas.TexUvScale = ImVec2(1.0f / w, 1.0f / h);
    atlas.TexUvWhitePixel = ImVec2(a.white_px.x / w, a.white_px.y / h);
    for (std::size_t i = 0; i < a.lines_px.size(); ++i) {
        const ImVec4& l = a.lines_px[i];
        atlas.TexUvLines[i] = ImVec4(l.x / w, l.y / h, l.z / w, l.w / h);
    }
    atlas.TexReady = true;
    const float base = static_cast<float>(a.base_height);
    for (FontState& f : a.fonts) {
        ImFont& font = *f.font;
        font.Glyphs.resize(f.base_glyphs);
        for (int i = 0; i < f.base_glyphs; ++i) {
            font.Glyphs[i].V0 = f.base_v[static_cast<std::size_t>(2 * i)] / h;
            font.Glyphs[i].V1 = f.base_v[static_cast<std::size_t>(2 * i + 1)] / h;
        }
        for (const Added& g : f.added) {
            const float u0 = static_cast<float>(g.x) / w, u1 = static_cast<float>(g.x + g.w) / w;
            const float v0 = (base + static_cast<float>(g.y)) / h;
            const float v1 = (base + static_cast<float>(g.y + g.h)) / h;
            font.AddGlyph(nullptr, g.shown, g.x0, g.y0, g.x1, g.y1, u0, v0, u1, v1, g.advance);
        }
        font.BuildLookupTable();
    }
    a.added += a.staged;
    a.staged = 0;
}

AtlasState* state_of(const ImFontAtlas* atlas) {
    if (!atlas) {
        if (!ImGui::GetCurrentContext()) return nullptr;
        atlas = ImGui::GetIO().Fonts;
    }
    auto it = atlases().find(atlas);
    if (it == atlases().end()) return nullptr;
    // Another atlas at the address of one gone holds other fonts.
    const AtlasState& a = it->second;
    if (a.fonts.empty() || atlas->Fonts.Size < static_cast<int>(a.fonts.size()) ||
        atlas->Fonts[0] != a.fonts[0].font)
        return nullptr;
    return &it->second;
}

}  // namespace

namespace detail {

void atlas_built(ImFontAtlas& atlas, const BuiltFont* fonts, std::size_t count) {
    atlases().erase(&atlas);
    if (!atlas.TexPixelsAlpha8 || atlas.TexWidth <= 0 || atlas.TexHeight <= 0) return;
    AtlasState& a = atlases()[&atlas];
    a.width = atlas.TexWidth;
    a.base_height = atlas.TexHeight;
    const float h = static_cast<float>(atlas.TexHeight);
    a.base_pixels.assign(atlas.TexPixelsAlpha8,
                         atlas.TexPixelsAlpha8 + static_cast<std::size_t>(a.width) * a.base_height);
    a.white_px =
        ImVec2(atlas.TexUvWhitePixel.x * static_cast<float>(a.width), atlas.TexUvWhitePixel.y * h);
    for (const ImVec4& l : atlas.TexUvLines)
        a.lines_px.push_back(ImVec4(l.x * static_cast<float>(a.width), l.y * h,
                                    l.z * static_cast<float>(a.width), l.w * h));
    for (std::size_t i = 0; i < count; ++i) {
        FontState f;
        f.font = fonts[i].font;
        f.face = static_cast<FontFace>(fonts[i].face);
        f.pixel_size = fonts[i].pixel_size;
        f.base_glyphs = f.font->Glyphs.Size;
        for (const ImFontGlyph& g : f.font->Glyphs) {
            f.base_v.push_back(g.V0 * h);
            f.base_v.push_back(g.V1 * h);
        }
        a.index_of.emplace(f.font, a.fonts.size());
        a.fonts.push_back(std::move(f));
    }
}

}  // namespace detail

namespace {

// The atlas and font state `font` (the current font when null) notes into.
struct NoteTarget {
    AtlasState* atlas = nullptr;
    std::size_t index = 0;
};
NoteTarget note_target(ImFont*& font) {
    if (!ImGui::GetCurrentContext()) return {};
    if (!font) font = ImGui::GetFont();
    AtlasState* a = font ? state_of(font->ContainerAtlas) : nullptr;
    if (!a) return {};
    const auto it = a->index_of.find(font);
    if (it == a->index_of.end()) return {};
    return {a, it->second};
}

enum class Noted { Known, Asked, Later };

// One character of a text drawn in `font`: asked for when the font lacks
// it and it was not asked for before.
Noted note_code_point(AtlasState& a, std::size_t index, ImFont* font, char32_t cp) {
    FontState& f = a.fonts[index];
    if (cp > IM_UNICODE_CODEPOINT_MAX || f.test_seen(cp)) return Noted::Known;
    if (a.full || source_of(cp) == kInvalid ||
        font->FindGlyphNoFallback(static_cast<ImWchar>(cp))) {
        f.set_seen(cp);
        return Noted::Known;
    }
    if (a.pending.size() >= kMaxPending) return Noted::Later;  // noted again by a later frame
    f.set_seen(cp);
    a.pending.push_back({index, static_cast<ImWchar>(cp)});
    return Noted::Asked;
}

}  // namespace

namespace {

// Notes the characters `each` hands to the function it is given (every one
// past ASCII), until that answers false: the queue of letters asked for is
// full, and what is left is noted by a later frame.
template <class Each>
bool note_all(ImFont* font, Each&& each) {
    const NoteTarget t = note_target(font);
    if (!t.atlas) return true;
    bool noted = false, whole = true;
    each([&](char32_t cp) {
        const Noted n = note_code_point(*t.atlas, t.index, font, cp);
        whole = n != Noted::Later;
        noted = noted || n == Noted::Asked;
        return whole;
    });
    if (noted) ui::request_repaint();
    return whole;
}

}  // namespace

bool note_glyphs(std::string_view utf8, ImFont* font) {
    if (utf8.empty()) return true;
    return note_all(font, [&](auto&& note) {
        for (std::size_t i = 0; i < utf8.size();) {
            if (static_cast<unsigned char>(utf8[i]) <
                0x80) {  // the baked Latin, and the common case
                ++i;
                continue;
            }
            if (!note(decode(utf8, i))) return;
        }
    });
}

bool note_glyphs(const ImWchar* text, std::size_t count, ImFont* font) {
    if (count == 0) return true;
    return note_all(font, [&](auto&& note) {
        for (std::size_t i = 0; i < count; ++i) {
            if (text[i] >= 0x80 && !note(static_cast<char32_t>(text[i]))) return;
        }
    });
}

bool needs_shown_text(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0xF0) return true;
        // U+F000 to U+FFFF start EF 80 to EF BF: the slots are among them.
        if (b == 0xEF && i + 1 < utf8.size() &&
            static_cast<unsigned char>(utf8[i + 1]) < 0x80 + ((kSlotEnd - 0xF000) >> 6) + 1)
            return true;
    }
    return false;
}

std::string shown_text(std::string_view utf8) {
    if (!needs_shown_text(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const char32_t cp = decode(utf8, i);
        if (cp == kInvalid) {
            out.append(utf8.substr(start, i - start));
        } else if (cp > 0xFFFF) {
            ordyn_velk::utf8::append_code_point(out, slot_for(cp));
        } else if (in_slots(cp)) {
            ordyn_velk::utf8::append_code_point(out, kReplacement);
        } else {
            out.append(utf8.substr(start, i - start));
        }
    }
    return out;
}

std::string source_text(std::string_view shown) {
    std::string out;
    out.reserve(shown.size());
    const Slots& s = slots();
    for (std::size_t i = 0; i < shown.size();) {
        const std::size_t start = i;
        const char32_t cp = decode(shown, i);
        const std::size_t slot = cp - kSupplementarySlotBase;
        if (in_slots(cp) && slot < s.source.size()) {
            ordyn_velk::utf8::append_code_point(out, s.source[slot]);
        } else {
            out.append(shown.substr(start, i - start));
        }
    }
    return out;
}

bool update_font_atlas(ImFontAtlas* atlas) {
    AtlasState* a = state_of(atlas);
    if (!atlas && ImGui::GetCurrentContext()) atlas = ImGui::GetIO().Fonts;
    if (!a || !atlas) return false;
    if (!a->pending.empty()) work_through(*a);
    if (!a->pending.empty()) ui::request_repaint();
    if (a->staged == 0) return false;
    const auto t = now();
    if (a->last_rebuild && t - *a->last_rebuild < kMinRebuildGap) {
        ui::request_repaint_after(kMinRebuildGap - (t - *a->last_rebuild));
        return false;
    }
    compose(*atlas, *a);
    a->last_rebuild = t;
    ++a->rebuilds;
    ++global().generation;
    return true;
}

std::uint64_t glyph_generation() {
    return global().generation;
}

GlyphFallbackStats glyph_fallback_stats(const ImFontAtlas* atlas) {
    const AtlasState* a = state_of(atlas);
    if (!a) return {};
    return {a->added, a->pending.size(), a->files_read, a->rebuilds};
}

void set_font_finder(FontFinder finder) {
    global().finder = std::move(finder);
    global().found.clear();
}

bool wait_for_installed_fonts(std::chrono::milliseconds timeout) {
#if !defined(__APPLE__)
    return fontconfig().wait(timeout);
#else
    (void)timeout;
    return true;
#endif
}

void set_glyph_clock(GlyphClock clock) {
    global().clock = std::move(clock);
}

}  // namespace ordyn_gui::components
