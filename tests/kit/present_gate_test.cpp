/*
 * Tests PresentGate, which decides each frame whether to present. It bases this on a fingerprint
 * of the draw data, a count of texture changes, a forced flag and the time. The tests also cover
 * the fingerprint function and the texture counter that feed the gate. The first test runs one
 * gate through ordered steps, because each decision depends on what was last shown. The second
 * renders a real window through the harness. It checks that each visible change alters the
 * fingerprint and that a repeated frame reproduces it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include <imgui.h>

#include "imgui_harness.hpp"
#include "ui/present_gate.hpp"

namespace {

namespace ui = ordyn_gui::ui;

// A frame is shown when its fingerprint or texture count differs from the last shown frame, when
// it is forced, or when 1.0 s has passed. The frame at 1.5 is 0.94 s after the one shown at 0.56,
// so it is skipped. The frame at 1.57 is 1.01 s after, so it is shown. Fingerprint 1 at 1.6 is
// shown again, because the gate compares only with the last frame it showed.
TEST(PresentGate, ShowsAFrameOnlyWhenItsPixelsCanDiffer) {
    struct Step {
        const char* name;
        std::uint64_t fingerprint;
        std::uint64_t textures;
        bool forced;
        double now;
        bool shown;
    };
    // One gate through the steps in order; it shows at least every second.
    const Step steps[] = {
        {"the first frame", 1, 0, false, 0.0, true},
        {"the same frame again", 1, 0, false, 0.016, false},
        {"and again", 1, 0, false, 0.5, false},
        {"other draw data", 2, 0, false, 0.52, true},
        {"a texture drawn into", 2, 1, false, 0.54, true},
        {"the window uncovered", 2, 1, true, 0.56, true},
        {"unchanged since", 2, 1, false, 1.5, false},
        {"a second after the last shown", 2, 1, false, 1.57, true},
        {"back to an older frame", 1, 1, false, 1.6, true},
    };
    ui::PresentGate gate(1.0);
    for (const Step& s : steps) {
        EXPECT_EQ(gate.should_present(s.fingerprint, s.textures, s.forced, s.now), s.shown)
            << s.name;
    }
}

TEST(PresentGate, TheFingerprintFollowsWhatTheFrameDraws) {
    ordyn_testing::ImGuiHarness ui;
    std::string label = "Login";
    float x = 20;
    ImTextureID texture{};
    ui.set_draw([&] {
        ImGui::SetNextWindowPos(ImVec2(x, 20));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted(label.c_str());
        if (texture) ImGui::Image(texture, ImVec2(8, 8));
        ImGui::End();
    });
    auto fingerprint = [&] {
        ui.frame();
        return ui::draw_data_fingerprint(*ImGui::GetDrawData());
    };
    // Warm-up frames let the window settle its layout before the steady fingerprint is taken.
    ui.frames(3);
    const std::uint64_t steady = fingerprint();
    EXPECT_EQ(fingerprint(), steady) << "a frame like the last";

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"one letter", [&] { label = "Logim"; }},
        {"a window moved by a pixel", [&] { x = 21; }},
        {"another texture", [&] { texture = reinterpret_cast<ImTextureID>(std::uintptr_t{42}); }},
        {"another display size", [&] { ui.set_display_size(ImVec2(900, 600)); }},
    };
    // Each change is measured against the fingerprint left by the previous change, so the changes
    // add up rather than start again from steady.
    std::uint64_t before = steady;
    for (const Case& c : cases) {
        c.change();
        ui.frames(2);  // the window takes its new size
        const std::uint64_t after = fingerprint();
        EXPECT_NE(after, before) << c.name;
        EXPECT_EQ(fingerprint(), after) << c.name << ": steady again";
        before = after;
    }
}

// The counter is shared by the whole process and is only required to grow. The test therefore
// compares with the value read just before, not with a fixed number.
TEST(PresentGate, TexturesMadeOrDrawnIntoAreCounted) {
    const std::uint64_t before = ui::texture_changes();
    ui::note_texture_change();
    EXPECT_GT(ui::texture_changes(), before);
}

}  // namespace
