#pragma once
// App: the program's window, owned by the GUI thread. It is the screens'
// WindowState (the links to the rest of the program, flags, form buffers,
// toasts, the pending confirmation) plus what only the frame needs (the
// screen transition, the animated background), and its construction starts
// the request worker and the release check.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/background.hpp"
#include "app/picture_loader.hpp"
#include "app/restored_chat_guard.hpp"
#include "app/shell.hpp"
#include "assets/image.hpp"
#include "model/commands.hpp"
#include "model/shared_records.hpp"
#include "model/shared_state.hpp"
#include "ordyn_velk/platform.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::app {

using components::ThemeMode;
using components::Toast;
using components::ToastKind;

// A link handed to the system's opener whose outcome has not come yet.
struct OpeningLink {
    std::string url;
    ordyn_velk::Receiver<ordyn_velk::platform::OpenResult> outcome;
    // An opener still running then stays with the browser it started: the
    // link counts as opened.
    std::chrono::steady_clock::time_point watched_until;
};

struct ScreenTransition {
    std::string previous_key;
    double started = 0.0;  // seconds of the toolkit's input clock
};

// How construction reaches the world; the program takes the defaults, tests
// and the frame benchmark replace what needs a GPU, the network or a thread.
struct AppOptions {
    // Logo and background textures; off on the headless harness.
    bool gpu_textures = true;
    // Bakes the program's fonts into the context's atlas; off on the
    // headless harness, whose atlas already holds them.
    bool install_fonts = true;
    // Seeds the background's tables; none means the process-wide generator.
    std::optional<std::uint64_t> background_seed;
    // The background's clock in seconds; none means the toolkit's clock.
    std::function<double()> scene_clock;
    // A logo other than the one scaled at build time (assets/prebuilt.hpp).
    std::optional<assets::RgbaImage> logo;
    // Starts the request worker with the receiving end of the channel. The
    // default spawns run_worker as a detached task.
    std::function<void(worker::CommandReceiver, SharedHandle)> start_worker;
    // Starts the release check. The default spawns it as a detached task.
    std::function<void(SharedHandle)> start_release_check;
    // The marker that stands while a restored chat is first drawn; none
    // means beside the saved session.
    std::optional<std::filesystem::path> restored_chat_marker;
    // The limits of picture downloads (tests give short ones).
    PictureLoaderOptions pictures;
};

class App final : public Application, public screens::WindowState {
  public:
    App(const CreationContext& ctx, AppOptions options = {});
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void update() override;

    // Whether the logo and the background are GPU textures (off headless).
    bool gpu_textures() const { return gpu_textures_; }
    // The time the background is painted at.
    double scene_time() const;

    // Screen transition.
    std::string last_screen_key = "Login";
    std::optional<ScreenTransition> screen_transition;

    // Watches the first frames of a chat reopened at start, so that one
    // that crashes the app is not reopened at the next start.
    RestoredChatGuard restored_chat_guard;
    // The open side panels, the one opened (or brought back) last at the end:
    // when the window is too narrow the others collapse first.
    std::vector<std::string> side_panel_order;
    // The collapsed side panel shown over the central area, when the window
    // is too narrow to give it room beside the chat.
    std::optional<std::string> side_panel_overlay;

    // The animated background behind every screen.
    BackgroundScene background;

    // Downloads the pictures of replies the user allowed.
    PictureLoader picture_loader;

    // Links given to the system's opener, watched until it has answered.
    std::vector<OpeningLink> opening_links;

  private:
    bool gpu_textures_ = true;
    std::function<double()> scene_clock_;
};

// Where the baked font atlas is kept, under the client home (none without
// one): a start after the first reads it instead of rasterising every glyph
// again.
std::filesystem::path font_atlas_file();

// The toolkit's application creator: called once on the GUI thread after
// the window and its GL context exist.
std::unique_ptr<Application> create_app(const CreationContext& ctx);

}  // namespace ordyn_gui::app
