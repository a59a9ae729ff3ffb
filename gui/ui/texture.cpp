/*
 * Uploads RGBA pixels as OpenGL textures and ties each to a move-only Texture that deletes it when
 * its owner goes; an id of 0 means no texture. Every new texture calls note_texture_change.
 */
#include "ui/texture.hpp"

#include <utility>

#include "ui/gl.hpp"
#include "ui/present_gate.hpp"

namespace ordyn_gui::ui {

unsigned int make_rgba_texture(int width, int height, const void* pixels) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Row length and alignment are reset so unpack settings left by an earlier upload cannot
    // change how these rows are read.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // A new texture may take the name of one just deleted.
    note_texture_change();
    return id;
}

Texture::Texture(const assets::RgbaImage& image)
    : id_(make_rgba_texture(image.width, image.height, image.pixels.data())),
      width_(image.width),
      height_(image.height) {}

Texture::~Texture() {
    if (id_) {
        GLuint id = id_;
        glDeleteTextures(1, &id);
    }
}

// The source keeps its width and height, but its id becomes 0, so its destructor deletes nothing.
Texture::Texture(Texture&& o) noexcept
    : id_(std::exchange(o.id_, 0)), width_(o.width_), height_(o.height_) {}

Texture& Texture::operator=(Texture&& o) noexcept {
    // A self-move does nothing; otherwise this texture is deleted before the other's id is taken.
    if (this != &o) {
        if (id_) {
            GLuint id = id_;
            glDeleteTextures(1, &id);
        }
        id_ = std::exchange(o.id_, 0);
        width_ = o.width_;
        height_ = o.height_;
    }
    return *this;
}

}  // namespace ordyn_gui::ui
