/*
 * on_key records the keys pressed since the last frame and holds back their releases.
 * take_held_releases, called once per frame, hands those releases out and starts the record over.
 */
#include "app/key_taps.hpp"

#include <algorithm>

namespace ordyn_gui::app {

bool KeyTapQueue::on_key(const KeyEvent& event, bool pressed) {
    const auto same_key = [&](const KeyEvent& e) { return e.key == event.key; };
    if (pressed) {
        // Down again before its held release went out: that release is void.
        std::erase_if(held_, same_key);
        // A key is recorded once, however often it repeats within the frame.
        if (std::find(pressed_since_frame_.begin(), pressed_since_frame_.end(), event.key) ==
            pressed_since_frame_.end())
            pressed_since_frame_.push_back(event.key);
        return true;
    }
    // A release of a key not pressed since the last frame passes at once: an earlier frame already
    // saw it down.
    if (std::find(pressed_since_frame_.begin(), pressed_since_frame_.end(), event.key) ==
        pressed_since_frame_.end())
        return true;
    // Only one release per key is held, because a new press voids the held one. For example,
    // press, release, press, release in one frame leaves just the last release.
    std::erase_if(held_, same_key);
    held_.push_back(event);
    return false;
}

std::vector<KeyEvent> KeyTapQueue::take_held_releases() {
    pressed_since_frame_.clear();
    std::vector<KeyEvent> out;
    out.swap(held_);
    return out;
}

}  // namespace ordyn_gui::app
