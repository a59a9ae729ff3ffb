#pragma once
// What the window system reports (keys, text, the pointer, the wheel,
// focus) on its way to the toolkit.
//
// This toolkit reads input as state, once per frame, in ImGui::NewFrame. An
// event that reached it in the middle of a frame would change the modifier
// keys under a text field that has already read them (the field asserts
// that they did not change), so the window's callbacks only queue their
// events here and `new_frame` hands them over before the frame starts.
//
// Events that cannot share one frame without one hiding another go to
// consecutive frames, in the order they came: a key pressed and released
// before a frame is down for one frame and up in the next; a second change
// of the same key or button, text after a key change (or a key change after
// text), a modifier's change after another key's press, a move after a
// click and a click after a move wait for the next frame. So a quick tap is
// never lost, a press counts once, text typed before Ctrl went down is not
// read as Ctrl+letter, Shift let go before the Return it came with still
// applies to it, and a press lands on what the pointer has rested on for a
// frame (the message field takes the keyboard back a frame after a
// request, and would take that press).
//
// A held key repeats after the repeat delay of time really held, on the
// clock given here, not after frame steps that add up to it: a slow frame
// never turns one press into several.

#include <deque>
#include <functional>

struct ImGuiIO;

namespace ordyn_gui::app {

class WindowInput {
  public:
    // Seconds on a steady clock.
    using Clock = std::function<double()>;

    // Without a clock, the steady clock.
    explicit WindowInput(Clock clock = {});

    // Maps the toolkit's named keys to the window system's key codes.
    static void map_keys(ImGuiIO& io);

    // The window system's events, in its own codes (GLFW's). A key's `mods`
    // (the modifiers the window system saw held with it) stand in for a
    // modifier press it did not pass on (see on_key).
    void on_key(int key, int scancode, int action, int mods);
    void on_char(unsigned int codepoint);
    void on_mouse_button(int button, int action, int mods);
    void on_cursor_pos(double x, double y);
    void on_cursor_enter(bool entered);
    void on_scroll(double dx, double dy);
    void on_focus(bool focused);

    // Hands over what the coming frame takes and starts it
    // (ImGui::NewFrame). The display size and time step are set before.
    void new_frame();

    // True while events wait for a later frame: the caller draws the next
    // one without waiting for more input.
    bool pending() const { return !queue_.empty(); }

  private:
    enum class Kind : unsigned char { Key, Char, Button, Move, Leave, Wheel, Focus };
    struct Event {
        Kind kind;
        int code = 0;       // key, button or character
        bool down = false;  // key or button pressed; window focused
        double x = 0;
        double y = 0;
        double time = 0;
    };

    void apply(ImGuiIO& io);
    void set_key(ImGuiIO& io, int key, bool down, double time);
    void release_all(ImGuiIO& io);
    void hold_durations(ImGuiIO& io, double now);

    Clock clock_;
    std::deque<Event> queue_;
    // The modifier keys down as the events queued so far leave them, and the
    // modifiers pressed here for a press the window system left out.
    bool modifier_down_[8] = {};
    int supplied_mods_ = 0;
    // The state the toolkit was given.
    float mouse_x_;
    float mouse_y_;
    bool buttons_[5] = {};
    // When each key the toolkit sees down went down; negative when up.
    double down_since_[512];
};

}  // namespace ordyn_gui::app
