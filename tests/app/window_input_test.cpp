// The window's input path: the events GLFW hands the window's callbacks go
// through WindowInput into the toolkit (Debian's libimgui, with its
// assertions), frame by frame, as in the running app.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "components/glyph_fallback.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage_memory.hpp"
#include "window_input_fixture.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
using frame_tests::Command;

using window_input_tests::kFrame;
using window_input_tests::sent_of;

// One step of a burst the window system delivers between two frames:
// "+K" presses key K, "-K" releases it, anything else is typed text.
struct Step {
    // key is used only by Press and Release steps, and text only by Text steps.
    enum Kind { Press, Release, Text } kind;
    int key = 0;
    std::string text;
};
Step press(int key) {
    return {Step::Press, key, {}};
}
Step release(int key) {
    return {Step::Release, key, {}};
}
Step text(std::string t) {
    return {Step::Text, 0, std::move(t)};
}
// A key with its character, as a keyboard sends a letter.
std::vector<Step> letter(int key, const char* typed) {
    // A press, its text and a release, in the order a keyboard sends a letter.
    return {press(key), text(typed), release(key)};
}
// Wraps the inner steps between a press and a release of the modifier. Nesting with() calls puts
// the outer modifier's press first and its release last.
std::vector<Step> with(int modifier, std::vector<Step> inner) {
    inner.insert(inner.begin(), press(modifier));
    inner.push_back(release(modifier));
    return inner;
}
std::vector<Step> tap(int key) {
    return {press(key), release(key)};
}
// Joins two bursts in order; the left burst is taken by value and extended in place.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The queue alone under a bare frame: what the toolkit sees frame by frame.
// Script steps: "+K" / "-K" press and release key K (a letter, space, "^"
// Ctrl, "~" Shift, "<" Backspace), "'c" types c, "mN" / "uN" press and
// release mouse button N, "f" loses the window's focus, "|" draws a frame.
// The result lists per frame the letters down, Ctrl and Shift, the text
// received and the buttons down.
std::string run_script(const std::vector<std::string>& script) {
    // The WindowInput and a bare harness without the app, so the recorded frames show only what
    // the queue hands the toolkit.
    ordyn_testing::ImGuiHarness ui;
    double now = 0;
    WindowInput input{[&] { return now; }};
    WindowInput::map_keys(ImGui::GetIO());
    ui.set_begin_frame([&] { input.new_frame(); });
    std::string out;
    ui.set_draw([&] {
        const ImGuiIO& io = ImGui::GetIO();
        out += "[";
        // GLFW's codes for A to Z are the ASCII capitals, so a key read down in io.KeysDown prints
        // as its own letter.
        for (int k = GLFW_KEY_A; k <= GLFW_KEY_Z; ++k) {
            if (io.KeysDown[k]) out += static_cast<char>(k);
        }
        if (io.KeyCtrl) out += "^";
        if (io.KeyShift) out += "~";
        // Each queued character is printed as its low byte; the scripts type only ASCII.
        for (ImWchar c : io.InputQueueCharacters)
            out += std::string(" '") + static_cast<char>(c);
        for (int b = 0; b < 3; ++b) {
            if (io.MouseDown[b]) out += " m" + std::to_string(b);
        }
        out += "]";
    });
    for (const std::string& step : script) {
        // The first character picks the step. Since there is no default, a step starting with any
        // other character is skipped.
        switch (step[0]) {
            case '|':
                now += kFrame;
                ui.frame();
                break;
            case '+':
            case '-': {
                // Letters and space are their own GLFW key codes, and "^", "~" and "<" are mapped
                // to Ctrl, Shift and Backspace.
                int key = step[1];
                if (step[1] == '^') key = GLFW_KEY_LEFT_CONTROL;
                if (step[1] == '~') key = GLFW_KEY_LEFT_SHIFT;
                if (step[1] == '<') key = GLFW_KEY_BACKSPACE;
                input.on_key(key, 0, step[0] == '+' ? GLFW_PRESS : GLFW_RELEASE, 0);
                break;
            }
            case '\'':
                // Cast through unsigned char so the code point passed is the byte's value.
                input.on_char(static_cast<unsigned char>(step[1]));
                break;
            case 'm':
            case 'u':
                // The digit after "m" or "u" becomes the button index, 0 to 2.
                input.on_mouse_button(step[1] - '0', step[0] == 'm' ? GLFW_PRESS : GLFW_RELEASE, 0);
                break;
            case 'f':
                input.on_focus(false);
                break;
        }
    }
    return out;
}

