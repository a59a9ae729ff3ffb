#include "ordyn_velk/tools/text.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <utf8proc.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ORDYN_UTF8_BLOCKS_AVX2 1
#endif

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

// Bytes a character that starts with `lead` takes (1 for anything that
// cannot start one).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The end of the last whole character of `p[0, end)`, text that is valid
// but for a last character it may leave open.
std::size_t whole_characters_end(const unsigned char* p, std::size_t end) {
    for (std::size_t start = end; start > 0 && end - start < 4;) {
        --start;
        if ((p[start] & 0xC0) != 0x80) return start + sequence_length(p[start]) > end ? start : end;
    }
    return end;
}

#if defined(ORDYN_UTF8_BLOCKS_AVX2)

// Checks 32 bytes at a time, each with the 3 before it, by three table
// lookups on the nibbles of each byte and the byte before it (every
// malformed pair sets a bit in all three), plus a test that the bytes that
// must continue a three- or four-byte character do.
constexpr std::uint8_t kTooShort = 1 << 0;   // a lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;    // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;   // past U+10FFFF
constexpr std::uint8_t kSurrogate = 1 << 4;  // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;  // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
constexpr std::uint8_t kOverlong4 = 1 << 6;  // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;   // a continuation after a continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) __m256i table(std::uint8_t a0, std::uint8_t a1, std::uint8_t a2,
                                              std::uint8_t a3, std::uint8_t a4, std::uint8_t a5,
                                              std::uint8_t a6, std::uint8_t a7, std::uint8_t a8,
                                              std::uint8_t a9, std::uint8_t a10, std::uint8_t a11,
                                              std::uint8_t a12, std::uint8_t a13, std::uint8_t a14,
                                              std::uint8_t a15) {
    const auto c = [](std::uint8_t v) { return static_cast<char>(v); };
    return _mm256_setr_epi8(c(a0), c(a1), c(a2), c(a3), c(a4), c(a5), c(a6), c(a7), c(a8), c(a9),
                            c(a10), c(a11), c(a12), c(a13), c(a14), c(a15), c(a0), c(a1), c(a2),
                            c(a3), c(a4), c(a5), c(a6), c(a7), c(a8), c(a9), c(a10), c(a11), c(a12),
                            c(a13), c(a14), c(a15));
}

struct BlockTables {
    __m256i byte_1_high, byte_1_low, byte_2_high, incomplete_above, low_nibble;
};

__attribute__((target("avx2"))) BlockTables block_tables() {
    BlockTables t;
    t.byte_1_high = table(
        // 0___: ASCII first
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        // 10__: a continuation first
        kTwoConts, kTwoConts, kTwoConts, kTwoConts,
        // 1100, 1101: a two-byte lead
        kTooShort | kOverlong2, kTooShort,
        // 1110: a three-byte lead; 1111: a four-byte one (or worse)
        kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
    t.byte_1_low =
        table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
              kCarry | kTooLarge, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
              kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000);
    constexpr std::uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
    t.byte_2_high = table(
        // ASCII second
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        // 1000, 1001, 101_: a continuation second
        kCont | kOverlong3 | kTooLarge1000 | kOverlong4, kCont | kOverlong3 | kTooLarge,
        kCont | kSurrogate | kTooLarge, kCont | kSurrogate | kTooLarge,
        // 11__: a lead second
        kTooShort, kTooShort, kTooShort, kTooShort);
    // A block whose last bytes start a character it does not finish.
    t.incomplete_above =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                         static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    t.low_nibble = _mm256_set1_epi8(0x0F);
    return t;
}

// The 32 bytes that end N bytes before the end of `input`, the first N of
// them from the end of `previous`.
template <int N>
__attribute__((target("avx2"))) __m256i shifted(__m256i input, __m256i previous) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - N);
}

// Nonzero lanes where `input`, read after `previous`, is not UTF-8.
__attribute__((target("avx2"))) __m256i block_errors(const BlockTables& t, __m256i input,
                                                     __m256i previous) {
    const __m256i prev1 = shifted<1>(input, previous);
    const __m256i high1 = _mm256_and_si256(_mm256_srli_epi16(prev1, 4), t.low_nibble);
    const __m256i low1 = _mm256_and_si256(prev1, t.low_nibble);
    const __m256i high2 = _mm256_and_si256(_mm256_srli_epi16(input, 4), t.low_nibble);
    const __m256i special =
        _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(t.byte_1_high, high1),
                                          _mm256_shuffle_epi8(t.byte_1_low, low1)),
                         _mm256_shuffle_epi8(t.byte_2_high, high2));
    // The second byte after a three- or four-byte lead, and the third after
    // a four-byte one, must be continuations: the lookups flag those pairs as
    // two continuations, and this flips exactly that bit back. (Less 0x60,
    // only a byte from E0 up keeps its high bit; less 0x70, from F0 up.)
    const __m256i third = _mm256_subs_epu8(shifted<2>(input, previous), _mm256_set1_epi8(0x60));
    const __m256i fourth = _mm256_subs_epu8(shifted<3>(input, previous), _mm256_set1_epi8(0x70));
    const __m256i must_continue =
        _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
    return _mm256_xor_si256(must_continue, special);
}

