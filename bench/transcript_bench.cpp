// One frame of the chat transcript of a long chat: 200 messages, the replies
// with headings, lists, code and tables. Layouts are cached per message and
// width, so a steady frame only draws; a frame after a width change lays
// every visible reply out again.
#include <benchmark/benchmark.h>

#include <string>

#include <imgui.h>

#include "components/chat/mermaid.hpp"
#include "components/fonts.hpp"
#include "model/commands.hpp"
#include "model/shared_state.hpp"
#include "model/state_helpers.hpp"
#include "reply_text.hpp"
#include "screens/chat/chat_transcript.hpp"
#include "ui/syntax_highlight.hpp"

namespace {

using namespace ordyn_gui;

// An ImGui context with no window or renderer behind it, so frames are built and rendered into
// draw data only.
class HeadlessContext {
  public:
    HeadlessContext() {
        ctx_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // No ini file, so window state is neither read from nor written to disk.
        io.IniFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        io.DisplaySize = {1100, 800};
        io.DeltaTime = 1.0f / 60.0f;
        // The fonts are built and the atlas pixels requested before any frame; ImGui needs a built
        // atlas before NewFrame.
        components::build_fonts(io.Fonts, 1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        // The default text size becomes the context's default font.
        io.FontDefault = components::font(components::kDefaultTextSize);
    }
    ~HeadlessContext() { ImGui::DestroyContext(ctx_); }

  private:
    ImGuiContext* ctx_;
};

struct TranscriptFixture {
    HeadlessContext context;
    app::SharedHandle shared = app::make_shared_state();
    std::pair<worker::CommandSender, worker::CommandReceiver> channel = worker::command_channel();
    worker::CommandSink tx = worker::command_sink(channel.first);
    // Given a runner that returns an empty optional for any arguments.
    components::chat::MermaidRenderer mermaid{[] {
        components::chat::MermaidOptions o;
        o.runner = [](auto&&...) { return std::optional<int>(); };
        return o;
    }()};
    screens::MarkdownCache cache{&mermaid};
    screens::StreamProgress progress;
    screens::TranscriptRows rows;

    TranscriptFixture() {
        (void)ui::load_highlighter();
        // No texture uploads, since no renderer stands behind this context.
        cache.upload_textures = false;
        auto s = app::expect_lock(shared);
        s->agent_name = "Nova";
        // 100 rounds of a user question and an assistant reply give the 200 messages. The replies
        // are numbered so that no two texts are the same.
        for (int i = 0; i < 100; ++i) {
            app::ChatMessage q;
            q.role = "user";
            q.content = "Question number " + std::to_string(i) + ": what about the next item?";
            q.timestamp = "Dec 14 2026, 06:00 PM";
            s->messages.push_back(q);
            app::ChatMessage a;
            a.role = "assistant";
            a.content = reply_text(i);
            a.timestamp = "Dec 14 2026, 06:01 PM";
            a.token_usage = app::TokenUsage{100, 200, 300};
            a.execution_time_ms = 2400;
            s->messages.push_back(a);
        }
    }

    // One whole ImGui frame: an undecorated window at the top left, the given width wide and 800
    // high, holding only the chat view.
    void frame(float width) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({width, 800});
        ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
        screens::chat_view(true, shared, tx, cache, progress, rows);
        ImGui::End();
        ImGui::Render();
    }
};

void BM_TranscriptFrame(benchmark::State& state) {
    TranscriptFixture f;
    // Five untimed frames at the timed width first, so the timed frames find their layouts cached
    // and only draw.
    for (int i = 0; i < 5; ++i)
        f.frame(1100);
    for (auto _ : state) {
        f.frame(1100);
    }
}
BENCHMARK(BM_TranscriptFrame)->Unit(benchmark::kMicrosecond);

// The width changes every frame (a window being resized): every visible
// reply is laid out again.
void BM_TranscriptFrameResizing(benchmark::State& state) {
    TranscriptFixture f;
    // One frame at 1100 first. The loop then alternates between 900 and 1000, so every timed frame
    // has a width other than the one before.
    f.frame(1100);
    float width = 900;
    for (auto _ : state) {
        width = width == 900 ? 1000 : 900;
        f.frame(width);
    }
}
BENCHMARK(BM_TranscriptFrameResizing)->Unit(benchmark::kMicrosecond);

}  // namespace
