/*
 * Validates, repairs, trims and cuts UTF-8 byte strings. sequence_at checks one multi-byte
 * sequence against the lead_byte rules and reports how many bytes of a bad one to skip; decode_at
 * decodes only what that check accepted. The public readers build on that pair, while
 * valid_prefix_length repeats the checks inline and skips ASCII eight bytes at a time. The cutting
 * helpers only step over continuation bytes (10xxxxxx), so they keep characters whole in valid
 * text but do not validate it.
 */
#include "ordyn_velk/utf8.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace ordyn_velk::utf8 {

namespace {

// U+FFFD in UTF-8, written once for each maximal ill-formed subpart.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the ASCII run starting at `i`, eight bytes at a time.
std::size_t ascii_run(std::string_view s, std::size_t i) {
    const std::size_t start = i;
    const std::size_t n = s.size();
    while (i + 8 <= n) {
        std::uint64_t word;
        // memcpy reads eight bytes with no alignment rule. Any set high bit means a non-ASCII byte
        // in the word, and the rest is then scanned byte by byte.
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i - start;
}

// Looks at the sequence starting at `i` (a byte >= 0x80). Returns its length
// when it is well formed, else 0 and sets `bad` to the length of the maximal
// ill-formed subpart (at least 1).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& bad) {
    const std::optional<LeadByte> lead = lead_byte(static_cast<unsigned char>(s[i]));
    if (!lead) {
        bad = 1;
        return 0;
    }
    // Only the first continuation byte gets the narrowed range from lead_byte. After E0 it must be
    // A0-BF, which rejects E0 80 80, an overlong form of U+0000.
    const std::size_t len = static_cast<std::size_t>(lead->continuation) + 1;
    for (std::size_t k = 1; k < len; ++k) {
        // A sequence cut off by the end of the text counts its lead and the continuations already
        // seen as one bad part: for E2 82 at the end, bad is 2.
        if (i + k >= s.size()) {
            bad = k;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        const unsigned char l = k == 1 ? lead->lo : 0x80;
        const unsigned char h = k == 1 ? lead->hi : 0xBF;
        if (b < l || b > h) {
            // Setting bad = k leaves the offending byte unconsumed, so it can start the next
            // character. For E2 82 41, bad is 2 and the 41 is read again as 'A'.
            bad = k;
            return 0;
        }
    }
    return len;
}

// Decodes the valid sequence at `i` of length `len`.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t len) {
    const auto b = [&](std::size_t k) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]));
    };
    // The masks drop the lead's length bits and each continuation's 10 prefix: C3 A9 gives (0x03
    // << 6) | 0x29 = 0xE9.
    switch (len) {
        case 1:
            return b(0);
        case 2:
            return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        case 3:
            return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        default:
            return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) |
                   (b(3) & 0x3F);
    }
}

}  // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::optional<CodePoint> code_point_at(std::string_view bytes, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    // ASCII is returned directly. Other bytes go through the same check the lossy decoder uses, so
    // the two agree on what is well formed.
    if (b0 < 0x80) return CodePoint{b0, 1};
    std::size_t bad = 0;
    const std::size_t len = sequence_at(bytes, i, bad);
    if (len == 0) return std::nullopt;
    return CodePoint{decode_at(bytes, i, len), len};
}

bool is_valid(std::string_view bytes) {
    return valid_prefix_length(bytes) == bytes.size();
}

std::size_t valid_prefix_length(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII are skipped a word at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            const std::uint64_t high = word & 0x8080808080808080ULL;
            if (high == 0) {
                i += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) {
                // On little-endian machines the lowest set high bit belongs to the first non-ASCII
                // byte in memory order. For high = 0x0000008000000000, countr_zero gives 39, so
                // the four ASCII bytes before it are skipped. Elsewhere the byte loop below finds
                // that byte.
                i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::optional<LeadByte> lead = lead_byte(c);
        if (lead) {
            const auto len = static_cast<std::size_t>(lead->continuation) + 1;
            // The first continuation byte is checked against the lead's narrowed range and later
            // ones only for the 10xxxxxx pattern. The test i + len <= n comes first, so no byte
            // past the end is read.
            bool whole = i + len <= n && s[i + 1] >= lead->lo && s[i + 1] <= lead->hi;
            for (std::size_t k = 2; whole && k < len; ++k)
                whole = (s[i + k] & 0xC0) == 0x80;
            if (whole) {
                i += len;
                continue;
            }
        }
        // This is the offset of the first byte that does not start a whole, well-formed character.
        return i;
    }
    return n;
}

