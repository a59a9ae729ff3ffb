/*
 * Turns a built font atlas into a file and back again. A file is a magic tag, the key, a checksum
 * of the payload, and then the payload. The payload holds the texture size, the white-pixel and
 * line UVs, each font's tag, metrics and glyphs in atlas order, and finally the alpha pixels.
 * `restore` checks the magic, the key and the checksum before parsing, and the readers range-check
 * every field. All numbers are little-endian through `Writer` and `Reader`, and a read past the
 * end marks the whole reader as failed.
 */
#include "components/font_atlas_cache.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace ordyn_gui::components::font_atlas_cache {
namespace {

// 2: characters are 32 bits wide (the toolkit is built with IMGUI_USE_WCHAR32).
constexpr std::string_view kMagic = "ORDYNFA2";
// 8 bytes of magic, 8 of key and 8 of checksum: 24 bytes before the payload.
constexpr std::size_t kHeaderBytes = kMagic.size() + 8 + 8;
constexpr int kMaxTextureSide = 16384;
constexpr std::uint32_t kMaxGlyphs = 0xFFFE;  // a real atlas holds about 10,000
// The number of line UV entries in this build. The file stores it, and a file written with a
// different count is refused.
constexpr int kLines = IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1;

// Little-endian whatever the machine, so a file is the same everywhere.
class Writer {
  public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i)
            u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void bytes(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

// Every read past the end fails the reader as a whole; the caller checks
// `ok()` once per record instead of after every field.
class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in) {}
    bool ok() const { return ok_; }
    // A failed reader is never at its end, so a short read also fails this check.
    bool at_end() const { return ok_ && pos_ == in_.size(); }
    // Never underflows: `u8` and `bytes` only advance `pos_` within the input.
    std::size_t left() const { return in_.size() - pos_; }
    std::uint8_t u8() {
        if (!ok_ || pos_ >= in_.size()) {
            ok_ = false;
            return 0;
        }
        return static_cast<std::uint8_t>(in_[pos_++]);
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(u8()) << (8 * i);
        return v;
    }
    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<std::uint64_t>(u8()) << (8 * i);
        return v;
    }
    float f32() { return std::bit_cast<float>(u32()); }
    std::string_view bytes(std::size_t n) {
        if (!ok_ || n > left()) {
            ok_ = false;
            return {};
        }
        const auto v = in_.substr(pos_, n);
        pos_ += n;
        return v;
    }
    void fail() { ok_ = false; }

  private:
    std::string_view in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// NaN and infinities fail `isfinite` before the range is compared.
bool finite_in(float v, float lo, float hi) {
    return std::isfinite(v) && v >= lo && v <= hi;
}

// Glyph corners are offsets from the pen, in pixels of the baked size.
constexpr float kMaxExtent = 4096.0f;

struct Tex {
    int width = 0;
    int height = 0;
};

