#pragma once
// A long list whose rows differ in height, at the cost of what is in view:
// the rows in view are drawn and measured, and the cursor moves past the
// others by their heights (as last drawn, or estimated until then). A row
// is known by a key that stays with it; the row at the top of the view keeps
// its place on screen when rows above it change height (drawn for the first
// time, or at a new width), so what the reader looks at does not jump; a
// reader at the end stays at the end.
//
//   list.sync(keys, [&](std::size_t i) { return guess(rows[i]); });
//   BeginChild(...);
//   list.keep_anchor();                 // before anything else in the child
//   ...
//   list.draw([&](std::size_t i) { draw_row(rows[i]); });

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ordyn_gui::components {

class MeasuredList {
  public:
    // Brings the rows to `keys`, in list order: heights of rows already
    // known carry over, new rows start at `estimate(i)`.
    void sync(std::span<const std::uint64_t> keys,
              const std::function<float(std::size_t)>& estimate);
    // The same when the caller knows that the first `kept` rows are those
    // of the last sync, unchanged, and `tail` follows them: a long list that
    // grew at its end costs what was added, not its length.
    void sync(std::size_t kept, std::span<const std::uint64_t> tail,
              const std::function<float(std::size_t)>& estimate);
    // Moves the current window's view by what the rows above the anchor
    // grew or shrank since the last frame. Call right after the window's
    // Begin, before anything is drawn in it.
    void keep_anchor();
    // At the cursor, in a scrolling window: draws the rows in view with
    // `row(i)` and leaves the cursor below the whole list.
    void draw(const std::function<void(std::size_t)>& row);

    std::size_t size() const { return keys_.size(); }
    float height() const { return tops_.empty() ? 0.0f : tops_.back(); }

  private:
    void sum_heights(std::size_t from);
    std::size_t row_at(float y) const;
    std::optional<std::size_t> index_of(std::uint64_t key, std::size_t hint) const;

    std::vector<std::uint64_t> keys_;
    std::vector<float> heights_;  // each row's spacing below it included
    std::vector<float> tops_;     // running sums; one more than rows
    float list_top_ = 0;          // in the window's content, as last drawn
    std::uint64_t anchor_key_ = 0;
    std::size_t anchor_index_ = 0;  // where the anchor row was; checked before use
    float anchor_top_ = 0;          // the anchor row's top in the list when last drawn
    bool anchored_ = false;
    // The view was at the list's end when last drawn, and the list's height
    // its scroll range was made from then; the height it had when drawn.
    bool at_end_ = false;
    float base_height_ = 0;
    float drawn_height_ = 0;
};

}  // namespace ordyn_gui::components
