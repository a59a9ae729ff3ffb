/*
 * Layout pieces on top of Dear ImGui: text drawn in bounded wrapped runs or elided, framed
 * containers painted behind their content, rows that place items from sizes measured in the
 * previous frame, screen-edge panels cut from a per-frame remaining rectangle, floating layers
 * with modal backdrops, eased on/off animations, and a queue of clicked links. Row and centring
 * widths live in the toolkit's state storage; panel sizes, animations, links and open frames live
 * in the per-context KitState. Since placement uses last frame's sizes, a changed size requests a
 * repaint so the next frame lays out with it. begin_frame/end_frame, begin_panel/end_panel and
 * begin_layer/end_layer must pair and nest last-in, first-out.
 */
#include "components/layout.hpp"
#include "components/data_id.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "components/glyph_fallback.hpp"
#include "components/kit_state.hpp"
#include "components/layout_detail.hpp"
#include "components/registry.hpp"
#include "components/toolkit_widgets.hpp"
#include "ordyn_velk/utf8.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::components {

using detail::draw_color;
using detail::kit_state;

namespace detail {

void keep_animating() {
    // Asks for another frame about 16 ms later, so an animation advances without input.
    ui::request_repaint_after(std::chrono::milliseconds(16));
}

void paint_frame(ImDrawList* dl, ImVec2 min, ImVec2 max, const FrameStyle& style) {
    if (style.shadow && (style.shadow->color >> IM_COL32_A_SHIFT) != 0) {
        // A soft shadow from a few translucent layers, widest and faintest
        // outside, adding up to the shadow colour under the frame.
        // Only floating layers cast shadows; their windows fit the frame, so
        // the shadow may spill past the window's clip rectangle.
        dl->PushClipRectFullScreen();
        const Shadow& sh = *style.shadow;
        // One layer per two pixels of blur, from 1 to 8: blur 10 gives 5 layers, blur 1 gives 1.
        const int steps = std::clamp(static_cast<int>(sh.blur / 2.0f), 1, 8);
        const Rgba c = unpack(sh.color);
        // Each layer takes an equal share of the alpha, at least 1; where all layers overlap they
        // add up to about the shadow's alpha (alpha 120 over 5 layers is 24 each).
        const std::uint8_t a = static_cast<std::uint8_t>(std::max(1, c.a / steps));
        // Outermost layer first: with spread 0, blur 10 and 5 steps the layers grow by 5, 4, 3, 2
        // and 1 pixels.
        for (int i = steps; i >= 1; --i) {
            const float grow = sh.spread + sh.blur * 0.5f * static_cast<float>(i) / steps;
            const ImVec2 g(grow, grow);
            dl->AddRectFilled(ImVec2(min.x + sh.offset.x - g.x, min.y + sh.offset.y - g.y),
                              ImVec2(max.x + sh.offset.x + g.x, max.y + sh.offset.y + g.y),
                              draw_color(pack({c.r, c.g, c.b, a})), style.rounding + grow);
        }
        dl->PopClipRect();
    }
    if (style.fill >> IM_COL32_A_SHIFT) {
        dl->AddRectFilled(min, max, draw_color(style.fill), style.rounding);
    }
    if (style.stroke.width > 0 && (style.stroke.color >> IM_COL32_A_SHIFT)) {
        // Strokes are centred on the path, so the rectangle is inset by half the width to keep the
        // whole line inside min..max.
        const float h = style.stroke.width * 0.5f;
        dl->AddRect(ImVec2(min.x + h, min.y + h), ImVec2(max.x - h, max.y - h),
                    draw_color(style.stroke.color), style.rounding, 0, style.stroke.width);
    }
}

}  // namespace detail

// ---- Text -----------------------------------------------------------------

std::string_view visible_label(std::string_view label) {
    // Text from "##" on only makes the id: "Save##toolbar" shows "Save".
    const auto cut = label.find("##");
    return cut == std::string_view::npos ? label : label.substr(0, cut);
}

