#include "app/shell.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "app/toolkit_ini.hpp"
#include "app/window_input.hpp"
#include "components/glyph_fallback.hpp"
#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/curl_library.hpp"
#include "ordyn_velk/logger.hpp"
#include "ordyn_velk/platform.hpp"
#include "ui/font_texture.hpp"
#include "ui/gl.hpp"
#include "ui/layered_frame.hpp"
#include "ui/present_gate.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::app {
namespace {

// The frames start-up's work spans: the first screen, the fonts' first
// use, the background image's arrival. The HTTP library is loaded after
// them (curl_library.hpp).
constexpr int kStartUpFrames = 10;

std::string g_glfw_error;

void on_glfw_error(int code, const char* description) {
    g_glfw_error = description ? description : ("GLFW error " + std::to_string(code));
}

// The window system's icon: nothing in the first frame needs it.
void set_window_icons(GLFWwindow* window, const std::vector<assets::RgbaImage>& images) {
    std::vector<GLFWimage> icons;
    for (const assets::RgbaImage& icon : images) {
        if (icon.width > 0)
            icons.push_back(
                {icon.width, icon.height, const_cast<unsigned char*>(icon.pixels.data())});
    }
    if (icons.empty()) return;
    glfwSetWindowIcon(window, static_cast<int>(icons.size()), icons.data());
    g_glfw_error.clear();  // Wayland and macOS refuse icons; that is fine.
}

// What the window's callbacks reach through its user pointer.
struct WindowData {
    int min_width;
    int min_height;
    WindowInput input;
    // The window system lost the window's pixels (it was uncovered): the
    // next frame is shown even when it draws what was there.
    bool lost_pixels = false;
};

WindowData& data_of(GLFWwindow* window) {
    return *static_cast<WindowData*>(glfwGetWindowUserPointer(window));
}

// Window managers honour the size limits; without one (or with one that
// ignores them) a smaller size is put back at once.
void on_window_size(GLFWwindow* window, int width, int height) {
    const WindowData& d = data_of(window);
    if (width < d.min_width || height < d.min_height) {
        glfwSetWindowSize(window, std::max(width, d.min_width), std::max(height, d.min_height));
    }
}

// Input is queued and handed to the toolkit before the next frame starts,
// never in the middle of one (window_input.hpp).
void on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
    data_of(window).input.on_key(key, scancode, action, mods);
}
void on_char(GLFWwindow* window, unsigned int codepoint) {
    data_of(window).input.on_char(codepoint);
}
void on_mouse_button(GLFWwindow* window, int button, int action, int mods) {
    data_of(window).input.on_mouse_button(button, action, mods);
}
void on_cursor_pos(GLFWwindow* window, double x, double y) {
    data_of(window).input.on_cursor_pos(x, y);
}
void on_cursor_enter(GLFWwindow* window, int entered) {
    data_of(window).input.on_cursor_enter(entered != 0);
}
void on_scroll(GLFWwindow* window, double dx, double dy) {
    data_of(window).input.on_scroll(dx, dy);
}
void on_focus(GLFWwindow* window, int focused) {
    data_of(window).input.on_focus(focused != 0);
}

void on_refresh(GLFWwindow* window) {
    data_of(window).lost_pixels = true;
}

void install_input_callbacks(GLFWwindow* window) {
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetCursorPosCallback(window, on_cursor_pos);
    glfwSetCursorEnterCallback(window, on_cursor_enter);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetWindowRefreshCallback(window, on_refresh);
}

std::string take_error(const char* fallback) {
    std::string e = g_glfw_error.empty() ? fallback : g_glfw_error;
    g_glfw_error.clear();
    return e;
}

}  // namespace