void append_lossy(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t run_start = i;
        // Copy the longest well-formed stretch in one go.
        std::size_t bad = 0;
        while (i < bytes.size()) {
            i += ascii_run(bytes, i);
            if (i >= bytes.size()) break;
            const std::size_t len = sequence_at(bytes, i, bad);
            // The inner loop stops at the first ill-formed part. Everything before it is appended
            // in one call, then one U+FFFD, and then `bad` bytes are skipped: "a" E2 82 "X" gives
            // "a", U+FFFD, "X".
            if (len == 0) break;
            i += len;
        }
        out.append(bytes.data() + run_start, i - run_start);
        if (i < bytes.size()) {
            out.append(kReplacement);
            i += bad;
        }
    }
}

std::string to_valid_lossy(std::string_view bytes) {
    std::string out;
    // Reserving the input size covers valid input exactly. Each replaced byte adds three bytes, so
    // the output can grow past it.
    out.reserve(bytes.size());
    append_lossy(out, bytes);
    return out;
}

std::string_view trim(std::string_view text) {
    // From the front: decode forward.
    std::size_t start = 0;
    while (start < text.size()) {
        const auto b = static_cast<unsigned char>(text[start]);
        if (b < 0x80) {
            // ASCII white space here is space and 0x09-0x0D. Other bytes are decoded and tested
            // with is_white_space, and an ill-formed sequence ends the trim.
            if (b != ' ' && (b < 0x09 || b > 0x0D)) break;
            ++start;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = sequence_at(text, start, bad);
        if (len == 0 || !is_white_space(decode_at(text, start, len))) break;
        start += len;
    }
    // From the back: find the start of the last character.
    std::size_t end = text.size();
    while (end > start) {
        const auto b = static_cast<unsigned char>(text[end - 1]);
        if (b < 0x80) {
            if (b != ' ' && (b < 0x09 || b > 0x0D)) break;
            --end;
            continue;
        }
        // Steps back over at most three continuation bytes to find a lead, never going before
        // `start`. The sequence found must end exactly at `end`: for U+3000 (E3 80 80), lead is
        // end - 3.
        std::size_t lead = end - 1;
        while (lead > start && end - lead < 4 &&
               (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
            --lead;
        }
        std::size_t bad = 0;
        const std::size_t len = sequence_at(text, lead, bad);
        if (len != end - lead || !is_white_space(decode_at(text, lead, len))) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

std::size_t floor_char_boundary(std::string_view text, std::size_t max_bytes) {
    if (max_bytes >= text.size()) return text.size();
    std::size_t n = max_bytes;
    // text[n] exists because max_bytes < size here. Moving n back while text[n] is a continuation
    // byte puts the cut before a character's lead: for "é" (C3 A9) and max_bytes 1, n becomes 0.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

std::string elide_bytes(std::string_view text, std::size_t max_bytes, std::string_view mark) {
    // The mark is added on top of the cut prefix, so the result can be longer than max_bytes.
    if (text.size() <= max_bytes) return std::string(text);
    std::string out(prefix_bytes(text, max_bytes));
    out += mark;
    return out;
}

std::string_view suffix_bytes(std::string_view text, std::size_t max_bytes) {
    if (max_bytes >= text.size()) return text;
    std::size_t start = text.size() - max_bytes;
    // This moves forward instead, so the result may be shorter than max_bytes. If the whole tail
    // is continuation bytes, it is empty.
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        ++start;
    return text.substr(start);
}

std::size_t char_prefix_bytes(std::string_view text, std::size_t max_chars) {
    std::size_t i = 0;
    for (std::size_t chars = 0; chars < max_chars && i < text.size(); ++chars) {
        // Each character takes its first byte, whatever that byte is, plus every continuation byte
        // after it. A stray continuation byte at the very start therefore joins the first
        // character.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

std::string elide(std::string_view text, std::size_t max_chars) {
    const std::size_t bytes = char_prefix_bytes(text, max_chars);
    // Nothing is cut, and no ellipsis added, when the first max_chars characters already cover the
    // whole text.
    if (bytes >= text.size()) return std::string(text);
    std::string out(text.substr(0, bytes));
    out += "\u2026";
    return out;
}

std::string display_text(std::string_view raw, std::size_t max_chars, bool keep_lines) {
    // Only what can be shown is made valid: a huge value costs its prefix.
    const std::size_t window = 4 * max_chars + 4;
    std::string text = elide(to_valid_lossy(prefix_bytes(raw, window)), max_chars);
    // Adds the ellipsis when the window cut raw but elide added none, as when prefix_bytes cut
    // back to nothing. The ends_with test keeps it from being doubled.
    if (raw.size() > window && !text.ends_with("\u2026")) text += "\u2026";
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes below 0x20 and 0x7F never occur inside a multi-byte sequence, so replacing them
        // byte by byte leaves every character whole.
        if ((u < 0x20 && !(keep_lines && c == '\n')) || u == 0x7f) c = ' ';
    }
    return text;
}

}  // namespace ordyn_velk::utf8
