#pragma once
// The whole app on the chat screen, driven through the window's own input
// path: the callbacks GLFW calls feed a WindowInput that starts each frame,
// on a clock that moves a frame at a time.

#include <string>
#include <vector>

#include <imgui.h>

#include "../frame/frame_fixture.hpp"
#include "app/window_input.hpp"
#include "ordyn_velk/one_of.hpp"

namespace window_input_tests {

inline constexpr double kFrame = 1.0 / 60.0;

// The commands of one kind among those sent.
template <class T>
std::vector<T> sent_of(const std::vector<frame_tests::Command>& commands) {
    std::vector<T> out;
    for (const frame_tests::Command& c : commands) {
        if (const T* t = ordyn_velk::get_if<T>(&c)) out.push_back(*t);
    }
    return out;
}

class WindowInputApp : public frame_tests::FrameTestBase {
  protected:
    double now = 100.0;
    ordyn_gui::app::WindowInput input{[this] { return now; }};

    // The chat screen with one chat of the agent open.
    WindowInputApp(const std::string& chat_id, const std::string& title) {
        ImGui::SetCurrentContext(ui.context());
        ordyn_gui::app::WindowInput::map_keys(ImGui::GetIO());
        ui.set_delta_time(static_cast<float>(kFrame));
        ui.set_begin_frame([this] { input.new_frame(); });
        {
            auto s = state();
            s->agent_id = "agent-1";
            s->agent_name = "Helper";
            s->chat_id = chat_id;
            s->chats = {{{"chat_id", chat_id},
                         {"title", title},
                         {"message_count", 0},
                         {"agent_id", "agent-1"}}};
        }
        show(ordyn_gui::app::Screen{ordyn_gui::app::screen::Chat{}});
        (void)sent();
    }

    void frame() {
        now += kFrame;
        ui.frame();
    }
    // Frames until everything queued has been handed over, and a few more
    // (a window that opened has its place from its third frame on).
    void settle() {
        for (int i = 0; i < 200 && input.pending(); ++i)
            frame();
        for (int i = 0; i < 3; ++i)
            frame();
    }
};

}  // namespace window_input_tests