namespace {

// The toolkit reserves room for a whole run of wrapped text at once and
// draws the glyphs of every line above the visible area too, so one run
// past 16,383 characters overflows a draw list's 16-bit indices (an
// assertion that ends the process). Long wrapped text goes in runs of at
// most this many bytes, cut after a line break or a space where there is
// one near the end.
constexpr std::size_t kWrappedRunBytes = 4096;

void wrapped_runs(std::string_view s) {
    // A group makes the runs one item for the item rectangle that record_text reads.
    ImGui::BeginGroup();
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    // Zero vertical spacing joins the runs with no gap between lines.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 0.0f));
    while (s.size() > kWrappedRunBytes) {
        // A line break is taken only in the second half of the window (byte 2048 or later) so runs
        // stay long; else a space; else the last character boundary at or before 4096. Cutting
        // after the separator keeps it in the earlier run: a newline at byte 3000 gives a run of
        // 3001 bytes.
        std::size_t cut = s.rfind('\n', kWrappedRunBytes - 1);
        if (cut == std::string_view::npos || cut < kWrappedRunBytes / 2)
            cut = s.rfind(' ', kWrappedRunBytes - 1);
        cut = cut == std::string_view::npos || cut < kWrappedRunBytes / 2
                  ? ordyn_velk::utf8::floor_char_boundary(s, kWrappedRunBytes)
                  : cut + 1;
        // Keeps the loop moving whatever the bytes.
        if (cut == 0) cut = kWrappedRunBytes;  // no boundary: bytes as they are
        ImGui::TextUnformatted(s.data(), s.data() + cut);
        s.remove_prefix(cut);
    }
    ImGui::TextUnformatted(s.data(), s.data() + s.size());
    ImGui::PopStyleVar();
    ImGui::EndGroup();
}

}  // namespace

void text(std::string_view s, float size, ImU32 color, FontFace face) {
    FontScope f(size, face);
    // Characters past U+FFFF are drawn at their display slots.
    std::string slotted;
    // The registry gets the caller's text, not its slotted form.
    const std::string_view source = s;
    if (needs_shown_text(s)) {
        slotted = shown_text(s);
        s = slotted;
    }
    note_glyphs(s);
    // A colour of 0 means the theme's text colour.
    ImGui::PushStyleColor(ImGuiCol_Text, color ? color : palette().text);
    // Runs are needed only while wrapping is on (wrap position 0 or more); unwrapped text is drawn
    // in one call.
    if (s.size() > kWrappedRunBytes && ImGui::GetCurrentWindowRead()->DC.TextWrapPos >= 0.0f)
        wrapped_runs(s);
    else
        ImGui::TextUnformatted(s.data(), s.data() + s.size());
    ImGui::PopStyleColor();
    // After drawing, so the item rectangle is the text's.
    record_text(source);
}

void text_wrapped(std::string_view s, float size, ImU32 color, FontFace face) {
    // A wrap position of 0 wraps at the edge of the content region.
    ImGui::PushTextWrapPos(0.0f);
    text(s, size, color, face);
    ImGui::PopTextWrapPos();
}

std::string elide_to_width(std::string_view s, float max_width, float size, FontFace face) {
    if (text_size(s, size, face).x <= max_width) return std::string(s);
    static constexpr std::string_view kEllipsis = "\u2026";
    // The longest prefix that fits with the ellipsis, found by halving.
    std::size_t lo = 0, hi = s.size();
    while (lo < hi) {
        const std::size_t mid = ordyn_velk::utf8::floor_char_boundary(s, (lo + hi + 1) / 2);
        if (mid <= lo) break;
        std::string candidate(s.substr(0, mid));
        candidate += kEllipsis;
        if (text_size(candidate, size, face).x <= max_width) {
            lo = mid;
        } else {
            hi = ordyn_velk::utf8::floor_char_boundary(s, mid - 1);
        }
    }
    // When nothing fits, the result is the ellipsis alone, even if that is wider than max_width.
    std::string out(ordyn_velk::utf8::trim(s.substr(0, lo)));
    out += kEllipsis;
    return out;
}

void text_elided(std::string_view s, float max_width, float size, ImU32 color, FontFace face) {
    const std::string shown = elide_to_width(s, max_width, size, face);
    text(shown, size, color, face);
    whole_on_hover(shown, s);
}

