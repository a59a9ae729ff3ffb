#include "app/frame.hpp"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "app/confirmations.hpp"
#include "app/event_application.hpp"
#include "app/gui_settings.hpp"
#include "app/router.hpp"
#include "app/top_bar.hpp"
#include "app/update_banner.hpp"
#include "components/confirm_dialog.hpp"
#include "components/theme.hpp"
#include "components/toasts.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/platform.hpp"
#include "screens/logs.hpp"
#include "screens/manage.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/settings.hpp"
#include "screens/showcase.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::app {

namespace kit = components;

namespace {

constexpr ImU32 kBannerFill = IM_COL32(0xea, 0xb3, 0x08, 0xff);

void paint_background(App& app) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Vec2 min{viewport->Pos.x, viewport->Pos.y};
    const Vec2 max{viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    app.background.paint_on(ImGui::GetBackgroundDrawList(), min, max, app.scene_time(),
                            app.gpu_textures(), {scale.x, scale.y});
}

// A vertical scroll area filling the panel it sits in.
template <class Body>
void scroll_area(const char* id, Body&& body) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(0, 0), false);
    body();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void update_banner_panel(App& app) {
    std::optional<UpdateNotice> notice;
    {
        auto s = expect_lock(app.shared);
        if (s->update_available && !s->update_dismissed) notice = s->update_available;
    }
    if (!notice) return;
    kit::PanelOptions o;
    o.side = kit::PanelSide::Top;
    o.min_size = 20;
    o.frame.fill = kBannerFill;
    o.frame.margin = {12, 12, 4, 4};
    kit::begin_panel("##update_banner", o);
    update_banner(*notice, app.shared);
    kit::end_panel();
}

void logs_panel_area(App& app) {
    if (!app.show_logs_panel) return;
    const kit::Palette& pal = kit::palette();
    kit::PanelOptions o;
    o.side = kit::PanelSide::Bottom;
    o.default_size = 150;
    o.min_size = 80;
    o.resizable = true;
    o.frame.fill = kit::backdrop_color();
    o.frame.margin = {16, 16, 4, 8};
    kit::begin_panel("##logs_panel", o);
    kit::FrameStyle card;
    card.fill = pal.surface;
    card.stroke = pal.outline_stroke;
    card.rounding = 12;
    card.margin = {16, 16, 12, 12};
    kit::framed(card, kit::FrameWidth::fill(), [&] { screens::logs_panel(app); });
    kit::end_panel();
}

void side_panel(const char* id, float default_width, const char* scroll_id,
                const std::function<void()>& body) {
    kit::PanelOptions o;
    o.side = kit::PanelSide::Right;
    o.default_size = default_width;
    o.min_size = 96;
    o.resizable = true;
    o.frame = screens::side_panel_frame();
    kit::begin_panel(id, o);
    scroll_area(scroll_id, body);
    kit::end_panel();
}

// The chosen look stays in effect even when the file cannot be written.
void save_appearance(const App& app) {
    (void)save_gui_settings(GuiSettings{app.theme, app.show_thinking});
}

}  // namespace

bool showcase_value_on(std::optional<std::string_view> value) {
    return value && (*value == "true" || *value == "1");
}

bool showcase_requested() {
    const char* v = std::getenv("ORDYN_SHOWCASE");
    return showcase_value_on(v ? std::optional<std::string_view>(v) : std::nullopt);
}

bool needs_immediate_repaint(const SharedState& s) {
    return s.streaming || s.device_code.has_value() || s.pending_tool.has_value() || s.connecting ||
           s.deployments_loading || s.agents_loading || s.panel_loading;
}

bool track_screen(App& app, const Screen& screen, double now) {
    std::string key = screen_key(screen);
    if (key != app.last_screen_key) {
        app.screen_transition = ScreenTransition{std::move(app.last_screen_key), now};
        app.last_screen_key = std::move(key);
        app.transcript_layout_cache.clear();
        app.transcript_rows = {};
    }
    if (app.screen_transition) {
        if (now - app.screen_transition->started < kTransitionSeconds) return true;
        app.screen_transition.reset();
    }
    return false;
}

bool open_one_link() {
    auto url = kit::take_link();
    if (!url) return false;
    // The opener refuses anything but http and https and never blocks;
    // a failure is not the user's concern here.
    (void)ordyn_velk::platform::open_url(*url);
    return true;
}

void showcase_frame(App& app) {
    kit::FrameStyle f;
    f.fill = kit::backdrop_color();
    f.margin = kit::Margin::same(8);
    kit::begin_central_panel("##showcase", f);
    if (screens::showcase_body(app)) save_appearance(app);
    kit::end_panel();
    if (app.showcase_confirm_open) {
        const kit::ConfirmOutcome outcome = kit::confirm_dialog(
            {"showcase_confirm", "Delete Agent",
             "This action cannot be undone. The agent and all its configuration will be "
             "permanently removed.",
             "Delete", "Cancel", kit::ButtonVariant::Destructive});
        if (outcome != kit::ConfirmOutcome::Open) app.showcase_confirm_open = false;
        if (outcome == kit::ConfirmOutcome::Confirmed) {
            push_toast(app, kit::ToastKind::Success, "Agent deleted (demo)");
        }
    }
    kit::toast_stack(app.toasts);
}

void frame_update(App& app) {
    apply_worker_events(app);
    paint_background(app);
    ui::request_repaint_after(std::chrono::milliseconds(16));

    if (showcase_requested()) {
        showcase_frame(app);
        return;
    }

    Screen screen;
    {
        auto s = expect_lock(app.shared);
        if (needs_immediate_repaint(*s)) ui::request_repaint();
        screen = s->screen;
    }
    const double now = ImGui::GetTime();
    if (track_screen(app, screen, now)) ui::request_repaint();

    kit::PanelOptions top;
    top.side = kit::PanelSide::Top;
    top.min_size = 20;
    top.frame = screens::top_bar_panel_frame();
    kit::begin_panel("##top_bar", top);
    top_bar_row(app, screen);
    kit::end_panel();

    update_banner_panel(app);
    logs_panel_area(app);
    if (app.settings_open) {
        side_panel("##settings_panel", 300, "settings_scroll",
                   [&] {
                       if (screens::settings_screen(app)) save_appearance(app);
                   });
    }
    if (app.manage_open && std::holds_alternative<screen::Chat>(screen)) {
        side_panel("##manage_panel", 292, "manage_scroll", [&] { screens::manage_screen(app); });
    }

    kit::begin_central_panel("##central", screens::central_panel_frame());
    screen_router(app, screen, now);
    kit::end_panel();

    kit::toast_stack(app.toasts);
    pending_confirmation_step(app);
    open_one_link();
}

}  // namespace ordyn_gui::app