// Reads one font record. Its face and size must equal the font expected at this position, and a
// face byte beyond the last enumerator is refused before the cast.
bool read_font(Reader& in, const BakedFont& expected, ImFontAtlas& atlas) {
    BakedFont tag;
    const std::uint8_t face = in.u8();
    if (face > static_cast<std::uint8_t>(FontFace::MonoBold)) return false;
    tag.face = static_cast<FontFace>(face);
    tag.size = in.f32();
    if (!in.ok() || !(tag == expected)) return false;

    auto* font = IM_NEW(ImFont)();
    atlas.Fonts.push_back(font);  // the atlas owns it from here, restored or not
    font->ContainerAtlas = &atlas;
    font->FontSize = in.f32();
    font->Scale = in.f32();
    font->Ascent = in.f32();
    font->Descent = in.f32();
    font->FallbackChar = static_cast<ImWchar>(in.u32());
    font->EllipsisChar = static_cast<ImWchar>(in.u32());
    font->DotChar = static_cast<ImWchar>(in.u32());
    const std::uint32_t count = in.u32();
    // All fields are read before one combined check; a failed read leaves zeros, which fail the
    // ranges or `ok()`.
    if (!in.ok() || !finite_in(font->FontSize, 1, 1024) || !finite_in(font->Scale, 0.01f, 100) ||
        !finite_in(font->Ascent, -kMaxExtent, kMaxExtent) ||
        !finite_in(font->Descent, -kMaxExtent, kMaxExtent) || count == 0 || count > kMaxGlyphs) {
        return false;
    }
    // Each glyph takes 41 bytes: a count larger than what is left is a lie.
    if (count > in.left() / 41) return false;
    // The count check above bounds this allocation by the bytes actually left: 4 for the code
    // point, 1 for the flags and 9 floats of 4 each.
    font->Glyphs.resize(static_cast<int>(count));
    for (ImFontGlyph& g : font->Glyphs) {
        const std::uint32_t codepoint = in.u32();
        const std::uint8_t flags = in.u8();
        g.Codepoint = codepoint;
        // Bit 0 is Colored and bit 1 is Visible; any higher bit is refused below.
        g.Colored = flags & 1u;
        g.Visible = (flags >> 1) & 1u;
        g.AdvanceX = in.f32();
        g.X0 = in.f32();
        g.Y0 = in.f32();
        g.X1 = in.f32();
        g.Y1 = in.f32();
        g.U0 = in.f32();
        g.V0 = in.f32();
        g.U1 = in.f32();
        g.V1 = in.f32();
        // Checked once per glyph after all of its fields are read, as `Reader` allows.
        if (!in.ok() || codepoint > IM_UNICODE_CODEPOINT_MAX || flags > 3) return false;
        for (float v : {g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1}) {
            if (!finite_in(v, -kMaxExtent, kMaxExtent)) return false;
        }
        for (float v : {g.U0, g.V0, g.U1, g.V1}) {
            if (!finite_in(v, 0, 1)) return false;
        }
    }
    // The lookup table must exist before `FindGlyphNoFallback` can find anything.
    font->BuildLookupTable();
    // The characters the toolkit falls back on must be glyphs of this font
    // (the ellipsis and dot may be absent: the toolkit then draws dots).
    if (!font->FindGlyphNoFallback(font->FallbackChar)) return false;
    for (ImWchar c : {font->EllipsisChar, font->DotChar}) {
        // -1 marks "no character", which is allowed.
        if (c != static_cast<ImWchar>(-1) && !font->FindGlyphNoFallback(c)) return false;
    }
    return true;
}

// Reads the fields in the order `serialise` writes them. The UV scale is derived from the size
// rather than stored.
bool read_payload(Reader& in, std::span<const BakedFont> expected, ImFontAtlas& atlas) {
    const auto width = in.u32();
    const auto height = in.u32();
    if (!in.ok() || width == 0 || height == 0 || width > kMaxTextureSide ||
        height > kMaxTextureSide) {
        return false;
    }
    atlas.TexWidth = static_cast<int>(width);
    atlas.TexHeight = static_cast<int>(height);
    atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    atlas.TexUvWhitePixel.x = in.f32();
    atlas.TexUvWhitePixel.y = in.f32();
    if (in.u32() != kLines) return false;
    for (ImVec4& uv : atlas.TexUvLines) {
        // One field at a time: the order arguments are evaluated in is
        // unspecified.
        uv.x = in.f32();
        uv.y = in.f32();
        uv.z = in.f32();
        uv.w = in.f32();
        for (float v : {uv.x, uv.y, uv.z, uv.w}) {
            if (!finite_in(v, 0, 1)) return false;
        }
    }
    if (!finite_in(atlas.TexUvWhitePixel.x, 0, 1) || !finite_in(atlas.TexUvWhitePixel.y, 0, 1))
        return false;
    // The font count must equal the expected list; each font is then matched in order.
    if (in.u32() != expected.size() || !in.ok()) return false;
    for (const BakedFont& want : expected) {
        if (!read_font(in, want, atlas)) return false;
    }
    // Exactly width × height pixel bytes must end the payload: 2048 × 1024 gives 2,097,152 bytes.
    // A shorter file fails the read, and trailing bytes fail `at_end`.
    const std::string_view pixels = in.bytes(static_cast<std::size_t>(width) * height);
    if (!in.at_end()) return false;
    // Copied into a buffer from the toolkit's allocator, since `pixels` only views the caller's
    // file.
    atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(pixels.size()));
    std::memcpy(atlas.TexPixelsAlpha8, pixels.data(), pixels.size());
    atlas.TexPixelsUseColors = false;
    atlas.TexReady = true;
    return true;
}

}  // namespace

