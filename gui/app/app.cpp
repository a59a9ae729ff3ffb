#include "app/app.hpp"

#include <chrono>
#include <memory>
#include <utility>

#include <imgui.h>

#include "app/event_application.hpp"
#include "app/gui_settings.hpp"
#include "app/session_file.hpp"
#include "app/state_helpers.hpp"
#include "app/update_banner.hpp"
#include "assets/embedded.hpp"
#include "assets/image.hpp"
#include "components/fonts.hpp"
#include "components/toasts.hpp"
#include "ordyn_velk/release_check.hpp"
#include "ordyn_velk/runtime.hpp"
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
                expect_lock(shared)->update_available = UpdateNotice{
                    std::move(notice.current_version), std::move(notice.latest_version),
                    notice.is_gui};
            },
            settings);
    });
}

// A saved session is restored only when it names a server, a token and an
// agent; an empty text counts as present.
bool restorable(const SessionState& s) {
    return s.velk_server_url.has_value() && s.session_token.has_value() && s.agent_id.has_value();
}

}  // namespace

App::App(const CreationContext& ctx, AppOptions options)
    : shared(make_shared_state()),
      command_tx(std::shared_ptr<ordyn_velk::detail::ChannelState<worker::Command>>{}),
      background(options.background_seed ? *options.background_seed : process_random_u64()),
      gpu_textures_(options.gpu_textures) {
    // A missing or broken settings file gives Dark with reasoning shown.
    const GuiSettings settings = load_gui_settings();
    theme = settings.theme_mode;
    show_thinking = settings.show_thinking;
    components::apply_theme(theme);
    if (options.install_fonts) components::install_fonts(ctx.content_scale);

    auto [tx, rx] = worker::command_channel();
    command_tx = std::move(tx);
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
    SessionState saved = load_session();
    if (restorable(saved)) send(worker::cmd::RestoreSession{std::move(saved)});

    if (gpu_textures_) {
        // Without a decodable logo the top bar shows the title alone.
        if (auto image = assets::decode_image(assets::logo_png())) logo_texture.emplace(*image);
    }
}

void App::send(worker::Command command) { (void)command_tx.send(std::move(command)); }

void App::update() {
    apply_worker_events(*this);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Vec2 min{viewport->Pos.x, viewport->Pos.y};
    const Vec2 max{viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
    background.paint_on(ImGui::GetBackgroundDrawList(), min, max, ImGui::GetTime(), gpu_textures_);

    ui::request_repaint_after(std::chrono::milliseconds(16));

    std::optional<UpdateNotice> notice;
    {
        auto s = expect_lock(shared);
        if (s->streaming || s->device_code || s->pending_tool || s->connecting ||
            s->deployments_loading || s->agents_loading || s->panel_loading) {
            ui::request_repaint();
        }
        if (s->update_available && !s->update_dismissed) notice = s->update_available;
    }

    const ImGuiWindowFlags frame_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus;
    float top = viewport->WorkPos.y;
    if (notice) {
        ImGui::SetNextWindowPos(viewport->WorkPos);
        ImGui::SetNextWindowSize({viewport->WorkSize.x, 0.0f});
        ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0xea, 0xb3, 0x08, 0xff));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12.0f, 4.0f});
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::Begin("##update_banner", nullptr, frame_flags | ImGuiWindowFlags_AlwaysAutoResize);
        update_banner(*notice, shared);
        top += ImGui::GetWindowHeight();
        ImGui::End();
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor();
    }

    // The sign-in frame: the logo and the product name on a card in the
    // middle of the window; the screens themselves are drawn by the router.
    const float card_w = 280.0f;
    const float logo = 120.0f;
    ImGui::SetNextWindowPos({viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                             top + (viewport->WorkPos.y + viewport->WorkSize.y - top) * 0.5f},
                            ImGuiCond_Always, {0.5f, 0.5f});
    ImGui::SetNextWindowSize({card_w, 0.0f});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0x1a, 0x1f, 0x2e, 0xe6));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0x4a, 0x55, 0x68, 0xff));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {18.0f, 18.0f});
    ImGui::Begin("##signin_frame", nullptr, frame_flags | ImGuiWindowFlags_AlwaysAutoResize);
    const float inner = ImGui::GetContentRegionAvail().x;
    if (logo_texture && logo_texture->valid()) {
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (inner - logo) * 0.5f);
        ImGui::Image(logo_texture->id(), {logo, logo});
    }
    const char* title = "Ordyn";
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (inner - ImGui::CalcTextSize(title).x) * 0.5f);
    ImGui::TextUnformatted(title);
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);

    components::toast_stack(toasts);
}

std::unique_ptr<Application> create_app(const CreationContext& ctx) {
    return std::make_unique<App>(ctx);
}

}  // namespace ordyn_gui::app
