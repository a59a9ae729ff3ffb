#include "ui/layered_frame.hpp"

#include <backends/imgui_impl_opengl3.h>

#include "ui/gl.hpp"
#include "ui/present_gate.hpp"

namespace ordyn_gui::ui {
namespace {

// The panels' texture holds colours already multiplied by their coverage
// (the toolkit's renderer blends alpha as ONE, ONE_MINUS_SRC_ALPHA, so over
// a clear of zero that is what builds up): laid over the background with
// these factors it gives what drawing the panels there would have.
void blend_premultiplied(const ImDrawList*, const ImDrawCmd*) {
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

ImDrawData with_lists(const ImDrawData& frame, ImDrawList** lists, int count) {
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = count;
    for (int i = 0; i < count; ++i) {
        data.TotalVtxCount += lists[i]->VtxBuffer.Size;
        data.TotalIdxCount += lists[i]->IdxBuffer.Size;
    }
    data.DisplayPos = frame.DisplayPos;
    data.DisplaySize = frame.DisplaySize;
    data.FramebufferScale = frame.FramebufferScale;
    return data;
}

}  // namespace

PanelCachePolicy::Step PanelCachePolicy::next(std::uint64_t panels) {
    const bool steady = have_last_ && panels == last_;
    have_last_ = true;
    last_ = panels;
    if (!steady) return Step::Straight;
    if (cached_ && cached_panels_ == panels) return Step::Lay;
    cached_ = true;
    cached_panels_ = panels;
    return Step::FillAndLay;
}

void LayeredFrame::render(ImDrawData& data, const ImDrawList* background,
                          std::uint64_t panels_fingerprint, std::uint64_t textures) {
    const int fb_w = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    const int fb_h = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    const bool layered = !no_target_ && fb_w > 0 && fb_h > 0 && data.CmdListsCount > 1 &&
                         data.CmdLists[0] == background;
    if (!layered) {
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        return;
    }
    const int panel_lists = data.CmdListsCount - 1;
    // A texture drawn into may change the panels' pixels under the same
    // commands.
    const std::uint64_t panels = panels_fingerprint ^ (textures * 0x9e3779b97f4a7c15ULL);
    const PanelCachePolicy::Step step = policy_.next(panels);
    if (step == PanelCachePolicy::Step::Straight) {
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        return;
    }
    if (step == PanelCachePolicy::Step::FillAndLay) {
        ImDrawData only_panels = with_lists(data, data.CmdLists + 1, panel_lists);
        constexpr float kNothing[4] = {0, 0, 0, 0};
        if (!panels_.render_frame(only_panels, kNothing)) {
            no_target_ = true;
            policy_.forget();
            ImGui_ImplOpenGL3_RenderDrawData(&data);
            return;
        }
    }
    // The background as drawn this frame, then the panels as one quad (the
    // texture's rows run bottom up).
    ImDrawList over(ImGui::GetDrawListSharedData());
    over._ResetForNewFrame();
    const ImVec2 min = data.DisplayPos;
    const ImVec2 max(min.x + data.DisplaySize.x, min.y + data.DisplaySize.y);
    over.PushClipRect(min, max, false);
    over.PushTextureID(ImGui::GetIO().Fonts->TexID);
    over.AddCallback(blend_premultiplied, nullptr);
    const ImVec2 extent = panels_.uv_extent();
    over.AddImage(panels_.id(), min, max, ImVec2(0, extent.y), ImVec2(extent.x, 0));
    over.AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    ImDrawList* lists[] = {data.CmdLists[0], &over};
    ImDrawData both = with_lists(data, lists, 2);
    ImGui_ImplOpenGL3_RenderDrawData(&both);
}

}  // namespace ordyn_gui::ui
