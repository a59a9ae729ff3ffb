// One frame of the application's own work, without a GPU: worker events
// applied, the animated background painted, the sign-in frame built and the
// draw data finished. Later screens are held to this as the baseline.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include <imgui.h>

#include "app/app.hpp"
#include "app/state_helpers.hpp"
#include "components/fonts.hpp"
#include "components/theme.hpp"

namespace {

using namespace ordyn_gui;

class HeadlessContext {
public:
    HeadlessContext() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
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

void BM_AppFrame(benchmark::State& state) {
    ::setenv("LOG_FILE", "off", 1);
    HeadlessContext context;
    std::optional<worker::CommandReceiver> commands;
    app::AppOptions options;
    options.gpu_textures = false;
    options.install_fonts = false;
    options.background_seed = 1;
    options.start_worker = [&](worker::CommandReceiver rx, app::SharedHandle) {
        commands.emplace(std::move(rx));
    };
    options.start_release_check = [](app::SharedHandle) {};
    app::App application(app::CreationContext{}, options);

    for (auto _ : state) {
        {
            auto s = app::expect_lock(application.shared);
            app::push_ui_event(*s, worker::ev::ModelsLoaded{{"gpt-4o", "gpt-4o-mini"}});
            app::push_ui_event(*s, worker::ev::ProvidersLoaded{{"openai", "perplexity", "Gemini"}});
            app::push_ui_event(*s, worker::ev::StreamHeartbeat{5000, 300000});
        }
        ImGui::NewFrame();
        application.update();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}
BENCHMARK(BM_AppFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
