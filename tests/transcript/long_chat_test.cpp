// A long chat on the headless harness: a frame draws the messages in view
// and moves past the others, the view stays on what the reader looks at
// when heights change above it, the end is followed while a reply streams,
// and layouts are kept only for what was drawn lately.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <imgui_internal.h>

#include "components/chat/mermaid.hpp"
#include "imgui_harness.hpp"
#include "model/commands.hpp"
#include "model/shared_state.hpp"
#include "model/state_helpers.hpp"
#include "screens/chat/chat_transcript.hpp"
#include "ui/syntax_highlight.hpp"

namespace {

using namespace ordyn_gui;
using app::ChatMessage;
using ordyn_testing::ImGuiHarness;

ChatMessage message(int n) {
    ChatMessage m;
    m.set_timestamp("Dec 14 2026, 06:00 PM");
    if (n % 2 == 0) {
        m.set_role("user");
        m.content = "Question " + std::to_string(n);
    } else {
        m.set_role("assistant");
        // Replies of different lengths, so estimates are wrong both ways.
        m.content = "Reply " + std::to_string(n) + "\n\n" +
                    std::string(static_cast<std::size_t>(40 + (n * 37) % 400), 'w') +
                    "\n\n- one\n- two\n\n```\ncode\n```\n";
    }
    return m;
}

class LongChat : public ::testing::Test {
  protected:
    LongChat() : renderer(no_mmdc()), cache(&renderer) {
        cache.upload_textures = false;
        ui.set_draw(
            [this] { screens::chat_view(true, shared, command_tx, cache, progress, rows); });
        auto s = app::expect_lock(shared);
        for (int n = 0; n < kMessages; ++n)
            s->messages.push_back(message(n));
    }
    // The highlighter arriving in the middle would lay code out again.
    void SetUp() override { ASSERT_TRUE(ordyn_gui::ui::load_highlighter()); }
    static components::chat::MermaidOptions no_mmdc() {
        components::chat::MermaidOptions o;
        o.runner = [](auto&&...) { return std::optional<int>(); };
        return o;
    }

    static ImGuiWindow* scroll_window() {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (std::string_view(w->Name).find("##transcript_scroll") != std::string_view::npos)
                return w;
        }
        return nullptr;
    }
    void scroll_to(float y) {
        ImGui::SetCurrentContext(ui.context());
        ImGuiWindow* w = scroll_window();
        ASSERT_NE(w, nullptr);
        ImGui::SetScrollY(w, y);
    }
    // The streamed reply ends: it becomes a message.
    void end_reply() {
        auto s = app::expect_lock(shared);
        ChatMessage m;
        m.set_role("assistant");
        m.content = s->stream_text.take();
        s->messages.push_back(std::move(m));
        s->streaming = false;
    }
    float scroll_max() {
        ImGui::SetCurrentContext(ui.context());
        return scroll_window()->ScrollMax.y;
    }
    // Adds to `measured` the bytes of text the layout measures from here on.
    void count_measured(std::size_t& measured) {
        cache.set_measure([&measured](ImFont* f, std::string_view text) {
            measured += text.size();
            return f
                ->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size())
                .x;
        });
    }
    // The messages whose area the last frame recorded.
    std::vector<int> drawn() const {
        std::vector<int> out;
        for (int n = 0; n < kMessages + 1; ++n)
            if (ui.find(screens::message_area_id(n))) out.push_back(n);
        return out;
    }

    static constexpr int kMessages = 600;
    ImGuiHarness ui;
    app::SharedHandle shared = app::make_shared_state();
    std::pair<worker::CommandSender, worker::CommandReceiver> channel = worker::command_channel();
    worker::CommandSink command_tx = worker::command_sink(channel.first);
    components::chat::MermaidRenderer renderer;
    screens::MarkdownCache cache;
    screens::StreamProgress progress;
    screens::TranscriptRows rows;
};

TEST_F(LongChat, AFrameDrawsWhatIsInViewAndOpensAtTheEnd) {
    ui.frames(4);
    const auto at_end = drawn();
    ASSERT_FALSE(at_end.empty());
    EXPECT_EQ(at_end.back(), kMessages - 1);
    EXPECT_LT(at_end.size(), 40u);
    // A steady frame lays nothing out again and prepares nothing again.
    const auto stats = cache.stats();
    ui.frames(3);
    EXPECT_EQ(cache.stats().layouts, stats.layouts);
    EXPECT_EQ(cache.stats().prepares, stats.prepares);
    EXPECT_EQ(cache.stats().parses, stats.parses);

    // Every message can be reached: the top shows the first ones.
    scroll_to(0);
    ui.frames(3);
    const auto at_top = drawn();
    ASSERT_FALSE(at_top.empty());
    EXPECT_EQ(at_top.front(), 0);
    EXPECT_LT(at_top.size(), 40u);
}

