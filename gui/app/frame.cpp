#include "app/frame.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "app/confirmations.hpp"
#include "app/event_application.hpp"
#include "app/gui_settings.hpp"
#include "app/picture_exchange.hpp"
#include "app/router.hpp"
#include "app/top_bar.hpp"
#include "app/update_banner.hpp"
#include "components/buttons.hpp"
#include "components/confirm_dialog.hpp"
#include "components/icons.hpp"
#include "components/panel_fit.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "components/toasts.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/platform.hpp"
#include "screens/manage/manage.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/settings/logs.hpp"
#include "screens/settings/settings.hpp"
#include "screens/settings/showcase.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::app {

namespace kit = components;

namespace {

void paint_background(App& app) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Vec2 min{viewport->Pos.x, viewport->Pos.y};
    const Vec2 max{viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    app.background.paint_on(ImGui::GetBackgroundDrawList(), min, max, app.scene_time(),
                            app.gpu_textures(), {scale.x, scale.y});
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
    o.frame.fill = kit::palette().banner;
    o.frame.margin = {12, 12, 4, 4};
    kit::begin_panel("##update_banner", o);
    update_banner(*notice, app.shared);
    kit::end_panel();
}

// The chosen look stays in effect even when the file cannot be written.
void save_appearance(App& app) {
    const auto& hosts = app.transcript_layout_cache.pictures().remembered_hosts();
    (void)save_gui_settings(
        GuiSettings{app.theme, app.show_thinking, {hosts.begin(), hosts.end()}});
}

// What the central area keeps before the panels around it give way: on
// the chat screen the chat list at its narrowest and a chat area of about
// 420 px, elsewhere one column of that width.
constexpr float kChatAreaWidth = 420.0f;
constexpr float kChatListNarrowest = 150.0f;
constexpr float kCentralHeight = 300.0f;
constexpr float kStripWidth = 44.0f;
constexpr float kSidePanelNarrowest = 220.0f;
constexpr float kLogsDefault = 150.0f;
constexpr float kLogsNarrowest = 80.0f;

float central_keep_width(const Screen& screen) {
    const kit::FrameStyle f = screens::central_panel_frame();
    const float margins = f.margin.left + f.margin.right;
    if (std::holds_alternative<screen::Chat>(screen))
        return margins + kChatListNarrowest + 8.0f + kChatAreaWidth;
    return margins + kChatAreaWidth;
}

void logs_panel_area(App& app) {
    if (!app.show_logs_panel) return;
    const kit::Palette& pal = kit::palette();
    kit::PanelOptions o;
    o.side = kit::PanelSide::Bottom;
    o.default_size = kLogsDefault;
    o.min_size = kLogsNarrowest;
    o.resizable = true;
    o.frame.fill = kit::backdrop_color();
    o.frame.margin = {16, 16, 4, 8};
    // The logs give up height before the screen above them does.
    const float wanted = kit::panel_wanted_size("##logs_panel", o.side, o.default_size);
    const auto fit =
        kit::fit_side_panels(kit::remaining_screen_rect().GetHeight(), {{wanted, kLogsNarrowest}},
                             kCentralHeight, kLogsNarrowest);
    o.max_size = fit.front().width;
    kit::begin_panel("##logs_panel", o);
    kit::FrameStyle card;
    card.fill = pal.surface;
    card.stroke = pal.outline_stroke;
    card.rounding = 12;
    card.margin = {16, 16, 12, 12};
    kit::framed(card, kit::FrameWidth::fill(), [&] { screens::logs_panel(app); });
    kit::end_panel();
}

struct SidePanel {
    std::string id;  // the toolkit window's name
    float default_width;
    const char* icon;
    const char* title;
    std::function<void()> body;
    bool opened_now = false;  // not open in the previous frame
};

// The panel's content in a scroll area of its own. The scroll bar's room is
// always kept: were it to come and go as the content's height crosses the
// panel's (a hint line shown or gone), the forms would re-wrap and their
// buttons move under the pointer.
void side_panel_body(const SidePanel& p) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild((p.id + "/scroll").c_str(), ImVec2(0, 0), false,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar);
    p.body();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void side_panel(const SidePanel& p, float max_width) {
    kit::PanelOptions o;
    o.side = kit::PanelSide::Right;
    o.default_size = p.default_width;
    o.min_size = 96;
    o.resizable = true;
    o.max_size = max_width;
    o.frame = screens::side_panel_frame();
    kit::begin_panel(p.id.c_str(), o);
    side_panel_body(p);
    kit::end_panel();
}

// A collapsed panel: its icon, which brings it back. When bringing it back
// would leave it collapsed still (the window is too narrow for any panel
// beside the chat), the icon shows it over the central area instead, and a
// second click hides it again.
void side_panel_strip(App& app, const SidePanel& p, bool fits_when_raised) {
    kit::PanelOptions o;
    o.side = kit::PanelSide::Right;
    o.default_size = kStripWidth;
    o.min_size = kStripWidth;
    o.frame = screens::side_panel_frame();
    o.frame.margin = kit::Margin::symmetric(4, 8);
    kit::begin_panel((p.id + "/strip").c_str(), o);
    ImGui::PushID(p.id.c_str());
    const bool shown_over = app.side_panel_overlay == p.id;
    const bool clicked = kit::icon_button(
        p.icon, p.title, shown_over ? kit::ButtonVariant::Secondary : kit::ButtonVariant::Ghost);
    kit::record_last_item(std::string("side_panel_strip/") + p.title, p.title);
    if (clicked) {
        if (shown_over) {
            app.side_panel_overlay.reset();
        } else if (fits_when_raised) {
            std::erase(app.side_panel_order, p.id);
            app.side_panel_order.push_back(p.id);
            app.side_panel_overlay.reset();
        } else {
            app.side_panel_overlay = p.id;
        }
    }
    ImGui::PopID();
    kit::end_panel();
}

// A collapsed panel shown over the central area, beside the strips, at the
// width the user gave it where the window allows. It is opaque (the chat
// must not show through its controls) and comes to the front when shown;
// floating windows opened later still come above it.
void side_panel_overlay(App& app, const SidePanel& p, const ImRect& area) {
    const float wanted =
        kit::panel_wanted_size(p.id.c_str(), kit::PanelSide::Right, p.default_width);
    const float width = std::min(std::max(wanted, kSidePanelNarrowest), area.GetWidth());
    const kit::Palette& pal = kit::palette();
    kit::FrameStyle f = screens::side_panel_frame();
    ImU32 fill = kit::backdrop_color();
    fill |= IM_COL32(0, 0, 0, 255);
    ImGui::SetNextWindowPos(ImVec2(area.Max.x - width, area.Min.y));
    ImGui::SetNextWindowSize(ImVec2(width, std::max(area.GetHeight(), 1.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(f.margin.left, f.margin.top));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
    ImGui::PushStyleColor(ImGuiCol_Border, pal.outline_stroke.color);
    const std::string name = p.id + "/over";
    kit::im::begin(name.c_str(), nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(4);
    if (ImGui::IsWindowAppearing()) {
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImGui::SetWindowFocus();
    }
    {
        const ImGuiWindow* w = ImGui::GetCurrentWindow();
        kit::record_item(std::string("side_panel_overlay/") + p.title, p.title, w->Pos,
                         ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y), true,
                         kit::ItemKind::Container);
    }
    bool close = kit::window_escape();
    {
        kit::Row row(name + "/head");
        row.item_right([&] {
            ImGui::PushID(name.c_str());
            close |= kit::icon_button(kit::icons::kX, std::string("Hide ") + p.title);
            kit::record_last_item(std::string("side_panel_overlay_close/") + p.title, "Hide");
            ImGui::PopID();
        });
    }
    side_panel_body(p);
    ImGui::End();
    if (close) app.side_panel_overlay.reset();
}

// The side panels open this frame, in the order they were opened (or
// brought back from a strip): the earliest give way first.
std::vector<SidePanel> open_side_panels(App& app, const Screen& screen) {
    std::vector<SidePanel> open;
    if (app.settings_open) {
        open.push_back({"##settings_panel", 300, kit::icons::kSettings, "Settings", [&app] {
                            if (screens::settings_screen(app)) save_appearance(app);
                        }});
    }
    if (app.manage_open && std::holds_alternative<screen::Chat>(screen)) {
        open.push_back({"##manage_panel", 292, kit::icons::kDatabase, "Manage",
                        [&app] { screens::manage_screen(app); }});
    }
    std::erase_if(app.side_panel_order, [&](const std::string& id) {
        return std::none_of(open.begin(), open.end(),
                            [&](const SidePanel& p) { return p.id == id; });
    });
    for (SidePanel& p : open) {
        if (std::find(app.side_panel_order.begin(), app.side_panel_order.end(), p.id) ==
            app.side_panel_order.end()) {
            app.side_panel_order.push_back(p.id);
            p.opened_now = true;
        }
    }
    std::vector<SidePanel> ordered;
    for (const std::string& id : app.side_panel_order) {
        for (SidePanel& p : open)
            if (p.id == id) ordered.push_back(std::move(p));
    }
    return ordered;
}

void side_panels(App& app, const Screen& screen) {
    const std::vector<SidePanel> panels = open_side_panels(app, screen);
    std::vector<kit::SidePanelWant> wants;
    for (const SidePanel& p : panels) {
        wants.push_back(
            {kit::panel_wanted_size(p.id.c_str(), kit::PanelSide::Right, p.default_width),
             kSidePanelNarrowest});
    }
    const float room = kit::remaining_screen_rect().GetWidth();
    const float keep = central_keep_width(screen);
    const auto fit = kit::fit_side_panels(room, wants, keep, kStripWidth);

    // A panel opened into a window too narrow for it shows over the chat
    // at once; one that has its room again, or was closed, is no overlay.
    const SidePanel* over = nullptr;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (panels[i].opened_now && fit[i].collapsed) app.side_panel_overlay = panels[i].id;
    }
    for (std::size_t i = 0; i < panels.size(); ++i) {
        if (fit[i].collapsed && app.side_panel_overlay == panels[i].id) over = &panels[i];
    }
    if (!over) app.side_panel_overlay.reset();

    // Drawn right to left in a fixed order, Settings at the window's edge,
    // whichever of them gave way.
    for (const char* id : {"##settings_panel", "##manage_panel"}) {
        for (std::size_t i = 0; i < panels.size(); ++i) {
            if (panels[i].id != id) continue;
            if (!fit[i].collapsed) {
                side_panel(panels[i], fit[i].width);
                continue;
            }
            // Would it have its room when brought back, the others giving way?
            std::vector<kit::SidePanelWant> raised = wants;
            std::rotate(raised.begin() + static_cast<std::ptrdiff_t>(i),
                        raised.begin() + static_cast<std::ptrdiff_t>(i) + 1, raised.end());
            const bool fits =
                !kit::fit_side_panels(room, raised, keep, kStripWidth).back().collapsed;
            side_panel_strip(app, panels[i], fits);
        }
    }
    if (over && app.side_panel_overlay == over->id)
        side_panel_overlay(app, *over, kit::remaining_screen_rect());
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

bool open_one_link(App& app) {
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    auto url = kit::take_link();
    if (url) {
        // The opener refuses anything but http and https; its exit is waited
        // for on a thread of its own.
        app.opening_links.push_back(
            OpeningLink{*url, ordyn_velk::platform::open_url(*url), now + 20s});
    }
    // Without a browser the user is given the address to open by hand.
    std::erase_if(app.opening_links, [&](OpeningLink& link) {
        const bool ended = link.outcome.senders_gone();  // before the look: no answer lost
        auto outcome = link.outcome.try_recv();
        if (!outcome) return ended || now >= link.watched_until;
        if (!*outcome) {
            push_log(*expect_lock(app.shared), AppLogLevel::Warn,
                     "Could not open " + link.url + ": " + outcome->error());
            push_toast(app, kit::ToastKind::Warning,
                       "The browser could not be opened (" + outcome->error() + "). Open " +
                           link.url + " yourself.");
        }
        return true;
    });
    if (!app.opening_links.empty()) ui::request_repaint_after(100ms);
    return url.has_value();
}

void showcase_frame(App& app) {
    kit::FrameStyle f;
    f.fill = kit::backdrop_color();
    f.margin = kit::Margin::same(8);
    kit::begin_central_panel("##showcase", f);
    if (screens::showcase_body(app)) save_appearance(app);
    kit::end_panel();
    if (app.showcase.confirm_open) {
        const kit::ConfirmOutcome outcome = kit::confirm_dialog(
            {"showcase_confirm", "Delete Agent",
             "This action cannot be undone. The agent and all its configuration will be "
             "permanently removed.",
             "Delete", "Cancel", kit::ButtonVariant::Destructive});
        if (outcome != kit::ConfirmOutcome::Open) app.showcase.confirm_open = false;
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
    std::optional<std::string> open_chat;
    {
        auto s = expect_lock(app.shared);
        if (needs_immediate_repaint(*s)) ui::request_repaint();
        screen = s->screen;
        if (std::holds_alternative<screen::Chat>(screen)) open_chat = s->chat_id;
    }
    // Before anything of the chat is drawn, and after all of it was.
    app.restored_chat_guard.frame_begins(open_chat);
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
    side_panels(app, screen);

    kit::begin_central_panel("##central", screens::central_panel_frame());
    screen_router(app, screen, now);
    kit::end_panel();

    kit::toast_stack(app.toasts);
    pending_confirmation_step(app);
    open_one_link(app);
    if (exchange_pictures(app)) save_appearance(app);
    app.restored_chat_guard.frame_ends();
}

}  // namespace ordyn_gui::app
