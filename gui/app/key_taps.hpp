#pragma once
// Key presses shorter than one frame. The toolkit reads keys as held state
// once per frame, so a key pressed and released between two frames (a fast
// typist, a remote desktop, automation) would never be seen as pressed.
// The window's key callback passes each event through this queue: a release
// of a key that was pressed since the last frame is held back and passed on
// once a frame has seen the key down. Text input goes its own way and is
// not affected.

#include <vector>

namespace ordyn_gui::app {

struct KeyEvent {
    int key = 0;
    int scancode = 0;
    int mods = 0;
};

class KeyTapQueue {
  public:
    // A press or release from the window system; true when it goes on to
    // the toolkit now, false when it is held back.
    bool on_key(const KeyEvent& event, bool pressed);
    // Called after the toolkit has started a frame: the releases held back,
    // to pass on now (the frame just started has seen the keys down).
    std::vector<KeyEvent> take_held_releases();

  private:
    std::vector<int> pressed_since_frame_;
    std::vector<KeyEvent> held_;
};

}  // namespace ordyn_gui::app
