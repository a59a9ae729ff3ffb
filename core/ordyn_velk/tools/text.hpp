#pragma once
// Text helpers of the local tools: UTF-8 checking and lossy decoding of a
// stream that arrives in pieces (whole texts: ordyn_velk/utf8.hpp), Unicode
// lower-casing and white space.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ordyn_velk::tools::text {

namespace detail {
// The widest block check Utf8Validator may use, where the processor has it
// (the widest by default); the tests run each.
enum class BlockCheck { Widest, Avx2, None };
void use_block_check(BlockCheck widest);
}  // namespace detail

// How often `byte` occurs in `bytes`.
std::uint64_t count_byte(std::string_view bytes, char byte);

// Checks a byte stream piece by piece. `feed` returns the number of bytes it
// accepted before the first error (all of them when the stream is still
// valid); once an error was seen it stays failed.
class Utf8Validator {
  public:
    std::size_t feed(std::string_view bytes);
    // The same, adding the number of line feeds among the accepted bytes to
    // `newlines`, in the same pass over memory (the count runs on each slice
    // while it is in the first-level cache).
    std::size_t feed(std::string_view bytes, std::uint64_t& newlines);
    // True when no error was seen and no character is left unfinished.
    bool at_boundary() const { return ok_ && need_ == 0; }
    bool ok() const { return ok_; }

  private:
    bool ok_ = true;
    int need_ = 0;                         // continuation bytes still expected
    unsigned char lo_ = 0x80, hi_ = 0xBF;  // range of the next continuation byte
};

// Lossy decoding of a byte stream that arrives in pieces; gives the same text
// as utf8::to_valid_lossy of the concatenation.
class LossyDecoder {
  public:
    // Appends the decoded text of `bytes` to `out`.
    void feed(std::string_view bytes, std::string& out);
    // Ends the stream: an unfinished character becomes one U+FFFD.
    void finish(std::string& out);

  private:
    unsigned char pending_[4] = {};
    int have_ = 0;  // bytes of the unfinished character held in pending_
    int need_ = 0;  // continuation bytes still expected
    unsigned char lo_ = 0x80, hi_ = 0xBF;
};

// Lower-cases every character (Unicode simple mapping, so a character stays
// one character; the final sigma folds to sigma so both forms match).
// Invalid UTF-8 is decoded lossily first.
std::string to_lower(std::string_view utf8);
std::u32string to_lower_u32(std::string_view utf8);

// Unicode White_Space.
bool is_unicode_space(char32_t c);
// Removes Unicode white space from both ends of valid UTF-8 text.
std::string_view trim_unicode(std::string_view utf8);

// The first code point of valid UTF-8 text and its length in bytes.
char32_t decode_one(std::string_view utf8, std::size_t& length);

}  // namespace ordyn_velk::tools::text
