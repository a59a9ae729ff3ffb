// chat-frames: whole app frames of the chat screen at 10, 1,000, 10,000 and
// 100,000 messages, without a GPU. Each case is timed against the 10-message
// frame of the same case in one run: the apps take turns frame by frame
// (alternating pairs), and the medians are compared, so a loaded machine
// slows both sides alike. Cases: steady (nothing changes), streaming (the
// reply grows every frame), typing (one character into the composer per
// frame), width (the window's width changes every frame), send (a message
// is sent: the frame that shows it) and reply end (the frame that turns the
// streamed reply into a message). Then: the worst frame while a 16 MiB reply
// streams in, against a 1 KiB reply; the frame after a width change against
// a steady frame; and the heap that 1,000 messages cost once drawn, beside
// the size of their text.
//
//   chat-frames [pairs]
//   chat-frames heap        the heap row alone, with its parts
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
        m.set_timestamp("Dec 14 2026, 06:00 PM");
        if (i % 2 == 0) {
            m.set_role("user");
            m.content = "Question number " + std::to_string(i) + ": what about the next item?";
        } else {
            m.set_role("assistant");
            m.content = reply_text(i);
            m.token_usage = app::TokenUsage{100, 200, 300};
            m.execution_time_ms = 2400;
        }
        out.push_back(std::move(m));
    }
    return out;
}

enum class Mode { Steady, Streaming, Typing, Width, Send, ReplyEnd };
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
        case Mode::Send:
            return "send";
        case Mode::ReplyEnd:
            return "reply end";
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
            case Mode::Send: {
                app::ChatMessage m;
                m.set_role("user");
                m.content = "One more question, number " + std::to_string(n_);
                m.set_timestamp("Dec 14 2026, 06:02 PM");
                app::expect_lock(app_->shared)->messages.push_back(std::move(m));
                break;
            }
            case Mode::ReplyEnd: {
                {
                    auto s = app::expect_lock(app_->shared);
                    s->streaming = true;
                    s->stream_text = reply_text(n_);
                }
                ui_->frame();
                auto s = app::expect_lock(app_->shared);
                app::push_ui_event(
                    *s, worker::ev::StreamDone{app::TokenUsage{100, 200, 300}, "chat-0001", 2400});
                break;
            }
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
    app::SharedHandle shared() const { return app_->shared; }
    app::App& app() { return *app_; }
    ordyn_testing::ImGuiHarness& ui() { return *ui_; }
    void set_width(float w) { ui_->set_display_size({w, 800}); }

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