TEST(WindowInput, EventsGoToConsecutiveFramesSoThatNoneHidesAnother) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        const char* expected;
    };
    // Each expected string traced. A tap between two frames shows A down for one frame, "[A][]",
    // rather than a press the toolkit never sees. Two taps in one gap are spread over four frames,
    // down, up, down, up. A key pressed during a click waits a frame, "[ m0][A m0][A]". Text typed
    // before Ctrl comes in the frame before Ctrl+A, so it is not read with Ctrl. Losing focus
    // releases A and button 1 in the next frame.
    const Case cases[] = {
        {"a press held across frames passes as it comes", {"+A", "|", "|", "-A", "|"}, "[A][A][]"},
        {"a tap between two frames is down for one frame", {"+A", "-A", "|", "|"}, "[A][]"},
        {"two keys tapped together are down together",
         {"+A", "+B", "-A", "-B", "|", "|"},
         "[AB][]"},
        {"a second tap in the same gap is a second press",
         {"+A", "-A", "+A", "-A", "|", "|", "|", "|", "|"},
         "[A][][A][][]"},
        {"a letter's text comes with its key", {"+A", "'a", "-A", "|", "|", "|"}, "[ 'a][][]"},
        {"letters typed one after another come in one frame",
         {"+H", "'h", "-H", "+I", "'i", "-I", "+I", "'i", "-I", "|", "|"},
         "[ 'h 'i 'i][]"},
        {"shift and space type in the frame of the letters",
         {"+~", "+H", "'H", "-H", "-~", "+ ", "' ", "- ", "+I", "'i", "-I", "|", "|"},
         "[ 'H '  'i][]"},
        {"a letter held down after its text stays down",
         {"+H", "'h", "-H", "+I", "'i", "|", "-I", "|", "|"},
         "[I 'h 'i][][]"},
        {"text that comes without keys comes in one frame",
         {"+A", "'x", "'y", "'z", "-A", "|", "|"},
         "[ 'x 'y 'z][]"},
        {"a key that edits keeps its place between letters",
         {"+A", "'a", "-A", "+<", "-<", "+B", "'b", "-B", "|", "|", "|", "|", "|"},
         "[ 'a][][B][ 'b][]"},
        {"a letter typed before ctrl+a is not read with ctrl",
         {"+X", "'x", "-X", "+^", "+A", "-A", "-^", "|", "|", "|", "|"},
         "[ 'x][A^][][]"},
        {"a letter pressed before ctrl went down is not read as ctrl+letter",
         {"+A", "+^", "-A", "-^", "|", "|", "|"},
         "[A][^][]"},
        {"text typed before ctrl is read without it",
         {"'x", "'y", "+^", "+A", "|", "|"},
         "[ 'x 'y][A^]"},
        {"text typed after ctrl went up is read without it",
         {"+^", "+A", "-A", "-^", "'x", "|", "|", "|"},
         "[A^][][ 'x]"},
        {"a modifier let go right after a key's press is still down with it",
         {"+^", "|", "+A", "-^", "-A", "|", "|", "|"},
         "[^][A^][][]"},
        {"a click shorter than a frame is down for one frame",
         {"m0", "u0", "|", "|", "|"},
         "[ m0][][]"},
        {"a key pressed with a click waits for the click",
         {"m0", "+A", "u0", "|", "|", "|"},
         "[ m0][A m0][A]"},
        {"losing the focus lets go of everything held",
         {"+A", "|", "m1", "|", "f", "|"},
         "[A][A m1][]"},
    };
    // Each script runs in its own harness, so no case sees another's held keys.
    for (const Case& c : cases)
        EXPECT_EQ(run_script(c.script), c.expected) << c.name;
}

