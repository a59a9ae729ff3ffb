// Arbitrary input from the window system: key presses and releases
// (modifiers included), typed characters, pointer moves, clicks, the wheel,
// focus changes and window resizes, several between two frames, through the
// window's own input path (WindowInput, as the window's callbacks feed it)
// into the whole application on the headless harness. The first byte picks
// the scene: the chat screen with the message field focused, the Rename
// Chat window over it, or a tab of the Manage window with its forms.
// Besides crashes and sanitizer reports, any toolkit assertion is a finding
// (the toolkit checks, for one, that the modifier keys do not change in the
// middle of a frame).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <unistd.h>

#include "app/app.hpp"
#include "app/window_input.hpp"
#include "imgui_harness.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/platform.hpp"
#include "screens/manage/manage.hpp"

namespace {

using namespace ordyn_gui;

constexpr int kKeys[] = {
    GLFW_KEY_LEFT_SHIFT,
    GLFW_KEY_RIGHT_SHIFT,
    GLFW_KEY_LEFT_CONTROL,
    GLFW_KEY_RIGHT_CONTROL,
    GLFW_KEY_LEFT_ALT,
    GLFW_KEY_RIGHT_ALT,
    GLFW_KEY_LEFT_SUPER,
    GLFW_KEY_RIGHT_SUPER,
    GLFW_KEY_A,
    GLFW_KEY_C,
    GLFW_KEY_V,
    GLFW_KEY_X,
    GLFW_KEY_Y,
    GLFW_KEY_Z,
    GLFW_KEY_Q,
    GLFW_KEY_ENTER,
    GLFW_KEY_KP_ENTER,
    GLFW_KEY_BACKSPACE,
    GLFW_KEY_DELETE,
    GLFW_KEY_TAB,
    GLFW_KEY_ESCAPE,
    GLFW_KEY_LEFT,
    GLFW_KEY_RIGHT,
    GLFW_KEY_UP,
    GLFW_KEY_DOWN,
    GLFW_KEY_HOME,
    GLFW_KEY_END,
    GLFW_KEY_PAGE_UP,
    GLFW_KEY_PAGE_DOWN,
    GLFW_KEY_SPACE,
    GLFW_KEY_MINUS,
    GLFW_KEY_F1,
};
constexpr int kMaxFrames = 48;
constexpr std::size_t kMaxInput = 4096;

void prepare_process() {
    static const bool done = [] {
        // The application reads and writes its settings in a home of its own.
        const auto home = std::filesystem::temp_directory_path() /
                          ("ordyn-input-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home / "config");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("ORDYN_CLIENT_HOME", (home / "client").c_str(), 1);
        ::setenv("LOG_FILE", "off", 1);
        // Links a click may open go nowhere.
        ordyn_velk::platform::set_launcher_for_tests(
            [](const std::vector<std::string>&) { return true; });
        return true;
    }();
    (void)done;
}

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

struct World {
    double now = 1000.0;
    std::optional<worker::CommandReceiver> commands;
    ordyn_testing::ImGuiHarness ui{
        ordyn_testing::ImGuiHarness::Options{.display_size = {960, 640}, .root_window = false}};
    app::WindowInput input{[this] { return now; }};
    std::unique_ptr<app::App> app;

    World() {
        ImGui::SetCurrentContext(ui.context());
        app::WindowInput::map_keys(ImGui::GetIO());
        ui.set_begin_frame([this] { input.new_frame(); });
        app::AppOptions options;
        options.gpu_textures = false;
        options.install_fonts = false;
        options.background_seed = 7;
        options.start_worker = [this](worker::CommandReceiver rx, app::SharedHandle) {
            commands.emplace(std::move(rx));
        };
        options.start_release_check = [](app::SharedHandle) {};
        app = std::make_unique<app::App>(app::CreationContext{}, options);
        ui.set_draw([this] { app->update(); });
        {
            auto s = app::expect_lock(app->shared);
            s->agent_id = "agent-1";
            s->agent_name = "Helper";
            s->chat_id = "chat-1";
            s->chats = {{{"chat_id", "chat-1"}, {"title", "Open one"}, {"agent_id", "agent-1"}}};
            s->screen = app::Screen{app::screen::Chat{}};
            ++s->panel_version;
        }
    }

    void frame(float step) {
        now += step;
        ui.set_delta_time(step);
        ui.frame();
        if (commands) {
            while (commands->try_recv()) {
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput) return 0;
    prepare_process();
    World w;
    Bytes in(data, size);
    const std::uint8_t scene = in.next();
    if (scene % 3 == 1) {
        w.app->rename_chat.rename_chat_id = "chat-1";
    } else if (scene % 3 == 2) {
        w.app->manage_open = true;
        w.app->manage_tab =
            static_cast<std::uint8_t>((scene / 3) % screens::manage_tab_labels().size());
    }
    for (int i = 0; i < 4; ++i)
        w.frame(1.0f / 60.0f);

    int frames = 0;
    while (!in.empty() && frames < kMaxFrames) {
        const std::uint8_t op = in.next();
        switch (op % 13) {
            case 0:
            case 1: {
                const int key = kKeys[in.next() % std::size(kKeys)];
                w.input.on_key(key, 0, op % 13 == 0 ? GLFW_PRESS : GLFW_RELEASE, 0);
                break;
            }
            case 2: {
                // Any code point, Latin to the planes past 16 bits.
                unsigned c = in.next() | (in.next() << 8);
                if (op & 0x80) c += 0x10000;
                w.input.on_char(c);
                break;
            }
            case 3:
                w.input.on_char(0x20 + in.next() % 0x5f);
                break;
            case 4:
                w.input.on_cursor_pos(in.next() * 4.0, in.next() * 2.6);
                break;
            case 5:
            case 6:
                w.input.on_mouse_button(in.next() % 3, op % 13 == 5 ? GLFW_PRESS : GLFW_RELEASE, 0);
                break;
            case 7:
                w.input.on_scroll(static_cast<std::int8_t>(in.next()) / 16.0,
                                  static_cast<std::int8_t>(in.next()) / 16.0);
                break;
            case 8:
                w.input.on_focus(in.next() & 1);
                break;
            case 9:
                w.input.on_cursor_enter(false);
                break;
            case 10:
                w.ui.set_display_size(ImVec2(640.0f + in.next() * 4.0f, 420.0f + in.next() * 3.0f));
                break;
            case 11:
                // A slow frame: held keys must not repeat from the step alone.
                w.frame(0.05f + in.next() / 100.0f);
                ++frames;
                break;
            default:
                w.frame(1.0f / 60.0f);
                ++frames;
                break;
        }
    }
    for (int i = 0; i < 64 && w.input.pending(); ++i)
        w.frame(1.0f / 60.0f);
    w.frame(1.0f / 60.0f);
    return 0;
}
