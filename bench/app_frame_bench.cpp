// One frame of the application's own work, without a GPU: worker events
// applied, the animated background painted, the sign-in frame built and the
// draw data finished. Later screens are held to this as the baseline. The
// component showcase, the longest page, is measured the same way.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include <imgui.h>

#include "app/app.hpp"
#include "components/fonts.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"

namespace {

using namespace ordyn_gui;

class HeadlessContext {
  public:
    HeadlessContext() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        io.DisplaySize = {960, 640};
        io.DeltaTime = 1.0f / 60.0f;
        components::build_fonts(io.Fonts, 1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.FontDefault = components::font(components::kDefaultTextSize);
    }
    ~HeadlessContext() { ImGui::DestroyContext(ctx_); }

  private:
    ImGuiContext* ctx_;
};

std::unique_ptr<app::App> make_app(std::optional<worker::CommandReceiver>& commands) {
    app::AppOptions options;
    options.gpu_textures = false;
    options.install_fonts = false;
    options.background_seed = 1;
    options.start_worker = [&](worker::CommandReceiver rx, app::SharedHandle) {
        commands.emplace(std::move(rx));
    };
    options.start_release_check = [](app::SharedHandle) {};
    return std::make_unique<app::App>(app::CreationContext{}, options);
}

void BM_AppFrame(benchmark::State& state) {
    ::setenv("LOG_FILE", "off", 1);
    ::unsetenv("ORDYN_SHOWCASE");
    HeadlessContext context;
    std::optional<worker::CommandReceiver> commands;
    auto application = make_app(commands);

    for (auto _ : state) {
        {
            auto s = app::expect_lock(application->shared);
            app::push_ui_event(*s, worker::ev::ModelsLoaded{{"gpt-4o", "gpt-4o-mini"}});
            app::push_ui_event(*s, worker::ev::ProvidersLoaded{{"openai", "perplexity", "Gemini"}});
            app::push_ui_event(*s, worker::ev::StreamHeartbeat{5000, 300000});
        }
        ImGui::NewFrame();
        application->update();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}
BENCHMARK(BM_AppFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The showcase page in one theme (0 Dark, 1 Light, 2 Retro): every widget of
// the kit on one scrolling page, the tool-call views and the stat cards.
void BM_ShowcaseFrame(benchmark::State& state) {
    ::setenv("LOG_FILE", "off", 1);
    ::setenv("ORDYN_SHOWCASE", "1", 1);
    HeadlessContext context;
    std::optional<worker::CommandReceiver> commands;
    auto application = make_app(commands);
    components::apply_theme(static_cast<components::ThemeMode>(state.range(0)));
    for (auto _ : state) {
        ImGui::NewFrame();
        application->update();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
    ::unsetenv("ORDYN_SHOWCASE");
}
BENCHMARK(BM_ShowcaseFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace
