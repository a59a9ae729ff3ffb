#pragma once
// A texture the program draws into once and shows many times: toolkit draw
// commands are rendered into it through the toolkit's own GL renderer. GUI
// thread only, with the window's GL context current.

#include <imgui.h>

namespace ordyn_gui::ui {

// A rectangle of window pixels, GL's way: lower-left origin, x1 and y1 past
// its last column and row.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class RenderTarget {
  public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Renders `list` (coordinates from `origin`, `size` points at `scale`
    // pixels per point) over a clear of `clear` (straight RGBA, 0..1; null:
    // over what the texture holds), into
    // the texture's lower left corner. The texture only grows, and with room
    // to spare: making one costs a software rasteriser tens of
    // milliseconds, too much for the frame after a window's size changed.
    // False when the GL has no framebuffer for it.
    bool render(ImDrawList& list, ImVec2 origin, ImVec2 size, ImVec2 scale, const float clear[4]);

    // Puts `pixels` (`w` x `h` RGBA, rows bottom up) into the texture's lower
    // left corner in place of a clear: render() with no clear draws over
    // them. False when the GL has no framebuffer for it.
    bool upload(int w, int h, const void* pixels);

    // Renders a frame's draw data (its display rectangle at its scale) the
    // same way. Not counted as a texture change: for a copy of what the
    // window itself shows, which the frame's own fingerprint covers.
    bool render_frame(ImDrawData& data, const float clear[4]);

    // Copies the texture pixel for pixel into the window's framebuffer, its
    // lower left corner at pixel (x, y): cheaper than drawing it as a quad,
    // for a rasteriser in software above all. With the GL state the
    // toolkit's renderer set, from one of its draw callbacks.
    void blit_to_window(int x, int y) const;
    // Only the part inside `within` (window pixels, lower-left origin).
    void blit_to_window(int x, int y, PixelRect within) const;

    // Copies the window's framebuffer (its `w` x `h` pixels) into the
    // texture, to be put back with blit_to_window(0, 0). False when the GL
    // has no framebuffer for it.
    bool capture_window(int w, int h);

    bool valid() const { return texture_ != 0; }
    ImTextureID id() const;
    // The size of what was rendered last, in pixels; the texture may be larger.
    int width() const { return width_; }
    int height() const { return height_; }

    // The texture coordinates of the far corner of what was rendered last
    // (the texture may be larger).
    ImVec2 uv_extent() const;

    // The texture's width or height for `pixels` of content.
    static int capacity_for(int pixels);

  private:
    void release();
    // A texture and framebuffer of at least `w` x `h`, bound, with the
    // viewport on its lower left corner cleared to `clear`; `previous` is
    // the framebuffer to bind again after. False when there is none. A
    // null `clear` leaves the pixels as they are.
    bool begin(int w, int h, const float* clear, int& previous);

    unsigned int framebuffer_ = 0;
    unsigned int texture_ = 0;
    int width_ = 0;
    int height_ = 0;
    int capacity_w_ = 0;
    int capacity_h_ = 0;
    static constexpr int kSlack = 128;
    static constexpr int kStep = 256;
};

}  // namespace ordyn_gui::ui