void whole_on_hover(std::string_view shown, std::string_view whole, FontFace face) {
    // Equal sizes mean the text was not shortened; the tooltip wraps at 35 font sizes.
    if (shown.size() == whole.size() || !ImGui::IsItemHovered()) return;
    FontScope f(kDefaultTextSize, face);
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
    text(whole, kDefaultTextSize, 0, face);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

ImVec2 text_size(std::string_view s, float size, FontFace face) {
    ImFont* f = font(size, face);
    if (!f) return ImVec2(0, 0);
    // The toolkit measures a null text up to its terminator.
    if (s.data() == nullptr) s = "";
    // The same pixel size the toolkit draws this font at.
    const float px = f->FontSize * f->Scale * ImGui::GetIO().FontGlobalScale;
    std::string slotted;
    if (needs_shown_text(s)) {
        slotted = shown_text(s);
        s = slotted;
    }
    ImVec2 r = f->CalcTextSizeA(px, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
    // Rounds up to whole pixels: 10.2 becomes 11.
    r.x = std::floor(r.x + 0.99999f);  // as ImGui::CalcTextSize rounds
    return r;
}

// ---- Spacing --------------------------------------------------------------

void space(float px) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Moves the cursor directly instead of adding an item. The content extent grows to the new
    // position minus the item spacing the cursor already included, as an item ending there would
    // leave it.
    w->DC.CursorPos.y += px;
    w->DC.CursorMaxPos.y =
        std::max(w->DC.CursorMaxPos.y, w->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

void separator(float spacing) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    // At least 1 pixel wide.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImRect bb(p, ImVec2(p.x + width, p.y + spacing));
    ImGui::ItemSize(bb);
    // A clipped separator still takes its space but draws nothing.
    if (!ImGui::ItemAdd(bb, 0)) return;
    // Flooring and adding half a pixel puts the 1-pixel line on a pixel centre.
    const float y = std::floor(p.y + spacing * 0.5f) + 0.5f;
    w->DrawList->AddLine(ImVec2(bb.Min.x, y), ImVec2(bb.Max.x, y),
                         ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}

// ---- Framed containers ----------------------------------------------------

void begin_frame(const FrameStyle& style, FrameWidth width) {
    auto& st = kit_state();
    // Frames are pooled by nesting depth; unique_ptr keeps a frame at its address when the pool
    // grows.
    if (st.open_frames == st.frames.size())
        st.frames.push_back(std::make_unique<detail::OpenFrame>());
    detail::OpenFrame& f = *st.frames[st.open_frames++];
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    f.window = w;
    f.draw_list = w->DrawList;
    f.style = style;
    f.start = ImGui::GetCursorScreenPos();
    const float avail_right = f.start.x + ImGui::GetContentRegionAvail().x;
    f.inner_start = ImVec2(f.start.x + style.margin.left, f.start.y + style.margin.top);
    // Exact and Fill fix the inner width now; any other kind fits the width to the content in
    // end_frame.
    switch (width.kind) {
        case FrameWidth::Exact:
            f.inner_right = f.inner_start.x + std::max(width.width, 0.0f);
            f.exact = true;
            break;
        case FrameWidth::Fill:
            f.inner_right = std::max(avail_right - style.margin.right, f.inner_start.x);
            f.exact = true;
            break;
        default:
            f.inner_right = std::max(avail_right - style.margin.right, f.inner_start.x);
            f.exact = false;
    }
    // Narrowing the work and content rectangles makes fill widths and wrapping inside stop at
    // inner_right; end_frame restores both.
    f.saved_work_right = w->WorkRect.Max.x;
    f.saved_content_right = w->ContentRegionRect.Max.x;
    w->WorkRect.Max.x = f.inner_right;
    w->ContentRegionRect.Max.x = f.inner_right;
    // Content draws on channel 1; the background is painted on channel 0 once its size is known,
    // so it lies under content drawn before it.
    f.splitter.Split(f.draw_list, 2);
    f.splitter.SetCurrentChannel(f.draw_list, 1);
    // The outer group starts at the frame's corner, the inner one at the content start, so the
    // inner group measures only the content.
    ImGui::BeginGroup();
    ImGui::SetCursorScreenPos(f.inner_start);
    ImGui::BeginGroup();
}

ImRect end_frame() {
    auto& st = kit_state();
    IM_ASSERT(st.open_frames > 0 && "end_frame without begin_frame");
    detail::OpenFrame& f = *st.frames[--st.open_frames];
    ImGui::EndGroup();
    const ImVec2 content_max = ImGui::GetItemRectMax();
    // With start (100,50), margins of 8, content reaching (180,90) and a fitted width: inner width
    // 72, outer corner (188,98).
    const float inner_w =
        f.exact ? f.inner_right - f.inner_start.x : std::max(content_max.x - f.inner_start.x, 0.0f);
    // Empty content still yields a frame of just its margins.
    const float inner_bottom = std::max(content_max.y, f.inner_start.y);
    const ImVec2 outer_max(f.inner_start.x + inner_w + f.style.margin.right,
                           inner_bottom + f.style.margin.bottom);
    // A dummy covering the whole outer rectangle closes the outer group, so the frame with its
    // margins counts as one item.
    ImGui::SetCursorScreenPos(f.start);
    ImGui::Dummy(ImVec2(outer_max.x - f.start.x, outer_max.y - f.start.y));
    ImGui::EndGroup();
    f.window->WorkRect.Max.x = f.saved_work_right;
    f.window->ContentRegionRect.Max.x = f.saved_content_right;
    f.splitter.SetCurrentChannel(f.draw_list, 0);
    detail::paint_frame(f.draw_list, f.start, outer_max, f.style);
    // Merging puts the background under the content.
    f.splitter.Merge(f.draw_list);
    return ImRect(f.start, outer_max);
}

// ---- Rows -----------------------------------------------------------------

namespace {

ImGuiID row_key(ImGuiID row, bool right, int index, char what) {
    // Seeded with the row's id; index -1 with 'H' keys the row's height, 'w' and 'h' an item's
    // size.
    const int k[3] = {index, right ? 1 : 0, what};
    return ImHashData(k, sizeof(k), row);
}

void store_if_changed(ImGuiStorage* s, ImGuiID key, float v) {
    float* p = s->GetFloatRef(key, -1.0f);
    // Changes under a quarter pixel are ignored so sub-pixel jitter causes no repaint; the -1
    // default makes the first measurement always stored.
    if (std::fabs(*p - v) > 0.25f) {
        *p = v;
        detail::keep_animating();
        ui::request_repaint();
    }
}

}  // namespace

namespace {
// The rows being drawn, innermost last (GUI thread only).
std::vector<Row*> g_open_rows;
}  // namespace

// The row's height from the previous frame, used for vertical centring; 0 before a first
// measurement.
Row::Row(std::string_view id, RowOptions options) : opt_(options) {
    g_open_rows.push_back(this);
    id_ = data_id(id);
    start_ = ImGui::GetCursorScreenPos();
    left_x_ = start_.x;
    right_x_ = start_.x + std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    limit_x_ = right_x_;
    line_top_ = start_.y;
    line_height_prev_ =
        std::max(ImGui::GetStateStorage()->GetFloat(row_key(id_, false, -1, 'H'), 0), 0.0f);
}

Row::~Row() {
    // end() runs only once, so an explicit end() before destruction is kept.
    end();
}

float Row::wrap_line_width() {
    // The innermost open row's wrap width, from its start to its limit; 0 with no row or a
    // non-wrapping row.
    if (g_open_rows.empty()) return 0.0f;
    const Row* r = g_open_rows.back();
    return r->opt_.wrap ? std::max(r->limit_x_ - r->start_.x, 0.0f) : 0.0f;
}

float Row::remaining_width() const {
    // Spacing is counted only after the first left item.
    return std::max(right_x_ - left_x_ - (first_left_ ? 0.0f : opt_.spacing), 0.0f);
}

void Row::space(float px) {
    left_x_ += px;
}
void Row::space_right(float px) {
    right_x_ -= px;
}

ImVec2 Row::place(bool right, int index) {
    ImGuiStorage* s = ImGui::GetStateStorage();
    // Sizes come from the previous frame; an unmeasured item has width 0.
    const float w = std::max(s->GetFloat(row_key(id_, right, index, 'w'), 0), 0.0f);
    const float h = std::max(s->GetFloat(row_key(id_, right, index, 'h'), 0), 0.0f);
    float x;
    if (!right) {
        if (!first_left_) left_x_ += opt_.spacing;
        // Starts a new line when the item, at last frame's width, would pass the limit by more
        // than half a pixel, never for the first or an unmeasured item: start 0, limit 300, left
        // edge 250 and width 80 give 330, so the item goes one line height plus line spacing lower
        // at x 0.
        if (opt_.wrap && !first_left_ && w > 0 && left_x_ + w > limit_x_ + 0.5f) {
            line_top_ += line_height_ + opt_.line_spacing;
            line_height_ = 0;
            left_x_ = start_.x;
        }
        x = left_x_;
    } else {
        if (!first_right_) right_x_ -= opt_.spacing;
        // Right items are laid out leftwards from the right edge.
        x = right_x_ - w;
    }
    float y = line_top_;
    // Only non-wrapping rows centre, by last frame's row height: height 30 and an item of 20 move
    // it down 5.
    if (opt_.center_vertically && !opt_.wrap && line_height_prev_ > h) {
        y += std::floor((line_height_prev_ - h) * 0.5f);
    }
    return ImVec2(x, y);
}

void Row::measure(bool right, int index, ImVec2 pos) {
    const ImVec2 size = ImGui::GetItemRectSize();
    ImGuiStorage* s = ImGui::GetStateStorage();
    store_if_changed(s, row_key(id_, right, index, 'w'), size.x);
    store_if_changed(s, row_key(id_, right, index, 'h'), size.y);
    if (!right) {
        left_x_ = pos.x + size.x;
        first_left_ = false;
    } else {
        // Takes whichever edge lies further left, so a right item drawn wider than last frame
        // still pushes the next one past its actual extent.
        right_x_ = std::min(pos.x, right_x_ - size.x);
        first_right_ = false;
    }
    line_height_ = std::max(line_height_, size.y);
    max_x_ = std::max(max_x_, pos.x + size.x);
}

void Row::item(const std::function<void()>& draw) {
    // Items are keyed by call order, so the same items must come in the same order each frame for
    // stored sizes to match.
    const int index = left_count_++;
    const ImVec2 pos = place(false, index);
    ImGui::SetCursorScreenPos(pos);
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    measure(false, index, pos);
}

void Row::item_right(const std::function<void()>& draw) {
    const int index = right_count_++;
    const ImVec2 pos = place(true, index);
    ImGui::SetCursorScreenPos(pos);
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    measure(true, index, pos);
}

void Row::end() {
    if (ended_) return;
    ended_ = true;
    std::erase(g_open_rows, this);
    if (!opt_.wrap) {
        // Only non-wrapping rows keep a height, as only they centre.
        store_if_changed(ImGui::GetStateStorage(), row_key(id_, false, -1, 'H'), line_height_);
    }
    const float height = line_top_ - start_.y + line_height_;
    // A row with right items spans up to its limit; otherwise up to its furthest item edge.
    const float width = right_count_ > 0 ? limit_x_ - start_.x : std::max(max_x_ - start_.x, 0.0f);
    ImGui::SetCursorScreenPos(start_);
    ImGui::Dummy(ImVec2(width, height));
}

void centered(std::string_view id, const std::function<void()>& draw) {
    ImGuiStorage* s = ImGui::GetStateStorage();
    const ImGuiID key = data_id(id);
    // Last frame's width; on the first frame it is 0, so the content starts at the centre and
    // moves once the repaint after measuring comes: room 400 and width 100 offset it by 150.
    const float w = std::max(s->GetFloat(key, 0), 0.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(ImVec2(p.x + std::max(std::floor((avail - w) * 0.5f), 0.0f), p.y));
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    store_if_changed(s, key, ImGui::GetItemRectSize().x);
}

// ---- Panels ---------------------------------------------------------------

namespace {

// Pushes to pop in end_panel; no colours, as after_begin pops them.
struct PanelRecord {
    int style_vars;
    int style_colors;
    float extra_bottom;
};
ImVector<PanelRecord> g_panels;

ImRect& remaining_rect() {
    auto& st = kit_state();
    // Reset to the main viewport's work area on the first use in each frame.
    if (st.frame != ImGui::GetFrameCount()) {
        st.frame = ImGui::GetFrameCount();
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        st.remaining = ImRect(
            vp->WorkPos, ImVec2(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y));
    }
    return st.remaining;
}

void push_panel_style(const FrameStyle& frame) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(frame.margin.left, frame.margin.top));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.stroke.width);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, frame.fill);
    ImGui::PushStyleColor(ImGuiCol_Border, frame.stroke.color);
    // Window padding applies the top margin to the bottom too; end_panel adds the difference as
    // space: top 8, bottom 12 gives 4.
    g_panels.push_back({4, 0, std::max(frame.margin.bottom - frame.margin.top, 0.0f)});
}

constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;

void after_begin(const FrameStyle& frame) {
    // The panel's fill and outline belong to its window only: the widgets
    // inside (text fields, child frames) keep the theme's colours.
    ImGui::PopStyleColor(2);
    // The right margin may differ from the left one.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Padding uses the left margin on both sides, so the right margin is applied by narrowing the
    // work and content rectangles.
    const float right = w->Pos.x + w->Size.x - frame.margin.right;
    w->WorkRect.Max.x = std::min(w->WorkRect.Max.x, right);
    w->ContentRegionRect.Max.x = std::min(w->ContentRegionRect.Max.x, right);
}

// The saved size of a resizable panel: the live window's, else the one
// stored in the toolkit's settings, else the default.
float stored_size(const char* id, bool horizontal, float fallback) {
    if (ImGuiWindow* w = ImGui::FindWindowByName(id)) {
        return horizontal ? w->SizeFull.x : w->SizeFull.y;
    }
    if (ImGuiWindowSettings* s = ImGui::FindWindowSettings(ImHashStr(id))) {
        const float v = horizontal ? s->Size.x : s->Size.y;
        if (v > 0) return v;
    }
    return fallback;
}

float& wanted_size(const char* id, bool horizontal, float fallback) {
    auto& wanted = detail::kit_state().panel_wanted;
    const ImGuiID key = ImHashStr(id);
    auto it = wanted.find(key);
    // Seeded once from the stored size; after that only dragging the grip changes it, so a panel
    // shown narrower keeps the user's size.
    if (it == wanted.end()) it = wanted.emplace(key, stored_size(id, horizontal, fallback)).first;
    return it->second;
}

}  // namespace

