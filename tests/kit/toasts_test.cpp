/*
 * Checks the toast component against times passed in explicitly: how long each kind lives, how ids
 * are handed out, how many toasts are kept, and where a toast sits and how opaque it is at a given
 * age. Toast::make stamps a toast with its kind, text and creation time. prune_toasts drops
 * expired toasts and trims the list to its cap. toast_placement computes position, opacity and
 * remaining fraction from a toast, its stack index and a time. toast_stack draws the vector
 * through the ImGui harness and prunes it in place. The frame-request test reads the shared wait
 * request through take_wait_seconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "components/toasts.hpp"
#include "imgui_harness.hpp"
#include "ui/repaint.hpp"

namespace {

namespace kit = ordyn_gui::components;
using kit::Toast;
using kit::ToastKind;
using namespace std::chrono_literals;
using Clock = ordyn_gui::ui::Clock;

// A fixed instant far from the clock's epoch that every test measures from, so no result depends
// on the real time.
const Clock::time_point t0 = Clock::time_point() + 1000h;

TEST(Toasts, EachKindLivesItsDurationOnTheInjectedClock) {
    struct Case {
        ToastKind kind;
        std::chrono::milliseconds life;
    };
    const Case cases[] = {{ToastKind::Success, 4000ms},
                          {ToastKind::Info, 4000ms},
                          {ToastKind::Warning, 5000ms},
                          {ToastKind::Error, 6000ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        std::vector<Toast> toasts{Toast::make(c.kind, "note", t0)};
        EXPECT_EQ(toasts[0].duration, c.life);
        // Expiry is inclusive at the boundary. For Warning, a toast is kept at 4999.999999 ms and
        // removed at exactly 5000 ms.
        kit::prune_toasts(toasts, t0 + c.life - 1ns);
        EXPECT_EQ(toasts.size(), 1u);
        kit::prune_toasts(toasts, t0 + c.life);
        EXPECT_TRUE(toasts.empty());
    }
}

// Ids come from one counter shared with every other test, so only a lower bound and the ordering
// are checked, not exact values.
TEST(Toasts, IdsComeFromOneRisingCounter) {
    const Toast a = Toast::make(ToastKind::Error, "a", t0);
    const Toast b = Toast::make(ToastKind::Error, "a", t0);
    EXPECT_GE(a.id, 1u);
    EXPECT_GT(b.id, a.id);
}

// Nothing has expired at t0, so only the cap of three removes anything. It takes from the front,
// where the oldest toast sits.
TEST(Toasts, AFourthToastDropsTheOldestAtOnce) {
    std::vector<Toast> toasts;
    for (const char* m : {"one", "two", "three", "four"}) {
        toasts.push_back(Toast::make(ToastKind::Info, m, t0));
    }
    kit::prune_toasts(toasts, t0);
    ASSERT_EQ(toasts.size(), 3u);
    EXPECT_EQ(toasts.front().message, "two");
    EXPECT_EQ(toasts.back().message, "four");
}

TEST(Toasts, SlideFadeAndStackingFollowTheClock) {
    const Toast err = Toast::make(ToastKind::Error, "boom", t0);
    struct Case {
        Clock::duration age;
        float x, opacity, remaining;
    };
    // Traced from the rows: x slides 40 px, from -28 to 12, over the first 300 ms. At 150 ms that
    // leaves 0.125 of the travel, so x is 7 and opacity is 0.875. Over the last 500 ms opacity
    // falls linearly, reaching 0.5 at 5750 ms. remaining is 1 minus age over the 6 s life, so 150
    // ms gives 1 - 0.025.
    const Case cases[] = {
        {0ms, -28.0f, 0.0f, 1.0f},
        {150ms, 12.0f - 40.0f * 0.125f, 0.875f, 1.0f - 0.15f / 6.0f},
        {300ms, 12.0f, 1.0f, 0.95f},
        {5500ms, 12.0f, 1.0f, 0.5f / 6.0f},
        {5750ms, 12.0f, 0.5f, 0.25f / 6.0f},
        {6000ms, 12.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::chrono::duration<double>(c.age).count());
        const auto at = kit::toast_placement(err, 0, t0 + c.age);
        EXPECT_NEAR(at.x, c.x, 1e-3);
        EXPECT_NEAR(at.opacity, c.opacity, 1e-3);
        EXPECT_NEAR(at.remaining, c.remaining, 1e-3);
    }
    // Oldest lowest; newer ones 52 px higher each.
    EXPECT_FLOAT_EQ(kit::toast_placement(err, 0, t0).y_from_bottom, 60.0f);
    EXPECT_FLOAT_EQ(kit::toast_placement(err, 1, t0).y_from_bottom, 112.0f);
    EXPECT_FLOAT_EQ(kit::toast_placement(err, 2, t0).y_from_bottom, 164.0f);
}

TEST(Toasts, StackDrawsNewestOnTopAndCloseRemovesOne) {
    ordyn_testing::ImGuiHarness ui;
    std::vector<Toast> toasts{Toast::make(ToastKind::Success, "first", t0),
                              Toast::make(ToastKind::Warning, "second", t0),
                              Toast::make(ToastKind::Error, "third", t0)};
    const auto second = toasts[1].id, third = toasts[2].id;
    Clock::time_point now = t0 + 1s;
    // The lambda captures now by reference, so the later assignment to now moves the time that
    // later frames draw with.
    ui.set_draw([&] { kit::toast_stack(toasts, now); });
    ui.frames(3);

    auto r1 = ui.rect("toast_" + std::to_string(toasts[0].id));
    auto r2 = ui.rect("toast_" + std::to_string(second));
    auto r3 = ui.rect("toast_" + std::to_string(third));
    ASSERT_TRUE(r1 && r2 && r3);
    // A toast's top edge is the 800 px display height minus its y_from_bottom: 800 - 60, 800 - 112
    // and 800 - 164 for stack indexes 0, 1 and 2.
    EXPECT_FLOAT_EQ(r1->Min.y, 800.0f - 60.0f);
    EXPECT_FLOAT_EQ(r2->Min.y, 800.0f - 112.0f);
    EXPECT_FLOAT_EQ(r3->Min.y, 800.0f - 164.0f);
    EXPECT_FLOAT_EQ(r1->Min.x, 12.0f);
    // The width 146 + 16 is reused below as the upper bound for a wrapped toast.
    EXPECT_FLOAT_EQ(r1->GetWidth(), 146.0f + 16.0f);

    // The close button erases its toast from the vector during the click's frame. The remaining
    // toasts keep their order, so the third moves to index 1.
    ASSERT_TRUE(ui.click("toast_close_" + std::to_string(second)));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1].id, third);
    ui.frame();
    // The newer toast moved down into the closed one's slot.
    EXPECT_FLOAT_EQ(ui.rect("toast_" + std::to_string(third))->Min.y, 800.0f - 112.0f);

    // At 6 s the Success toast (4 s) and the Error toast (6 s, inclusive) have both expired.
    // toast_stack prunes while drawing, so the vector empties.
    now = t0 + 6s;
    ui.frame();
    EXPECT_TRUE(toasts.empty());
}

TEST(Toasts, ALongMessageWrapsAndTheToastsAboveMakeRoom) {
    // A short display checks that the wrapped toast still ends above the bottom edge.
    ordyn_testing::ImGuiHarness ui(
        ordyn_testing::ImGuiHarness::Options{.display_size = {640, 420}});
    std::string message = "HTTP 502 from the velk server:";
    for (int i = 0; i < 12; ++i)
        message += " upstream connect error or disconnect";
    std::vector<Toast> toasts{Toast::make(ToastKind::Error, message, t0),
                              Toast::make(ToastKind::Info, "Saved", t0)};
    ui.set_draw([&] { kit::toast_stack(toasts, t0 + 1s); });
    ui.frames(3);
    const auto long_one = ui.rect("toast_" + std::to_string(toasts[0].id));
    const auto short_one = ui.rect("toast_" + std::to_string(toasts[1].id));
    ASSERT_TRUE(long_one && short_one);
    EXPECT_GT(long_one->GetHeight(), 100.0f);  // wrapped, not one endless line
    EXPECT_LE(long_one->GetWidth(), 146.0f + 16.0f);
    EXPECT_LE(long_one->Max.y, 420.0f);
    // The newer toast ends above the taller one's top, so stacking follows drawn heights rather
    // than the fixed 52 px step alone.
    EXPECT_LE(short_one->Max.y, long_one->Min.y);
}

TEST(Toasts, AskForFramesOnlyWhileAnyToastExists) {
    ordyn_testing::ImGuiHarness ui;
    std::vector<Toast> toasts;
    // Reading the request consumes it. This call discards anything left by earlier frames, so the
    // next read reflects this frame alone.
    ordyn_gui::ui::take_wait_seconds(Clock::now());  // forget earlier requests
    ui.frame([&] { kit::toast_stack(toasts, t0); });
    // A negative wait means no frame was requested. An empty stack asks for none.
    EXPECT_LT(ordyn_gui::ui::take_wait_seconds(Clock::now()), 0.0);

    toasts.push_back(Toast::make(ToastKind::Info, "hi", t0));
    ui.frame([&] { kit::toast_stack(toasts, t0); });
    const double wait = ordyn_gui::ui::take_wait_seconds(Clock::now());
    EXPECT_GE(wait, 0.0);
    // With one toast present, the next frame is requested within 16 ms.
    EXPECT_LE(wait, 0.016);
}

}  // namespace
