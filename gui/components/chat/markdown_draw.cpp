// The drawing of a laid-out message: backgrounds and bars, text runs (links
// clickable), and pictures, at the cursor as one item.
#include <algorithm>

#include <imgui_internal.h>

#include "components/chat/markdown.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components::chat {

namespace {

constexpr ImU32 kDiagramPlate = rgb(0xf8fafc);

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
    for (const Deco& d : L.decos) {
        const ImVec2 a(origin.x + d.min.x, origin.y + d.min.y);
        const ImVec2 b(origin.x + d.max.x, origin.y + d.max.y);
        if (b.y < clip.Min.y || a.y > clip.Max.y) continue;
        switch (d.kind) {
            case Deco::Kind::CodeBackground:
                dl->AddRectFilled(a, b, code_background(), 6.0f);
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
    }
    const ImGuiID link_base = ImGui::GetID("md_links");
    for (std::size_t i = 0; i < L.pieces.size(); ++i) {
        const Piece& p = L.pieces[i];
        const ImVec2 a(origin.x + p.pos.x, origin.y + p.pos.y);
        if (a.y + p.height < clip.Min.y || a.y > clip.Max.y) continue;
        ImU32 color = markdown_role_color(p.role, p.code_style);
        if (p.link >= 0) {
            const ImRect r(a, ImVec2(a.x + p.width, a.y + p.height));
            const int key[2] = {p.link, static_cast<int>(i)};
            const ImGuiID id = ImHashData(key, sizeof key, link_base);
            ImGui::ItemAdd(r, id);
            bool hovered = false, held = false;
            if (ImGui::ButtonBehavior(r, id, &hovered, &held)) {
                queue_link(L.links[static_cast<std::size_t>(p.link)]);
            }
            if (hovered) {
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                dl->AddLine(ImVec2(r.Min.x, r.Max.y), r.Max, color);
                ImGui::SetTooltip("%s", L.links[static_cast<std::size_t>(p.link)].c_str());
            }
        }
        dl->AddText(p.font, p.size, a, color, p.text.data(), p.text.data() + p.text.size());
        if (p.strike) {
            const float my = a.y + p.height * 0.55f;
            dl->AddLine(ImVec2(a.x, my), ImVec2(a.x + p.width, my), color);
        }
    }
    for (const ImageSlot& s : L.images) {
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
            record_item(it.id, it.label, ImVec2(origin.x + it.min.x, origin.y + it.min.y),
                        ImVec2(origin.x + it.max.x, origin.y + it.max.y));
        }
    }
}

}  // namespace ordyn_gui::components::chat
