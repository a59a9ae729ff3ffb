#pragma once
// The font atlas on the GPU at one byte a pixel. The toolkit's renderer
// would convert the atlas to four bytes a pixel (white with the glyph's
// coverage as alpha: megabytes written, then copied again by the upload) at
// every start and every rebuild; a one-channel texture read through a
// swizzle as (1, 1, 1, coverage) gives the shader exactly the same values.
// GUI thread only, with the window's GL context current.

#include <imgui.h>

namespace ordyn_gui::ui {

class FontTexture {
  public:
    FontTexture() = default;
    ~FontTexture();
    FontTexture(const FontTexture&) = delete;
    FontTexture& operator=(const FontTexture&) = delete;

    // Before the renderer's first frame: uploads `atlas` (built) as its
    // texture and has the toolkit's renderer make its own device objects
    // without converting the atlas. False, with nothing done, where the GL
    // cannot swizzle (before 3.3 without the extension): the renderer then
    // makes its texture itself, as it would have.
    bool take_over(ImFontAtlas& atlas);

    // After the atlas changed: uploads it again. False when take_over did
    // not take over (the renderer's own texture must be made again).
    bool upload(ImFontAtlas& atlas);

  private:
    unsigned int id_ = 0;
};

}  // namespace ordyn_gui::ui
