/*
 * Maps a code point to its script by binary search over a sorted table of ranges, gives each
 * script a display name, and collects scripts into a 64-bit set. ScriptSet::add ignores Common and
 * Inherited, so only letters of real scripts set bits. one_writing_system then accepts an empty
 * set, a single script, or any mix that fits within the Japanese, Korean or Chinese combination.
 * Compile-time checks keep the table sorted and disjoint and keep Other within the 64 bits.
 */
#include "ordyn_velk/unicode_script.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace ordyn_velk::script {

namespace {

// One inclusive span of code points, first to last, all belonging to script.
struct Range {
    char32_t first;
    char32_t last;
    Script script;
};

using S = Script;

// From the Unicode character database's Scripts.txt, for the letters (and
// the marks and digits written with them) of the scripts above; ordered,
// never overlapping. What falls between the ranges is Common. Punctuation
// that Scripts.txt gives to Common inside a script's block is left out where
// it matters for reading (the Greek question mark, the Arabic comma, the
// Japanese middle dot and length mark).
constexpr Range kRanges[] = {
    {0x0041, 0x005A, S::Latin},      {0x0061, 0x007A, S::Latin},
    {0x00AA, 0x00AA, S::Latin},      {0x00BA, 0x00BA, S::Latin},
    {0x00C0, 0x00D6, S::Latin},      {0x00D8, 0x00F6, S::Latin},
    {0x00F8, 0x02B8, S::Latin},      {0x02E0, 0x02E4, S::Latin},
    {0x02EA, 0x02EB, S::Bopomofo},   {0x0300, 0x036F, S::Inherited},
    {0x0370, 0x0373, S::Greek},      {0x0375, 0x0377, S::Greek},
    {0x037A, 0x037D, S::Greek},      {0x037F, 0x037F, S::Greek},
    {0x0384, 0x0384, S::Greek},      {0x0386, 0x0386, S::Greek},
    {0x0388, 0x03E1, S::Greek},      {0x03E2, 0x03EF, S::Coptic},
    {0x03F0, 0x03FF, S::Greek},      {0x0400, 0x0484, S::Cyrillic},
    {0x0485, 0x0486, S::Inherited},  {0x0487, 0x052F, S::Cyrillic},
    {0x0531, 0x0588, S::Armenian},   {0x058A, 0x058F, S::Armenian},
    {0x0591, 0x05F4, S::Hebrew},     {0x0600, 0x0604, S::Arabic},
    {0x0606, 0x060B, S::Arabic},     {0x060D, 0x061A, S::Arabic},
    {0x061C, 0x061E, S::Arabic},     {0x0620, 0x063F, S::Arabic},
    {0x0641, 0x064A, S::Arabic},     {0x064B, 0x0655, S::Inherited},
    {0x0656, 0x066F, S::Arabic},     {0x0670, 0x0670, S::Inherited},
    {0x0671, 0x06DC, S::Arabic},     {0x06DE, 0x06FF, S::Arabic},
    {0x0700, 0x074F, S::Syriac},     {0x0750, 0x077F, S::Arabic},
    {0x0780, 0x07BF, S::Thaana},     {0x07C0, 0x07FF, S::Nko},
    {0x0860, 0x086F, S::Syriac},     {0x0870, 0x08E1, S::Arabic},
    {0x08E3, 0x08FF, S::Arabic},     {0x0900, 0x0950, S::Devanagari},
    {0x0951, 0x0954, S::Inherited},  {0x0955, 0x0963, S::Devanagari},
    {0x0966, 0x097F, S::Devanagari}, {0x0980, 0x09FF, S::Bengali},
    {0x0A00, 0x0A7F, S::Gurmukhi},   {0x0A80, 0x0AFF, S::Gujarati},
    {0x0B00, 0x0B7F, S::Oriya},      {0x0B80, 0x0BFF, S::Tamil},
    {0x0C00, 0x0C7F, S::Telugu},     {0x0C80, 0x0CFF, S::Kannada},
    {0x0D00, 0x0D7F, S::Malayalam},  {0x0D80, 0x0DFF, S::Sinhala},
    {0x0E01, 0x0E3A, S::Thai},       {0x0E40, 0x0E7F, S::Thai},
    {0x0E80, 0x0EFF, S::Lao},        {0x0F00, 0x0FD4, S::Tibetan},
    {0x0FD9, 0x0FFF, S::Tibetan},    {0x1000, 0x109F, S::Myanmar},
    {0x10A0, 0x10FA, S::Georgian},   {0x10FC, 0x10FF, S::Georgian},
    {0x1100, 0x11FF, S::Hangul},     {0x1200, 0x139F, S::Ethiopic},
    {0x13A0, 0x13FF, S::Cherokee},   {0x1400, 0x167F, S::CanadianAboriginal},
    {0x1680, 0x169F, S::Ogham},      {0x16A0, 0x16EA, S::Runic},
    {0x16EE, 0x16FF, S::Runic},      {0x1780, 0x17FF, S::Khmer},
    {0x1800, 0x1801, S::Mongolian},  {0x1804, 0x1804, S::Mongolian},
    {0x1806, 0x18AF, S::Mongolian},  {0x18B0, 0x18FF, S::CanadianAboriginal},
    {0x19E0, 0x19FF, S::Khmer},      {0x1AB0, 0x1AFF, S::Inherited},
    {0x1C80, 0x1C8F, S::Cyrillic},   {0x1C90, 0x1CBF, S::Georgian},
    {0x1D00, 0x1D25, S::Latin},      {0x1D26, 0x1D2A, S::Greek},
    {0x1D2B, 0x1D2B, S::Cyrillic},   {0x1D2C, 0x1D5C, S::Latin},
    {0x1D5D, 0x1D61, S::Greek},      {0x1D62, 0x1D65, S::Latin},
    {0x1D66, 0x1D6A, S::Greek},      {0x1D6B, 0x1D77, S::Latin},
    {0x1D78, 0x1D78, S::Cyrillic},   {0x1D79, 0x1DBE, S::Latin},
    {0x1DBF, 0x1DBF, S::Greek},      {0x1DC0, 0x1DFF, S::Inherited},
    {0x1E00, 0x1EFF, S::Latin},      {0x1F00, 0x1FFE, S::Greek},
    {0x200C, 0x200D, S::Inherited},  {0x2071, 0x2071, S::Latin},
    {0x207F, 0x207F, S::Latin},      {0x2090, 0x209C, S::Latin},
    {0x20D0, 0x20F0, S::Inherited},  {0x2126, 0x2126, S::Greek},
    {0x212A, 0x212B, S::Latin},      {0x2132, 0x2132, S::Latin},
    {0x214E, 0x214E, S::Latin},      {0x2160, 0x2188, S::Latin},
    {0x2C60, 0x2C7F, S::Latin},      {0x2C80, 0x2CFF, S::Coptic},
    {0x2D00, 0x2D2F, S::Georgian},   {0x2D30, 0x2D7F, S::Tifinagh},
    {0x2D80, 0x2DDF, S::Ethiopic},   {0x2DE0, 0x2DFF, S::Cyrillic},
    {0x2E80, 0x2FD5, S::Han},        {0x3005, 0x3005, S::Han},
    {0x3007, 0x3007, S::Han},        {0x3021, 0x3029, S::Han},
    {0x302A, 0x302D, S::Inherited},  {0x3038, 0x303B, S::Han},
    {0x3041, 0x3096, S::Hiragana},   {0x3099, 0x309A, S::Inherited},
    {0x309D, 0x309F, S::Hiragana},   {0x30A1, 0x30FA, S::Katakana},
    {0x30FD, 0x30FF, S::Katakana},   {0x3105, 0x312F, S::Bopomofo},
    {0x3131, 0x318E, S::Hangul},     {0x31A0, 0x31BF, S::Bopomofo},
    {0x31F0, 0x31FF, S::Katakana},   {0x3200, 0x321E, S::Hangul},
    {0x3260, 0x327E, S::Hangul},     {0x32D0, 0x32FE, S::Katakana},
    {0x3300, 0x3357, S::Katakana},   {0x3400, 0x4DBF, S::Han},
    {0x4E00, 0x9FFF, S::Han},        {0xA000, 0xA4CF, S::Yi},
    {0xA4D0, 0xA4FF, S::Lisu},       {0xA500, 0xA62B, S::Vai},
    {0xA640, 0xA69F, S::Cyrillic},   {0xA722, 0xA787, S::Latin},
    {0xA78B, 0xA7FF, S::Latin},      {0xA8E0, 0xA8FF, S::Devanagari},
    {0xA960, 0xA97F, S::Hangul},     {0xAB30, 0xAB5A, S::Latin},
    {0xAB5C, 0xAB64, S::Latin},      {0xAB65, 0xAB65, S::Greek},
    {0xAB66, 0xAB69, S::Latin},      {0xAB70, 0xABBF, S::Cherokee},
    {0xAC00, 0xD7A3, S::Hangul},     {0xD7B0, 0xD7FF, S::Hangul},
    {0xF900, 0xFAFF, S::Han},        {0xFB00, 0xFB06, S::Latin},
    {0xFB13, 0xFB17, S::Armenian},   {0xFB1D, 0xFB4F, S::Hebrew},
    {0xFB50, 0xFD3D, S::Arabic},     {0xFD40, 0xFDFF, S::Arabic},
    {0xFE00, 0xFE0F, S::Inherited},  {0xFE20, 0xFE2D, S::Inherited},
    {0xFE2E, 0xFE2F, S::Cyrillic},   {0xFE70, 0xFEFC, S::Arabic},
    {0xFF21, 0xFF3A, S::Latin},      {0xFF41, 0xFF5A, S::Latin},
    {0xFF66, 0xFF6F, S::Katakana},   {0xFF71, 0xFF9D, S::Katakana},
    {0xFFA0, 0xFFDC, S::Hangul},     {0x1B000, 0x1B000, S::Katakana},
    {0x1B001, 0x1B11F, S::Hiragana}, {0x20000, 0x2FA1F, S::Han},
    {0x30000, 0x323AF, S::Han},      {0xE0100, 0xE01EF, S::Inherited},
};

// Checks at compile time that each range has first <= last and starts after the previous one ends.
// script_of's binary search relies on this, and a duplicate or overlapping row fails the build
// through the static_assert below.
constexpr bool ordered() {
    for (std::size_t i = 0; i < std::size(kRanges); ++i) {
        if (kRanges[i].first > kRanges[i].last) return false;
        if (i > 0 && kRanges[i - 1].last >= kRanges[i].first) return false;
    }
    return true;
}
static_assert(ordered(), "the ranges must be ordered and apart");
// bit() shifts 1 left by the Script's value, and a shift of 64 or more on a 64-bit value is
// undefined, so Other must stay below 64.
static_assert(static_cast<unsigned>(Script::Other) < 64, "a ScriptSet holds 64 scripts");

// Each Script takes the bit at its enum value, so a set of scripts is a plain union of these bits.
constexpr std::uint64_t bit(Script s) {
    return std::uint64_t{1} << static_cast<unsigned>(s);
}

// The scripts written together in one language's text.
constexpr std::uint64_t kJapanese = bit(S::Han) | bit(S::Hiragana) | bit(S::Katakana);
// Hangul with Han counts as one writing system, but Hangul with Hiragana does not, since no single
// mask holds both.
constexpr std::uint64_t kKorean = bit(S::Han) | bit(S::Hangul);
constexpr std::uint64_t kChinese = bit(S::Han) | bit(S::Bopomofo);

}  // namespace