__attribute__((target("avx2"))) std::uint64_t lane_sum(__m256i counts) {
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    return static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
           static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
           static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
           static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
}

// Checks whole 64-byte blocks of `p[0, n)`, which starts at a character
// boundary, and counts their line feeds; how many bytes it vouches for, up
// to a character boundary. The rest (a block holding an error, a character
// the last block leaves open, the tail shorter than a block) is left to the
// byte-wise check, which finds where exactly an error is.
__attribute__((target("avx2"))) std::size_t check_blocks(const unsigned char* p, std::size_t n,
                                                         std::uint64_t& newlines) {
    constexpr std::size_t kBlock = 64;
    if (n < kBlock) return 0;
    const BlockTables t = block_tables();
    const __m256i line_feed = _mm256_set1_epi8('\n');
    __m256i previous = _mm256_setzero_si256();
    __m256i counts = _mm256_setzero_si256();  // each lane at most 2 per block
    std::size_t pending = 0;                  // blocks in `counts`
    std::uint64_t total = 0;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        __m256i errors;
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
            // All ASCII: wrong only when the block before left a character open.
            errors = _mm256_subs_epu8(previous, t.incomplete_above);
        } else {
            errors = _mm256_or_si256(block_errors(t, a, previous), block_errors(t, b, a));
        }
        if (!_mm256_testz_si256(errors, errors)) break;
        previous = b;
        counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(a, line_feed));
        counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(b, line_feed));
        if (++pending == 127) {
            total += lane_sum(counts);
            counts = _mm256_setzero_si256();
            pending = 0;
        }
    }
    newlines += total + lane_sum(counts);
    // Bytes past the last whole character vouched for hold no line feed.
    return whole_characters_end(p, i);
}

bool has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The same check on a whole 64-byte block at once, with the same tables
// (each 16-byte lane looks up in its own copy). Where an intrinsic has a
// masked form it is used with every lane kept: GCC 12's plain forms warn of
// an uninitialised operand.
#define ORDYN_WIDE __attribute__((target("avx2,avx512f,avx512bw,popcnt")))

struct WideTables {
    __m512i byte_1_high, byte_1_low, byte_2_high, incomplete_above, low_nibble;
};

ORDYN_WIDE __m512i widened(__m256i table) {
    return _mm512_maskz_broadcast_i32x4(0xFFFF, _mm256_castsi256_si128(table));
}

ORDYN_WIDE WideTables wide_tables() {
    const BlockTables t = block_tables();
    WideTables w;
    w.byte_1_high = widened(t.byte_1_high);
    w.byte_1_low = widened(t.byte_1_low);
    w.byte_2_high = widened(t.byte_2_high);
    // A block whose last bytes start a character it does not finish.
    alignas(64) std::uint8_t above[64];
    std::memset(above, 0xFF, sizeof above);
    above[61] = 0xF0 - 1;
    above[62] = 0xE0 - 1;
    above[63] = 0xC0 - 1;
    w.incomplete_above = _mm512_load_si512(above);
    w.low_nibble = _mm512_set1_epi8(0x0F);
    return w;
}

// The 64 bytes that end N bytes before the end of `input`, the first N of
// them from the end of `previous`.
template <int N>
ORDYN_WIDE __m512i wide_shifted(__m512i input, __m512i previous) {
    // Each 16-byte lane of `before` holds the 16 bytes before that lane.
    const __m512i before = _mm512_maskz_alignr_epi64(0xFF, input, previous, 6);
    return _mm512_alignr_epi8(input, before, 16 - N);
}

