#include "ui/render_target.hpp"

#include <algorithm>
#include <cstdint>

#include <backends/imgui_impl_opengl3.h>

#include "ui/gl.hpp"
#include "ui/present_gate.hpp"
#include "ui/texture.hpp"

namespace ordyn_gui::ui {

RenderTarget::~RenderTarget() {
    release();
}

void RenderTarget::release() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (texture_) glDeleteTextures(1, &texture_);
    framebuffer_ = texture_ = 0;
    width_ = height_ = 0;
    capacity_w_ = capacity_h_ = 0;
}

ImTextureID RenderTarget::id() const {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture_));
}

void RenderTarget::blit_to_window(int x, int y) const {
    blit_to_window(x, y, {x, y, x + width_, y + height_});
}

void RenderTarget::blit_to_window(int x, int y, PixelRect within) const {
    if (!framebuffer_) return;
    // The part of the texture's rectangle inside `within`, in the window.
    const int x0 = std::max(x, within.x0), y0 = std::max(y, within.y0);
    const int x1 = std::min(x + width_, within.x1), y1 = std::min(y + height_, within.y1);
    if (x1 <= x0 || y1 <= y0) return;
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBlitFramebuffer(x0 - x, y0 - y, x1 - x, y1 - y, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

int RenderTarget::capacity_for(int pixels) {
    return (pixels + kSlack + kStep - 1) / kStep * kStep;
}

ImVec2 RenderTarget::uv_extent() const {
    if (capacity_w_ <= 0 || capacity_h_ <= 0) return {0, 0};
    return {static_cast<float>(width_) / static_cast<float>(capacity_w_),
            static_cast<float>(height_) / static_cast<float>(capacity_h_)};
}

bool RenderTarget::begin(int w, int h, const float* clear, int& previous) {
    if (w <= 0 || h <= 0) return false;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    previous = bound;
    if (w > capacity_w_ || h > capacity_h_) {
        release();
        const int cw = capacity_for(w), ch = capacity_for(h);
        texture_ = make_rgba_texture(cw, ch, nullptr);
        // Shown pixel for pixel: the nearest texel is the exact one, and a
        // software rasteriser fetches it for a fraction of a filtered read.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
        if (!complete) {
            release();
            return false;
        }
        capacity_w_ = cw;
        capacity_h_ = ch;
    }
    width_ = w;
    height_ = h;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, w, h);
    if (!clear) return true;
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, h);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    return true;
}

bool RenderTarget::capture_window(int w, int h) {
    int previous = 0;
    if (!begin(w, h, nullptr, previous)) return false;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return true;
}

bool RenderTarget::upload(int w, int h, const void* pixels) {
    int previous = 0;
    if (!begin(w, h, nullptr, previous)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    note_texture_change();
    return true;
}

bool RenderTarget::render(ImDrawList& list, ImVec2 origin, ImVec2 size, ImVec2 scale,
                          const float clear[4]) {
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalVtxCount = list.VtxBuffer.Size;
    data.TotalIdxCount = list.IdxBuffer.Size;
    data.DisplayPos = origin;
    data.DisplaySize = size;
    data.FramebufferScale = scale;
    if (!render_frame(data, clear)) return false;
    note_texture_change();
    return true;
}

bool RenderTarget::render_frame(ImDrawData& data, const float clear[4]) {
    const int w = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
    const int h = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
    int previous = 0;
    if (!begin(w, h, clear, previous)) return false;
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return true;
}

}  // namespace ordyn_gui::ui