float panel_wanted_size(const char* id, PanelSide side, float fallback) {
    // Left and right panels size their width, top and bottom their height.
    return wanted_size(id, side == PanelSide::Left || side == PanelSide::Right, fallback);
}

ImRect remaining_screen_rect() {
    return remaining_rect();
}

void begin_panel(const char* id, const PanelOptions& o) {
    ImRect& r = remaining_rect();
    const bool horizontal = o.side == PanelSide::Left || o.side == PanelSide::Right;
    const float room = horizontal ? r.GetWidth() : r.GetHeight();
    float size = o.resizable ? wanted_size(id, horizontal, o.default_size) : o.default_size;
    if (o.max_size > 0) size = std::min(size, o.max_size);
    // min_size wins over the room left: with room 300 and minimum 200 a wanted 500 becomes 300;
    // with room 150 it becomes 200.
    size = std::clamp(size, std::min(o.min_size, room), std::max(room, o.min_size));
    // A fixed top or bottom panel with auto height gets height 0, which the toolkit fits to the
    // content, bounded by the constraints below.
    const bool fit = !horizontal && !o.resizable && o.auto_height;

    switch (o.side) {
        case PanelSide::Left:
            ImGui::SetNextWindowPos(r.Min);
            ImGui::SetNextWindowSize(ImVec2(size, r.GetHeight()));
            break;
        case PanelSide::Right:
            ImGui::SetNextWindowPos(ImVec2(r.Max.x - size, r.Min.y));
            ImGui::SetNextWindowSize(ImVec2(size, r.GetHeight()));
            break;
        case PanelSide::Top:
            ImGui::SetNextWindowPos(r.Min);
            ImGui::SetNextWindowSize(ImVec2(r.GetWidth(), fit ? 0.0f : size));
            break;
        case PanelSide::Bottom:
            // Pivot (0,1) puts the window's bottom edge on the bottom of the remaining area.
            ImGui::SetNextWindowPos(ImVec2(r.Min.x, r.Max.y), ImGuiCond_Always, ImVec2(0, 1));
            ImGui::SetNextWindowSize(ImVec2(r.GetWidth(), fit ? 0.0f : size));
            break;
    }
    if (fit) {
        ImGui::SetNextWindowSizeConstraints(ImVec2(r.GetWidth(), o.min_size),
                                            ImVec2(r.GetWidth(), std::max(room, o.min_size)));
    }
    push_panel_style(o.frame);
    ImGuiWindowFlags flags = kPanelFlags;
    // Only resizable panels keep their size in the settings.
    if (!o.resizable) flags |= ImGuiWindowFlags_NoSavedSettings;
    ImGui::Begin(id, nullptr, flags);
    after_begin(o.frame);
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // The size after Begin, so the area cut away matches the window as laid out, auto height
    // included.
    const ImVec2 pos = w->Pos, wsize = w->Size;
    record_panel(id, pos, ImVec2(pos.x + wsize.x, pos.y + wsize.y));
    switch (o.side) {
        case PanelSide::Left:
            r.Min.x += wsize.x;
            break;
        case PanelSide::Right:
            r.Max.x -= wsize.x;
            break;
        case PanelSide::Top:
            r.Min.y += wsize.y;
            break;
        case PanelSide::Bottom:
            r.Max.y -= wsize.y;
            break;
    }

    if (o.resizable) {
        // The grip along the inner edge.
        constexpr float kGrip = 5.0f;
        ImRect grip;
        switch (o.side) {
            case PanelSide::Left:
                grip = ImRect(pos.x + wsize.x - kGrip, pos.y, pos.x + wsize.x, pos.y + wsize.y);
                break;
            case PanelSide::Right:
                grip = ImRect(pos.x, pos.y, pos.x + kGrip, pos.y + wsize.y);
                break;
            case PanelSide::Top:
                grip = ImRect(pos.x, pos.y + wsize.y - kGrip, pos.x + wsize.x, pos.y + wsize.y);
                break;
            case PanelSide::Bottom:
                grip = ImRect(pos.x, pos.y, pos.x + wsize.x, pos.y + kGrip);
                break;
        }
        const ImGuiID grip_id = ImGui::GetID("##panel_resize");
        // Clips to the whole window, not its padded content, so the grip on the edge can be hit.
        ImGui::PushClipRect(w->Rect().Min, w->Rect().Max, false);
        ImGui::ItemAdd(grip, grip_id);
        bool hovered = false, held = false;
        // Hover is also tested while a child window of the panel is under the mouse.
        ImGui::ButtonBehavior(grip, grip_id, &hovered, &held, ImGuiButtonFlags_FlattenChildren);
        ImGui::PopClipRect();
        record_item(std::string(id) + "/resize", {}, grip.Min, grip.Max);
        if (hovered || held) {
            ImGui::SetMouseCursor(horizontal ? ImGuiMouseCursor_ResizeEW
                                             : ImGuiMouseCursor_ResizeNS);
        }
        if (held) {
            const ImVec2 m = ImGui::GetIO().MousePos;
            float next = size;
            switch (o.side) {
                case PanelSide::Left:
                    // The new size runs from the fixed edge to the mouse: a left panel at x 0 with
                    // the mouse at 260 becomes 260 wide.
                    next = m.x - pos.x;
                    break;
                case PanelSide::Right:
                    next = pos.x + wsize.x - m.x;
                    break;
                case PanelSide::Top:
                    next = m.y - pos.y;
                    break;
                case PanelSide::Bottom:
                    next = pos.y + wsize.y - m.y;
                    break;
            }
            next = std::clamp(next, o.min_size, std::max(room, o.min_size));
            // The wanted size and the window's full size change together, and the settings are
            // marked for saving.
            wanted_size(id, horizontal, o.default_size) = next;
            if (horizontal) {
                w->SizeFull.x = next;
            } else {
                w->SizeFull.y = next;
            }
            ImGui::MarkIniSettingsDirty(w);
            ui::request_repaint();
        }
    }
}

