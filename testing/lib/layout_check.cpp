/*
 * Two checks over the last frame. layout_faults groups the recorded items that have an area by
 * window id. It checks panels against the screen, each live window's items against where it can
 * scroll, each window against its parent or the screen, and every pair within a group for overlap.
 * contrast_faults walks the draw data one triangle at a time in drawing order and keeps the solid
 * fills met so far. It measures each rule's colour over those fills, laid on the sky's darkest and
 * lightest shades, and keeps the worst point for each rule.
 */
#include "layout_check.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace ordyn_testing {
namespace {

namespace kit = ordyn_gui::components;
using kit::ItemKind;
using kit::ItemRecord;

// A one-pixel tolerance, used both for containment and for overlap.
constexpr float kSlack = 1.0f;

// Prints, for example, "[10,20 100x30]": the corner and the size, rounded.
std::string rect_text(const ImRect& r) {
    return fmt::format("[{:.0f},{:.0f} {:.0f}x{:.0f}]", r.Min.x, r.Min.y, r.GetWidth(),
                       r.GetHeight());
}

std::string item_text(const ItemRecord& item) {
    // Names an item by its id, or by its label when it has no id.
    std::string name = item.id.empty() ? item.label : item.id;
    return fmt::format("'{}' {}", name, rect_text(ImRect(item.min, item.max)));
}

// Items less than one pixel wide or high are left out of every layout check.
bool empty_area(const ItemRecord& item) {
    return item.max.x - item.min.x < 1.0f || item.max.y - item.min.y < 1.0f;
}

bool inside(const ImRect& outer, const ImRect& r) {
    return r.Min.x >= outer.Min.x - kSlack && r.Min.y >= outer.Min.y - kSlack &&
           r.Max.x <= outer.Max.x + kSlack && r.Max.y <= outer.Max.y + kSlack;
}

// Every edge must lie within half a pixel of the matching edge.
bool same_rect(const ImRect& a, const ImRect& b) {
    return std::abs(a.Min.x - b.Min.x) < 0.5f && std::abs(a.Min.y - b.Min.y) < 0.5f &&
           std::abs(a.Max.x - b.Max.x) < 0.5f && std::abs(a.Max.y - b.Max.y) < 0.5f;
}

// Where a window's content may lie: its inner rectangle, grown by how far
// it can scroll each way. A panel without scroll bars cannot scroll.
ImRect reachable(const ImGuiWindow* w) {
    ImRect r = w->InnerRect;
    // Vertical scrolling is assumed unless the window has no scroll bar. Horizontal scrolling also
    // needs the HorizontalScrollbar flag.
    const bool scroll_y = !(w->Flags & ImGuiWindowFlags_NoScrollbar);
    const bool scroll_x = scroll_y && (w->Flags & ImGuiWindowFlags_HorizontalScrollbar);
    if (scroll_y) {
        // Content already scrolled past extends the area upward, and the scroll still left extends
        // it downward. For example, an inner area spanning y 100 to 500 with Scroll.y 40 and
        // ScrollMax.y 300 becomes 60 to 760.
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
    // An overlay may cover anything.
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

// Tests each unordered pair once (j > i), so a fault is reported once per pair.
void check_overlaps(const std::string& window, const std::vector<const ItemRecord*>& items,
                    std::vector<LayoutFault>& out) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const ItemRecord& a = *items[i];
            const ItemRecord& b = *items[j];
            if (may_overlap(a, b)) continue;
            // Both the shared width and the shared height must exceed one pixel. Items at x 0 to
            // 100 and x 99 to 200 share 1 pixel and pass.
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
    // Ordered by window id, so faults come out window by window in id order.
    std::map<ImGuiID, std::vector<const ItemRecord*>> by_window;
    for (const ItemRecord& item : items) {
        if (!empty_area(item)) by_window[item.window].push_back(&item);
    }
    const ImRect screen = screen_rect();
    for (const auto& [id, list] : by_window) {
        // Items recorded with window id 0 are checked only against the screen and against each
        // other, and are reported as "screen".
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
        // Windows that cannot be found, or were not active in this frame, are skipped.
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
        // Popups are measured against the screen, even when they have a parent.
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

namespace {

struct Color {
    double r, g, b;  // 0-255, opaque
};

// Straight alpha compositing: each channel is top * alpha + below * (1 - alpha). White at half
// alpha over black gives 127.5.
Color over(ImU32 top, Color below) {
    const ImVec4 t = ImGui::ColorConvertU32ToFloat4(top);
    const double a = t.w;
    return {t.x * 255 * a + below.r * (1 - a), t.y * 255 * a + below.g * (1 - a),
            t.z * 255 * a + below.b * (1 - a)};
}

// Relative luminance of an sRGB colour, as in WCAG, from 0 for black to 1 for white.
double luminance(Color c) {
    const auto lin = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// (lighter + 0.05) / (darker + 0.05), so the ratio is never below 1; black against white gives
// 1.05 / 0.05 = 21.
double contrast(Color a, Color b) {
    const double la = luminance(a) + 0.05, lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// The moving background below everything is a night sky: black, and no
// lighter than #333333 in 99 of 100 pixels (the stars are points).
constexpr Color kSkyDarkest{0, 0, 0};
constexpr Color kSkyLightest{51, 51, 51};

// A filled triangle of one colour, in drawing order.
struct Fill {
    std::array<ImVec2, 3> p;
    ImRect bounds;  // the triangle's box, cut by its clip rectangle
    ImU32 color;
};

// Rejects points outside the clipped box first. It then takes the sign of three cross products: a
// point is inside unless the signs disagree. This works for either winding, and points on an edge
// count as inside.
bool contains(const Fill& f, ImVec2 q) {
    if (q.x < f.bounds.Min.x || q.y < f.bounds.Min.y || q.x > f.bounds.Max.x ||
        q.y > f.bounds.Max.y)
        return false;
    const auto side = [](ImVec2 a, ImVec2 b, ImVec2 c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    const float d1 = side(f.p[0], f.p[1], q), d2 = side(f.p[1], f.p[2], q),
                d3 = side(f.p[2], f.p[0], q);
    const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

struct Worst {
    // Starts high, so the first measurement replaces it. A rule that is never measured keeps 1e9
    // and passes.
    double ratio = 1e9;
    ImVec2 at;
    Color below{};
};

}  // namespace

std::vector<std::string> contrast_faults(const ImDrawData& data,
                                         std::span<const ContrastRule> rules) {
    // Solid fills sample the atlas's white pixel, while glyphs sample their own UVs; that is how
    // the two are told apart.
    const ImVec2 white_uv = ImGui::GetIO().Fonts->TexUvWhitePixel;
    const auto is_white = [&](ImVec2 uv) {
        return std::abs(uv.x - white_uv.x) < 1e-6f && std::abs(uv.y - white_uv.y) < 1e-6f;
    };
    std::vector<Fill> fills;
    std::vector<Worst> worst(rules.size());
    // fills_before limits what counts as beneath to the fills pushed before this triangle.
    const auto measure = [&](std::size_t rule, ImVec2 at, std::size_t fills_before,
                             const ImDrawList* list) {
        const ContrastRule& r = rules[rule];
        if (!r.only_in.empty() &&
            std::none_of(r.only_in.begin(), r.only_in.end(), [&](const ContrastRule::Area& in) {
                return in.list == list && in.rect.Contains(at);
            }))
            return;
        ImU32 top = 0;  // the fill just beneath
        // The fill drawn most recently under the point is the one that on and not_on are compared
        // with. top is 0 where no fill covers the point, so a rule with on set is not measured
        // there.
        for (std::size_t i = fills_before; i-- > 0;) {
            if (contains(fills[i], at)) {
                top = fills[i].color;
                break;
            }
        }
        if ((r.on != 0 && top != r.on) || (r.not_on != 0 && top == r.not_on)) return;
        double least = 1e9;
        Color beneath{};
        // The fills are composited over both sky shades, and the lower ratio and its background
        // are kept.
        for (const Color base : {kSkyDarkest, kSkyLightest}) {
            Color c = base;
            for (std::size_t i = 0; i < fills_before; ++i)
                if (contains(fills[i], at)) c = over(fills[i].color, c);
            const double ratio = contrast(over(r.color, c), c);
            if (ratio < least) {
                least = ratio;
                beneath = c;
            }
        }
        if (least < worst[rule].ratio) worst[rule] = {least, at, beneath};
    };
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // Callback commands carry no vertices to read.
            if (cmd.UserCallback) continue;
            const ImRect clip(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w);
            // ElemCount counts indices, three per triangle.
            for (unsigned k = 0; k + 2 < cmd.ElemCount; k += 3) {
                const ImDrawVert* v[3];
                for (int j = 0; j < 3; ++j)
                    v[j] = &list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + k + j]];
                // Anti-aliased edges fade their colour across the triangle.
                if (v[0]->col != v[1]->col || v[1]->col != v[2]->col) continue;
                const ImU32 color = v[0]->col;
                // A rule matches a triangle only when its shape flag equals this: glyph triangles
                // feed text rules, and solid ones feed shape rules.
                const bool solid = is_white(v[0]->uv) && is_white(v[1]->uv) && is_white(v[2]->uv);
                const ImVec2 centre((v[0]->pos.x + v[1]->pos.x + v[2]->pos.x) / 3,
                                    (v[0]->pos.y + v[1]->pos.y + v[2]->pos.y) / 3);
                // Only a triangle whose centre is inside its clip rectangle is measured.
                if (clip.Contains(centre)) {
                    for (std::size_t r = 0; r < rules.size(); ++r) {
                        if (rules[r].color == color && rules[r].shape == solid)
                            measure(r, centre, fills.size(), &list);
                    }
                }
                // Only solid triangles become fills, so glyphs are never counted as beneath.
                if (!solid) continue;
                Fill f{{v[0]->pos, v[1]->pos, v[2]->pos}, ImRect(v[0]->pos, v[0]->pos), color};
                f.bounds.Add(v[1]->pos);
                f.bounds.Add(v[2]->pos);
                // Fills that are clipped away entirely, or are fully transparent, are dropped.
                f.bounds.ClipWithFull(clip);
                if (f.bounds.GetWidth() > 0 && f.bounds.GetHeight() > 0 &&
                    (color & IM_COL32_A_MASK) != 0)
                    fills.push_back(f);
            }
        }
    }
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rules.size(); ++r) {
        const Worst& w = worst[r];
        // Rules whose worst ratio meets their least allowed ratio produce no line.
        if (w.ratio >= rules[r].least) continue;
        const ImVec4 c = ImGui::ColorConvertU32ToFloat4(rules[r].color);
        // Prints the colour as #rrggbb followed by its alpha from 0 to 255, then the worst ratio,
        // the point where it was found and the background composited there.
        out.push_back(fmt::format(
            "{} #{:02x}{:02x}{:02x}/{:.0f} reads at {:.2f}:1 (least {:.1f}) at ({:.0f},{:.0f}) on "
            "#{:02x}{:02x}{:02x}",
            rules[r].role, int(c.x * 255), int(c.y * 255), int(c.z * 255), c.w * 255, w.ratio,
            rules[r].least, w.at.x, w.at.y, int(w.below.r), int(w.below.g), int(w.below.b)));
    }
    return out;
}

}  // namespace ordyn_testing