TEST_F(LongChat, TheMessageInViewStaysPutWhenHeightsChangeAboveIt) {
    ui.frames(3);
    struct Case {
        const char* what;
        float width;
    };
    // Reading in the middle, the window is made narrower then wider: the
    // messages above were laid out at another width (or never), yet the one
    // at the top of the view stays where it was.
    scroll_to(scroll_max() * 0.5f);
    ui.frames(3);
    for (const Case& c : {Case{"narrower", 900}, Case{"wider", 1280}, Case{"narrow", 700}}) {
        const auto before = drawn();
        ASSERT_GE(before.size(), 2u) << c.what;
        const int anchor = before[1];
        const float top = ui.find(screens::message_area_id(anchor))->min.y;
        ui.set_display_size({c.width, 800});
        ui.frames(3);
        auto after = ui.find(screens::message_area_id(anchor));
        ASSERT_TRUE(after.has_value()) << c.what;
        EXPECT_NEAR(after->min.y, top, 1.0f) << c.what;
    }
}

TEST_F(LongChat, TheEndIsFollowedWhileAReplyStreamsAndLayoutsOfOldMessagesGo) {
    ui.frames(3);
    scroll_to(0);
    ui.frames(3);
    scroll_to(scroll_max());
    ui.frames(3);
    {
        auto s = app::expect_lock(shared);
        s->streaming = true;
    }
    for (int i = 0; i < 40; ++i) {
        {
            auto s = app::expect_lock(shared);
            s->stream_text += "more words in the reply, line " + std::to_string(i) + "\n\n";
        }
        ui.frames(2);
        // The view is at the end of what has grown.
        ImGui::SetCurrentContext(ui.context());
        const ImGuiWindow* w = scroll_window();
        ASSERT_NE(w, nullptr);
        EXPECT_GE(w->Scroll.y, w->ScrollMax.y - 1.0f) << i;
        EXPECT_GT(w->ScrollMax.y, 0.0f) << i;
    }
    // The reply ends: it is stored as a message and stays in view. The
    // bubble it replaces goes in the same frame, so that very frame shows
    // the new message at the end of the view, not the space below it.
    {
        auto s = app::expect_lock(shared);
        s->streaming = false;
        ChatMessage m;
        m.set_role("assistant");
        m.content = s->stream_text;
        s->stream_text.clear();
        s->messages.push_back(std::move(m));
    }
    for (int frame = 0; frame < 3; ++frame) {
        ui.frame();
        ASSERT_EQ(drawn().back(), kMessages) << "frame " << frame;
        const auto last = ui.find(screens::message_area_id(kMessages));
        ImGui::SetCurrentContext(ui.context());
        const float bottom = scroll_window()->InnerRect.Max.y;
        // Below the last message only the transcript's margins.
        EXPECT_LE(last->max.y, bottom + 1.0f) << "frame " << frame;
        EXPECT_GE(last->max.y, bottom - 24.0f) << "frame " << frame;
    }
    // The first messages, drawn a while ago, no longer hold layouts.
    ui.frames(130);
    EXPECT_LT(cache.size(), 40u);
}

// The memory the allocator keeps after a long chat arrives (the load's
// parsing) or goes (its messages) is handed back; a message more is not
// worth it.
TEST_F(LongChat, MemoryIsHandedBackWhenALongChatArrivesOrGoes) {
    auto released = std::make_shared<std::atomic<int>>(0);
    rows.release_memory = [released] { ++*released; };
    ui.frames(2);
    auto settled = [&] {
        // The release runs on a thread of its own; it takes microseconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (rows.releasing->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return !rows.releasing->load();
    };
    ASSERT_TRUE(settled());
    released->store(0);
    struct Case {
        const char* what;
        int messages;  // the chat as it is then; 1 more: one message added
        int releases;
    };
    const Case cases[] = {
        {"a long chat opened", 3000, 1},
        {"a message added", 3001, 0},
        {"a short chat opened", 4, 1},
        {"a short chat loaded again", 5, 0},
    };
    int was = kMessages;
    for (const Case& c : cases) {
        {
            auto s = app::expect_lock(shared);
            if (c.messages == was + 1) {
                s->messages.push_back(message(was));
            } else {
                app::MessageList::Items items;
                for (int n = 0; n < c.messages; ++n)
                    items.push_back(message(n + 7));
                s->messages = std::move(items);
            }
        }
        was = c.messages;
        ui.frames(2);
        ASSERT_TRUE(settled()) << c.what;
        EXPECT_EQ(released->exchange(0), c.releases) << c.what;
    }
}

}  // namespace