void begin_central_panel(const char* id, const FrameStyle& frame) {
    ImRect& r = remaining_rect();
    ImGui::SetNextWindowPos(r.Min);
    // At least 1 by 1 pixel.
    ImGui::SetNextWindowSize(ImVec2(std::max(r.GetWidth(), 1.0f), std::max(r.GetHeight(), 1.0f)));
    push_panel_style(frame);
    ImGui::Begin(id, nullptr, kPanelFlags | ImGuiWindowFlags_NoSavedSettings);
    after_begin(frame);
    record_panel(id, r.Min, r.Max);
    // Leaves no room for panels begun later in the frame.
    r.Min = r.Max;
}

void end_panel() {
    IM_ASSERT(!g_panels.empty() && "end_panel without begin_panel");
    const PanelRecord rec = g_panels.back();
    g_panels.pop_back();
    // The extra bottom margin goes in before End so the window's content includes it.
    if (rec.extra_bottom > 0) space(rec.extra_bottom);
    ImGui::End();
    // Pops in the counts push_panel_style recorded.
    ImGui::PopStyleColor(rec.style_colors);
    ImGui::PopStyleVar(rec.style_vars);
}

// ---- Floating layers and popups -------------------------------------------

void begin_layer(const char* id, ImVec2 pos, float alpha, bool pass_through, ImVec2 size) {
    // Position, and any size given, are forced every frame.
    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    if (size.x > 0 || size.y > 0) ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                             ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove;
    // Without a size the layer fits its content.
    if (size.x <= 0 && size.y <= 0) flags |= ImGuiWindowFlags_AlwaysAutoResize;
    // Mouse input goes through to the windows behind.
    if (pass_through) flags |= ImGuiWindowFlags_NoMouseInputs;
    ImGui::Begin(id, nullptr, flags);
    // The padding, border and minimum size apply only to the window itself.
    ImGui::PopStyleVar(3);
    // Raised each call, so layers drawn later stack above earlier ones.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // The layer's alpha scales the current style alpha; end_layer pops it.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha,
                        std::clamp(alpha, 0.0f, 1.0f) * ImGui::GetStyle().Alpha);
}