// In use: from the arenas, and in blocks of their own (large ones).
std::size_t heap_bytes() {
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The worst frame while a reply streams in, 256 bytes a frame: a 16 MiB
// reply (looked at around 1, 2 and 4 MiB, and past the cap) against a 1 KiB
// one, begun again each time it is whole.
void long_reply(int pairs) {
    constexpr std::size_t kChunk = 256;
    std::string line_item;
    for (int i = 0; line_item.size() < kChunk; ++i)
        line_item += "- item " + std::to_string(i) + " of a long list, with **bold** words\n";
    line_item.resize(kChunk - 1);
    line_item += '\n';
    ChatApp small(10, Mode::Steady), big(10, Mode::Steady);
    for (ChatApp* a : {&small, &big}) {
        auto s = app::expect_lock(a->shared());
        s->streaming = true;
        s->stream_text = "";
    }
    auto grow = [&](ChatApp& a, bool reference) {
        auto s = app::expect_lock(a.shared());
        if (reference && s->stream_text.size() >= 1024) s->stream_text = "";
        s->stream_text += line_item;
    };
    std::vector<double> worst_small, worst_big;
    std::size_t fed = 0;
    for (std::size_t at : {std::size_t{1} << 20, std::size_t{2} << 20,
                           (std::size_t{4} << 20) - 8192, std::size_t{16} << 20}) {
        // Fed up to the mark between frames, then drawn twice so that what
        // arrived in one go is laid out before the timing starts.
        {
            auto s = app::expect_lock(big.shared());
            while (fed < at) {
                s->stream_text += line_item;
                fed += line_item.size();
            }
        }
        big.frame();
        big.frame();
        double ws = 0, wb = 0;
        for (int i = 0; i < pairs; ++i) {
            grow(small, true);
            grow(big, false);
            fed += line_item.size();
            if (i % 2 == 0) {
                ws = std::max(ws, small.frame());
                wb = std::max(wb, big.frame());
            } else {
                wb = std::max(wb, big.frame());
                ws = std::max(ws, small.frame());
            }
        }
        worst_small.push_back(ws);
        worst_big.push_back(wb);
        std::printf(
            "streamed reply at %5.1f MiB (kept %4.1f MiB): worst frame %9.1f us, 1 KiB reply "
            "%7.1f us, ratio %6.2fx\n",
            static_cast<double>(fed) / (1 << 20),
            static_cast<double>(app::expect_lock(big.shared())->stream_text.size()) / (1 << 20), wb,
            ws, wb / ws);
        std::fflush(stdout);
    }
    const double b = *std::max_element(worst_big.begin(), worst_big.end());
    const double s = *std::max_element(worst_small.begin(), worst_small.end());
    std::printf(
        "worst frame while a 16 MiB reply streams: %.1f us, 1 KiB reply %.1f us, ratio "
        "%.2fx (target <= 2x)\n",
        b, s, b / s);
}

// What a frame hands the renderer: draw calls (commands of every draw list)
// and vertices, for the sign-in screen, the chat and the chat with Manage.
void draw_calls() {
    auto count = [](ChatApp& a) {
        ImGui::SetCurrentContext(a.ui().context());
        a.ui().frames(3);
        const ImDrawData* d = ImGui::GetDrawData();
        int calls = 0;
        for (int i = 0; i < d->CmdListsCount; ++i)
            calls += d->CmdLists[i]->CmdBuffer.Size;
        std::printf("%d draw calls, %d vertices", calls, d->TotalVtxCount);
    };
    ChatApp chat(10, Mode::Steady);
    ChatApp signin(10, Mode::Steady);
    app::expect_lock(signin.shared())->screen = app::Screen{app::screen::Login{}};
    ChatApp manage(10, Mode::Steady);
    manage.app().manage_open = true;
    std::printf("per frame: sign-in ");
    count(signin);
    std::printf("; chat (10 messages) ");
    count(chat);
    std::printf("; chat with Manage ");
    count(manage);
    std::printf("\n");
}

// The frame right after the window's width changed, against the steady
// frame that follows it, in one app.
void width_change(int count, int pairs) {
    ChatApp app(count, Mode::Steady);
    std::vector<double> changed, steady;
    for (int i = 0; i < pairs; ++i) {
        app.set_width(i % 2 ? 1000.0f : 1100.0f);
        changed.push_back(app.frame());
        steady.push_back(app.frame());
    }
    std::printf(
        "frame after a width change (%d messages): %.1f us, steady %.1f us, ratio %.2fx "
        "(target <= 2x)\n",
        count, median(changed), median(steady), median(changed) / median(steady));
}

// The heap that 1,000 messages cost once drawn (an app with 1,010 messages
// less one with 10), beside the size of their text; and where it goes: the
// messages as a plain vector, the same in the list, and the app's own share.
void heap_per_message() {
    constexpr double kMiB = 1024.0 * 1024.0;
    auto measured = [](auto make) {
        const std::size_t before = heap_bytes();
        auto kept = make();
        return static_cast<double>(heap_bytes() - before);
    };
    auto app_of = [](int count) {
        auto app = std::make_unique<ChatApp>(count, Mode::Steady);
        for (int i = 0; i < 10; ++i)
            app->frame();
        return app;
    };
    (void)app_of(10);  // what the first app makes once for every later one
    const double vector = measured([] { return chat_of(1000); });
    const double list = measured([] { return std::make_unique<app::MessageList>(chat_of(1000)); });
    const double small = measured([&] { return app_of(10); });
    const double big = measured([&] { return app_of(1010); });
    std::size_t text = 0;
    for (const auto& m : chat_of(1000))
        text += m.content.size();
    std::printf(
        "heap per message: %zu bytes of record, %.0f as a vector, %.0f in the list, %.0f in "
        "the app; text %.0f\n",
        sizeof(app::ChatMessage), vector / 1000, list / 1000, (big - small) / 1000,
        static_cast<double>(text) / 1000);
    std::printf("heap per 1,000 messages: %.2f MiB (their text %.2f MiB), ratio %.2fx\n",
                (big - small) / kMiB, static_cast<double>(text) / kMiB,
                (big - small) / static_cast<double>(text));
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("LOG_FILE", "off", 1);
    ::unsetenv("ORDYN_SHOWCASE");
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 60;
    // Loaded up front: its arrival mid-run would lay every code block out again.
    (void)ordyn_gui::ui::load_highlighter();
    if (argc > 1 && std::string_view(argv[1]) == "heap") {
        heap_per_message();
        return 0;
    }
    for (Mode mode :
         {Mode::Steady, Mode::Streaming, Mode::Typing, Mode::Width, Mode::Send, Mode::ReplyEnd}) {
        ChatApp small(10, mode);
        std::vector<double> base;
        const bool turn = mode == Mode::Send || mode == Mode::ReplyEnd;
        for (int count : turn ? std::vector<int>{10000, 100000} : std::vector<int>{1000, 10000}) {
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
    draw_calls();
    long_reply(pairs);
    width_change(10000, pairs);
    heap_per_message();
    return 0;
}
