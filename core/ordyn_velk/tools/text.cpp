#include "ordyn_velk/tools/text.hpp"

#include <algorithm>
#include <cstring>

#include <utf8proc.h>

#include "ordyn_velk/utf8.hpp"

namespace ordyn_velk::tools::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Sets how many continuation bytes a lead byte wants and the range of the
// first one; false for a byte that can never start a character.
bool classify_lead(unsigned char c, int& need, unsigned char& lo, unsigned char& hi) {
    const std::optional<utf8::LeadByte> lead = utf8::lead_byte(c);
    if (!lead) return false;
    need = lead->continuation;
    lo = lead->lo;
    hi = lead->hi;
    return true;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
// Length of the run of ASCII bytes at the start of [p, end).
std::size_t ascii_run(const unsigned char* p, const unsigned char* end) {
    const unsigned char* q = p;
    while (end - q >= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, q, 8);
        std::memcpy(&b, q + 8, 8);
        if ((a | b) & kHighBits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // The lowest set high bit marks the first byte that is not ASCII.
            if (a & kHighBits)
                return static_cast<std::size_t>(q - p) + (__builtin_ctzll(a & kHighBits) >> 3);
            return static_cast<std::size_t>(q - p) + 8 + (__builtin_ctzll(b & kHighBits) >> 3);
#else
            break;
#endif
        }
        q += 16;
    }
    while (q < end && *q < 0x80)
        ++q;
    return static_cast<std::size_t>(q - p);
}

template <class Fn>
void for_each_code_point(std::string_view valid, Fn&& fn) {
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(valid.data());
    auto left = static_cast<utf8proc_ssize_t>(valid.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) return;  // cannot happen on valid input
        fn(cp);
        p += n;
        left -= n;
    }
}

char32_t lower_one(utf8proc_int32_t cp) {
    auto lower = utf8proc_tolower(cp);
    if (lower == 0x03C2) lower = 0x03C3;  // final sigma matches sigma
    return static_cast<char32_t>(lower);
}

}  // namespace

std::uint64_t count_byte(std::string_view bytes, char byte) {
    // Sixteen lanes compared at once; each lane counts at most 255 matches
    // before the lanes are added up.
    typedef signed char Lanes __attribute__((vector_size(16)));
    const Lanes needle = Lanes{} + static_cast<signed char>(byte);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t total = 0;
    while (left >= 16) {
        Lanes counts{};
        const std::size_t blocks = std::min<std::size_t>(left / 16, 255);
        for (std::size_t b = 0; b < blocks; ++b) {
            Lanes v;
            std::memcpy(&v, p, 16);
            counts -= (v == needle);
            p += 16;
        }
        left -= blocks * 16;
        unsigned char lanes[16];
        std::memcpy(lanes, &counts, 16);
        for (const unsigned char c : lanes)
            total += c;
    }
    for (; left > 0; --left)
        total += *p++ == byte;
    return total;
}

std::size_t Utf8Validator::feed(std::string_view bytes, std::uint64_t& newlines) {
    // Slices small enough to stay in the first-level cache: each is read
    // from memory once, checked, then its line feeds counted where it sits.
    constexpr std::size_t kSlice = 16 * 1024;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::string_view slice = bytes.substr(done, kSlice);
        const std::size_t accepted = feed(slice);
        newlines += count_byte(slice.substr(0, accepted), '\n');
        done += accepted;
        if (accepted < slice.size()) break;
    }
    return done;
}

std::size_t Utf8Validator::feed(std::string_view bytes) {
    if (!ok_) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (need_ == 0) {
            i += ascii_run(p + i, p + n);
            if (i >= n) break;
            // The common two-byte character, whole in this piece, at once.
            if (p[i] >= 0xC2 && p[i] <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                i += 2;
                continue;
            }
            if (!classify_lead(p[i], need_, lo_, hi_)) {
                ok_ = false;
                need_ = 0;
                return i;
            }
            ++i;
        } else {
            const unsigned char c = p[i];
            if (c < lo_ || c > hi_) {
                ok_ = false;
                return i;
            }
            lo_ = 0x80;
            hi_ = 0xBF;
            --need_;
            ++i;
        }
    }
    return n;
}

void LossyDecoder::feed(std::string_view bytes, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        if (need_ == 0) {
            const std::size_t run = ascii_run(p + i, p + n);
            out.append(bytes.data() + i, run);
            i += run;
            if (i >= n) break;
            if (classify_lead(p[i], need_, lo_, hi_)) {
                pending_[0] = p[i];
                have_ = 1;
            } else {
                need_ = 0;
                out += kReplacement;
            }
            ++i;
        } else {
            const unsigned char c = p[i];
            if (c < lo_ || c > hi_) {
                // The started character ends here; the byte starts anew.
                out += kReplacement;
                have_ = 0;
                need_ = 0;
                continue;
            }
            pending_[have_++] = c;
            lo_ = 0x80;
            hi_ = 0xBF;
            if (--need_ == 0) {
                out.append(reinterpret_cast<const char*>(pending_),
                           static_cast<std::size_t>(have_));
                have_ = 0;
            }
            ++i;
        }
    }
}

void LossyDecoder::finish(std::string& out) {
    if (have_ > 0) out += kReplacement;
    have_ = 0;
    need_ = 0;
}

std::string to_lower(std::string_view utf8) {
    const std::string valid = utf8::to_valid_lossy(utf8);
    std::string out;
    out.reserve(valid.size());
    for_each_code_point(valid, [&](utf8proc_int32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp));
        } else {
            utf8::append_code_point(out, static_cast<char32_t>(lower_one(cp)));
        }
    });
    return out;
}

std::u32string to_lower_u32(std::string_view utf8) {
    const std::string valid = utf8::to_valid_lossy(utf8);
    std::u32string out;
    out.reserve(valid.size());
    for_each_code_point(valid, [&](utf8proc_int32_t cp) { out.push_back(lower_one(cp)); });
    return out;
}

bool is_unicode_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

char32_t decode_one(std::string_view utf8, std::size_t& length) {
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                    static_cast<utf8proc_ssize_t>(utf8.size()), &cp);
    if (n <= 0) {
        length = utf8.empty() ? 0 : 1;
        return 0xFFFD;
    }
    length = static_cast<std::size_t>(n);
    return static_cast<char32_t>(cp);
}

std::string_view trim_unicode(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t len = 0;
        if (!is_unicode_space(decode_one(utf8.substr(begin), len))) break;
        begin += len;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80)
            --start;
        std::size_t len = 0;
        if (!is_unicode_space(decode_one(utf8.substr(start, end - start), len))) break;
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

}  // namespace ordyn_velk::tools::text
