/*
 * Tests RestoredChatGuard, which keeps a marker file on disk while a watched chat is drawn for its
 * first frames. A marker still present at the next start therefore shows the previous run died
 * while drawing it. watch starts the guard, and frame_begins and frame_ends surround each frame.
 * After kFramesToTrust frames of the watched chat the marker goes and watching ends. A guard that
 * finds the marker at construction removes it, reports previous_run_died and gives one crash
 * notice. The app tests check that such a start sends RestoreSession with skip_chat set and shows
 * kChatLeftClosedNotice.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/event_application.hpp"
#include "app/restored_chat_guard.hpp"
#include "app_fixture.hpp"
#include "client/session_file.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace ev = ordyn_gui::worker::ev;
using app_tests::AppFrameTest;
using app_tests::AppTest;

constexpr int kTrust = RestoredChatGuard::kFramesToTrust;

bool on_disk(const std::filesystem::path& p) {
    return std::filesystem::exists(std::filesystem::symlink_status(p));
}

TEST(RestoredChatGuard, TheMarkerStandsOnlyWhileTheWatchedChatIsFirstDrawn) {
    ordyn_testing::TempDir dir;
    // The settings folder does not exist yet, so setting the marker must create it.
    const auto marker = dir / "settings" / "marker";
    const std::optional<std::string> watched = "c1", other = "c2", none;
    {
        RestoredChatGuard guard(marker);
        EXPECT_FALSE(guard.previous_run_died());
        EXPECT_FALSE(guard.take_crash_notice());

        // Nothing watched: no marker, whatever is drawn.
        guard.frame_begins(watched);
        guard.frame_ends();
        EXPECT_FALSE(on_disk(marker));

        guard.watch("c1");
        // Frames of another chat or screen neither set it nor count.
        for (const auto& open : {other, none}) {
            guard.frame_begins(open);
            guard.frame_ends();
        }
        EXPECT_FALSE(on_disk(marker));

        // The marker is on disk from frame_begins, before drawing, so a crash inside drawing
        // leaves it behind.
        for (int frame = 1; frame <= kTrust; ++frame) {
            guard.frame_begins(watched);
            EXPECT_TRUE(on_disk(marker)) << "frame " << frame;  // before anything is drawn
            guard.frame_ends();
            // A frame of another screen in the middle neither removes the marker nor counts toward
            // kTrust.
            if (frame == kTrust - 1) {
                // Another screen in between does not count.
                guard.frame_begins(none);
                guard.frame_ends();
                EXPECT_TRUE(on_disk(marker));
            }
        }
        EXPECT_FALSE(on_disk(marker));
        EXPECT_FALSE(guard.watching());

        // Watched again (the chat list resumed another chat), then a normal
        // close before it was trusted: closing is no crash.
        guard.watch("c2");
        guard.frame_begins(other);
        guard.frame_ends();
        // Drawing the newly watched chat sets the marker again. Leaving the scope destroys the
        // guard, which removes it: a normal close is no crash.
        EXPECT_TRUE(on_disk(marker));
    }
    EXPECT_FALSE(on_disk(marker));

    // Without a path the guard does nothing.
    RestoredChatGuard off(std::nullopt);
    off.watch("c1");
    off.frame_begins(watched);
    EXPECT_FALSE(off.watching());
}

TEST(RestoredChatGuard, AMarkerLeftBehindMeansThePreviousRunDied) {
    ordyn_testing::TempDir dir;
    const auto marker = dir.write("marker", "");
    RestoredChatGuard guard(marker);
    EXPECT_TRUE(guard.previous_run_died());
    // The marker is removed at construction, so only this start leaves the chat closed; the next
    // guard sees no crash.
    EXPECT_FALSE(on_disk(marker));  // only this start skips the chat
    EXPECT_TRUE(guard.take_crash_notice());
    // The crash notice is given once only.
    EXPECT_FALSE(guard.take_crash_notice());
    RestoredChatGuard next(marker);
    EXPECT_FALSE(next.previous_run_died());
}

SessionState restorable() {
    return {.velk_server_url = "https://v.example",
            .session_token = "tok",
            .agent_id = "a1",
            .chat_id = "c1"};
}

// The worker's restore as the interface sees it.
void restored(App& app, std::optional<std::string> chat) {
    // Writes into shared state what the worker's restore would: the chat screen, the agent, one
    // message when a chat id is given, and an AgentActivated event.
    auto s = expect_lock(app.shared);
    s->screen = screen::Chat{};
    s->agent_id = "a1";
    s->agent_name = "Helper";
    s->chat_id = std::move(chat);
    if (s->chat_id) s->messages = {ChatMessage{.content = "hello", .role = MessageRole::Assistant}};
    push_ui_event(*s, ev::AgentActivated{true});
}

class RestoredChatStart : public AppFrameTest {
  protected:
    std::filesystem::path marker = home / "marker";

    std::optional<cmd::RestoreSession> restore_sent() {
        for (auto& c : sent()) {
            if (auto* r = ordyn_velk::get_if<cmd::RestoreSession>(&c)) return *r;
        }
        return std::nullopt;
    }
    bool toast_says(const std::string& text, const App& app) const {
        for (const auto& t : app.toasts) {
            if (t.message == text) return true;
        }
        return false;
    }
};

TEST_F(RestoredChatStart, ARestoredChatIsWatchedForItsFirstFrames) {
    save_session(restorable());
    auto app = make_app(marker);
    ui.set_draw([&] { app->update(); });
    const auto restore = restore_sent();
    ASSERT_TRUE(restore);
    EXPECT_FALSE(restore->skip_chat);

    restored(*app, "c1");
    ui.frame();
    EXPECT_TRUE(on_disk(marker));
    // After the first frame, kTrust - 2 more leave one frame to go. That last frame removes the
    // marker, and no notice is shown.
    ui.frames(kTrust - 2);
    EXPECT_TRUE(on_disk(marker));
    ui.frame();
    EXPECT_FALSE(on_disk(marker));
    EXPECT_FALSE(toast_says(std::string(kChatLeftClosedNotice), *app));
}

TEST_F(RestoredChatStart, AStartAfterACrashLeavesTheChatClosedAndSaysWhy) {
    save_session(restorable());
    std::ofstream(marker) << "";
    auto app = make_app(marker);
    ui.set_draw([&] { app->update(); });
    EXPECT_FALSE(on_disk(marker));
    const auto restore = restore_sent();
    ASSERT_TRUE(restore);
    EXPECT_TRUE(restore->skip_chat);
    // Apart from skip_chat, the saved session is sent as it was stored.
    EXPECT_EQ(restore->session, restorable());

    restored(*app, std::nullopt);
    ui.frame();
    EXPECT_TRUE(toast_says(std::string(kChatLeftClosedNotice), *app));
    // With no chat open nothing is watched, so the marker is not written again.
    ui.frames(kTrust + 2);
    EXPECT_FALSE(on_disk(marker));

    // A start with the marker and nothing to restore only removes it.
    std::ofstream(marker) << "";
    ordyn_gui::app::delete_session();
    auto later = make_app(marker);
    EXPECT_FALSE(restore_sent());
    EXPECT_FALSE(on_disk(marker));
}

}  // namespace