namespace {

// A long list, as a model streams one (or a broken server sends it).
std::string long_list(std::size_t bytes) {
    std::string out;
    for (int i = 0; out.size() < bytes; ++i)
        out += "- item " + std::to_string(i) + " of a long list, with **bold** words\n";
    return out;
}

// What the layout measures is what it lays out: a chunk added to a long
// reply lays out about the chunk, however long the reply has grown, and
// the reply is drawn as much as is in view, streaming or stored.
TEST_F(LongChat, AChunkOfALongReplyLaysOutLittleMoreThanTheChunk) {
    std::size_t measured = 0;
    count_measured(measured);
    const std::string chunk = long_list(300);
    for (std::size_t reply : {std::size_t{64} << 10, std::size_t{1} << 20}) {
        {
            auto s = app::expect_lock(shared);
            s->streaming = true;
            s->stream_text = long_list(reply);
        }
        ui.frames(3);
        for (int i = 0; i < 5; ++i) {
            app::expect_lock(shared)->stream_text += chunk;
            measured = 0;
            ui.frame();
            EXPECT_LT(measured, 3 * components::chat::kPartHard) << reply << " bytes, chunk " << i;
        }
        // The reply ends: it becomes a message, and the first frame that
        // draws it lays out the parts in view, not the whole reply.
        end_reply();
        measured = 0;
        ui.frame();
        EXPECT_LT(measured, 8 * components::chat::kPartHard) << reply << " bytes, stored";
        EXPECT_GT(measured, 0u) << reply << " bytes, stored";
    }
}

// A reader who scrolled up while a long reply streams costs the frame what
// is in view: the part still growing below it is not laid out again with
// every chunk, and it is, as before, once the reader is back at the end.
TEST_F(LongChat, TheGrowingPartOfALongReplyIsLaidOutOnlyInView) {
    std::size_t measured = 0;
    count_measured(measured);
    {
        auto s = app::expect_lock(shared);
        s->streaming = true;
        s->stream_text = long_list(std::size_t{1} << 20);
    }
    ui.frames(3);
    scroll_to(scroll_max() * 0.5f);
    ui.frames(3);
    for (int i = 0; i < 3; ++i) {
        app::expect_lock(shared)->stream_text += "- one more item\n";
        measured = 0;
        ui.frame();
        EXPECT_EQ(measured, 0u) << "scrolled up, chunk " << i;
    }
    scroll_to(scroll_max());
    ui.frames(3);
    app::expect_lock(shared)->stream_text += "- one more item\n";
    measured = 0;
    ui.frame();
    EXPECT_GT(measured, 0u) << "at the end";
}

// The parts of a long reply out of view pass as one cursor move for each
// run of them, above the view and below it, however many parts there are;
// while the reply streams, and once it is a message.
TEST_F(LongChat, PartsOutOfViewPassAsOneMovePerRun) {
    {
        auto s = app::expect_lock(shared);
        s->streaming = true;
        s->stream_text = long_list(std::size_t{1} << 20);
    }
    ui.frames(3);
    for (int i = 0; i < 3; ++i) {
        app::expect_lock(shared)->stream_text += long_list(300);
        const auto before = cache.stats().passed_over;
        ui.frame();
        EXPECT_LE(cache.stats().passed_over - before, 2u) << "streaming, frame " << i;
    }
    end_reply();
    ui.frames(3);
    const float end = scroll_max();
    for (float at : {end, end - 50000, end - 200000}) {
        scroll_to(at);
        ui.frames(2);
        const auto before = cache.stats().passed_over;
        ui.frame();
        EXPECT_GE(cache.stats().passed_over - before, 1u) << "stored, at " << at;
        EXPECT_LE(cache.stats().passed_over - before, 2u) << "stored, at " << at;
    }
}

// Wherever a long reply is scrolled to, its text fills the view from top to
// bottom: the parts in view are found by their place among thousands, none
// skipped at the view's edges and none drawn out of place.
TEST_F(LongChat, ALongReplyFillsTheViewWhereverItIsScrolledTo) {
    {
        auto s = app::expect_lock(shared);
        s->messages.clear();
        s->streaming = true;
        s->stream_text = long_list(std::size_t{1} << 20);
    }
    // Glyphs drawn in the transcript's view: the topmost and lowest.
    const auto drawn_span = [&] {
        ImGui::SetCurrentContext(ui.context());
        const ImGuiWindow* w = scroll_window();
        const ImRect clip = w->InnerClipRect;
        float top = FLT_MAX, bottom = -FLT_MAX;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
            if (v.pos.y < clip.Min.y || v.pos.y > clip.Max.y) continue;
            top = std::min(top, v.pos.y);
            bottom = std::max(bottom, v.pos.y);
        }
        return std::pair{top - clip.Min.y, clip.Max.y - bottom};
    };
    constexpr float kLine = 40;  // a blank band at an edge shorter than two lines
    ui.frames(3);
    const auto [streaming_top, streaming_bottom] = drawn_span();
    EXPECT_LT(streaming_top, kLine) << "streaming";
    EXPECT_LT(streaming_bottom, kLine) << "streaming";
    end_reply();
    ui.frames(3);
    const float end = scroll_max();
    for (float at : {end, end - 50000, end * 0.5f, 30000.0f, 0.0f}) {
        scroll_to(at);
        ui.frames(3);
        const auto [top, bottom] = drawn_span();
        EXPECT_LT(top, kLine) << "at " << at;
        EXPECT_LT(bottom, kLine) << "at " << at;
    }
}

}  // namespace
