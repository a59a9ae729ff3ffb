#pragma once
// Whether a frame needs showing. The window runs a frame every 1/60 s, but
// most frames of an idle window draw exactly what is on screen already: the
// same commands, vertices and textures. Drawing and swapping such a frame
// puts the same pixels there again, and for a rasteriser in software that
// is most of an idle window's cost. GUI thread only.

#include <cstdint>

struct ImDrawData;
struct ImDrawList;

namespace ordyn_gui::ui {

// A texture's pixels changed where the draw commands cannot see it (one was
// made, or drawn into): the next frame is shown whatever its commands.
void note_texture_change();
std::uint64_t texture_changes();

// A fingerprint of everything a frame's draw data puts on screen: display
// rectangle and scale, every command (clip rectangle, texture, offsets,
// count, callback) and every vertex and index.
std::uint64_t draw_data_fingerprint(const ImDrawData& data);
// The same, with the fingerprint of the lists after the first (the panels
// over the background), from one pass over the vertices.
struct FrameFingerprints {
    std::uint64_t whole = 0;
    std::uint64_t after_first = 0;
};
FrameFingerprints frame_fingerprints(const ImDrawData& data);
// The same over the draw lists [first, first + count) only.
std::uint64_t draw_lists_fingerprint(const ImDrawData& data, int first, int count);
// The same over the first `cmds` commands, `vtx` vertices and `idx` indices
// of one list (what it held before something was added to it).
std::uint64_t draw_list_prefix_fingerprint(const ImDrawList& list, int cmds, int vtx, int idx);

class PresentGate {
  public:
    // A frame is shown at least every `max_interval` seconds.
    explicit PresentGate(double max_interval = 1.0) : max_interval_(max_interval) {}

    // True when the frame at `now` (seconds) must be drawn and shown: its
    // fingerprint or the texture changes differ from the frame on screen,
    // `forced` (the window was uncovered or resized), or the last one shown
    // is `max_interval` old. A true answer makes it the frame on screen.
    bool should_present(std::uint64_t fingerprint, std::uint64_t textures, bool forced, double now);

  private:
    double max_interval_;
    bool shown_any_ = false;
    std::uint64_t fingerprint_ = 0;
    std::uint64_t textures_ = 0;
    double shown_at_ = 0.0;
};

}  // namespace ordyn_gui::ui
