// The drawing of a laid-out message: backgrounds and bars, text runs (links
// clickable), and pictures, at the cursor as one item.
#include <algorithm>
#include <utility>
#include <vector>

#include <imgui_internal.h>

#include "components/chat/markdown.hpp"
#include "components/chat/picture_view.hpp"
#include "components/glyph_fallback.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "components/toolkit_widgets.hpp"

namespace ordyn_gui::components::chat {

namespace {

constexpr ImU32 kDiagramPlate = rgb(0xf8fafc);
// Emphasis leans: a glyph's top moves this share of its height to the
// right. Slanting the quads of the regular face keeps italics out of the
// font atlas.
constexpr float kItalicSlant = 0.2f;
constexpr float kCodeWheelStep = 40.0f;

// Leans the vertices added since `first` to the right around `baseline`.
void slant(ImDrawList* dl, int first, float baseline) {
    for (int i = first; i < dl->VtxBuffer.Size; ++i) {
        ImDrawVert& v = dl->VtxBuffer[i];
        v.pos.x += (baseline - v.pos.y) * kItalicSlant;
    }
}

ImRect scroll_box_rect(const ScrollBox& box, ImVec2 origin) {
    return {ImVec2(origin.x + box.min.x, origin.y + box.min.y),
            ImVec2(origin.x + box.max.x, origin.y + box.max.y)};
}

// The sideways scroll of each code block that has one, kept by the toolkit
// under the message's id; the wheel (sideways, or with Shift) moves it
// while the pointer is over the block. Values, not pointers: a pointer into
// the toolkit's storage dangles as soon as another key is inserted (the
// next block's, or any widget's in between).
ImGuiID box_scroll_key(ImGuiID base, std::size_t k) {
    const int key = static_cast<int>(k);
    return ImHashData(&key, sizeof key, base);
}

std::vector<float> box_scrolls(const MdLayout& L, ImVec2 origin, ImGuiID base) {
    std::vector<float> out;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiIO& io = ImGui::GetIO();
    for (std::size_t k = 0; k < L.scroll_boxes.size(); ++k) {
        const ScrollBox& box = L.scroll_boxes[k];
        const ImGuiID key = box_scroll_key(base, k);
        float scroll = storage->GetFloat(key, 0.0f);
        const ImRect r = scroll_box_rect(box, origin);
        if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(r.Min, r.Max)) {
            float wheel = io.MouseWheelH;
            if (wheel == 0 && io.KeyShift) wheel = io.MouseWheel;
            scroll -= wheel * kCodeWheelStep;
        }
        scroll = std::clamp(scroll, 0.0f, std::max(box.content_width - r.GetWidth(), 0.0f));
        storage->SetFloat(key, scroll);
        out.push_back(scroll);
    }
    return out;
}

void box_scroll_bars(const MdLayout& L, ImVec2 origin, ImGuiID base,
                     const std::vector<float>& scrolls) {
    for (std::size_t k = 0; k < L.scroll_boxes.size(); ++k) {
        const ScrollBox& box = L.scroll_boxes[k];
        const ImRect r = scroll_box_rect(box, origin);
        const ImRect bar(ImVec2(r.Min.x + 4.0f, r.Max.y - kScrollBarHeight - 2.0f),
                         ImVec2(r.Max.x - 4.0f, r.Max.y - 2.0f));
        const int key = static_cast<int>(k);
        ImS64 value = static_cast<ImS64>(scrolls[k]);
        ImGui::ScrollbarEx(bar, ImHashData(&key, sizeof key, base + 1), ImGuiAxis_X, &value,
                           static_cast<ImS64>(r.GetWidth()), static_cast<ImS64>(box.content_width),
                           ImDrawFlags_RoundCornersAll);
        ImGui::GetStateStorage()->SetFloat(box_scroll_key(base, k), static_cast<float>(value));
    }
}

}  // namespace

