#include "components/measured_list.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace ordyn_gui::components {

void MeasuredList::sync(std::span<const std::uint64_t> keys,
                        const std::function<float(std::size_t)>& estimate) {
    if (std::equal(keys.begin(), keys.end(), keys_.begin(), keys_.end())) return;
    std::vector<float> heights(keys.size());
    std::unordered_map<std::uint64_t, std::size_t> place;
    place.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto old = place_.find(keys[i]);
        heights[i] = old != place_.end() ? heights_[old->second] : estimate(i);
        place.emplace(keys[i], i);
    }
    keys_.assign(keys.begin(), keys.end());
    place_ = std::move(place);
    heights_ = std::move(heights);
    sum_heights();
}

void MeasuredList::sum_heights() {
    tops_.resize(heights_.size() + 1);
    float y = 0;
    for (std::size_t i = 0; i < heights_.size(); ++i) {
        tops_[i] = y;
        y += heights_[i];
    }
    tops_.back() = y;
}

std::size_t MeasuredList::row_at(float y) const {
    if (heights_.empty()) return 0;
    const auto end = tops_.begin() + static_cast<std::ptrdiff_t>(heights_.size());
    const auto it = std::upper_bound(tops_.begin(), end, y);
    return it == tops_.begin() ? 0 : static_cast<std::size_t>(it - tops_.begin()) - 1;
}

void MeasuredList::keep_anchor() {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    float d = 0;
    if (at_end_) {
        // A reader at the end stays there: the view moves by what the list
        // grew beyond the height its scroll range was made from.
        d = height() - base_height_;
    } else if (anchored_) {
        const auto it = place_.find(anchor_key_);
        if (it == place_.end()) return;
        // How far the anchor row moved within the list; scrolling since is
        // the reader's own and stays.
        const float to = std::max(w->Scroll.y + tops_[it->second] - anchor_top_, 0.0f);
        d = to - w->Scroll.y;
    }
    anchored_ = at_end_ = false;
    if (std::fabs(d) <= 0.5f) return;
    // The scroll range the toolkit knows is the one of the list as last
    // drawn; what the list changed since (new rows) is added to it.
    const float limit = std::max(w->ScrollMax.y + height() - drawn_height_, 0.0f);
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
    const float scroll = ImGui::GetScrollY();
    // The scroll range comes from the height the list had when last drawn.
    const float max_scroll = ImGui::GetScrollMaxY();
    at_end_ = !keys_.empty() && max_scroll > 0.5f && scroll >= max_scroll - 1.0f;
    base_height_ = drawn_height_;
    const float view_bottom = scroll + ImGui::GetWindowHeight();
    bool changed = false;
    std::size_t i = row_at(scroll - list_top_);
    if (!heights_.empty()) ImGui::SetCursorPosY(list_top_ + tops_[i]);
    for (; i < heights_.size() && ImGui::GetCursorPosY() < view_bottom; ++i) {
        const float y = ImGui::GetCursorPosY();
        row(i);
        const float h = ImGui::GetCursorPosY() - y;
        if (h != heights_[i]) {
            heights_[i] = h;
            changed = true;
        }
    }
    if (changed) sum_heights();
    drawn_height_ = height();
    ImGui::SetCursorPosY(list_top_ + height());
    // The row at the view's top, and where it is, for the next frame.
    anchored_ = !keys_.empty() && scroll > list_top_;
    if (anchored_) {
        const std::size_t top = row_at(scroll - list_top_);
        anchor_key_ = keys_[top];
        anchor_top_ = tops_[top];
    }
}

}  // namespace ordyn_gui::components