// The seed is folded into the start. Words are read in the machine's byte order, and the bytes
// after the last whole word are taken one at a time.
std::uint64_t hash_bytes(std::string_view bytes, std::uint64_t seed) {
    // FNV-1a over 8-byte words, then a final mix: fast enough to run over
    // the embedded fonts at every start.
    std::uint64_t h = 14695981039346656037ull ^ seed;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 1099511628211ull;
        h ^= h >> 29;
    }
    for (; i < bytes.size(); ++i)
        h = (h ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    // The length is mixed in before the final avalanche steps.
    h ^= bytes.size();
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// The checksum is seeded with the key, so the same payload under another key gives another
// checksum.
std::string seal(std::string_view payload, std::uint64_t key) {
    Writer w;
    w.bytes(kMagic.data(), kMagic.size());
    w.u64(key);
    w.u64(hash_bytes(payload, key));
    w.bytes(payload.data(), payload.size());
    return w.take();
}

// Empty when the atlas has no alpha8 pixels or its font count differs from `fonts`. `fonts[i]`
// tags `atlas.Fonts[i]`.
std::string serialise(ImFontAtlas& atlas, std::span<const BakedFont> fonts, std::uint64_t key) {
    unsigned char* pixels = nullptr;
    if (!atlas.TexPixelsAlpha8 || atlas.Fonts.Size != static_cast<int>(fonts.size())) return {};
    pixels = atlas.TexPixelsAlpha8;
    Writer w;
    w.u32(static_cast<std::uint32_t>(atlas.TexWidth));
    w.u32(static_cast<std::uint32_t>(atlas.TexHeight));
    w.f32(atlas.TexUvWhitePixel.x);
    w.f32(atlas.TexUvWhitePixel.y);
    w.u32(kLines);
    for (const ImVec4& uv : atlas.TexUvLines) {
        for (float v : {uv.x, uv.y, uv.z, uv.w})
            w.f32(v);
    }
    w.u32(static_cast<std::uint32_t>(fonts.size()));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const ImFont& f = *atlas.Fonts[static_cast<int>(i)];
        w.u8(static_cast<std::uint8_t>(fonts[i].face));
        w.f32(fonts[i].size);
        w.f32(f.FontSize);
        w.f32(f.Scale);
        w.f32(f.Ascent);
        w.f32(f.Descent);
        w.u32(f.FallbackChar);
        w.u32(f.EllipsisChar);
        w.u32(f.DotChar);
        w.u32(static_cast<std::uint32_t>(f.Glyphs.Size));
        for (const ImFontGlyph& g : f.Glyphs) {
            w.u32(g.Codepoint);
            // The same bit layout `read_font` unpacks.
            w.u8(static_cast<std::uint8_t>(g.Colored | (g.Visible << 1)));
            for (float v : {g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1})
                w.f32(v);
        }
    }
    w.bytes(pixels, static_cast<std::size_t>(atlas.TexWidth) * atlas.TexHeight);
    return seal(w.take(), key);
}

// The magic and length are checked first, then the key and the checksum, and only then is the
// payload parsed.
bool restore(std::string_view file, std::uint64_t key, std::span<const BakedFont> expected,
             ImFontAtlas& atlas) {
    if (file.size() < kHeaderBytes || file.substr(0, kMagic.size()) != kMagic) return false;
    // The length check above guarantees these 16 bytes exist.
    Reader header(file.substr(kMagic.size(), 16));
    if (header.u64() != key) return false;
    const std::uint64_t checksum = header.u64();
    const std::string_view payload = file.substr(kHeaderBytes);
    if (hash_bytes(payload, key) != checksum) return false;
    Reader in(payload);
    if (read_payload(in, expected, atlas)) return true;
    // `read_font` pushes fonts into the atlas before it finishes checking them, so a failure part
    // way leaves fonts that must be cleared.
    atlas.Clear();
    return false;
}

}  // namespace ordyn_gui::components::font_atlas_cache
