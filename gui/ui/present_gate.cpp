#include "ui/present_gate.hpp"

#include <algorithm>
#include <cstring>

#include <imgui.h>

namespace ordyn_gui::ui {
namespace {

std::uint64_t g_texture_changes = 0;

// Eight bytes at a time, each word mixed in with a multiply: fast enough for
// the tens of thousands of vertices of a busy frame.
class Hasher {
  public:
    void add(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        while (size >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, 8);
            mix(word);
            p += 8;
            size -= 8;
        }
        std::uint64_t tail = size;
        for (std::size_t i = 0; i < size; ++i)
            tail = (tail << 8) | p[i];
        mix(tail);
    }
    template <typename T>
    void add_value(const T& value) {
        add(&value, sizeof value);
    }
    std::uint64_t value() const { return state_ ^ (state_ >> 29); }

  private:
    void mix(std::uint64_t word) {
        state_ = (state_ ^ word) * 0x9fb21c651e98df25ULL;
        state_ ^= state_ >> 32;
    }
    std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

// The first `cmds` commands, `vtx` vertices and `idx` indices of a draw
// list, each count before what it counts.
void add_list_prefix(Hasher& h, const ImDrawList& list, int cmds, int vtx, int idx) {
    h.add_value(cmds);
    for (int i = 0; i < cmds; ++i) {
        const ImDrawCmd& cmd = list.CmdBuffer[i];
        h.add_value(cmd.ClipRect);
        h.add_value(cmd.TextureId);
        h.add_value(cmd.VtxOffset);
        h.add_value(cmd.IdxOffset);
        h.add_value(cmd.ElemCount);
        h.add_value(cmd.UserCallback);
        h.add_value(cmd.UserCallbackData);
    }
    h.add_value(vtx);
    h.add(list.VtxBuffer.Data, static_cast<std::size_t>(vtx) * sizeof(ImDrawVert));
    h.add_value(idx);
    h.add(list.IdxBuffer.Data, static_cast<std::size_t>(idx) * sizeof(ImDrawIdx));
}

}  // namespace

void note_texture_change() {
    ++g_texture_changes;
}

std::uint64_t texture_changes() {
    return g_texture_changes;
}

std::uint64_t draw_data_fingerprint(const ImDrawData& data) {
    return frame_fingerprints(data).whole;
}

FrameFingerprints frame_fingerprints(const ImDrawData& data) {
    FrameFingerprints f;
    f.after_first = draw_lists_fingerprint(data, 1, data.CmdListsCount - 1);
    Hasher h;
    h.add_value(draw_lists_fingerprint(data, 0, 1));
    h.add_value(f.after_first);
    f.whole = h.value();
    return f;
}

std::uint64_t draw_lists_fingerprint(const ImDrawData& data, int first, int count) {
    Hasher h;
    h.add_value(data.DisplayPos);
    h.add_value(data.DisplaySize);
    h.add_value(data.FramebufferScale);
    h.add_value(count);
    for (int i = first; i < first + count && i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        add_list_prefix(h, list, list.CmdBuffer.Size, list.VtxBuffer.Size, list.IdxBuffer.Size);
    }
    return h.value();
}

std::uint64_t draw_list_prefix_fingerprint(const ImDrawList& list, int cmds, int vtx, int idx) {
    cmds = std::clamp(cmds, 0, list.CmdBuffer.Size);
    vtx = std::clamp(vtx, 0, list.VtxBuffer.Size);
    idx = std::clamp(idx, 0, list.IdxBuffer.Size);
    Hasher h;
    add_list_prefix(h, list, cmds, vtx, idx);
    return h.value();
}

bool PresentGate::should_present(std::uint64_t fingerprint, std::uint64_t textures, bool forced,
                                 double now) {
    const bool same = shown_any_ && fingerprint == fingerprint_ && textures == textures_ &&
                      now - shown_at_ < max_interval_;
    if (same && !forced) return false;
    shown_any_ = true;
    fingerprint_ = fingerprint;
    textures_ = textures;
    shown_at_ = now;
    return true;
}

}  // namespace ordyn_gui::ui
