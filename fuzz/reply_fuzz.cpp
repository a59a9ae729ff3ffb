// A reply's whole road to the screen under arbitrary bytes: the bare-address
// rewrite, the Mermaid rewrite (with the renderer missing, and with one that
// answers every diagram with a picture), md4c, layout and drawing in the
// transcript on the headless harness. The input is drawn as it streams in,
// piece by piece, then as the stored reply. Besides crashes and sanitizer
// reports, any toolkit assertion is a finding, and so is a layout that fell
// back to plain text (nothing here makes layout fail on purpose).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "components/chat/markdown.hpp"
#include "components/chat/mermaid.hpp"
#include "fuzz_input.hpp"
#include "imgui_harness.hpp"
#include "model/commands.hpp"
#include "model/shared_state.hpp"
#include "model/state_helpers.hpp"
#include "screens/chat/chat_transcript.hpp"
#include "ui/syntax_highlight.hpp"

namespace {

using namespace ordyn_gui;
namespace chat = components::chat;

// The smallest PNG: one transparent pixel.
constexpr unsigned char kPixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9c, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0d, 0x0a, 0x2d, 0xb4, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

std::filesystem::path work_dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("ordyn-reply-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void wait_idle(chat::MermaidRenderer& r) {
    while (!r.idle())
        std::this_thread::yield();
}

chat::MermaidOptions missing_renderer() {
    chat::MermaidOptions o;
    o.work_dir = work_dir() / "missing";
    o.runner = [](auto&&...) { return std::optional<int>(); };
    return o;
}

// Answers the version query, and every diagram with a one-pixel picture.
chat::MermaidOptions picture_renderer() {
    chat::MermaidOptions o;
    o.work_dir = work_dir() / "pictures";
    o.runner = [](const std::vector<std::string>& argv, auto, auto) {
        for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
            if (argv[i] == "-o") {
                std::ofstream(argv[i + 1], std::ios::binary)
                    .write(reinterpret_cast<const char*>(kPixelPng), sizeof kPixelPng);
            }
        }
        return std::optional<int>(0);
    };
    return o;
}

struct World {
    ordyn_testing::ImGuiHarness ui;
    chat::MermaidRenderer missing{missing_renderer()};
    chat::MarkdownCache plain_cache{&missing};
    app::SharedHandle shared = app::make_shared_state();
    std::pair<worker::CommandSender, worker::CommandReceiver> channel = worker::command_channel();
    worker::CommandSink sink = worker::command_sink(channel.first);
    chat::StreamProgress progress;
    screens::TranscriptRows rows;

    World() {
        ::setenv("LOG_FILE", "off", 1);
        plain_cache.upload_textures = false;
        progress.clock = [] { return app::MonoTime{}; };
        (void)missing.availability();
        wait_idle(missing);
        // Highlighting is loaded up front, so each input meets the same
        // highlighter and no loader thread is left running at exit.
        (void)ordyn_gui::ui::load_highlighter();
    }

    // Each frame waits for the diagrams it asked for, so that a run does
    // not depend on the renderer's thread.
    void draw(chat::MarkdownCache& cache) {
        ui.frame([&] { screens::chat_view(true, shared, sink, cache, progress, rows); });
        while (channel.second.try_recv()) {
        }
        wait_idle(cache.mermaid());
    }

    void show_streaming(std::string_view text, chat::MarkdownCache& cache) {
        {
            auto s = app::expect_lock(shared);
            s->messages.clear();
            s->streaming = true;
            // Appended as the turn's events do, so the reader follows the
            // growing text rather than a new one each frame.
            if (text.starts_with(s->stream_text.str())) {
                s->stream_text += text.substr(s->stream_text.size());
            } else {
                s->stream_text = std::string(text);
            }
        }
        draw(cache);
    }

    void show_stored(std::string_view text, chat::MarkdownCache& cache) {
        {
            auto s = app::expect_lock(shared);
            s->streaming = false;
            s->stream_text.clear();
            app::ChatMessage m;
            m.role = "assistant";
            m.content = std::string(text);
            s->messages = {m};
        }
        draw(cache);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = ordyn_fuzz::split_plan(data, size);
    if (!input) return 0;
    World& w = ordyn_fuzz::kept<World>();
    // The plan's first byte also picks the width of the window.
    const float width =
        120.0f + static_cast<float>(input->plan.empty() ? 1160 : (input->plan[0] & 0xff) * 5);
    w.ui.set_display_size({width, 600});

    // A reply with diagrams meets, by the input's length, the missing
    // renderer or a fresh one that draws them all.
    const bool diagrams = input->body.find("```mermaid") != std::string_view::npos;
    std::unique_ptr<chat::MermaidRenderer> pictures;
    std::unique_ptr<chat::MarkdownCache> picture_cache;
    if (diagrams && (size & 1)) {
        pictures = std::make_unique<chat::MermaidRenderer>(picture_renderer());
        (void)pictures->availability();
        wait_idle(*pictures);
        picture_cache = std::make_unique<chat::MarkdownCache>(pictures.get());
        picture_cache->upload_textures = false;
    }
    chat::MarkdownCache& cache = picture_cache ? *picture_cache : w.plain_cache;
    const auto plain_before = cache.stats().plain;

    // A frame per piece that arrives, the first 15 of them, and one more
    // when the rest has come.
    constexpr std::size_t kStreamedFrames = 15;
    const auto pieces = ordyn_fuzz::cut(input->body, input->plan);
    std::size_t shown = 0;
    for (std::size_t k = 0; k < pieces.size() && k < kStreamedFrames; ++k) {
        shown += pieces[k].size();
        w.show_streaming(input->body.substr(0, shown), cache);
    }
    if (shown < input->body.size()) w.show_streaming(input->body, cache);
    // Twice: a diagram drawn meanwhile changes the prepared text.
    w.show_stored(input->body, cache);
    w.show_stored(input->body, cache);
    if (cache.stats().plain != plain_before) __builtin_trap();
    if (pictures) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(pictures->work_dir(), ec))
            std::filesystem::remove(e.path(), ec);
    }
    return 0;
}
