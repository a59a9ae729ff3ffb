#include <benchmark/benchmark.h>

#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/window_input.hpp"

namespace {

using ordyn_gui::app::WindowInput;

// Prose as a key sender types it: each character its key's press, the
// character and the release, Shift around the capitals.
constexpr std::string_view kProse = "The quick brown fox jumps over the lazy dog, Then It Rests. ";

void type_prose(WindowInput& input, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = kProse[i % kProse.size()];
        const bool upper = c >= 'A' && c <= 'Z';
        const int key = c >= 'a' && c <= 'z' ? c - 'a' + GLFW_KEY_A
                        : upper              ? c - 'A' + GLFW_KEY_A
                        : c == ' '           ? GLFW_KEY_SPACE
                        : c == ','           ? GLFW_KEY_COMMA
                                             : GLFW_KEY_PERIOD;
        if (upper) input.on_key(GLFW_KEY_LEFT_SHIFT, 0, GLFW_PRESS, 0);
        input.on_key(key, 0, GLFW_PRESS, 0);
        input.on_char(static_cast<unsigned char>(c));
        input.on_key(key, 0, GLFW_RELEASE, 0);
        if (upper) input.on_key(GLFW_KEY_LEFT_SHIFT, 0, GLFW_RELEASE, 0);
    }
}

// Frames the window input takes to hand 1,000 characters typed with no
// pause to a focused text field: the typing speed is this many characters
// per frame at the app's frame rate.
void BM_TypedCharactersFrames(benchmark::State& state) {
    constexpr std::size_t kCharacters = 1000;
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(960, 640);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    WindowInput::map_keys(io);
    double now = 0;
    WindowInput input{[&] { return now; }};
    std::string text;
    int frames = 0;
    auto frame = [&](bool focus) {
        now += 1.0 / 60.0;
        input.new_frame();
        ImGui::Begin("typing");
        if (focus) ImGui::SetKeyboardFocusHere();
        ImGui::InputTextMultiline("##field", &text);
        ImGui::End();
        ImGui::Render();
    };
    for (auto _ : state) {
        state.PauseTiming();
        // A field emptied and focused again, as after a message is sent.
        ImGui::ClearActiveID();
        text.clear();
        for (int i = 0; i < 3; ++i)
            frame(i == 0);
        state.ResumeTiming();
        type_prose(input, kCharacters);
        frames = 0;
        while (input.pending()) {
            frame(false);
            ++frames;
        }
        frame(false);
    }
    if (text.size() != kCharacters) state.SkipWithError("characters were lost");
    state.counters["frames_per_char"] = static_cast<double>(frames) / kCharacters;
    state.SetLabel(fmt::format("frames={} chars={}", frames, kCharacters));
    ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_TypedCharactersFrames)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
