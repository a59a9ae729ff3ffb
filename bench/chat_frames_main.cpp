// chat-frames: whole app frames of the chat screen at 10, 1,000, 10,000 and
// 100,000 messages, without a GPU. Each case is timed against the 10-message
// frame of the same case in one run: the apps take turns frame by frame
// (alternating pairs), and the medians are compared, so a loaded machine
// slows both sides alike. Cases: steady (nothing changes), streaming (the
// reply grows every frame), typing (one character into the composer per
// frame), width (the window's width changes every frame), send (a message
// is sent: the frame that shows it) and reply end (the frame that turns the
// streamed reply into a message). Then: the worst frame while a 16 MiB reply
// streams in at a local server's pace, in 256-byte and in 24-byte chunks,
// against a 1 KiB reply in the same runs (the frames' main-thread CPU time,
// which a core taken away does not add to; each side's 99th percentile, the
// median of several runs); the frame after a width change
// against a steady frame; the frames the message field takes to hold 1,000
// characters typed with no pause; and the heap that 1,000 messages cost
// once drawn, beside the size of their text.
//
//   chat-frames [pairs]
//   chat-frames heap        the heap row alone, with its parts
//   chat-frames stream [runs]  the streamed replies alone
//   chat-frames typing      the typed characters alone
//   chat-frames width       the frame after a width change alone
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/window_input.hpp"
#include "components/registry.hpp"
#include "imgui_harness.hpp"
#include "model/state_helpers.hpp"
#include "reply_text.hpp"
#include "ui/syntax_highlight.hpp"

namespace {

using namespace ordyn_gui;

double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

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
        const double cpu0 = thread_cpu_us();
        ui_->frame();
        cpu_us_ = thread_cpu_us() - cpu0;
        const auto t1 = std::chrono::steady_clock::now();
        vertices_ = ImGui::GetDrawData()->TotalVtxCount;
        return std::chrono::duration<double, std::micro>(t1 - t0).count();
    }
    // The main thread's CPU time in the last frame, in microseconds.
    double cpu() const { return cpu_us_; }
    int vertices() const { return vertices_; }
    app::SharedHandle shared() const { return app_->shared; }
    app::App& app() { return *app_; }
    ordyn_testing::ImGuiHarness& ui() { return *ui_; }
    void set_width(float w) { ui_->set_display_size({w, 800}); }

  private:
    Mode mode_;
    int n_ = 0;
    int vertices_ = 0;
    double cpu_us_ = 0;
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

// A local server's pace: the fake velk server sends a long reply at about
// 1.4 MB/s on this kind of machine, so a frame at 60 a second takes in about
// 23 KiB, as the events the worker hands the window (one per chunk).
constexpr double kLocalServerBytesPerSecond = 1.4e6;
constexpr double kFramesPerSecond = 60;
// Runs of each streamed reply, whose worst frames' median is its figure.
constexpr int kStreamRuns = 7;

// The reply's text: a long Markdown list, cut into chunks wherever they fall.
class ReplySource {
  public:
    explicit ReplySource(std::size_t chunk) : chunk_(chunk) {
        for (int i = 0; text_.size() < 64 * 1024; ++i)
            text_ += "- item " + std::to_string(i) + " of a long list, with **bold** words\n";
    }
    std::string next() {
        std::string out;
        while (out.size() < chunk_) {
            const std::size_t take = std::min(chunk_ - out.size(), text_.size() - at_);
            out.append(text_, at_, take);
            at_ = (at_ + take) % text_.size();
        }
        return out;
    }

  private:
    std::size_t chunk_;
    std::string text_;
    std::size_t at_ = 0;
};

// The frames' main-thread CPU time (microseconds) while a 16 MiB reply
// streams in `chunk`-byte events at a local server's pace, before the 4 MiB
// cut and past it, and those of a 1 KiB reply streamed the same way in the
// same run (begun again each time it is whole), the two apps' frames taken
// in turns.
struct StreamFrames {
    std::vector<double> before, past, small;
};

StreamFrames stream_once(std::size_t chunk) {
    constexpr std::size_t kTotal = std::size_t{16} << 20;
    constexpr std::size_t kCut = std::size_t{4} << 20;
    const auto per_frame = static_cast<std::size_t>(
        kLocalServerBytesPerSecond / kFramesPerSecond / static_cast<double>(chunk) + 0.5);
    ChatApp small(10, Mode::Steady), big(10, Mode::Steady);
    for (ChatApp* a : {&small, &big}) {
        auto s = app::expect_lock(a->shared());
        s->streaming = true;
        s->stream_text = "";
    }
    ReplySource small_text(chunk), big_text(chunk);
    std::size_t small_fed = 0;
    auto feed_small = [&] {
        auto s = app::expect_lock(small.shared());
        if (small_fed >= 1024) {
            s->stream_text = "";
            small_fed = 0;
        }
        for (std::size_t i = 0; i < per_frame && small_fed < 1024; ++i) {
            app::push_ui_event(*s, worker::ev::StreamChunk{small_text.next()});
            small_fed += chunk;
        }
    };
    std::size_t fed = 0;
    auto feed_big = [&] {
        auto s = app::expect_lock(big.shared());
        for (std::size_t i = 0; i < per_frame; ++i) {
            app::push_ui_event(*s, worker::ev::StreamChunk{big_text.next()});
            fed += chunk;
        }
    };
    StreamFrames out;
    for (int i = 0; fed < kTotal; ++i) {
        const bool before_cut = fed < kCut;
        feed_small();
        feed_big();
        if (i % 2 == 0) {
            small.frame();
            big.frame();
        } else {
            big.frame();
            small.frame();
        }
        out.small.push_back(small.cpu());
        (before_cut ? out.before : out.past).push_back(big.cpu());
    }
    return out;
}

