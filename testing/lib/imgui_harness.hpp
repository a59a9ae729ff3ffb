#pragma once
// A headless Dear ImGui context for UI tests: the program's fonts, no
// window and no GL. Frames run with a fixed time step; mouse, keys and text
// are fed through the toolkit's input fields; the kit's item registry is on,
// so a test finds a widget by its id or label and clicks it there.
//
//   ordyn_testing::ImGuiHarness ui;
//   int clicks = 0;
//   ui.set_draw([&] { if (components::button("Save")) ++clicks; });
//   ui.frame();
//   ui.click("Save");   // hover, press and release frames
//   EXPECT_EQ(clicks, 1);

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "components/registry.hpp"

namespace ordyn_testing {

class ImGuiHarness {
  public:
    struct Options {
        ImVec2 display_size{1280, 800};
        float delta_time = 1.0f / 60.0f;
        // Every kit widget draws inside this full-screen window unless off
        // (then `draw` opens its own windows).
        bool root_window = true;
        // When set, starts each frame in place of the harness's own input
        // and ImGui::NewFrame (the display size and time step are set
        // before): a test of the window's own input path.
        std::function<void()> begin_frame;
        // Bakes an atlas of its own instead of sharing the process's one:
        // a test that adds glyphs to it.
        bool own_fonts = false;
    };

    ImGuiHarness();
    explicit ImGuiHarness(Options options);
    ~ImGuiHarness();
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    ImGuiContext* context() const { return ctx_; }

    // What every frame draws.
    void set_draw(std::function<void()> draw);
    // One frame with the stored drawing; `n` frames.
    void frame();
    void frames(int n);
    // One frame with this drawing instead of the stored one.
    void frame(const std::function<void()>& draw);

    void set_delta_time(float seconds);
    // Replaces Options::begin_frame.
    void set_begin_frame(std::function<void()> begin_frame);
    void set_display_size(ImVec2 size);
    // ImGui::GetTime() of the last frame.
    double time() const;
    int frame_count() const;

    // Input for the next frame.
    void move_mouse(ImVec2 pos);
    void mouse_down(int button = 0);
    void mouse_up(int button = 0);
    // Wheel steps for the next frame (positive: up, and left).
    void wheel(float vertical, float horizontal = 0);
    // Moves there, then runs a hover frame, a press frame and a release frame.
    void click_at(ImVec2 pos, int button = 0);
    // The same at the centre of an item of the last frame; false when no
    // such item was drawn.
    bool click(std::string_view id_or_label, int button = 0);
    // Moves the pointer over an item and runs one frame.
    bool hover(std::string_view id_or_label);

    void key_down(ImGuiKey key);
    void key_up(ImGuiKey key);
    // A frame with the key down, then one with it released.
    void press_key(ImGuiKey key);
    // Characters for the next frame (UTF-8).
    void type_text(std::string_view utf8);

    // Glyphs of the last frame drawn as a font's replacement glyph (the
    // font lacked the character).
    int replacement_glyphs() const;

    // Widgets the kit recorded in the last frame (no text runs, no panels).
    const std::vector<ordyn_gui::components::ItemRecord>& items() const { return items_; }
    // Everything it recorded, text runs and panels included.
    const std::vector<ordyn_gui::components::ItemRecord>& all_items() const { return all_items_; }
    std::optional<ordyn_gui::components::ItemRecord> find(std::string_view id_or_label) const;
    std::optional<ImRect> rect(std::string_view id_or_label) const;

  private:
    void run(const std::function<void()>& draw);

    Options options_;
    ImGuiContext* ctx_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    ImFontAtlas* own_atlas_ = nullptr;
    bool registry_was_on_ = false;
    std::function<void()> draw_;
    ImVec2 mouse_{-FLT_MAX, -FLT_MAX};
    bool mouse_down_[5] = {};
    ImVec2 wheel_{0, 0};  // horizontal, vertical
    bool keys_[ImGuiKey_COUNT] = {};
    std::string pending_text_;
    std::vector<ordyn_gui::components::ItemRecord> items_;
    std::vector<ordyn_gui::components::ItemRecord> all_items_;
};

}  // namespace ordyn_testing