// upper_bound finds the first range starting above c, so the range just before it is the only one
// that can contain c. If c lies past that range's end, c is Common. Example: c = 0x00D7 finds
// {0x00D8, 0x00F6} and steps back to {0x00C0, 0x00D6}; since 0x00D7 > 0x00D6, the result is
// Common.
Script script_of(char32_t c) {
    const auto* it = std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                                      [](char32_t v, const Range& r) { return v < r.first; });
    // Reached when c lies below the first range's start of 0x0041, as a space or an ASCII digit
    // does.
    if (it == std::begin(kRanges)) return Script::Common;
    --it;
    return c <= it->last ? it->script : Script::Common;
}

// Returns a string literal, so the view never dangles. A value outside the listed enumerators
// falls through to the final return.
std::string_view name(Script s) {
    switch (s) {
        case S::Common:
            return "Common";
        case S::Inherited:
            return "Inherited";
        case S::Latin:
            return "Latin";
        case S::Greek:
            return "Greek";
        case S::Coptic:
            return "Coptic";
        case S::Cyrillic:
            return "Cyrillic";
        case S::Armenian:
            return "Armenian";
        case S::Georgian:
            return "Georgian";
        case S::Hebrew:
            return "Hebrew";
        case S::Arabic:
            return "Arabic";
        case S::Syriac:
            return "Syriac";
        case S::Thaana:
            return "Thaana";
        case S::Nko:
            return "NKo";
        case S::Devanagari:
            return "Devanagari";
        case S::Bengali:
            return "Bengali";
        case S::Gurmukhi:
            return "Gurmukhi";
        case S::Gujarati:
            return "Gujarati";
        case S::Oriya:
            return "Oriya";
        case S::Tamil:
            return "Tamil";
        case S::Telugu:
            return "Telugu";
        case S::Kannada:
            return "Kannada";
        case S::Malayalam:
            return "Malayalam";
        case S::Sinhala:
            return "Sinhala";
        case S::Thai:
            return "Thai";
        case S::Lao:
            return "Lao";
        case S::Tibetan:
            return "Tibetan";
        case S::Myanmar:
            return "Myanmar";
        case S::Khmer:
            return "Khmer";
        case S::Mongolian:
            return "Mongolian";
        case S::Ethiopic:
            return "Ethiopic";
        case S::Cherokee:
            return "Cherokee";
        case S::CanadianAboriginal:
            return "Canadian Aboriginal";
        case S::Ogham:
            return "Ogham";
        case S::Runic:
            return "Runic";
        case S::Tifinagh:
            return "Tifinagh";
        case S::Han:
            return "Han";
        case S::Hiragana:
            return "Hiragana";
        case S::Katakana:
            return "Katakana";
        case S::Bopomofo:
            return "Bopomofo";
        case S::Hangul:
            return "Hangul";
        case S::Yi:
            return "Yi";
        case S::Lisu:
            return "Lisu";
        case S::Vai:
            return "Vai";
        case S::Other:
            return "other script";
    }
    return "other script";
}

// Common and Inherited are dropped, so spaces, ASCII digits, most punctuation and combining marks
// never count as a second script next to the letters.
void ScriptSet::add(Script s) {
    if (s == Script::Common || s == Script::Inherited) return;
    bits_ |= bit(s);
}

// A mixed set passes when clearing one language's mask leaves nothing. Example: Han plus Hiragana
// clears under kJapanese and passes. Latin plus Han leaves Latin under every mask and fails.
// Hangul plus Katakana leaves Katakana under kKorean and Hangul under the other two masks, so it
// fails too.
bool ScriptSet::one_writing_system() const {
    // std::has_single_bit is false for 0, so the empty set, such as text of only punctuation and
    // spaces, needs its own test.
    if (std::has_single_bit(bits_) || bits_ == 0) return true;
    return (bits_ & ~kJapanese) == 0 || (bits_ & ~kKorean) == 0 || (bits_ & ~kChinese) == 0;
}

}  // namespace ordyn_velk::script