ordyn_velk::Expected<void, std::string> run_window(const WindowOptions& options,
                                                   const CreateApp& create_app,
                                                   const AfterFrame& after_frame) {
    glfwSetErrorCallback(on_glfw_error);
    if (!glfwInit()) return ordyn_velk::unexpected(take_error("failed to initialise GLFW"));
    // SIGTERM closes the window as the user would: the toolkit's state is
    // saved and the program ends with status 0. Watched from before the
    // window shows, so a request while the app starts is kept and ends the
    // run at its first look rather than killing it.
    ordyn_velk::platform::watch_termination([] { glfwPostEmptyEvent(); });

#if defined(__APPLE__)
    const char* glsl_version = "#version 150";
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
#else
    const char* glsl_version = "#version 130";
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
#endif
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);

    // The fonts are made while the window system makes the window, for the
    // scale of the monitor it opens on (made again below in the rare case
    // the window's differs).
    float fonts_scale = 1.0f;
    std::optional<ordyn_velk::Receiver<std::unique_ptr<ImFontAtlas>>> fonts_made;
    std::jthread fonts_task;
    if (options.fonts) {
        if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
            float y = 1.0f;
            glfwGetMonitorContentScale(monitor, &fonts_scale, &y);
        }
        auto [tx, rx] = ordyn_velk::channel<std::unique_ptr<ImFontAtlas>>();
        fonts_made.emplace(std::move(rx));
        fonts_task =
            std::jthread([make = options.fonts, scale = fonts_scale, tx = std::move(tx)]() mutable {
                std::unique_ptr<ImFontAtlas> atlas;
                try {
                    atlas = make(scale);
                } catch (const std::exception& e) {
                    ordyn_velk::logger::write_log(
                        ordyn_velk::logger::LogLevel::Error,
                        std::string("the fonts could not be made: ") + e.what());
                }
                (void)tx.send(std::move(atlas));
            });
    }

    GLFWwindow* window =
        glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
    if (!window) {
        std::string e = take_error("failed to create the window");
        ordyn_velk::platform::watch_termination({});
        glfwTerminate();
        return ordyn_velk::unexpected(std::move(e));
    }
    glfwSetWindowSizeLimits(window, options.min_width, options.min_height, GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
    WindowData data{options.min_width, options.min_height, WindowInput{}};
    glfwSetWindowUserPointer(window, &data);
    glfwSetWindowSizeCallback(window, on_window_size);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    float xscale = 1.0f, yscale = 1.0f;
    glfwGetWindowContentScale(window, &xscale, &yscale);
    if (!(xscale > 0)) xscale = 1.0f;
    // The context draws with the fonts made above; without them (none
    // asked for, or made for another scale) the application makes its own.
    std::unique_ptr<ImFontAtlas> fonts;
    if (fonts_made) {
        fonts = fonts_made->recv().value_or(nullptr);
        if (xscale != fonts_scale) fonts.reset();
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext(fonts.get());
    ImGuiIO& io = ImGui::GetIO();
    // The toolkit would open imgui.ini itself with a blocking open; it is
    // given no name and the file is read and written here instead.
    io.IniFilename = nullptr;
    io.IniSavingRate = 30.0f;
    std::optional<std::filesystem::path> ini_path;
    if (auto dir = ordyn_velk::platform::settings_dir()) {
        std::error_code ec;
        std::filesystem::create_directories(*dir, ec);
        ini_path = *dir / "imgui.ini";
        load_toolkit_ini(*ini_path);
    }
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // The backend sets the window's size, clock, cursor shapes and
    // clipboard for the toolkit; input goes through the window's own
    // callbacks.
    ImGui_ImplGlfw_InitForOpenGL(window, false);
    install_input_callbacks(window);
    WindowInput::map_keys(io);
    ImGui_ImplOpenGL3_Init(glsl_version);

    CreationContext ctx{window, xscale};

    auto closing = [window] {
        return glfwWindowShouldClose(window) || ordyn_velk::platform::termination_requested();
    };
    {
        std::unique_ptr<Application> application = create_app(ctx);
        // The atlas is built with the application's fonts: on the GPU at
        // one byte a pixel where the GL can.
        ui::FontTexture font_texture;
        (void)font_texture.take_over(*io.Fonts);
        int frame_index = 0;
        bool first = true;
        ui::PresentGate present_gate;
        ui::LayeredFrame layered_frame;
        while (!closing()) {
            if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) {
                // Nothing is drawn while minimised; sleep until restored.
                glfwWaitEvents();
                continue;
            }
            const double wait =
                data.input.pending() ? 0.0 : ui::take_wait_seconds(ui::Clock::now());
            if (first) {
                glfwPollEvents();
                first = false;
            } else if (wait < 0) {
                glfwWaitEvents();
            } else if (wait == 0) {
                glfwPollEvents();
            } else {
                glfwWaitEventsTimeout(wait);
            }
            if (closing()) break;

            // Characters the last frames met that the fonts lacked are added
            // now, before the frame that draws them.
            if (components::update_font_atlas(io.Fonts)) {
                if (!font_texture.upload(*io.Fonts)) {
                    ImGui_ImplOpenGL3_DestroyFontsTexture();
                    ImGui_ImplOpenGL3_CreateFontsTexture();
                }
                io.Fonts->ClearTexData();
                ui::note_texture_change();
            }
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            if (options.frame_time) {
                // The step between the given times replaces the wall clock's.
                io.DeltaTime = frame_index == 0
                                   ? 1.0f / 60.0f
                                   : static_cast<float>(options.frame_time(frame_index) -
                                                        options.frame_time(frame_index - 1));
            }
            data.input.new_frame();
            application->update();
            ImGui::Render();
            // The font texture is on the GPU from the first frame on: the
            // atlas's pixels on this side are no longer needed.
            if (frame_index == 0 && io.Fonts->TexID) io.Fonts->ClearTexData();
            // The toolkit's first frame measures what it lays out: windows
            // sized to their contents are hidden in it and what is centred
            // sits where the last size put it. The window shows its colour
            // alone then, and the screen from the next frame on, in place.
            const bool measuring = frame_index == 0;
            // A frame that draws what is on screen is not drawn again. A
            // caller that looks at the frame's pixels gets every one.
            ImDrawData& draw_data = *ImGui::GetDrawData();
            const ui::FrameFingerprints fingerprints = ui::frame_fingerprints(draw_data);
            const bool show =
                measuring || after_frame ||
                present_gate.should_present(fingerprints.whole, ui::texture_changes(),
                                            std::exchange(data.lost_pixels, false), glfwGetTime());
            if (show) {
                int fb_w = 0, fb_h = 0;
                glfwGetFramebufferSize(window, &fb_w, &fb_h);
                glViewport(0, 0, fb_w, fb_h);
                glClearColor(kWindowClearColor[0], kWindowClearColor[1], kWindowClearColor[2],
                             kWindowClearColor[3]);
                glClear(GL_COLOR_BUFFER_BIT);
                if (!measuring)
                    layered_frame.render(draw_data, ImGui::GetBackgroundDrawList(),
                                         fingerprints.after_first, ui::texture_changes());
            }
            if (ini_path) save_toolkit_ini_when_asked(*ini_path);
            const bool close = after_frame && after_frame(window, frame_index);
            if (show) glfwSwapBuffers(window);
            if (frame_index == 0 && options.icons) set_window_icons(window, options.icons());
            // Start-up is over: the heap it was given goes back to its
            // usual ways.
            if (frame_index == kStartUpFrames) {
                ordyn_velk::platform::end_start_up_heap();
                ordyn_velk::curl::start_up_gate().release();
            }
            ++frame_index;
            if (close) break;
        }
        if (ini_path) save_toolkit_ini(*ini_path);
        // The application goes before the GL context it drew with.
        application.reset();
    }

    ordyn_velk::platform::watch_termination({});
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return {};
}

}  // namespace ordyn_gui::app