void end_layer() {
    ImGui::PopStyleVar();
    ImGui::End();
}

std::optional<ImVec2> modal_backdrop(std::string_view id, bool pass_clicks) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    std::optional<ImVec2> click;
    // The suffix keeps the window name apart from a window named by the id alone.
    const std::string name = std::string(id) + "##modal_backdrop";
    begin_layer(name.c_str(), vp->Pos, 1.0f, pass_clicks, vp->Size);
    ImGui::GetWindowDrawList()->AddRectFilled(
        vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y), IM_COL32(0, 0, 0, 128));
    if (!pass_clicks) {
        // Unless clicks pass through, an invisible button over the viewport takes them and returns
        // where the click was.
        if (ImGui::InvisibleButton("##backdrop", vp->Size)) click = ImGui::GetIO().MousePos;
    } else {
        ImGui::Dummy(vp->Size);
    }
    record_item(std::string(id) + "/backdrop", {}, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                true, ItemKind::Overlay);
    // Drawn after those before it: the frontmost so far.
    mark_backdrop(id);
    end_layer();
    return click;
}

void mark_backdrop(std::string_view id) {
    // Hashed without a seed, as modal_escape hashes it.
    kit_state().backdrop_now = {ImHashData(id.data(), id.size()), ImGui::GetCurrentWindow()};
}

