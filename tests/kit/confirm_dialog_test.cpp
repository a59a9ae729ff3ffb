/*
 * Tests the modal confirm dialog, which confirm_dialog draws each frame and which reports Open
 * until answered, then Confirmed or Cancelled. DialogPage stands in for a caller: it draws a
 * button beneath the dialog, stops drawing the dialog once it has an answer, and counts any clicks
 * that reach that button. Cases cover both buttons, Escape, clicks outside or on the dialog's
 * body, a button click and Escape in one frame, and the dialog's width and placement.
 */
#include <gtest/gtest.h>

#include <optional>

#include "components/buttons.hpp"
#include "components/confirm_dialog.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;
using kit::ConfirmOutcome;
using ordyn_testing::ImGuiHarness;

// Fields in order: id, title, message, confirm label, cancel label and the confirm button's
// variant; the id is also what the harness uses to find the dialog's rectangle.
const kit::ConfirmDialog kDialog{
    "showcase_confirm", "Delete Agent", "This action cannot be undone.",
    "Delete",           "Cancel",       kit::ButtonVariant::Destructive};

// Draws a button under the dialog and the dialog itself, every frame, and
// remembers the first outcome other than Open.
struct DialogPage {
    std::optional<ConfirmOutcome> outcome;
    int frames_open = 0;
    int behind_clicks = 0;
    bool open = true;
    void draw() {
        if (kit::button("Behind")) ++behind_clicks;
        // Once answered the dialog is no longer drawn, as a caller would do.
        if (!open) return;
        const ConfirmOutcome o = kit::confirm_dialog(kDialog);
        if (o == ConfirmOutcome::Open) {
            ++frames_open;
        } else {
            outcome = o;
            open = false;
        }
    }
};

TEST(ConfirmDialog, ButtonsEscapeAndOutsideClicks) {
    struct Case {
        const char* what;
        std::function<void(ImGuiHarness&)> act;
        std::optional<ConfirmOutcome> expected;
    };
    // A click on the dialog's own text must leave it open, so that case expects no outcome.
    const Case cases[] = {
        {"confirm button", [](ImGuiHarness& ui) { ui.click("Delete"); }, ConfirmOutcome::Confirmed},
        {"cancel button", [](ImGuiHarness& ui) { ui.click("Cancel"); }, ConfirmOutcome::Cancelled},
        {"escape", [](ImGuiHarness& ui) { ui.press_key(ImGuiKey_Escape); },
         ConfirmOutcome::Cancelled},
        {"click outside",
         [](ImGuiHarness& ui) {
             ui.click_at({5, 5});
         },
         ConfirmOutcome::Cancelled},
        {"click on the dialog's text",
         [](ImGuiHarness& ui) {
             const auto box = *ui.rect("showcase_confirm");
             ui.click_at({box.Min.x + 30, box.Min.y + 20});
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImGuiHarness ui;
        DialogPage page;
        ui.set_draw([&] { page.draw(); });
        // Two frames to open and lay out the modal before acting on it.
        ui.frames(2);
        c.act(ui);
        // One more frame so the dialog sees the input and returns its outcome.
        ui.frame();
        EXPECT_EQ(page.outcome, c.expected);
        // In no case may the input reach the button behind the dialog.
        EXPECT_EQ(page.behind_clicks, 0);
    }
}

TEST(ConfirmDialog, AButtonClickWinsOverEscapeInTheSameFrame) {
    ImGuiHarness ui;
    DialogPage page;
    ui.set_draw([&] { page.draw(); });
    ui.frames(2);
    // The press starts over Delete; the release and Escape then arrive in the same frame, and the
    // button's confirm must be the outcome.
    ui.move_mouse(ui.find("Delete")->center());
    ui.frame();
    ui.mouse_down();
    ui.frame();
    ui.mouse_up();
    ui.key_down(ImGuiKey_Escape);
    ui.frame();
    EXPECT_EQ(page.outcome, ConfirmOutcome::Confirmed);
}

TEST(ConfirmDialog, StaysOpenUntilAnsweredAndBlocksWhatIsBehind) {
    ImGuiHarness ui;
    DialogPage page;
    ui.set_draw([&] { page.draw(); });
    ui.frames(30);
    // The dialog reports Open on every one of the 30 frames.
    EXPECT_EQ(page.frames_open, 30);
    EXPECT_FALSE(page.outcome);
    // The click on the covered button reaches the backdrop, which cancels.
    ui.click("Behind");
    EXPECT_EQ(page.behind_clicks, 0);
    EXPECT_EQ(page.outcome, ConfirmOutcome::Cancelled);
}

TEST(ConfirmDialog, WidthIsHalfTheScreenWithinLimits) {
    struct Case {
        float screen, content;
    };
    // The content width is half the screen held between 320 and 560: 500 gives 250, raised to 320;
    // 1000 gives 500; 2000 gives 1000, cut to 560.
    for (const Case c : {Case{500, 320}, Case{1000, 500}, Case{2000, 560}}) {
        ImGuiHarness ui(ImGuiHarness::Options{.display_size = {c.screen, 700}});
        ui.set_draw([&] { kit::confirm_dialog(kDialog); });
        ui.frames(2);
        const auto box = ui.rect("showcase_confirm");
        ASSERT_TRUE(box);
        // The box is 48 wider than its content and centred across the screen.
        EXPECT_FLOAT_EQ(box->GetWidth(), c.content + 48.0f);
        EXPECT_FLOAT_EQ(box->Min.x, c.screen / 2 - c.content / 2);
        // On a 700-high screen the top sits at 200, half the height less 150.
        EXPECT_FLOAT_EQ(box->Min.y, 350.0f - 150.0f);
    }
}

}  // namespace