void render_markdown(MarkdownCache& cache, std::string_view prepared, std::uint64_t message_index,
                     float max_width, std::uint64_t version) {
    const MdLayout& L = cache.layout(prepared, message_index, max_width, version);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size(std::max(L.size.x, 1.0f), std::max(L.size.y, 1.0f));
    ImGui::Dummy(size);
    if (!ImGui::IsItemVisible()) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
    const ImU32 stripe = ImGui::GetColorU32(ImGuiCol_TableRowBgAlt);
    const ImU32 inline_bg = ImGui::GetColorU32(ImGuiCol_FrameBg);
    const ImGuiID link_base = ImGui::GetID("md_links");
    const ImGuiID code_base = ImGui::GetID("md_code");
    const std::vector<float> scrolls = box_scrolls(L, origin, code_base);
    // The rectangle a boxed piece of the layout shows through, and how far
    // its block has scrolled; the whole clip and no shift otherwise.
    auto box_of = [&](int box) -> std::pair<ImRect, float> {
        if (box < 0) return {clip, 0.0f};
        const auto k = static_cast<std::size_t>(box);
        return {scroll_box_rect(L.scroll_boxes[k], origin), scrolls[k]};
    };
    for (const Deco& d : L.decos) {
        const auto [r, shift] = box_of(d.scroll_box);
        const ImVec2 a(origin.x + d.min.x - shift, origin.y + d.min.y);
        const ImVec2 b(origin.x + d.max.x - shift, origin.y + d.max.y);
        if (b.y < clip.Min.y || a.y > clip.Max.y || b.x < r.Min.x || a.x > r.Max.x) continue;
        if (d.scroll_box >= 0) dl->PushClipRect(r.Min, r.Max, true);
        switch (d.kind) {
            case Deco::Kind::CodeBackground:
                dl->AddRectFilled(a, b, code_background(), 6.0f);
                if (const ImU32 border = code_border()) dl->AddRect(a, b, border, 6.0f);
                break;
            case Deco::Kind::InlineCode:
                dl->AddRectFilled(a, b, inline_bg, 3.0f);
                break;
            case Deco::Kind::QuoteBar:
                dl->AddRectFilled(a, b, markdown_role_color(d.role, {}), 1.0f);
                break;
            case Deco::Kind::Rule:
                dl->AddRectFilled(a, b, palette().outline);
                break;
            case Deco::Kind::RowStripe:
                dl->AddRectFilled(a, b, stripe, 2.0f);
                break;
        }
        if (d.scroll_box >= 0) dl->PopClipRect();
    }
    for (std::size_t i = 0; i < L.pieces.size(); ++i) {
        const Piece& p = L.pieces[i];
        ImVec2 a(origin.x + p.pos.x, origin.y + p.pos.y);
        if (a.y + p.height < clip.Min.y || a.y > clip.Max.y) continue;
        const bool boxed = p.scroll_box >= 0;
        const auto [box, shift] = box_of(p.scroll_box);
        if (boxed) {
            a.x -= shift;
            if (a.x + p.width < box.Min.x || a.x > box.Max.x) continue;
            dl->PushClipRect(box.Min, box.Max, true);
        }
        ImU32 color = markdown_role_color(p.role, p.code_style);
        if (p.link >= 0) {
            // Only the part of a link its block shows takes clicks.
            ImRect r(a, ImVec2(a.x + p.width, a.y + p.height));
            if (boxed) r.ClipWithFull(box);
            const int key[2] = {p.link, static_cast<int>(i)};
            const ImGuiID id = ImHashData(key, sizeof key, link_base);
            ImGui::ItemAdd(r, id);
            bool hovered = false, held = false;
            if (ImGui::ButtonBehavior(r, id, &hovered, &held)) {
                // The address as the reply wrote it, not as it is shown.
                queue_link(source_text(L.links[static_cast<std::size_t>(p.link)]));
            }
            if (hovered) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                dl->AddLine(ImVec2(r.Min.x, r.Max.y), r.Max, color);
                im::set_tooltip(L.links[static_cast<std::size_t>(p.link)]);
            }
        }
        const int first_vertex = dl->VtxBuffer.Size;
        note_glyphs(p.text, p.font);
        dl->AddText(p.font, p.size, a, color, p.text.data(), p.text.data() + p.text.size());
        if (p.italic) slant(dl, first_vertex, a.y + p.font->Ascent * p.size / p.font->FontSize);
        if (p.strike) {
            const float my = a.y + p.height * 0.55f;
            dl->AddLine(ImVec2(a.x, my), ImVec2(a.x + p.width, my), color);
        }
        if (boxed) dl->PopClipRect();
    }
    box_scroll_bars(L, origin, code_base, scrolls);
    for (std::size_t k = 0; k < L.images.size(); ++k) {
        const ImageSlot& s = L.images[k];
        if (s.web) {
            web_picture(cache.pictures(), s, origin, message_index, k);
            continue;
        }
        const ImVec2 a(origin.x + s.pos.x, origin.y + s.pos.y);
        const ImVec2 b(a.x + s.size.x, a.y + s.size.y);
        if (const ui::Texture* t = cache.texture(s.src)) {
            // Diagrams have a transparent background and the renderer's
            // colours for a light page: on a dark bubble their lines and
            // labels would not read without a light plate under them.
            if (s.src.starts_with("file://")) dl->AddRectFilled(a, b, kDiagramPlate, 6.0f);
            dl->AddImage(t->id(), a, b);
        } else {
            dl->AddRect(a, b, palette().outline, 4.0f);
        }
    }
    if (item_registry_enabled()) {
        for (const LayoutItem& it : L.items) {
            const auto [box, shift] = box_of(it.scroll_box);
            ImRect r(ImVec2(origin.x + it.min.x - shift, origin.y + it.min.y),
                     ImVec2(origin.x + it.max.x - shift, origin.y + it.max.y));
            if (it.scroll_box >= 0) r.ClipWithFull(box);
            record_item(it.id, it.label, r.Min, r.Max);
        }
    }
}

}  // namespace ordyn_gui::components::chat
