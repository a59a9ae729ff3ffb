#pragma once
// The one incremental server-sent-event parser: bytes in, items out. Both
// event streams (chat turn, goal step) cut their bodies with it.
//
// A block ends at a blank line ("\n\n", or the same with "\r\n"). Pieces may
// split a block anywhere, the blank line included; a block's items come out
// only once it is complete. Inside a block:
//   "event:" sets the event name (trimmed); it applies to the next data line
//            only, in this block or a later one;
//   "data:"  yields one Data item with the trimmed text and the current name,
//            then clears the name;
//   ":"      yields a Comment item;
//   anything else is ignored.
// Text is made valid UTF-8 (bad sequences become U+FFFD). One unfinished
// block may hold at most `max_pending_bytes`; past that the parser fails
// rather than grow without bound.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ordyn_gui::client {

// A non-owning reference to a callable, cheap to pass on every item.
template <class Sig>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
  public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                                std::is_invocable_r_v<R, F&, Args...>>>
    FunctionRef(F&& f)  // NOLINT: implicit on purpose
        : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          call_([](void* o, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
          }) {}
    R operator()(Args... args) const { return call_(obj_, std::forward<Args>(args)...); }

  private:
    void* obj_;
    R (*call_)(void*, Args...);
};

struct SseItem {
    enum class Kind { Data, Comment };
    Kind kind = Kind::Data;
    std::string_view event;  // the name in force for this data line ("" when none)
    std::string_view data;   // the trimmed data text (Data only)
};

// Receives the items of each completed block in order; false stops the parser.
using SseSink = FunctionRef<bool(const SseItem&)>;

class SseParser {
  public:
    static constexpr std::size_t kMaxPendingBytes = 16u * 1024u * 1024u;

    enum class Status {
        Ok,        // ready for more
        Stopped,   // the sink said stop; later input is ignored
        TooLarge,  // an unfinished block passed the limit; later input is ignored
    };

    explicit SseParser(std::size_t max_pending_bytes = kMaxPendingBytes)
        : max_pending_(max_pending_bytes) {}

    Status feed(std::string_view bytes, SseSink sink);

    Status status() const { return status_; }
    // Bytes held for the block not finished yet.
    std::size_t pending_bytes() const { return pending_.size(); }

  private:
    struct Span {
        std::size_t offset;
        std::size_t length;
    };
    // Runs the lines of one complete block; false when the sink said stop.
    bool run_block(std::string_view block, SseSink sink);
    // Runs one line (without its line end); false when the sink said stop.
    // `known_valid`: the bytes were already checked as UTF-8.
    bool run_line(std::string_view line, bool known_valid, SseSink sink);

    std::size_t max_pending_;
    Status status_ = Status::Ok;
    std::string pending_;         // the unfinished block, from its first byte
    std::size_t line_start_ = 0;  // where its unfinished last line starts
    std::string event_;           // the last event name seen
    bool has_event_ = false;      // whether it is still in force
    std::string scratch_;         // data text repaired to valid UTF-8
    std::string name_scratch_;
    std::vector<Span> lines_;  // the lines of the block being cut from a piece
};

}  // namespace ordyn_gui::client
