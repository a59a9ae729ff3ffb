#include "ui/font_texture.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <backends/imgui_impl_opengl3.h>

#include "ui/gl.hpp"
#include "ui/present_gate.hpp"

namespace ordyn_gui::ui {
namespace {

bool can_swizzle() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    // "4.5 (Core Profile) Mesa 22.3.6", or "OpenGL ES 3.2 ..." (not ours).
    if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
        (major > 3 || (major == 3 && minor >= 3)))
        return true;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name =
            reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name && std::strcmp(name, "GL_ARB_texture_swizzle") == 0) return true;
    }
    return false;
}

}  // namespace

FontTexture::~FontTexture() {
    if (id_) {
        GLuint id = id_;
        glDeleteTextures(1, &id);
    }
}

bool FontTexture::take_over(ImFontAtlas& atlas) {
    if (id_ || !can_swizzle()) return false;
    GLuint id = 0;
    glGenTextures(1, &id);
    id_ = id;
    if (!upload(atlas)) return false;
    // The renderer makes its shaders and buffers and a font texture from
    // the atlas's four-byte pixels: it is given one white pixel to make it
    // from instead of the whole atlas converted, and the atlas keeps ours.
    static unsigned int white = 0xffffffffu;
    unsigned int* const rgba = atlas.TexPixelsRGBA32;
    const int width = atlas.TexWidth, height = atlas.TexHeight;
    atlas.TexPixelsRGBA32 = &white;
    atlas.TexWidth = atlas.TexHeight = 1;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    atlas.TexPixelsRGBA32 = rgba;
    atlas.TexWidth = width;
    atlas.TexHeight = height;
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id_)));
    return true;
}

bool FontTexture::upload(ImFontAtlas& atlas) {
    if (!id_) return false;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    GLint last = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id_)));
    note_texture_change();
    return true;
}

}  // namespace ordyn_gui::ui
