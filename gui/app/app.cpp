#include "app/app.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "app/event_application.hpp"
#include "app/frame.hpp"
#include "app/gui_settings.hpp"
#include "app/update_banner.hpp"
#include "assets/embedded.hpp"
#include "assets/image.hpp"
#include "assets/prebuilt.hpp"
#include "client/session_file.hpp"
#include "components/fonts.hpp"
#include "components/toasts.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/logger.hpp"
#include "ordyn_velk/release_check.hpp"
#include "ordyn_velk/runtime.hpp"
#include "ordyn_velk/small_file.hpp"
#include "ordyn_velk/url.hpp"
#include "ui/repaint.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::app {
namespace {

void spawn_worker(worker::CommandReceiver commands, SharedHandle shared) {
    // The task owns the receiver; std::function needs a copyable callable.
    auto rx = std::make_shared<worker::CommandReceiver>(std::move(commands));
    ordyn_velk::runtime::spawn("worker", [rx, shared](std::stop_token stop) {
        worker::run_worker(std::move(*rx), shared, stop);
    });
}

void spawn_release_check(SharedHandle shared) {
    namespace rc = ordyn_velk::release_check;
    ordyn_velk::runtime::spawn("release-check", [shared](std::stop_token stop) {
        rc::CheckSettings settings = rc::default_check_settings();
        settings.stop = stop;
        rc::run_version_check(
            [&shared](rc::ReleaseNotice notice) {
                expect_lock(shared)->update_available =
                    UpdateNotice{std::move(notice.current_version),
                                 std::move(notice.latest_version), notice.is_gui};
            },
            settings);
    });
}

// A settings or session file that was there but could not be read is moved
// aside at once, and the user told why, once, in a toast and the log: the
// start goes on from defaults, and nothing of the file is lost.
void set_aside_unreadable(App& app, const std::optional<std::filesystem::path>& path,
                          std::string_view what, std::string_view aside_as) {
    if (!path) return;
    auto aside = ordyn_velk::small_file::set_aside_now(*path);
    if (!aside) return;
    std::string message =
        aside->moved ? fmt::format("{} could not be read ({}); {} set aside as {}.", what,
                                   aside->reason, aside_as, aside->moved->filename().string())
                     : fmt::format("{} could not be read ({}) and is left where it is: {}", what,
                                   aside->reason, aside->moved.error());
    push_log(*expect_lock(app.shared), AppLogLevel::Warn, message);
    app.toasts.push_back(Toast::make(ToastKind::Warning, std::move(message)));
}

// A saved session is restored only when it names a server, a token and an
// agent; an empty text counts as present.
bool restorable(const SessionState& s) {
    return s.velk_server_url.has_value() && s.session_token.has_value() && s.agent_id.has_value();
}

}  // namespace

App::App(const CreationContext& ctx, AppOptions options)
    : screens::WindowState(make_shared_state()),
      restored_chat_guard(options.restored_chat_marker ? options.restored_chat_marker
                                                       : RestoredChatGuard::default_marker_path()),
      background(options.background_seed ? *options.background_seed : process_random_u64()),
      picture_loader(options.pictures),
      gpu_textures_(options.gpu_textures),
      scene_clock_(std::move(options.scene_clock)) {
    // A settings or session file moved aside is reported in the interface's
    // log (and with it the log file).
    ordyn_velk::small_file::set_warning_sink(
        [weak = std::weak_ptr<SharedCell>(shared)](std::string message) {
            if (auto cell = weak.lock()) {
                push_log(*expect_lock(cell), AppLogLevel::Warn, std::move(message));
            } else {
                ordyn_velk::logger::write_log(ordyn_velk::logger::LogLevel::Warn, message);
            }
        });

    // A missing or broken settings file gives Dark with reasoning shown.
    const GuiSettings settings = load_gui_settings();
    set_aside_unreadable(*this, gui_settings_path(), "Your settings", "they were");
    theme = settings.theme_mode;
    show_thinking = settings.show_thinking;
    auto& pictures = transcript_layout_cache.pictures();
    pictures.set_remembered_hosts({settings.picture_hosts.begin(), settings.picture_hosts.end()});
    if (gpu_textures_) pictures.set_upload(components::chat::gl_picture_texture);
    components::apply_theme(theme);
    // The window's context usually holds the fonts already (made while the
    // window was made).
    if (options.install_fonts && !components::adopt_fonts())
        components::install_fonts(ctx.content_scale, font_atlas_file());

    auto [tx, rx] = worker::command_channel();
    command_tx = worker::command_sink(std::move(tx));
    if (options.start_worker) {
        options.start_worker(std::move(rx), shared);
    } else {
        spawn_worker(std::move(rx), shared);
    }
    if (options.start_release_check) {
        options.start_release_check(shared);
    } else {
        spawn_release_check(shared);
    }

    // The restore request, when sent, is the first command the worker gets.
    // After a crash while the restored chat was first drawn, the session is
    // restored without that chat.
    SessionState saved = load_session();
    set_aside_unreadable(*this, session_path(), "Your saved session", "it was");
    if (restorable(saved)) {
        send(
            worker::cmd::RestoreSession{std::move(saved), restored_chat_guard.previous_run_died()});
    }

    if (gpu_textures_) {
        // Scaled at build time to the size it is shown at; without it the
        // top bar shows the title alone.
        auto image = options.logo ? std::move(*options.logo) : assets::logo_image();
        if (!image.pixels.empty()) logo_texture.emplace(image);
    }
}

double App::scene_time() const {
    return scene_clock_ ? scene_clock_() : ImGui::GetTime();
}

void App::update() {
    frame_update(*this);
}

std::filesystem::path font_atlas_file() {
    const auto home = ordyn_velk::url::client_home_dir();
    return home ? *home / "font-atlas.bin" : std::filesystem::path();
}

std::unique_ptr<Application> create_app(const CreationContext& ctx) {
    return std::make_unique<App>(ctx);
}

}  // namespace ordyn_gui::app