// Presses of Enter the toolkit reports (with its key repeat) while Enter is
// held for `held` seconds on the clock, frames coming every `clock_step`
// seconds of that clock and each reporting a step of `frame_step`.
int enter_presses(double held, double clock_step, float frame_step) {
    ordyn_testing::ImGuiHarness ui;
    double now = 0;
    WindowInput input{[&] { return now; }};
    WindowInput::map_keys(ImGui::GetIO());
    ui.set_begin_frame([&] { input.new_frame(); });
    ui.set_delta_time(frame_step);
    int presses = 0;
    // IsKeyPressed with repeat on counts the first press and each repeat while Enter stays down.
    ui.set_draw([&] { presses += ImGui::IsKeyPressed(GLFW_KEY_ENTER, true); });
    // A first frame before the press, so the press lands in a later frame as it would while the
    // app runs.
    ui.frame();
    input.on_key(GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
    // The hold is measured on the injected clock, not by the toolkit's frame step.
    const double released = now + held;
    // Frames advance while the next step stays short of the release; the clock is then set to the
    // release time exactly, so the last gap can be shorter than a step.
    while (now + clock_step < released) {
        now += clock_step;
        ui.frame();
    }
    now = released;
    input.on_key(GLFW_KEY_ENTER, 0, GLFW_RELEASE, 0);
    // Three frames after the release let the queued release reach the toolkit, and show that no
    // repeat comes after it.
    for (int i = 0; i < 3; ++i) {
        now += clock_step;
        ui.frame();
    }
    return presses;
}

// The slow-frame cases report frame steps of 0.5 and 2 seconds, longer than the repeat delay. A
// single press there shows repeats follow how long Enter was held on the clock, not the toolkit's
// frame step. In the last case the frames run at k/60 while below 1, so the last frame with Enter
// down is at 1 - 1/60. That gives the press, one repeat at the delay, and one more per rate step
// after it.
TEST(WindowInput, AHeldKeyRepeatsAfterTheDelayItWasReallyHeld) {
    const ImGuiIO defaults;
    const double delay = defaults.KeyRepeatDelay, rate = defaults.KeyRepeatRate;
    struct Case {
        const char* name;
        double held;
        double clock_step;
        float frame_step;
        int presses;
    };
    const Case cases[] = {
        {"a tap within one frame", 0.005, 1.0 / 60, 1.0f / 60, 1},
        {"held a little less than the delay", delay - 0.02, 1.0 / 60, 1.0f / 60, 1},
        {"slow frames while held briefly", 0.1, 0.03, 0.5f, 1},
        {"very slow frames while held briefly", 0.2, 0.09, 2.0f, 1},
        {"held a second at 60 frames a second", 1.0, 1.0 / 60, 1.0f / 60,
         1 + 1 + static_cast<int>((1.0 - 1.0 / 60 - delay) / rate)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(enter_presses(c.held, c.clock_step, c.frame_step), c.presses) << c.name;
}

class WindowInputPath : public window_input_tests::WindowInputApp {
  protected:
    // The fixture's open chat, whose id the rename cases set and expect back.
    WindowInputPath() : WindowInputApp("open-chat-0001", "Open one") {}

    // Hands a burst to the callbacks without drawing a frame, so all of it lands in one gap
    // between frames, as from a fast key sender.
    void deliver(const std::vector<Step>& burst) {
        for (const Step& s : burst) {
            switch (s.kind) {
                case Step::Press:
                    input.on_key(s.key, 0, GLFW_PRESS, 0);
                    break;
                case Step::Release:
                    input.on_key(s.key, 0, GLFW_RELEASE, 0);
                    break;
                case Step::Text:
                    for (unsigned char c : s.text)
                        input.on_char(c);
                    break;
            }
        }
    }

    // The pointer moves and a frame is drawn first so the toolkit sees the hover; the press and
    // release then come together in one gap.
    void click(std::string_view id, int button = GLFW_MOUSE_BUTTON_LEFT) {
        const auto item = ui.find(id);
        ASSERT_TRUE(item) << id;
        input.on_cursor_pos(item->center().x, item->center().y);
        frame();
        input.on_mouse_button(button, GLFW_PRESS, 0);
        input.on_mouse_button(button, GLFW_RELEASE, 0);
        settle();
    }

    void type(std::string_view typed) {
        for (char c : typed)
            deliver(letter(GLFW_KEY_A + (c | 0x20) - 'a', std::string(1, c).c_str()));
        settle();
    }

    // The message field holding `text`, focused with the cursor at its end.
    void compose(const std::string& text) {
        // The text is set directly, then the field is clicked and End pressed so the cursor sits
        // after it.
        app->composer.composer_text = text;
        settle();
        click("composer_input");
        deliver(tap(GLFW_KEY_END));
        settle();
    }

    // The messages sent since the last look.
    std::vector<std::string> sent_messages() {
        std::vector<std::string> messages;
        // sent() returns the commands since its last call, so each call drains them.
        for (const auto& m : sent_of<cmd::SendMessage>(sent()))
            messages.push_back(m.message);
        return messages;
    }
};

TEST_F(WindowInputPath, ModifiersTappedWithinOneFrameAroundEditsLeaveTheFieldConsistent) {
    const int shift = GLFW_KEY_LEFT_SHIFT, ctrl = GLFW_KEY_LEFT_CONTROL;
    struct Case {
        const char* name;
        std::string before;  // the field's text first
        std::vector<Step> burst;
        std::string composer;                    // the message field's text after
        std::string title;                       // the Rename Chat field's text after
        std::vector<std::string> messages = {};  // sent from the message field
    };
    // Each burst is checked in both the multi-line message field and the one-line Rename Chat
    // field. Enter adds a line break in the message field, "ab\n", but only ends the rename edit,
    // which keeps "ab". Shift+Enter sends "Hi" from the message field, leaving it empty, and only
    // ends the rename edit. Ctrl+A, Ctrl+C, End, Ctrl+V on "ab" gives "abab" in both.
    const Case cases[] = {
        {"shift alone", "ab", tap(shift) + tap(GLFW_KEY_RIGHT_SHIFT), "ab", "ab"},
        {"ctrl alone", "ab", tap(ctrl) + tap(GLFW_KEY_RIGHT_CONTROL), "ab", "ab"},
        {"alt alone", "ab", tap(GLFW_KEY_LEFT_ALT) + tap(GLFW_KEY_RIGHT_ALT), "ab", "ab"},
        {"super alone", "ab", tap(GLFW_KEY_LEFT_SUPER) + tap(GLFW_KEY_RIGHT_SUPER), "ab", "ab"},
        {"shift around letters", "", with(shift, letter(GLFW_KEY_H, "H")) + letter(GLFW_KEY_I, "i"),
         "Hi", "Hi"},
        {"an underscore mid-word", "a",
         with(shift, letter(GLFW_KEY_MINUS, "_")) + letter(GLFW_KEY_B, "b"), "a_b", "a_b"},
        {"every modifier around a letter", "",
         with(shift, with(GLFW_KEY_LEFT_SUPER, letter(GLFW_KEY_Q, "Q"))) + tap(GLFW_KEY_LEFT_ALT) +
             letter(GLFW_KEY_Q, "q"),
         "Qq", "Qq"},
        {"backspace", "abc", tap(GLFW_KEY_BACKSPACE) + tap(GLFW_KEY_BACKSPACE), "a", "a"},
        {"enter: a line break, or the end of a one-line edit", "ab", tap(GLFW_KEY_ENTER), "ab\n",
         "ab"},
        {"ctrl+a then a letter replaces all", "old",
         with(ctrl, tap(GLFW_KEY_A)) + letter(GLFW_KEY_N, "n"), "n", "n"},
        {"text typed before ctrl is not read as ctrl+letter", "",
         letter(GLFW_KEY_X, "x") + with(ctrl, tap(GLFW_KEY_A)) + letter(GLFW_KEY_Y, "y"), "y", "y"},
        {"ctrl+c, end, ctrl+v", "ab",
         with(ctrl, tap(GLFW_KEY_A) + tap(GLFW_KEY_C)) + tap(GLFW_KEY_END) +
             with(ctrl, tap(GLFW_KEY_V)),
         "abab", "abab"},
        {"ctrl+z undoes typing", "ab", letter(GLFW_KEY_C, "c") + with(ctrl, tap(GLFW_KEY_Z)), "ab",
         "ab"},
        {"shift+enter sends the message, and ends a one-line edit",
         "Hi",
         with(shift, tap(GLFW_KEY_ENTER)),
         "",
         "Hi",
         {"Hi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message field, focused as on every chat screen.
        compose(c.before);
        deliver(c.burst);
        settle();
        EXPECT_EQ(app->composer.composer_text, c.composer);
        EXPECT_EQ(sent_messages(), c.messages);

        // A one-line field in a window over the chat.
        app->rename_chat.rename_text = c.before;
        app->rename_chat.rename_chat_id = "open-chat-0001";
        settle();
        click("rename_title");
        deliver(tap(GLFW_KEY_END));
        settle();
        deliver(c.burst);
        settle();
        EXPECT_EQ(app->rename_chat.rename_text, c.title);
        // Closing the window and draining the commands leaves the next case starting from the
        // message field alone.
        app->rename_chat.rename_chat_id.reset();
        app->rename_chat.rename_text.clear();
        settle();
        (void)sent();
    }
}

// What GLFW on X11 passes on of `xdotool key --delay 0 ctrl+a ctrl+c`: the
// second Ctrl press carried the first's time stamp and was dropped, and only
// the keys' own mods say Ctrl was held for C. The copy still happens, and
// Ctrl is not left held after it.
TEST_F(WindowInputPath, AModifierPressTheWindowSystemDroppedIsTakenFromTheKeysMods) {
    const int ctrl = GLFW_KEY_LEFT_CONTROL;
    compose("abc");
    ImGui::SetClipboardText("");
    // Ctrl's second press never arrives: Ctrl is released while A is still down, and C's press
    // carries only GLFW_MOD_CONTROL in its mods.
    input.on_key(ctrl, 0, GLFW_PRESS, 0);
    input.on_key(GLFW_KEY_A, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
    input.on_key(ctrl, 0, GLFW_RELEASE, GLFW_MOD_CONTROL);
    input.on_key(GLFW_KEY_A, 0, GLFW_RELEASE, 0);
    input.on_key(GLFW_KEY_C, 0, GLFW_PRESS, GLFW_MOD_CONTROL);
    input.on_key(GLFW_KEY_C, 0, GLFW_RELEASE, 0);
    settle();
    EXPECT_STREQ(ImGui::GetClipboardText(), "abc");
    // C's release with mods of 0 must leave Ctrl up, or the letter typed next would be read as
    // Ctrl+X.
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    type("x");  // text again, replacing what Ctrl+A selected
    EXPECT_EQ(app->composer.composer_text, "x");
}

TEST_F(WindowInputPath, AWindowWithATextFieldTakesTheKeysWhicheverButtonOpenedIt) {
    struct Opener {
        const char* name;
        std::function<void()> open;
    };
    // The same rename window is opened from the header's pencil button and from the chat card's
    // right-click menu.
    const Opener openers[] = {
        {"the header's pencil", [&] { click("Rename chat"); }},
        {"the chat list's menu",
         [&] {
             click("chat_card_open-chat-0001", GLFW_MOUSE_BUTTON_RIGHT);
             click("chat_menu/Rename");
         }},
    };
    for (const Opener& o : openers) {
        SCOPED_TRACE(o.name);
        app->composer.composer_text.clear();
        settle();
        click("composer_input");
        type("draft");
        ASSERT_EQ(app->composer.composer_text, "draft");
        o.open();
        // The draft typed first must stay in the message field once the window takes the keys.
        ASSERT_TRUE(app->rename_chat.rename_chat_id);
        type("title");
        deliver(with(GLFW_KEY_LEFT_SHIFT, tap(GLFW_KEY_ENTER)));
        settle();
        EXPECT_EQ(app->composer.composer_text, "draft");
        const auto commands = sent();
        EXPECT_TRUE(sent_of<cmd::SendMessage>(commands).empty());
        // Shift+Enter in the rename window sends RenameChat with the typed title, never
        // SendMessage.
        EXPECT_EQ(sent_of<cmd::RenameChat>(commands),
                  (std::vector{cmd::RenameChat{"open-chat-0001", "title"}}));
        // Open until the server has taken the title.
        EXPECT_TRUE(app->rename_chat.rename_chat_id);
        // The FormAccepted event for the chat rename, pushed as the worker would, is what closes
        // the window.
        push_ui_event(*expect_lock(app->shared), ordyn_gui::worker::ev::FormAccepted{
                                                     ordyn_gui::worker::ev::EntryForm::ChatRename});
        settle();
        EXPECT_FALSE(app->rename_chat.rename_chat_id);
    }
}

TEST_F(WindowInputPath, NothingBehindADimmedWindowTakesTheKeysEvenWhenClicked) {
    click("composer_input");
    type("draft");
    click("Rename chat");
    // A click on the message field behind the window must not give it focus, so "xy" and
    // Shift+Enter reach neither the field nor a send.
    click("composer_input");
    type("xy");
    deliver(with(GLFW_KEY_LEFT_SHIFT, tap(GLFW_KEY_ENTER)));
    settle();
    EXPECT_EQ(app->composer.composer_text, "draft");
    EXPECT_TRUE(sent_of<cmd::SendMessage>(sent()).empty());
}

TEST_F(WindowInputPath, EscapeClosesAWindowAsItsCancelAndSendsNothing) {
    click("composer_input");
    type("draft");
    struct Window {
        const char* name;
        std::function<void()> open;
        std::function<bool()> is_open;
    };
    // Each window is opened by its own button, and Escape must close it without sending anything
    // or touching the draft.
    const Window windows[] = {
        {"Rename Chat, typed in",
         [&] {
             click("Rename chat");
             type("half");
         },
         [&] { return app->rename_chat.rename_chat_id.has_value(); }},
        {"Chat History",
         [&] {
             click("View message history");
             app->history_window_open = true;
         },
         [&] { return app->history_window_open; }},
        {"the delete confirmation", [&] { click("Delete chat"); },
         [&] { return app->pending_confirm.has_value(); }},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        w.open();
        settle();
        ASSERT_TRUE(w.is_open());
        (void)sent();
        deliver(tap(GLFW_KEY_ESCAPE));
        settle();
        EXPECT_FALSE(w.is_open());
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(app->composer.composer_text, "draft");
    }
}

TEST_F(WindowInputPath, TheMessageFieldTakesTheKeysBackAfterATurnWithThePointerOnIt) {
    click("composer_input");
    type("one");
    deliver(with(GLFW_KEY_LEFT_SHIFT, tap(GLFW_KEY_ENTER)));
    settle();
    EXPECT_EQ(sent_of<cmd::SendMessage>(sent()).size(), 1u);
    // Once streaming is false, the field takes typed keys again without another click.
    expect_lock(app->shared)->streaming = false;  // the reply has ended
    settle();
    type("two");
    EXPECT_EQ(app->composer.composer_text, "two");
}

TEST_F(WindowInputPath, KeysTypedWhileAReplyStreamsAreQueuedAndStopPutsThemBack) {
    const auto send = [&] { deliver(with(GLFW_KEY_LEFT_SHIFT, tap(GLFW_KEY_ENTER))); };
    click("composer_input");
    type("one");
    send();
    settle();
    EXPECT_EQ(sent_messages(), std::vector<std::string>{"one"});
    expect_lock(app->shared)->streaming = true;  // as the worker marks the turn
    settle();
    // Typed with no pause after the send, and after a pause.
    type("two");
    send();
    // The letters come in the same gap as the send with no settle, so they join the next message:
    // "th" and then "ree" make "three".
    deliver(letter(GLFW_KEY_T, "t") + letter(GLFW_KEY_H, "h"));
    settle();
    type("ree");
    send();
    type("draft");
    // While a reply streams, Shift+Enter queues the field's text instead of sending it.
    EXPECT_EQ(app->composer.queued_messages, (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(app->composer.composer_text, "draft");
    EXPECT_TRUE(sent_messages().empty());

    click("Stop");
    // One StopChat is sent for the Stop click. The queue comes back only after streaming ends and
    // ChatCancelled arrives for the open chat.
    EXPECT_EQ(sent_of<cmd::StopChat>(sent()).size(), 1u);
    {
        // As the worker answers it.
        auto s = expect_lock(app->shared);
        s->streaming = false;
        ordyn_gui::app::push_ui_event(*s, ordyn_gui::worker::ev::ChatCancelled{s->chat_id});
    }
    settle();
    // The draft comes first, then each queued message in order, joined by blank lines.
    EXPECT_EQ(app->composer.composer_text, "draft\n\ntwo\n\nthree");
    EXPECT_TRUE(app->composer.queued_messages.empty());
    ASSERT_FALSE(app->toasts.empty());
    EXPECT_EQ(app->toasts.back().message, "2 queued messages put back in the message field");
    // The field takes the keyboard back, with its cursor after that text.
    type("x");
    EXPECT_EQ(app->composer.composer_text, "draft\n\ntwo\n\nthreex");
}

TEST_F(WindowInputPath, FormsThatOpenInAScreenTakeTheKeys) {
    {
        auto s = state();
        // One agent with id a1, so the Agents screen shows the "agent_edit_a1" button.
        s->agents.resize(1);
        s->agents[0].id = "a1";
        s->agents[0].name = "One";
    }
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> took;  // true when "typed" went into its first field
    };
    const Case cases[] = {
        {"Agents, Edit agent",
         [&] {
             show(Screen{screen::Agents{}});
             settle();
             click("agent_edit_a1");
         },
         [&] { return app->agent_form.name.find("typed") != std::string::npos; }},
        {"Agents, Provider keys",
         [&] {
             show(Screen{screen::Agents{}});
             settle();
             click("agents_tabs/2");
         },
         [&] { return ui.find("provider_key_openai_submit")->enabled; }},
        {"the Provider keys screen", [&] { show(Screen{screen::ProviderKeys{}}); },
         [&] { return ui.find("provider_key_openai_submit")->enabled; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        settle();
        type("typed");
        EXPECT_TRUE(c.took());
        // Back to the chat screen, so each case opens its form from the same place.
        show(Screen{screen::Chat{}});
        settle();
    }
}

TEST_F(WindowInputPath, ALetterFirstTypedIntoAFieldIsDrawnFromTheNextFrame) {
    namespace kit = ordyn_gui::components;
    auto clock = std::chrono::steady_clock::now();
    // The glyph clock is set by hand, so the test decides when time passes for the glyph fallback.
    kit::set_glyph_clock([&] { return clock; });
    // Waits up to 20 seconds for the installed fonts before any letter is drawn.
    ASSERT_TRUE(kit::wait_for_installed_fonts(std::chrono::seconds(20)));
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* field;
        std::u32string typed;  // letters the app has not drawn in this run
        std::function<std::string()> text;
    };
    const Case cases[] = {
        {"Rename Chat",
         [&] {
             app->rename_chat.rename_text.clear();
             app->rename_chat.rename_chat_id = "open-chat-0001";
         },
         "rename_title", U"Жёлтый 漢字", [&] { return app->rename_chat.rename_text; }},
        {"Manage, Memory's key",
         [&] {
             app->rename_chat.rename_chat_id.reset();
             app->manage_open = true;
         },
         "mem_form_key", U"ქართული ά",
         [&] { return app->tabs.get<ordyn_gui::screens::MemoryTabState>().key; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        settle();
        click(c.field);
        clock += std::chrono::seconds(1);
        // Typed as an input method commits: the characters alone.
        for (char32_t cp : c.typed)
            input.on_char(static_cast<unsigned int>(cp));
        // The frame that takes them may draw the replacement glyph; the
        // next one draws the letters.
        frame();
        frame();
        // By the second frame no replacement glyph is drawn for any typed letter.
        EXPECT_EQ(ui.replacement_glyphs(), 0);
        std::string expected;
        for (char32_t cp : c.typed)
            ordyn_velk::utf8::append_code_point(expected, cp);
        EXPECT_EQ(c.text(), expected);
    }
    // The glyph clock is cleared so later code reads time normally.
    kit::set_glyph_clock(nullptr);
}

TEST_F(WindowInputPath, APressStraightAfterKeysLandsWhereThePointerWent) {
    // The message field takes the keyboard back a frame after it let go
    // (Escape) or after keys; a pointer that leaves it for a button and
    // presses within one gap must still press that button.
    struct Case {
        const char* name;
        std::vector<Step> keys;
    };
    const Case cases[] = {
        {"escape", tap(GLFW_KEY_ESCAPE)},
        {"a letter", letter(GLFW_KEY_X, "x")},
        {"shift", tap(GLFW_KEY_LEFT_SHIFT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->composer.composer_text.clear();
        app->rename_chat.rename_chat_id.reset();
        settle();
        click("composer_input");
        type("draft");
        const auto pencil = ui.find("Rename chat");
        ASSERT_TRUE(pencil);
        deliver(c.keys);
        // The pointer move and the press follow the keys in the same gap, with no frame between.
        input.on_cursor_pos(pencil->center().x, pencil->center().y);
        input.on_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
        for (int i = 0; i < 9; ++i)  // held 150 ms
            frame();
        input.on_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
        settle();
        // An open rename window shows the press reached the pencil button rather than the message
        // field.
        EXPECT_TRUE(app->rename_chat.rename_chat_id.has_value());
        app->rename_chat.rename_chat_id.reset();
        settle();
        (void)sent();
    }
}

TEST_F(WindowInputPath, AModifierLetGoStraightAfterAKeyStillAppliesToIt) {
    // A key sender may let the modifier go before the key, and the two may
    // come together after a slow frame: the key was pressed with it held.
    const int shift = GLFW_KEY_LEFT_SHIFT, ctrl = GLFW_KEY_LEFT_CONTROL;
    struct Case {
        const char* name;
        int modifier;
        int key;
        std::vector<Step> after;
        std::string composer;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"shift+enter sends", shift, GLFW_KEY_ENTER, {}, "", {"Hi"}},
        {"ctrl+a selects all", ctrl, GLFW_KEY_A, letter(GLFW_KEY_N, "n"), "n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        compose("Hi");
        // The modifier goes down and a frame is drawn. The key press, the modifier release and the
        // key release then come together in one gap, and the key must still be read with the
        // modifier held.
        deliver({press(c.modifier)});
        frame();
        deliver({press(c.key), release(c.modifier), release(c.key)});
        settle();
        deliver(c.after);
        settle();
        EXPECT_EQ(app->composer.composer_text, c.composer);
        EXPECT_EQ(sent_messages(), c.messages);
        expect_lock(app->shared)->streaming = false;
    }
}

}  // namespace
