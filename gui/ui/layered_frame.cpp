#include "ui/layered_frame.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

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

namespace {

struct PassingMark {
    const ImDrawList* list = nullptr;
    int frame = -1;  // the toolkit's frame count when it was marked
    PassingLayer at;
};
PassingMark g_passing;

// The passing layer of this frame's background list, when it drew anything.
std::optional<PassingLayer> take_passing(const ImDrawList* background) {
    const PassingMark mark = std::exchange(g_passing, {});
    if (!background || mark.list != background || mark.frame != ImGui::GetFrameCount())
        return std::nullopt;
    for (int i = mark.at.first_cmd; i < background->CmdBuffer.Size; ++i) {
        const ImDrawCmd& cmd = background->CmdBuffer[i];
        if (cmd.UserCallback) return std::nullopt;  // only plain sprites are redrawn by parts
        if (cmd.ElemCount > 0) return mark.at;
    }
    return std::nullopt;
}

ImVec4 intersect(const ImVec4& a, const ImVec4& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

// Sets every command's clip rectangle to `f(old)` for as long as it lives,
// and puts the old ones back after.
class ClipOverride {
  public:
    template <typename F>
    ClipOverride(ImDrawList* const* lists, int count, int first_cmd_of_first, F f) {
        for (int l = 0; l < count; ++l) {
            ImDrawList* list = lists[l];
            for (int i = l == 0 ? first_cmd_of_first : 0; i < list->CmdBuffer.Size; ++i) {
                ImDrawCmd& cmd = list->CmdBuffer[i];
                saved_.push_back({&cmd, cmd.ClipRect});
                cmd.ClipRect = f(cmd.ClipRect);
            }
        }
    }
    ~ClipOverride() {
        for (const auto& [cmd, rect] : saved_)
            cmd->ClipRect = rect;
    }
    ClipOverride(const ClipOverride&) = delete;
    ClipOverride& operator=(const ClipOverride&) = delete;

  private:
    std::vector<std::pair<ImDrawCmd*, ImVec4>> saved_;
};

}  // namespace

void mark_passing_layer(ImDrawList& list) {
    list.AddDrawCmd();
    g_passing.list = &list;
    g_passing.frame = ImGui::GetFrameCount();
    g_passing.at = {list.CmdBuffer.Size - 1, list.VtxBuffer.Size, list.IdxBuffer.Size};
}

std::optional<ImVec4> passing_rect(const ImDrawList& list, int first_vtx, ImVec4 display) {
    if (first_vtx < 0 || first_vtx >= list.VtxBuffer.Size) return std::nullopt;
    ImVec4 r(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int i = first_vtx; i < list.VtxBuffer.Size; ++i) {
        const ImVec2 p = list.VtxBuffer[i].pos;
        r = {std::min(r.x, p.x), std::min(r.y, p.y), std::max(r.z, p.x), std::max(r.w, p.y)};
    }
    r = {std::floor(r.x) - 1.0f, std::floor(r.y) - 1.0f, std::ceil(r.z) + 1.0f,
         std::ceil(r.w) + 1.0f};
    r = intersect(r, display);
    if (r.z <= r.x || r.w <= r.y) return std::nullopt;
    return r;
}

PixelRect clip_in_pixels(const ImVec4& clip, ImVec2 display_pos, ImVec2 display_size,
                         ImVec2 scale) {
    const float fb_h = display_size.y * scale.y;
    PixelRect r;
    r.x0 = static_cast<int>(std::floor((clip.x - display_pos.x) * scale.x));
    r.x1 = static_cast<int>(std::ceil((clip.z - display_pos.x) * scale.x));
    r.y0 = static_cast<int>(std::floor(fb_h - (clip.w - display_pos.y) * scale.y));
    r.y1 = static_cast<int>(std::ceil(fb_h - (clip.y - display_pos.y) * scale.y));
    return r;
}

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

PanelCachePolicy::Step LayeredFrame::panels_step(ImDrawData& data, const ImDrawList* background,
                                                 std::uint64_t panels_fingerprint,
                                                 std::uint64_t textures) {
    const int fb_w = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    const int fb_h = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    const bool layered = !no_target_ && fb_w > 0 && fb_h > 0 && data.CmdListsCount > 1 &&
                         data.CmdLists[0] == background;
    if (!layered) return PanelCachePolicy::Step::Straight;
    // A texture drawn into may change the panels' pixels under the same
    // commands.
    const std::uint64_t panels = panels_fingerprint ^ (textures * 0x9e3779b97f4a7c15ULL);
    PanelCachePolicy::Step step = policy_.next(panels);
    if (step == PanelCachePolicy::Step::FillAndLay) {
        ImDrawData only_panels = with_lists(data, data.CmdLists + 1, data.CmdListsCount - 1);
        constexpr float kNothing[4] = {0, 0, 0, 0};
        if (!panels_.render_frame(only_panels, kNothing)) {
            no_target_ = true;
            policy_.forget();
            step = PanelCachePolicy::Step::Straight;
        }
    }
    return step;
}

void LayeredFrame::draw(ImDrawData& data, PanelCachePolicy::Step step,
                        const std::optional<ImVec4>& clip) {
    auto submit = [&clip](ImDrawData& what) {
        if (!clip) {
            ImGui_ImplOpenGL3_RenderDrawData(&what);
            return;
        }
        ClipOverride keep(what.CmdLists, what.CmdListsCount, 0,
                          [&](const ImVec4& r) { return intersect(r, *clip); });
        ImGui_ImplOpenGL3_RenderDrawData(&what);
    };
    if (step == PanelCachePolicy::Step::Straight) {
        submit(data);
        return;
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
    submit(both);
}

void LayeredFrame::render(ImDrawData& data, const ImDrawList* background,
                          std::uint64_t panels_fingerprint, std::uint64_t textures) {
    const PanelCachePolicy::Step step = panels_step(data, background, panels_fingerprint, textures);
    const std::optional<PassingLayer> passing = take_passing(background);
    const int fb_w = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    const int fb_h = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    const ImVec2 min = data.DisplayPos;
    const ImVec4 display(min.x, min.y, min.x + data.DisplaySize.x, min.y + data.DisplaySize.y);
    const std::optional<ImVec4> rect = passing && !no_target_
                                           ? passing_rect(*background, passing->first_vtx, display)
                                           : std::nullopt;
    if (!rect) {
        frame_kept_ = false;
        draw(data, step, std::nullopt);
        return;
    }
    // A shooting star crosses a frame that otherwise stays: the frame
    // without it is kept, put back each frame, and only the star's
    // rectangle is drawn again over it, everything in it (background,
    // panels and star) as the whole frame would draw it there.
    std::uint64_t base = draw_list_prefix_fingerprint(*background, passing->first_cmd,
                                                      passing->first_vtx, passing->first_idx);
    base ^= panels_fingerprint * 0x9e3779b97f4a7c15ULL;
    base ^= textures * 0xc2b2ae3d27d4eb4fULL;
    base ^= (static_cast<std::uint64_t>(fb_w) << 32 | static_cast<std::uint64_t>(fb_h)) *
            0x165667b19e3779f9ULL;
    if (frame_kept_ && base == frame_base_ && frame_.width() == fb_w && frame_.height() == fb_h) {
        frame_.blit_to_window(0, 0);
    } else {
        {
            ImDrawList* first[] = {data.CmdLists[0]};
            ClipOverride hide(first, 1, passing->first_cmd,
                              [](const ImVec4&) { return ImVec4(0, 0, 0, 0); });
            draw(data, step, std::nullopt);
        }
        frame_kept_ = frame_.capture_window(fb_w, fb_h);
        frame_base_ = base;
        if (!frame_kept_) {
            // No framebuffer to keep it in: the star drawn straight over it.
            no_target_ = true;
            draw(data, step, rect);
            return;
        }
    }
    draw(data, step, rect);
}

}  // namespace ordyn_gui::ui