bool modal_escape(std::string_view id) {
    const detail::KitState& s = kit_state();
    // Escape reaches a modal only when its backdrop was frontmost last frame and no popup was open
    // as the frame began, so a popup closes first; key repeat is off.
    return s.backdrop_last.id == ImHashData(id.data(), id.size()) && !s.popup_open_last &&
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

bool window_escape() {
    return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
           !kit_state().popup_open_last &&
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}

bool begin_popup_below(const char* popup_id, ImVec2 anchor_min, ImVec2 anchor_max,
                       float min_width) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowPos(ImVec2(anchor_min.x, anchor_max.y), ImGuiCond_Always);
    // The minimum adds padding on both sides, so the content is at least min_width wide.
    ImGui::SetNextWindowSizeConstraints(ImVec2(min_width + style.WindowPadding.x * 2, 0),
                                        ImVec2(FLT_MAX, FLT_MAX));
    if (!ImGui::BeginPopup(popup_id, ImGuiWindowFlags_NoMove)) return false;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
    return true;
}

// ---- Animation ------------------------------------------------------------

float animate_bool(std::string_view id, bool on, float seconds) {
    auto& anims = kit_state().animations;
    // The same fixed seed as animation_value, so both find the same entry.
    const ImGuiID key = ImHashData(id.data(), id.size(), 0x0a11u);
    const float target = on ? 1.0f : 0.0f;
    auto [it, fresh] = anims.try_emplace(key, target);
    // A new id starts at its target, so nothing animates when it first appears.
    if (fresh) return target;
    float& v = it->second;
    if (v != target) {
        // Each frame moves by frame time over duration: 0.2 s at 60 frames per second is about
        // 0.083 a frame, some 12 frames; a duration of 0 or less jumps.
        const float step = seconds > 0 ? ImGui::GetIO().DeltaTime / seconds : 1.0f;
        v = on ? std::min(v + step, 1.0f) : std::max(v - step, 0.0f);
    }
    // Keeps frames coming only while between 0 and 1.
    if (v > 0.0f && v < 1.0f) detail::keep_animating();
    return v;
}

