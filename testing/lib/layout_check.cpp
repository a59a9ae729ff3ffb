#include "layout_check.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace ordyn_testing {
namespace {

namespace kit = ordyn_gui::components;
using kit::ItemKind;
using kit::ItemRecord;

constexpr float kSlack = 1.0f;

std::string rect_text(const ImRect& r) {
    return fmt::format("[{:.0f},{:.0f} {:.0f}x{:.0f}]", r.Min.x, r.Min.y, r.GetWidth(),
                       r.GetHeight());
}

std::string item_text(const ItemRecord& item) {
    std::string name = item.id.empty() ? item.label : item.id;
    return fmt::format("'{}' {}", name, rect_text(ImRect(item.min, item.max)));
}

bool empty_area(const ItemRecord& item) {
    return item.max.x - item.min.x < 1.0f || item.max.y - item.min.y < 1.0f;
}

bool inside(const ImRect& outer, const ImRect& r) {
    return r.Min.x >= outer.Min.x - kSlack && r.Min.y >= outer.Min.y - kSlack &&
           r.Max.x <= outer.Max.x + kSlack && r.Max.y <= outer.Max.y + kSlack;
}

bool same_rect(const ImRect& a, const ImRect& b) {
    return std::abs(a.Min.x - b.Min.x) < 0.5f && std::abs(a.Min.y - b.Min.y) < 0.5f &&
           std::abs(a.Max.x - b.Max.x) < 0.5f && std::abs(a.Max.y - b.Max.y) < 0.5f;
}

// Where a window's content may lie: its inner rectangle, grown by how far
// it can scroll each way. A panel without scroll bars cannot scroll.
ImRect reachable(const ImGuiWindow* w) {
    ImRect r = w->InnerRect;
    const bool scroll_y = !(w->Flags & ImGuiWindowFlags_NoScrollbar);
    const bool scroll_x = scroll_y && (w->Flags & ImGuiWindowFlags_HorizontalScrollbar);
    if (scroll_y) {
        r.Min.y -= w->Scroll.y;
        r.Max.y += std::max(w->ScrollMax.y - w->Scroll.y, 0.0f);
    }
    if (scroll_x) {
        r.Min.x -= w->Scroll.x;
        r.Max.x += std::max(w->ScrollMax.x - w->Scroll.x, 0.0f);
    }
    return r;
}

ImRect screen_rect() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    return ImRect(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y));
}

bool may_overlap(const ItemRecord& a, const ItemRecord& b) {
    if (a.kind == ItemKind::Overlay || b.kind == ItemKind::Overlay) return true;
    const ImRect ra(a.min, a.max), rb(b.min, b.max);
    // The same widget recorded twice (by the kit and by its screen).
    if (same_rect(ra, rb)) return true;
    // One item wholly inside another is nesting (a bubble and its text, a
    // card and its title, a window and its rows); two runs of text one in
    // the other are text over text all the same.
    if (a.kind == ItemKind::Text && b.kind == ItemKind::Text) return false;
    return inside(ra, rb) || inside(rb, ra);
}

void check_overlaps(const std::string& window, const std::vector<const ItemRecord*>& items,
                    std::vector<LayoutFault>& out) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const ItemRecord& a = *items[i];
            const ItemRecord& b = *items[j];
            if (may_overlap(a, b)) continue;
            const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
            const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
            if (w > kSlack && h > kSlack) {
                out.push_back({window, item_text(a) + " overlaps " + item_text(b)});
            }
        }
    }
}

}  // namespace

std::vector<LayoutFault> layout_faults(const std::vector<ItemRecord>& items) {
    std::vector<LayoutFault> out;
    std::map<ImGuiID, std::vector<const ItemRecord*>> by_window;
    for (const ItemRecord& item : items) {
        if (!empty_area(item)) by_window[item.window].push_back(&item);
    }
    const ImRect screen = screen_rect();
    for (const auto& [id, list] : by_window) {
        if (id == 0) {
            for (const ItemRecord* panel : list) {
                if (!inside(screen, ImRect(panel->min, panel->max))) {
                    out.push_back({"screen", item_text(*panel) + " reaches past the screen " +
                                                 rect_text(screen)});
                }
            }
            check_overlaps("screen", list, out);
            continue;
        }
        const ImGuiWindow* w = ImGui::FindWindowByID(id);
        if (!w || !w->WasActive) continue;
        const std::string name = w->Name;
        const ImRect room = reachable(w);
        for (const ItemRecord* item : list) {
            // A window recorded whole is checked against the screen below.
            if (same_rect(w->Rect(), ImRect(item->min, item->max))) continue;
            if (!inside(room, ImRect(item->min, item->max))) {
                out.push_back({name, item_text(*item) + " lies outside the reachable area " +
                                         rect_text(room)});
            }
        }
        // A child window past its parent's reach, a window past the screen.
        const ImGuiWindow* parent = w->ParentWindow;
        const bool child = (w->Flags & ImGuiWindowFlags_ChildWindow) &&
                           !(w->Flags & ImGuiWindowFlags_Popup) && parent;
        const ImRect bounds = child ? reachable(parent) : screen;
        if (!inside(bounds, w->Rect())) {
            out.push_back(
                {name,
                 fmt::format("the window {} reaches past {} {}", rect_text(w->Rect()),
                             child ? std::string(parent->Name) : "the screen", rect_text(bounds))});
        }
        check_overlaps(name, list, out);
    }
    return out;
}

}  // namespace ordyn_testing
