#pragma once
// The native window: GLFW + OpenGL 3 + Dear ImGui, and the event loop that
// calls the application once per frame.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/image.hpp"
#include "ordyn_velk/expected.hpp"

struct ImFontAtlas;

struct GLFWwindow;

namespace ordyn_gui::app {

// What the window shows where nothing is drawn (straight RGBA, 0..1).
inline constexpr float kWindowClearColor[4] = {0.05f, 0.06f, 0.10f, 1.0f};

struct WindowOptions {
    std::string title = "Ordyn";
    int width = 960;
    int height = 640;
    int min_width = 640;
    int min_height = 420;
    // One image per size, made and given to the window system once the
    // first frame is shown.
    std::function<std::vector<assets::RgbaImage>()> icons;
    // The fonts for a content scale, made on a task of their own while the
    // window is made; the toolkit's context draws with them.
    std::function<std::unique_ptr<ImFontAtlas>(float content_scale)> fonts;
    // When set, the time (seconds) of frame N: the toolkit's clock moves by
    // the steps between these instead of the wall clock's, for screenshots
    // that must repeat pixel for pixel.
    std::function<double(int frame)> frame_time;
};

// What the application gets when the window and its GL context exist.
struct CreationContext {
    GLFWwindow* window = nullptr;
    float content_scale = 1.0f;  // the monitor's scale, for sharp text
};

class Application {
  public:
    virtual ~Application() = default;
    // One frame, between ImGui::NewFrame and ImGui::Render.
    virtual void update() = 0;
};

using CreateApp = std::function<std::unique_ptr<Application>(const CreationContext&)>;

// Called after each frame was rendered, before the buffers are swapped;
// returning true closes the window.
using AfterFrame = std::function<bool(GLFWwindow*, int frame_index)>;

// Runs until the window is closed. The error is the window system's own
// description when the window or its GL context cannot be created.
ordyn_velk::Expected<void, std::string> run_window(const WindowOptions& options,
                                                   const CreateApp& create_app,
                                                   const AfterFrame& after_frame = {});

}  // namespace ordyn_gui::app