float animation_value(std::string_view id) {
    auto& anims = kit_state().animations;
    const auto it = anims.find(ImHashData(id.data(), id.size(), 0x0a11u));
    // An unknown id reads as 0.
    return it == anims.end() ? 0.0f : it->second;
}

// ---- Links ----------------------------------------------------------------

bool hyperlink(std::string_view label, std::string_view url, float size, ImU32 color,
               std::string_view id_text) {
    FontScope f(size);
    // With an explicit id text the label is shown whole; otherwise its "##" part is hidden and the
    // whole label is the id.
    const std::string_view shown = id_text.empty() ? visible_label(label) : label;
    const std::string_view id_source = id_text.empty() ? label : id_text;
    const ImGuiID id = data_id(id_source);
    const ImVec2 ts = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImRect bb(p, ImVec2(p.x + ts.x, p.y + ts.y));
    ImGui::ItemSize(bb);
    // A clipped link takes space but cannot be clicked and is not recorded.
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    const ImU32 c = draw_color(color ? color : link_color());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    note_glyphs(shown);
    dl->AddText(p, c, shown.data(), shown.data() + shown.size());
    if (hovered) {
        dl->AddLine(ImVec2(bb.Min.x, bb.Max.y - 0.5f), ImVec2(bb.Max.x, bb.Max.y - 0.5f), c, 1.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        im::set_tooltip(url);
    }
    record_item(id_source, shown, bb.Min, bb.Max);
    // take_link hands URLs out oldest first.
    if (pressed) queue_link(url);
    return pressed;
}

void queue_link(std::string_view url) {
    kit_state().links.emplace_back(url);
}

std::optional<std::string> take_link() {
    auto& links = kit_state().links;
    if (links.empty()) return std::nullopt;
    std::string url = std::move(links.front());
    links.pop_front();
    return url;
}

std::size_t pending_links() {
    return kit_state().links.size();
}

}  // namespace ordyn_gui::components
