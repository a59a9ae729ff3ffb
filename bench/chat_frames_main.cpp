// chat-frames: whole app frames of the chat screen at 10, 1,000 and 10,000
// messages, without a GPU. Each case is timed against the 10-message frame of
// the same case in one run: the apps take turns frame by frame (alternating
// pairs), and the medians are compared, so a loaded machine slows both sides
// alike. Cases: steady (nothing changes), streaming (the reply grows every
// frame), typing (one character into the composer per frame) and width (the
// window's width changes every frame). Also prints the heap that 1,000
// messages cost once drawn, beside the size of their text.
//
//   chat-frames [pairs]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/app.hpp"
#include "components/registry.hpp"
#include "imgui_harness.hpp"
#include "model/state_helpers.hpp"
#include "reply_text.hpp"
#include "ui/syntax_highlight.hpp"

namespace {

using namespace ordyn_gui;

std::vector<app::ChatMessage> chat_of(int count) {
    std::vector<app::ChatMessage> out;
    for (int i = 0; i < count; ++i) {
        app::ChatMessage m;
        m.timestamp = "Dec 14 2026, 06:00 PM";
        if (i % 2 == 0) {
            m.role = "user";
            m.content = "Question number " + std::to_string(i) + ": what about the next item?";
        } else {
            m.role = "assistant";
            m.content = reply_text(i);
            m.token_usage = app::TokenUsage{100, 200, 300};
            m.execution_time_ms = 2400;
        }
        out.push_back(std::move(m));
    }
    return out;
}

enum class Mode { Steady, Streaming, Typing, Width };
const char* mode_name(Mode m) {
    switch (m) {
        case Mode::Steady:
            return "steady";
        case Mode::Streaming:
            return "streaming";
        case Mode::Typing:
            return "typing";
        case Mode::Width:
            return "width change";
    }
    return "";
}

// One app on the chat screen in its own ImGui context.
class ChatApp {
  public:
    ChatApp(int messages, Mode mode) : mode_(mode) {
        ui_ = std::make_unique<ordyn_testing::ImGuiHarness>(ordyn_testing::ImGuiHarness::Options{
            .display_size = {1100, 800}, .root_window = false});
        app::AppOptions options;
        options.gpu_textures = false;
        options.install_fonts = false;
        options.background_seed = 1;
        options.start_worker = [this](worker::CommandReceiver rx, app::SharedHandle) {
            commands_.emplace(std::move(rx));
        };
        options.start_release_check = [](app::SharedHandle) {};
        app_ = std::make_unique<app::App>(app::CreationContext{}, options);
        ui_->set_draw([this] { app_->update(); });
        {
            auto s = app::expect_lock(app_->shared);
            s->agent_id = "agent-1";
            s->agent_name = "Nova";
            s->chat_id = "chat-0001";
            s->messages = chat_of(messages);
            s->screen = app::Screen{app::screen::Chat{}};
            if (mode == Mode::Streaming) {
                s->streaming = true;
                s->stream_text = "Working on it: ";
            }
        }
        ui_->frames(40);
        if (mode == Mode::Typing) {
            (void)ui_->click("composer_input");
            ui_->frames(2);
        }
        components::set_item_registry_enabled(false);
    }

    // One frame of the case; returns its time in microseconds.
    double frame() {
        ImGui::SetCurrentContext(ui_->context());
        ++n_;
        switch (mode_) {
            case Mode::Steady:
                break;
            case Mode::Streaming: {
                auto s = app::expect_lock(app_->shared);
                s->stream_text += (n_ % 12 == 0) ? "\n\n" : "word ";
                break;
            }
            case Mode::Typing:
                ui_->type_text("a");
                break;
            case Mode::Width:
                ui_->set_display_size({n_ % 2 ? 1000.0f : 1100.0f, 800});
                break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        ui_->frame();
        const auto t1 = std::chrono::steady_clock::now();
        vertices_ = ImGui::GetDrawData()->TotalVtxCount;
        return std::chrono::duration<double, std::micro>(t1 - t0).count();
    }
    int vertices() const { return vertices_; }

  private:
    Mode mode_;
    int n_ = 0;
    int vertices_ = 0;
    std::optional<worker::CommandReceiver> commands_;
    std::unique_ptr<ordyn_testing::ImGuiHarness> ui_;
    std::unique_ptr<app::App> app_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::size_t heap_bytes() {
    return mallinfo2().uordblks;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("LOG_FILE", "off", 1);
    ::unsetenv("ORDYN_SHOWCASE");
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 60;
    // Loaded up front: its arrival mid-run would lay every code block out again.
    (void)ordyn_gui::ui::load_highlighter();
    for (Mode mode : {Mode::Steady, Mode::Streaming, Mode::Typing, Mode::Width}) {
        ChatApp small(10, mode);
        std::vector<double> base;
        for (int count : {1000, 10000}) {
            ChatApp big(count, mode);
            std::vector<double> a, b;
            for (int i = 0; i < pairs; ++i) {
                // Alternate which side goes first, so neither gains from the
                // other having warmed the caches.
                if (i % 2 == 0) {
                    b.push_back(small.frame());
                    a.push_back(big.frame());
                } else {
                    a.push_back(big.frame());
                    b.push_back(small.frame());
                }
            }
            base.insert(base.end(), b.begin(), b.end());
            std::printf(
                "chat frame, %-12s %6d messages: %9.1f us, 10 messages %7.1f us, ratio "
                "%7.2fx, vertices %d\n",
                mode_name(mode), count, median(a), median(b), median(a) / median(b),
                big.vertices());
            std::fflush(stdout);
        }
    }
    {
        // The heap of an app with 1,010 messages less that of one with 10.
        auto heap_of = [](int count) {
            const std::size_t before = heap_bytes();
            auto app = std::make_unique<ChatApp>(count, Mode::Steady);
            for (int i = 0; i < 10; ++i)
                app->frame();
            return static_cast<double>(heap_bytes() - before);
        };
        const double small = heap_of(10), big = heap_of(1010);
        std::size_t text = 0;
        for (const auto& m : chat_of(1000))
            text += m.content.size();
        std::printf("heap per 1,000 messages: %.2f MiB (their text %.2f MiB)\n",
                    (big - small) / (1024.0 * 1024.0),
                    static_cast<double>(text) / (1024.0 * 1024.0));
    }
    return 0;
}
