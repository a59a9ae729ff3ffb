#pragma once
// Puts a frame's draw data on the window in two layers. The panels over the
// animated background are still most of the time while the background moves
// on (a drifting step, a shooting star), yet each such frame had the
// rasteriser fill every panel, every letter and every translucent card
// again. While the panels stay the same they are kept in one texture,
// premultiplied, and laid over the freshly drawn background as one quad: the
// same pixels, a fraction of the work. GUI thread only, with the window's GL
// context current.

#include <cstdint>
#include <optional>

#include <imgui.h>

#include "ui/render_target.hpp"

namespace ordyn_gui::ui {

// When the panels are drawn straight, and when from their texture. Panels
// that change from one shown frame to the next (typing, scrolling, a reply
// streaming) are drawn straight, as before: filling a texture each frame
// would only add its quad. Panels that were the same in the last shown
// frame are put into the texture once and laid from it after that.
class PanelCachePolicy {
  public:
    enum class Step { Straight, FillAndLay, Lay };

    // `panels`: the fingerprint of the panels' draw lists, with whatever
    // else their pixels depend on (textures, framebuffer size).
    Step next(std::uint64_t panels);
    // The texture could not be filled: what it held is gone.
    void forget() { cached_ = false; }

  private:
    bool have_last_ = false;
    std::uint64_t last_ = 0;
    bool cached_ = false;
    std::uint64_t cached_panels_ = 0;
};

// Marks what `list` gets from here to the end of this frame as its passing
// layer: small sprites that move every frame (a shooting star) while the
// rest of the frame stays as it was. The frame without them is kept, and
// each frame of their flight redraws only their rectangle over it. For the
// background's draw list, once a frame, before the sprites are added.
void mark_passing_layer(ImDrawList& list);

// Where a frame's passing layer lies, in the background's draw list.
struct PassingLayer {
    int first_cmd = 0;
    int first_vtx = 0;
    int first_idx = 0;
};

// The rectangle (display coordinates, min x, min y, max x, max y) that
// covers the vertices of `list` from `first_vtx` on, widened by one pixel
// for the antialiased fringe and kept inside `display`; none when there are
// no such vertices or they lie outside.
std::optional<ImVec4> passing_rect(const ImDrawList& list, int first_vtx, ImVec4 display);

// A draw command's clip rectangle as window pixels, for a draw callback that
// copies pixels: it keeps to it as the toolkit's draws keep to theirs (a
// frame may draw only a part of itself).
PixelRect clip_in_pixels(const ImVec4& clip, ImVec2 display_pos, ImVec2 display_size, ImVec2 scale);

class LayeredFrame {
  public:
    // Draws `data` into the window's framebuffer (cleared already). Its
    // first draw list is the background when it is `background`; the rest
    // are the panels, whose fingerprint is `panels` (the `after_first` of
    // frame_fingerprints). `textures` is ui::texture_changes() of this frame.
    void render(ImDrawData& data, const ImDrawList* background, std::uint64_t panels,
                std::uint64_t textures);

  private:
    PanelCachePolicy::Step panels_step(ImDrawData& data, const ImDrawList* background,
                                       std::uint64_t panels, std::uint64_t textures);
    // Draws the frame as `step` says; with `clip`, only that rectangle of it.
    void draw(ImDrawData& data, PanelCachePolicy::Step step, const std::optional<ImVec4>& clip);

    PanelCachePolicy policy_;
    RenderTarget panels_;
    bool no_target_ = false;  // the GL has no framebuffer: always straight
    // The last frame without its passing layer, and what it was drawn from.
    RenderTarget frame_;
    bool frame_kept_ = false;
    std::uint64_t frame_base_ = 0;
};

}  // namespace ordyn_gui::ui
