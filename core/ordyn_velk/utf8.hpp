#pragma once
// UTF-8 helpers for text that arrives from the network: bytes are made into
// valid text (bad sequences become U+FFFD), trimmed of Unicode white space,
// and cut only where a character starts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace ordyn_velk::utf8 {

// Equal when only the case of ASCII letters differs (provider words and
// other protocol names; other characters must match exactly).
inline bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// True when every byte is ASCII; a word at a time, for the common case.
inline bool is_ascii(std::string_view bytes) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::uint64_t acc = 0;
    std::uint64_t word;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::memcpy(&word, p + i, 8);
        acc |= word;
    }
    if (i < n) {
        if (n >= 8) {
            std::memcpy(&word, p + n - 8, 8);
            acc |= word;
        } else {
            for (; i < n; ++i)
                acc |= static_cast<unsigned char>(p[i]);
        }
    }
    return (acc & 0x8080808080808080ULL) == 0;
}

// What a byte that starts a character of two to four bytes asks of the
// bytes after it: how many continuation bytes, and the range the first of
// them must lie in (narrower than 0x80-0xBF after E0, ED, F0 and F4, which
// keeps out overlongs, surrogates and code points past U+10FFFF). Every
// later continuation byte lies in 0x80-0xBF.
struct LeadByte {
    int continuation = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
};

// The rule for `b`, or none when `b` cannot start such a character (ASCII,
// a continuation byte, C0, C1, F5-FF).
constexpr std::optional<LeadByte> lead_byte(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return LeadByte{1};
    if (b == 0xE0) return LeadByte{2, 0xA0};
    if (b == 0xED) return LeadByte{2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return LeadByte{2};
    if (b == 0xF0) return LeadByte{3, 0x90};
    if (b == 0xF4) return LeadByte{3, 0x80, 0x8F};
    if (b >= 0xF1 && b <= 0xF3) return LeadByte{3};
    return std::nullopt;
}

// A character read from UTF-8: its code point and its length in bytes.
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 0;
};

// The character that starts at byte `i` of `bytes` (i < bytes.size()); none
// when no well-formed character starts there (an overlong, a surrogate, a
// value past U+10FFFF, a stray or missing continuation byte). A reader that
// goes on steps one byte.
std::optional<CodePoint> code_point_at(std::string_view bytes, std::size_t i);

// True for the characters Unicode calls white space.
bool is_white_space(char32_t c);

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or code
// points past U+10FFFF).
bool is_valid(std::string_view bytes);

// The length of the longest well-formed prefix of `bytes`.
std::size_t valid_prefix_length(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD, one replacement
// per maximal ill-formed subpart (the rule browsers and most runtimes use).
std::string to_valid_lossy(std::string_view bytes);

// Appends the lossy decoding of `bytes` to `out`.
void append_lossy(std::string& out, std::string_view bytes);

// The UTF-8 form of a code point: one to four bytes, followed by a zero so
// that `bytes.data()` is also a C string.
struct Encoded {
    std::array<char, 5> bytes{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {bytes.data(), size}; }
};

// The UTF-8 form of `cp`; a surrogate or a value past U+10FFFF, which have
// none, gives U+FFFD instead.
constexpr Encoded encoded(char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    const auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    Encoded e;
    if (cp < 0x80) {
        e.bytes[0] = byte(cp);
        e.size = 1;
    } else if (cp < 0x800) {
        e.bytes[0] = byte(0xC0 | (cp >> 6));
        e.bytes[1] = byte(0x80 | (cp & 0x3F));
        e.size = 2;
    } else if (cp < 0x10000) {
        e.bytes[0] = byte(0xE0 | (cp >> 12));
        e.bytes[1] = byte(0x80 | ((cp >> 6) & 0x3F));
        e.bytes[2] = byte(0x80 | (cp & 0x3F));
        e.size = 3;
    } else {
        e.bytes[0] = byte(0xF0 | (cp >> 18));
        e.bytes[1] = byte(0x80 | ((cp >> 12) & 0x3F));
        e.bytes[2] = byte(0x80 | ((cp >> 6) & 0x3F));
        e.bytes[3] = byte(0x80 | (cp & 0x3F));
        e.size = 4;
    }
    return e;
}

// Appends the UTF-8 form of `cp` to `out` (U+FFFD for a surrogate or a value
// past U+10FFFF).
inline void append_code_point(std::string& out, char32_t cp) {
    out += encoded(cp).view();
}

// The UTF-8 form of `cp` (U+FFFD for a surrogate or a value past U+10FFFF).
inline std::string encode(char32_t cp) {
    std::string out;
    append_code_point(out, cp);
    return out;
}

// `text` without Unicode white space at either end.
std::string_view trim(std::string_view text);

// The largest n <= max_bytes such that text[0, n) ends on a character
// boundary of the valid UTF-8 `text`.
std::size_t floor_char_boundary(std::string_view text, std::size_t max_bytes);

// The first `max_bytes` bytes of `text`, cut back to a character boundary.
inline std::string_view prefix_bytes(std::string_view text, std::size_t max_bytes) {
    return text.substr(0, floor_char_boundary(text, max_bytes));
}

// `text` when it is at most `max_bytes` long; otherwise its first
// `max_bytes` bytes cut back to a character boundary, then `mark`.
std::string elide_bytes(std::string_view text, std::size_t max_bytes,
                        std::string_view mark = "\u2026");

// The last `max_bytes` bytes of `text`, the start moved forward to a
// character boundary (so possibly fewer bytes).
std::string_view suffix_bytes(std::string_view text, std::size_t max_bytes);

// The byte length of the first `max_chars` characters of `text` (a character
// is a lead byte with its continuation bytes; ill-formed bytes count one each).
std::size_t char_prefix_bytes(std::string_view text, std::size_t max_chars);

// The first `max_chars` characters of `text`.
inline std::string_view first_chars(std::string_view text, std::size_t max_chars) {
    return text.substr(0, char_prefix_bytes(text, max_chars));
}

// The first `max_chars` characters of `text`, then "\u2026" when it was longer.
std::string elide(std::string_view text, std::size_t max_chars);

// Outside text made fit to draw: ill-formed UTF-8 replaced, control
// characters (line breaks too, unless `keep_lines`) turned into spaces, at
// most `max_chars` characters and then "\u2026".
std::string display_text(std::string_view raw, std::size_t max_chars, bool keep_lines = false);

// True when `text` is empty after trimming Unicode white space.
inline bool blank(std::string_view text) {
    return trim(text).empty();
}

// `trim` as an owned string, for fields sent on as typed.
inline std::string trimmed(std::string_view text) {
    return std::string(trim(text));
}

}  // namespace ordyn_velk::utf8