ORDYN_WIDE __m512i wide_block_errors(const WideTables& t, __m512i input, __m512i previous) {
    const __m512i prev1 = wide_shifted<1>(input, previous);
    const __m512i high1 = _mm512_and_si512(_mm512_srli_epi16(prev1, 4), t.low_nibble);
    const __m512i low1 = _mm512_and_si512(prev1, t.low_nibble);
    const __m512i high2 = _mm512_and_si512(_mm512_srli_epi16(input, 4), t.low_nibble);
    const __m512i special =
        _mm512_and_si512(_mm512_and_si512(_mm512_shuffle_epi8(t.byte_1_high, high1),
                                          _mm512_shuffle_epi8(t.byte_1_low, low1)),
                         _mm512_shuffle_epi8(t.byte_2_high, high2));
    const __m512i third =
        _mm512_subs_epu8(wide_shifted<2>(input, previous), _mm512_set1_epi8(0x60));
    const __m512i fourth =
        _mm512_subs_epu8(wide_shifted<3>(input, previous), _mm512_set1_epi8(0x70));
    const __m512i must_continue =
        _mm512_and_si512(_mm512_or_si512(third, fourth), _mm512_set1_epi8(static_cast<char>(0x80)));
    return _mm512_xor_si512(must_continue, special);
}

// check_blocks, a block a step.
ORDYN_WIDE std::size_t check_wide_blocks(const unsigned char* p, std::size_t n,
                                         std::uint64_t& newlines) {
    constexpr std::size_t kBlock = 64;
    if (n < kBlock) return 0;
    const WideTables t = wide_tables();
    const __m512i line_feed = _mm512_set1_epi8('\n');
    __m512i previous = _mm512_setzero_si512();
    std::uint64_t total = 0;
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        const __m512i block = _mm512_loadu_si512(p + i);
        // All ASCII: wrong only when the block before left a character open.
        const __m512i errors = _mm512_movepi8_mask(block) == 0
                                   ? _mm512_subs_epu8(previous, t.incomplete_above)
                                   : wide_block_errors(t, block, previous);
        if (_mm512_test_epi8_mask(errors, errors) != 0) break;
        previous = block;
        total += static_cast<std::uint64_t>(
            __builtin_popcountll(_mm512_cmpeq_epi8_mask(block, line_feed)));
    }
    newlines += total;
    // Bytes past the last whole character vouched for hold no line feed.
    return whole_characters_end(p, i);
}

#undef ORDYN_WIDE

bool has_avx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

#endif

std::atomic<detail::BlockCheck> g_block_check{detail::BlockCheck::Widest};

// The widest block check the processor has and may use; none elsewhere.
std::size_t check_blocks_if_any(std::string_view bytes, std::uint64_t& newlines) {
#if defined(ORDYN_UTF8_BLOCKS_AVX2)
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const detail::BlockCheck allowed = g_block_check.load(std::memory_order_relaxed);
    if (allowed == detail::BlockCheck::Widest && has_avx512())
        return check_wide_blocks(p, bytes.size(), newlines);
    if (allowed != detail::BlockCheck::None && has_avx2())
        return check_blocks(p, bytes.size(), newlines);
#endif
    (void)bytes;
    (void)newlines;
    return 0;
}

}  // namespace

namespace detail {
void use_block_check(BlockCheck widest) {
    g_block_check.store(widest, std::memory_order_relaxed);
}
}  // namespace detail

std::uint64_t count_byte(std::string_view bytes, char byte) {
    // Sixteen lanes compared at once; each lane counts at most 255 matches
    // before the lanes are added up (unsigned, so that 255 fits).
    typedef unsigned char Lanes __attribute__((vector_size(16)));
    const Lanes needle = Lanes{} + static_cast<unsigned char>(byte);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t total = 0;
    while (left >= 16) {
        Lanes counts{};
        const std::size_t blocks = std::min<std::size_t>(left / 16, 255);
        for (std::size_t b = 0; b < blocks; ++b) {
            Lanes v;
            std::memcpy(&v, p, 16);
            // A match is all ones: taking it away adds one.
            counts -= static_cast<Lanes>(v == needle);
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
    std::size_t done = 0;
    // Byte-wise, in slices small enough to stay in the first-level cache:
    // each is read from memory once, checked, then its line feeds counted
    // where it sits. False once an error was found.
    const auto bytewise = [&](std::size_t count) {
        constexpr std::size_t kSlice = 16 * 1024;
        const std::size_t stop = done + count;
        while (done < stop) {
            const std::string_view slice = bytes.substr(done, std::min(kSlice, stop - done));
            const std::size_t accepted = feed(slice);
            newlines += count_byte(slice.substr(0, accepted), '\n');
            done += accepted;
            if (accepted < slice.size()) return false;
        }
        return true;
    };
    // A character the last piece began is finished first; from a character
    // boundary on, whole blocks at once where the processor can.
    if (need_ > 0 &&
        !bytewise(std::min<std::size_t>(static_cast<std::size_t>(need_), bytes.size())))
        return done;
    if (ok_ && need_ == 0) done += check_blocks_if_any(bytes.substr(done), newlines);
    bytewise(bytes.size() - done);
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
