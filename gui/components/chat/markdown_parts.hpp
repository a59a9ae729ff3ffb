#pragma once
// A long reply is laid out in parts: cut where one block ends and the next
// begins, each part is prepared, parsed and laid out on its own, and only
// the parts in view are drawn. While a reply streams in, the parts before
// the last one are finished and keep their layouts; a new chunk lays out
// the last part only, so its cost does not grow with the reply.
//
// A reply shorter than `kPartSoft` is one part. A longer one is cut at the
// first block boundary past `kPartSoft` bytes (a blank line followed by an
// unindented line, or the next item of a top-level list); a part with no
// such boundary is cut at any line past `kPartHard` bytes, a code block or
// a table carrying on into the next part (its fence or header is repeated
// there), and a line longer than `kPartMax` bytes is cut inside.
//
// The cutting depends only on the text, not on how it arrived: a reply cut
// as it streams in gives the same parts as the same reply cut whole.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ordyn_gui::components::chat {

inline constexpr std::size_t kPartSoft = 2048;
inline constexpr std::size_t kPartHard = 16384;
inline constexpr std::size_t kPartMax = 65536;

struct PartCut {
    std::size_t at = 0;  // where the part begins in the text
    std::string prefix;  // the fence or table header it carries on
    bool operator==(const PartCut&) const = default;
};

class PartCutter {
  public:
    // Cuts what `text` added since the last call; `text` must be the last
    // call's text with more appended (start again with `reset`).
    void update(std::string_view text);
    void reset() { *this = PartCutter{}; }
    // Where each part begins; the first at 0. The last part runs to the
    // text's end and is the one a longer text may still change.
    const std::vector<PartCut>& cuts() const { return cuts_; }
    // The text of part `i` of `text`, its carried-on prefix first.
    std::string part_text(std::string_view text, std::size_t i) const;

  private:
    void line(std::string_view text, std::size_t begin, std::size_t end);
    void cut(std::size_t at, std::string prefix);

    std::vector<PartCut> cuts_{PartCut{}};
    std::size_t scanned_ = 0;  // the next line to look at begins here
    bool in_fence_ = false;
    char fence_char_ = 0;
    std::size_t fence_len_ = 0;
    std::string fence_opener_;
    std::string table_header_;  // header and separator lines while in a table
    std::string previous_line_;
    bool previous_blank_ = true;
    bool previous_item_ = false;  // a top-level list item or a line indented under one
};

// The cuts of a whole text.
std::vector<PartCut> cut_parts(std::string_view text);

}  // namespace ordyn_gui::components::chat
