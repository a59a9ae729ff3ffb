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

class LayeredFrame {
  public:
    // Draws `data` into the window's framebuffer (cleared already). Its
    // first draw list is the background when it is `background`; the rest
    // are the panels, whose fingerprint is `panels` (the `after_first` of
    // frame_fingerprints). `textures` is ui::texture_changes() of this frame.
    void render(ImDrawData& data, const ImDrawList* background, std::uint64_t panels,
                std::uint64_t textures);

  private:
    PanelCachePolicy policy_;
    RenderTarget panels_;
    bool no_target_ = false;  // the GL has no framebuffer: always straight
};

}  // namespace ordyn_gui::ui
