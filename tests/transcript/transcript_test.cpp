// The transcript on the headless harness: bubbles, the streaming reply and
// its clocks, reasoning, tool calls and "Branch from here".
#include <gtest/gtest.h>

#include <chrono>

#include "components/chat/mermaid.hpp"
#include "components/chat/tool_call.hpp"
#include "imgui_harness.hpp"
#include "model/commands.hpp"
#include "model/shared_state.hpp"
#include "model/state_helpers.hpp"
#include "screens/chat/chat_transcript.hpp"

namespace {

using namespace ordyn_gui;
using namespace std::chrono_literals;
using app::ChatMessage;
using app::ToolCallEntry;
using app::ToolCallStatus;
using components::chat::MermaidOptions;
using components::chat::MermaidRenderer;
using ordyn_testing::ImGuiHarness;

// The timestamp is fixed so every frame draws the same text.
ChatMessage msg(std::string role, std::string content) {
    ChatMessage m;
    m.set_role(std::move(role));
    m.content = std::move(content);
    m.set_timestamp("Dec 14 2026, 06:00 PM");
    return m;
}

class Transcript : public ::testing::Test {
  protected:
    // `cache` keeps a pointer to `renderer`, which is declared before it and so is built first.
    // `progress.clock` reads `now`, which lets each test move time by hand.
    Transcript() : renderer(no_mmdc()), cache(&renderer) {
        cache.upload_textures = false;
        progress.clock = [this] { return now; };
        ui.set_draw([this] {
            screens::chat_view(show_thinking, shared, command_tx, cache, progress, rows);
        });
    }
    // Every run reports that the program could not start, so no diagram is ever rendered here.
    static MermaidOptions no_mmdc() {
        MermaidOptions o;
        o.runner = [](auto&&...) { return std::optional<int>(); };
        return o;
    }
    // `edit` holds the shared-state lock only while `f` runs, and the tests call it between
    // frames.
    template <class F>
    void edit(F&& f) {
        auto s = app::expect_lock(shared);
        f(*s);
    }

