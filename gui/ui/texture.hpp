#pragma once
// RGBA pixels uploaded as an OpenGL texture for ImGui::Image. GUI thread
// only; the texture is deleted with its owner.

#include <cstdint>

#include <imgui.h>

#include "assets/image.hpp"

namespace ordyn_gui::ui {

// A new GL texture of w x h RGBA pixels (`pixels` may be null: contents
// undefined), smoothed when scaled and clamped at its edges; left bound.
// Returns its name.
unsigned int make_rgba_texture(int width, int height, const void* pixels);

class Texture {
  public:
    Texture() = default;
    explicit Texture(const assets::RgbaImage& image);
    ~Texture();
    Texture(Texture&& o) noexcept;
    Texture& operator=(Texture&& o) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    bool valid() const { return id_ != 0; }
    ImTextureID id() const {
        return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id_));
    }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    unsigned int id_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace ordyn_gui::ui
