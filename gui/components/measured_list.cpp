#include "components/measured_list.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

namespace ordyn_gui::components {

void MeasuredList::sync(std::span<const std::uint64_t> keys,
                        const std::function<float(std::size_t)>& estimate) {
    const auto [ours, theirs] = std::mismatch(keys_.begin(), keys_.end(), keys.begin(), keys.end());
    if (ours == keys_.end() && theirs == keys.end()) return;
    const auto kept = static_cast<std::size_t>(theirs - keys.begin());
    sync(kept, keys.subspan(kept), estimate);
}

void MeasuredList::sync(std::size_t kept, std::span<const std::uint64_t> tail,
                        const std::function<float(std::size_t)>& estimate) {
    kept = std::min(kept, keys_.size());
    // Rows of the old tail that come back (a reload, rows moved) keep their
    // heights; the lookup is built only over that tail, and only when a key
    // is not found where the walk expects it.
    std::unordered_map<std::uint64_t, std::size_t> old_place;
    bool mapped = false;
    std::vector<float> heights(tail.size());
    std::size_t at = kept;
    for (std::size_t j = 0; j < tail.size(); ++j) {
        std::optional<std::size_t> old;
        if (at < keys_.size() && keys_[at] == tail[j]) {
            old = at;
        } else if (at < keys_.size()) {
            if (!mapped) {
                old_place.reserve(keys_.size() - kept);
                for (std::size_t i = kept; i < keys_.size(); ++i)
                    old_place.emplace(keys_[i], i);
                mapped = true;
            }
            if (const auto it = old_place.find(tail[j]); it != old_place.end()) old = it->second;
        }
        if (old) at = *old + 1;
        heights[j] = old ? heights_[*old] : estimate(kept + j);
    }
    keys_.resize(kept);
    keys_.insert(keys_.end(), tail.begin(), tail.end());
    heights_.resize(kept);
    heights_.insert(heights_.end(), heights.begin(), heights.end());
    sum_heights(kept);
}

void MeasuredList::sum_heights(std::size_t from) {
    tops_.resize(heights_.size() + 1);
    from = std::min(from, heights_.size());
    float y = from == 0 ? 0.0f : tops_[from - 1] + heights_[from - 1];
    for (std::size_t i = from; i < heights_.size(); ++i) {
        tops_[i] = y;
        y += heights_[i];
    }
    tops_.back() = y;
}

std::optional<std::size_t> MeasuredList::index_of(std::uint64_t key, std::size_t hint) const {
    if (hint < keys_.size() && keys_[hint] == key) return hint;
    const auto it = std::find(keys_.begin(), keys_.end(), key);
    if (it == keys_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - keys_.begin());
}

std::size_t MeasuredList::row_at(float y) const {
    if (heights_.empty()) return 0;
    const auto end = tops_.begin() + static_cast<std::ptrdiff_t>(heights_.size());
    const auto it = std::upper_bound(tops_.begin(), end, y);
    return it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
}

void MeasuredList::keep_anchor(float below_change) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    float d = 0;
    if (at_end_) {
        // A reader at the end stays there: the view moves by what the list
        // grew beyond the height its scroll range was made from, and what
        // follows the list by its own change.
        d = height() - base_height_ + below_change;
    } else if (anchored_) {
        const auto at = index_of(anchor_key_, anchor_index_);
        if (!at) return;
        // How far the anchor row moved within the list; scrolling since is
        // the reader's own and stays.
        const float to = std::max(w->Scroll.y + tops_[*at] - anchor_top_, 0.0f);
        d = to - w->Scroll.y;
    }
    anchored_ = at_end_ = false;
    if (std::fabs(d) <= 0.5f) return;
    // The scroll range the toolkit knows is the one of the list as last
    // drawn; what the list changed since (new rows) is added to it.
    const float limit = std::max(w->ScrollMax.y + height() - drawn_height_ + below_change, 0.0f);
    const float to = std::clamp(w->Scroll.y + d, 0.0f, limit);
    d = to - w->Scroll.y;
    // Nothing is drawn yet: the scroll and the cursor it placed move as one.
    w->Scroll.y = to;
    w->DC.CursorPos.y -= d;
    w->DC.CursorStartPos.y -= d;
    w->DC.CursorMaxPos.y -= d;
    w->DC.CursorPosPrevLine.y -= d;
    w->DC.IdealMaxPos.y -= d;
}

void MeasuredList::draw(const std::function<void(std::size_t)>& row) {
    list_top_ = ImGui::GetCursorPosY();
    // A window that shows nothing this frame (its first, while it finds its
    // size; collapsed) would measure every row as empty, and lay out as many
    // rows as fit its height at that: the rows keep the heights they have.
    if (ImGui::GetCurrentWindow()->SkipItems) {
        ImGui::SetCursorPosY(list_top_ + height());
        return;
    }
    const float scroll = ImGui::GetScrollY();
    // The scroll range comes from the height the list had when last drawn.
    const float max_scroll = ImGui::GetScrollMaxY();
    at_end_ = !keys_.empty() && max_scroll > 0.5f && scroll >= max_scroll - 1.0f;
    base_height_ = drawn_height_;
    const float view_bottom = scroll + ImGui::GetWindowHeight();
    std::size_t first_changed = heights_.size();
    std::size_t i = row_at(scroll - list_top_);
    if (!heights_.empty()) ImGui::SetCursorPosY(list_top_ + tops_[i]);
    for (; i < heights_.size() && ImGui::GetCursorPosY() < view_bottom; ++i) {
        const float y = ImGui::GetCursorPosY();
        row(i);
        const float h = ImGui::GetCursorPosY() - y;
        if (h != heights_[i]) {
            heights_[i] = h;
            first_changed = std::min(first_changed, i);
        }
    }
    if (first_changed < heights_.size()) sum_heights(first_changed);
    drawn_height_ = height();
    ImGui::SetCursorPosY(list_top_ + height());
    // The row at the view's top, and where it is, for the next frame.
    anchored_ = !keys_.empty() && scroll > list_top_;
    if (anchored_) {
        const std::size_t top = row_at(scroll - list_top_);
        anchor_key_ = keys_[top];
        anchor_index_ = top;
        anchor_top_ = tops_[top];
    }
}

}  // namespace ordyn_gui::components
