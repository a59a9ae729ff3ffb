/*
 * Tests KeyTapQueue, which sits between key events and the toolkit so that a key pressed and
 * released between two frames is still seen down for one frame. on_key returns whether an event
 * passes on at once. A release it holds back comes out of take_held_releases, which is called at
 * each frame start. The run helper replays a script of presses, releases and frame starts and
 * records what passed, in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/key_taps.hpp"

namespace {

using ordyn_gui::app::KeyEvent;
using ordyn_gui::app::KeyTapQueue;

// Events between frames are written as "+K" (press) and "-K" (release);
// "|" is a frame start. The result lists what reached the toolkit, in
// order, with held releases as they were passed on after a frame start.
std::string run(const std::vector<std::string>& script) {
    KeyTapQueue q;
    std::string out;
    for (const std::string& step : script) {
        if (step == "|") {
            out += "|";
            // Held releases are written after the "|" mark, since they pass only once the next
            // frame has begun.
            for (const KeyEvent& e : q.take_held_releases())
                out += " -" + std::to_string(e.key);
            continue;
        }
        const bool pressed = step[0] == '+';
        const int key = std::stoi(step.substr(1));
        // Each event carries key, key * 10 as scancode and 1 as mods. Only events that on_key lets
        // through are recorded.
        if (q.on_key({key, key * 10, 1}, pressed)) out += " " + step;
    }
    return out;
}

TEST(KeyTaps, ATapWithinOneFrameIsSeenDownForOneFrame) {
    struct Case {
        const char* name;
        std::vector<std::string> script;
        const char* expected;
    };
    const Case cases[] = {
        {"a press held across frames passes as it comes", {"+1", "|", "-1", "|"}, " +1| -1|"},
        {"a tap between two frames releases after the next frame start",
         {"+1", "-1", "|", "|"},
         " +1| -1|"},
        {"two keys tapped together both show", {"+1", "+2", "-1", "-2", "|"}, " +1 +2| -1 -2"},
        {"pressed again before the frame: the key is simply down",
         {"+1", "-1", "+1", "|", "-1", "|"},
         " +1 +1| -1|"},
        {"a second tap in the same gap is one held release",
         {"+1", "-1", "+1", "-1", "|"},
         " +1 +1| -1"},
        {"a release of a key pressed frames ago is not held", {"+1", "|", "|", "-1"}, " +1|| -1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.name;
}

TEST(KeyTaps, AHeldReleaseKeepsItsScancodeAndModifiers) {
    KeyTapQueue q;
    ASSERT_TRUE(q.on_key({257, 36, 1}, true));
    // The release of a tap in the same gap returns false because it is held.
    ASSERT_FALSE(q.on_key({257, 36, 1}, false));
    const auto held = q.take_held_releases();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].key, 257);
    EXPECT_EQ(held[0].scancode, 36);
    EXPECT_EQ(held[0].mods, 1);
    // Taking the held releases empties the queue, so a second call gives none.
    EXPECT_TRUE(q.take_held_releases().empty());
}

}  // namespace
