#pragma once
// Repaint pacing. Between frames the window sleeps until input arrives or
// the earliest repaint anyone asked for during the last frame is due.
// GUI thread only.

#include <chrono>

namespace ordyn_gui::ui {

using Clock = std::chrono::steady_clock;

// Draw the next frame as soon as possible.
void request_repaint();
// Draw the next frame no later than `delay` from now.
void request_repaint_after(std::chrono::duration<double> delay);

// For the window loop: how long it may sleep (seconds; 0 = not at all,
// negative = until an event) and the start of a new frame's requests.
double take_wait_seconds(Clock::time_point now);

}  // namespace ordyn_gui::ui
