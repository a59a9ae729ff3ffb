#pragma once
// The text of the reply (or its reasoning) as it streams in. It only grows
// during a turn; anything else (cleared, taken, set) starts a new
// generation, so that a reader who copied it last frame can copy only what
// was appended since, whatever the reply's length. It holds at most
// `kStreamTextCap` bytes: what arrives beyond is counted, not kept.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::app {

// A reply longer than any a model writes (the largest output limits are
// about 128,000 tokens, some 512 KiB of text) by a wide margin: a server
// that sends more is broken or hostile, and the rest is cut rather than
// kept, laid out and drawn.
inline constexpr std::size_t kStreamTextCap = 4u << 20;

// Makes room for `adding` more bytes of a streaming text. A string that
// doubles its buffer copies the whole text (and touches every page of a new
// block) in the one frame that crosses the size: milliseconds for a reply of
// a few MiB. Past a small size the buffer is made as large as the cap once,
// so the chunks after only fill it; pages are taken as they are written.
inline void reserve_for_stream(std::string& text, std::size_t adding) {
    constexpr std::size_t kReserveFrom = 64u << 10;
    const std::size_t need = text.size() + adding;
    if (need > text.capacity() && need > kReserveFrom) text.reserve(std::max(need, kStreamTextCap));
}

// A finished reply as the transcript keeps it, streamed or loaded from the
// server: at most `kStreamTextCap` bytes (ending on a character boundary)
// and, when anything was cut, a last line saying how much. `cut_before`:
// bytes already left out while the reply streamed.
void cut_reply(std::string& text, std::uint64_t cut_before = 0);

class StreamText {
  public:
    StreamText() = default;
    StreamText(std::string text) { assign(std::move(text)); }        // NOLINT: a text
    StreamText(const char* text) : StreamText(std::string(text)) {}  // NOLINT
    StreamText& operator=(std::string text) {
        assign(std::move(text));
        return *this;
    }
    StreamText& operator=(const char* text) { return *this = std::string(text); }

    // Appends what fits under the cap (ending on a character boundary);
    // returns the part that did not fit.
    std::string_view append(std::string_view more) {
        const std::size_t room = kStreamTextCap - std::min(text_.size(), kStreamTextCap);
        std::size_t take = std::min(room, more.size());
        if (take < more.size()) take = ordyn_velk::utf8::floor_char_boundary(more, take);
        reserve_for_stream(text_, take);
        text_.append(more.substr(0, take));
        cut_ += more.size() - take;
        return more.substr(take);
    }
    StreamText& operator+=(std::string_view more) {
        (void)append(more);
        return *this;
    }
    void clear() { assign({}); }
    // The text, leaving this empty.
    std::string take() {
        std::string out = std::exchange(text_, {});
        assign({});
        return out;
    }

    const std::string& str() const { return text_; }
    operator const std::string&() const { return text_; }  // NOLINT: reads as its text
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }
    // Bytes that arrived beyond the cap since the generation began.
    std::uint64_t cut() const { return cut_; }
    std::uint64_t generation() const { return generation_; }

    friend bool operator==(const StreamText& a, std::string_view b) { return a.text_ == b; }
    friend std::ostream& operator<<(std::ostream& o, const StreamText& t) { return o << t.text_; }

  private:
    void assign(std::string text) {
        static std::atomic<std::uint64_t> next{1};
        text_ = std::move(text);
        const std::size_t whole = text_.size();
        if (whole > kStreamTextCap)
            text_.resize(ordyn_velk::utf8::floor_char_boundary(text_, kStreamTextCap));
        cut_ = whole - text_.size();
        generation_ = next.fetch_add(1, std::memory_order_relaxed);
    }

    std::string text_;
    std::uint64_t cut_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace ordyn_gui::app