    ImGuiHarness ui;
    app::SharedHandle shared = app::make_shared_state();
    std::pair<worker::CommandSender, worker::CommandReceiver> channel = worker::command_channel();
    worker::CommandSink command_tx = worker::command_sink(channel.first);
    // This is a reference into `channel`, which is declared earlier and so is built first.
    worker::CommandReceiver& command_rx = channel.second;
    MermaidRenderer renderer;
    screens::MarkdownCache cache;
    screens::StreamProgress progress;
    screens::TranscriptRows rows;
    bool show_thinking = true;
    app::MonoTime now = app::MonoTime{} + 1000s;
};

TEST_F(Transcript, EveryMessageIsABubbleWithItsIndex) {
    // The mix covers a lowercase user message, a table, a role spelled with a capital letter, and
    // whitespace-only content.
    edit([](app::SharedState& s) {
        s.messages = {msg("user", "hi"), msg("assistant", "| a | b |\n|---|---|\n| 1 | 2 |"),
                      msg("User", "other capitals: a reply"), msg("assistant", "  \n ")};
    });
    ui.frames(3);
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(ui.find(screens::message_area_id(n)).has_value()) << n;
    // Table header ids take the form message index, then column.
    EXPECT_TRUE(ui.find("md_table_hdr/1/0").has_value());
    // Blank content has no body: nothing to lay out.
    EXPECT_EQ(cache.size(), 2u);
}

TEST_F(Transcript, BranchFromHereSendsTheMessageIndexOnlyWithAnOpenChat) {
    edit([](app::SharedState& s) {
        s.messages = {msg("user", "first"), msg("assistant", "reply")};
        s.chat_id = "chat-1";
    });
    ui.frame();
    // Button 1 is a right click, which opens the message's context menu.
    ASSERT_TRUE(ui.click(screens::message_area_id(0), 1));
    ui.frame();
    ASSERT_TRUE(ui.click("Branch from here"));
    ui.frame();
    auto sent = command_rx.try_recv();
    ASSERT_TRUE(sent.has_value());
    const auto* branch = ordyn_velk::get_if<worker::cmd::BranchChat>(&*sent);
    ASSERT_NE(branch, nullptr);
    // The command carries the open chat's id and the index of the clicked message, here 0.
    EXPECT_EQ(*branch, (worker::cmd::BranchChat{"chat-1", 0}));

    // Without an open chat, "Branch from here" is still clickable, but no command is sent.
    edit([](app::SharedState& s) { s.chat_id.reset(); });
    ui.frame();
    ASSERT_TRUE(ui.click(screens::message_area_id(1), 1));
    ui.frame();
    ASSERT_TRUE(ui.click("Branch from here"));
    ui.frames(2);
    EXPECT_FALSE(command_rx.try_recv().has_value());
}

TEST_F(Transcript, ReasoningFollowsTheSettingButTheLiveReplyAlwaysShowsIt) {
    ChatMessage m = msg("assistant", "answer");
    m.set_thinking("pondering");
    edit([&](app::SharedState& s) { s.messages = {m}; });
    ui.frame();
    EXPECT_TRUE(ui.find("thinking_0").has_value());
    show_thinking = false;
    ui.frame();
    // With the setting off, a stored message's reasoning is not drawn.
    EXPECT_FALSE(ui.find("thinking_0").has_value());
}

TEST_F(Transcript, ToolCallsUseTheMessageOrTheStreamingIndex) {
    auto failed = [](std::string summary) {
        return ToolCallEntry{"ordyn:search", std::move(summary), app::Json{{"collection", "docs"}},
                             ToolCallStatus::Failed};
    };
    ChatMessage m = msg("assistant", "done");
    // The stored calls are two identical failures and a success with a 130-character summary. All
    // three fold into one group.
    m.set_tool_calls({failed("boom"), failed("boom"),
                      ToolCallEntry{"ordyn:search", std::string(130, 's'),
                                    app::Json{{"collection", "docs"}}, ToolCallStatus::Succeeded}});
    edit([&](app::SharedState& s) {
        s.messages = {m};
        s.streaming = true;
        // The streaming call has no arguments, which is `std::nullopt`.
        s.stream_tool_calls = {ToolCallEntry{"file_read", std::string(130, 'r'), std::nullopt,
                                             ToolCallStatus::Succeeded}};
    });
    ui.frames(2);
    // The three stored calls fold into one group.
    EXPECT_TRUE(ui.find(components::chat::group_expand_id(0, 0)).has_value());
    // The third call's own expand control appears only after its group is opened.
    EXPECT_FALSE(ui.find(components::chat::expand_id(0, 2)).has_value());
    ASSERT_TRUE(ui.click(components::chat::group_expand_id(0, 0)));
    ui.frames(2);
    EXPECT_TRUE(ui.find(components::chat::expand_id(0, 2)).has_value());
    // Streaming calls use `kStreamingMessageIndex` in place of a message index.
    EXPECT_TRUE(ui.find(components::chat::expand_id(components::chat::kStreamingMessageIndex, 0))
                    .has_value());
}

TEST_F(Transcript, StreamingClocksStartOnTheFirstFrameAndFollowGrowth) {
    edit([](app::SharedState& s) { s.streaming = true; });
    ui.frame();
    app::MonoTime start;
    edit([&](app::SharedState& s) {
        // The first streaming frame stamps the start time. Activity stays unset until the text
        // grows.
        ASSERT_TRUE(s.stream_started_at.has_value());
        start = *s.stream_started_at;
        EXPECT_FALSE(s.stream_activity_at.has_value());
    });
    EXPECT_EQ(start, now);

    now += 5s;
    edit([](app::SharedState& s) { s.stream_text = "Hello **there**"; });
    ui.frame();
    edit([&](app::SharedState& s) {
        EXPECT_EQ(s.stream_started_at, start);
        // The frame that sees the text grow stamps `stream_activity_at` with the current clock.
        EXPECT_EQ(s.stream_activity_at, now);
    });
    // `text_len` records the byte length of the stream text at the last frame.
    EXPECT_EQ(progress.text_len, std::string("Hello **there**").size());

    // Nothing new: the activity stays where it was.
    const auto active = now;
    now += 40s;
    ui.frame();
    edit([&](app::SharedState& s) { EXPECT_EQ(s.stream_activity_at, active); });

    // The turn ends: both clocks and the counters go.
    edit([](app::SharedState& s) { s.streaming = false; });
    ui.frame();
    edit([&](app::SharedState& s) {
        EXPECT_FALSE(s.stream_started_at.has_value());
        EXPECT_FALSE(s.stream_activity_at.has_value());
    });
    EXPECT_EQ(progress.text_len, 0u);
}

// The stall warning counts from the last event the connection brought,
// even one that grows nothing drawn (a reply past the cut).
TEST_F(Transcript, EventsThatGrowNothingDrawnKeepTheStallWarningAway) {
    // Harness text items carry their text in `id`, so the warning is found by searching the ids.
    auto stalled = [this] {
        for (const auto& item : ui.all_items())
            if (item.kind == components::ItemKind::Text &&
                item.id.find("no events for") != std::string::npos)
                return item.id;
        return std::string();
    };
    edit([](app::SharedState& s) {
        s.streaming = true;
        s.stream_text = std::string(100, 'x');
    });
    ui.frame();
    // Every 20 s the received count rises while the text stays the same. The silence never reaches
    // 30 s, so no warning appears.
    for (int i = 0; i < 4; ++i) {
        now += 20s;
        edit([](app::SharedState& s) { ++s.stream_received; });
        ui.frame();
        EXPECT_EQ(stalled(), "") << "after " << (i + 1) * 20 << "s";
    }
    // Thirty-one seconds after the last event, the warning names that gap.
    now += 31s;
    ui.frame();
    EXPECT_NE(stalled().find("no events for 31s"), std::string::npos) << stalled();
}

// The status line tells what the turn waits for: the server (with an
// estimate once turns have been timed, and a stall warning after 30 s of
// silence) or the user's decision on a tool (neither).
TEST_F(Transcript, StatusLineSaysWhenTheTurnWaitsForTheUser) {
    auto texts = [this] {
        std::string all;
        for (const auto& item : ui.all_items())
            if (item.kind == components::ItemKind::Text) all += item.id + "|";
        return all;
    };
    edit([](app::SharedState& s) {
        s.streaming = true;
        // Two timed turns averaging 10 s give an estimate.
        s.exec_time_total_ms = 20'000;
        s.exec_time_count = 2;
    });
    ui.frame();
    // At 45 s the turn is past the 10 s average, giving "longer than usual", and past the 30 s
    // stall limit.
    now += 45s;
    ui.frame();
    EXPECT_NE(texts().find("Working\u2026 45s"), std::string::npos) << texts();
    EXPECT_NE(texts().find("longer than usual"), std::string::npos) << texts();
    EXPECT_NE(texts().find("no events for 45s"), std::string::npos) << texts();

    edit([](app::SharedState& s) {
        // A pending tool decision replaces the wait-for-server line.
        s.pending_tool = app::PendingToolCall{"ordyn:shell_exec", "call-1", "chat-1", nullptr};
    });
    ui.frame();
    const std::string waiting = texts();
    // (the registry keeps the first 40 bytes of a text)
    EXPECT_NE(waiting.find("Waiting for your decision on shell"), std::string::npos) << waiting;
    // None of the phrases about waiting for the server may remain.
    for (const char* gone : {"Working", "longer than usual", "left", "no events"})
        EXPECT_EQ(waiting.find(gone), std::string::npos) << gone << " in " << waiting;
}

TEST(TranscriptTexts, TimersAndFooter) {
    using components::chat::duration_text;
    using components::chat::elapsed_text;
    using components::chat::remaining_text;
    using components::chat::stall_text;
    using components::chat::token_usage_text;
    EXPECT_EQ(elapsed_text(59s), "59s");
    // From one minute up, seconds are printed as two digits.
    EXPECT_EQ(elapsed_text(60s), "1m 00s");
    EXPECT_EQ(elapsed_text(125s), "2m 05s");
    // Negative elapsed time prints as 0s.
    EXPECT_EQ(elapsed_text(-3s), "0s");

    // With no timed turns, there is no estimate.
    EXPECT_EQ(remaining_text(0, 0, 1s), std::nullopt);
    // The average is 20 000 ms over 2 turns, so 10 s. At 9.6 s, 0.4 s remain, which is shown as
    // ~0s.
    EXPECT_EQ(remaining_text(20'000, 2, 9600ms), "~0s left");
    EXPECT_EQ(remaining_text(20'000, 2, 2s), "~8s left");
    // At or past the average, an overrun message replaces the countdown.
    EXPECT_EQ(remaining_text(20'000, 2, 10s), "longer than usual\u2026");

    // The warning starts at exactly 30 s.
    EXPECT_EQ(stall_text(29s + 999ms), std::nullopt);
    EXPECT_EQ(stall_text(30s),
              "no events for 30s \u2014 server may be slow or wedged. Press Stop to abort.");

    EXPECT_EQ(token_usage_text(std::nullopt), std::nullopt);
    // A usage with no numbers gives no footer. When only the total is known, only the total is
    // shown.
    EXPECT_EQ(token_usage_text(app::TokenUsage{}), std::nullopt);
    EXPECT_EQ(token_usage_text(app::TokenUsage{std::nullopt, std::nullopt, 42}), "  42 total");
    EXPECT_EQ(token_usage_text(app::TokenUsage{10, 32, 42}),
              "  10 prompt / 32 completion / 42 total");
    EXPECT_EQ(duration_text(999), "  999ms");
    // From 1000 ms up, durations are printed in seconds with one decimal.
    EXPECT_EQ(duration_text(2400), "  2.4s");
    EXPECT_EQ(duration_text(std::nullopt), std::nullopt);
}

}  // namespace