double worst_of(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// The frames while a 16 MiB reply streams, against the 1 KiB reply's in
// the same runs, by the main thread's CPU (a core taken away does not
// count): each side's 99th percentile, the median over `runs` runs, is the
// figure, steady from run to run on a loaded machine; each side's worst
// frame, a median the same way, is printed beside it, and swings with the
// one frame that met a cold cache or a page fault.
void long_reply(std::size_t chunk, int runs) {
    std::vector<double> big, before, past, small, big_p99, small_p99;
    for (int r = 0; r < runs; ++r) {
        StreamFrames f = stream_once(chunk);
        before.push_back(worst_of(f.before));
        past.push_back(worst_of(f.past));
        big.push_back(std::max(before.back(), past.back()));
        small.push_back(worst_of(f.small));
        std::vector<double> all = f.before;
        all.insert(all.end(), f.past.begin(), f.past.end());
        big_p99.push_back(percentile(all, 0.99));
        small_p99.push_back(percentile(f.small, 0.99));
        std::printf(
            "streamed reply in %zu-byte chunks, run %d: worst frame %.1f us CPU (before the cut "
            "%.1f us, past it %.1f us), 99th percentile %.1f us; 1 KiB reply %.1f us, 99th "
            "percentile %.1f us\n",
            chunk, r + 1, big.back(), before.back(), past.back(), big_p99.back(), small.back(),
            small_p99.back());
        std::fflush(stdout);
    }
    std::printf(
        "worst frame while a 16 MiB reply streams in %zu-byte chunks at %.1f MB/s (main thread "
        "CPU, median of %d runs): 99th percentile ratio %.2fx the 1 KiB reply's (target <= 2x), "
        "%.1f us against %.1f us; worst frame ratio %.2fx, %.1f us (before the cut %.1f us, past "
        "it %.1f us) against %.1f us\n",
        chunk, kLocalServerBytesPerSecond / 1e6, runs, median(big_p99) / median(small_p99),
        median(big_p99), median(small_p99), median(big) / median(small), median(big),
        median(before), median(past), median(small));
    std::fflush(stdout);
}

// 1,000 characters typed with no pause, as a tool that types for the user
// sends them (`xdotool type --delay 0`): each a key's press, its character
// and its release, all queued through the callbacks the window system calls
// before a frame is drawn. Counted: the frames until the message field
// holds them all, against the characters' count.
void typed_without_pause() {
    constexpr int kCharacters = 1000;
    ChatApp chat(10, Mode::Typing);
    ImGui::SetCurrentContext(chat.ui().context());
    // A clock that stands still: no key is held long enough to repeat.
    app::WindowInput input{[] { return 0.0; }};
    app::WindowInput::map_keys(ImGui::GetIO());
    chat.ui().set_begin_frame([&] { input.new_frame(); });
    std::string typed;
    for (int i = 0; i < kCharacters; ++i) {
        const char c = i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 26);
        const int key = c == ' ' ? GLFW_KEY_SPACE : GLFW_KEY_A + (c - 'a');
        input.on_key(key, 0, GLFW_PRESS, 0);
        input.on_char(static_cast<unsigned char>(c));
        input.on_key(key, 0, GLFW_RELEASE, 0);
        typed += c;
    }
    const std::string& field = chat.app().composer.composer_text;
    int frames = 0;
    while (field.size() < typed.size() && frames < 20 * kCharacters) {
        chat.ui().frame();
        ++frames;
    }
    std::printf(
        "typing %d characters with no pause: %d frames until the message field holds them%s, "
        "ratio %.2fx the characters' count (target <= 1x: a character a frame at least)\n",
        kCharacters, frames, field == typed ? "" : " (NOT as typed)",
        static_cast<double>(frames) / kCharacters);
    std::fflush(stdout);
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
    if (argc > 1 && std::string_view(argv[1]) == "typing") {
        typed_without_pause();
        return 0;
    }
    if (argc > 1 && std::string_view(argv[1]) == "width") {
        width_change(10000, 60);
        return 0;
    }
    if (argc > 1 && std::string_view(argv[1]) == "stream") {
        const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : kStreamRuns;
        long_reply(256, runs);
        long_reply(24, runs);
        return 0;
    }
    for (Mode mode :
         {Mode::Steady, Mode::Streaming, Mode::Typing, Mode::Width, Mode::Send, Mode::ReplyEnd}) {
        ChatApp small(10, mode);
        std::vector<double> base;
        const bool turn = mode == Mode::Send || mode == Mode::ReplyEnd;
        for (int count :
             turn ? std::vector<int>{10000, 100000} : std::vector<int>{1000, 10000, 100000}) {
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
    long_reply(256, kStreamRuns);
    long_reply(24, kStreamRuns);
    typed_without_pause();
    width_change(10000, pairs);
    heap_per_message();
    return 0;
}
