/*
 * Draws the bar at the top of the window and turns its clicks into navigation. top_bar_row wraps
 * top_bar in a rounded card. top_bar copies the selected server, deployment and agent out of the
 * shared state, draws the logo, title and breadcrumb, and lets user_menu add buttons from the
 * right. Only after the row is finished does it apply a clicked segment, which resets the lower
 * selections under the lock and asks the worker again for that level's list.
 */
#include "app/top_bar.hpp"

#include <optional>
#include <string>

#include <imgui.h>

#include "app/app.hpp"
#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"
#include "screens/manage/manage.hpp"

namespace ordyn_gui::app {

namespace kit = components;

void apply_breadcrumb_click(App& app, kit::BreadcrumbSegment segment) {
    switch (segment) {
        // Server clears every selection below it and the model; the inner block releases the lock
        // before the command is sent.
        case kit::BreadcrumbSegment::Server: {
            {
                auto s = expect_lock(app.shared);
                s->screen = screen::VelkServers{};
                s->velk_server_subdomain.reset();
                s->deployment_subdomain.reset();
                s->agent_name.reset();
                s->model.reset();
            }
            app.send(worker::cmd::RefreshLogin{});
            break;
        }
        case kit::BreadcrumbSegment::Deployment: {
            {
                auto s = expect_lock(app.shared);
                s->screen = screen::Deployments{};
                s->deployment_subdomain.reset();
                s->agent_name.reset();
                s->model.reset();
            }
            app.send(worker::cmd::RefreshDeployments{});
            break;
        }
        // The agent level keeps its selections and sends no command: the agents screen is simply
        // shown again.
        case kit::BreadcrumbSegment::Agent:
            expect_lock(app.shared)->screen = screen::Agents{};
            break;
        case kit::BreadcrumbSegment::None:
            break;
    }
}

void user_menu(App& app, const Screen& screen, kit::Row& row) {
    // Drawn from the right edge: the first button is the rightmost.
    if (!std::holds_alternative<screen::Login>(screen)) {
        row.item_right([&] {
            if (kit::button(kLogoutLabel, kit::ButtonVariant::Destructive,
                            kit::ButtonSize::Small)) {
                app.send(worker::cmd::Logout{});
            }
        });
    }
    row.item_right([&] {
        if (!kit::button(kSettingsLabel, kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) return;
        // The button toggles the panel, and only the click that opens it sends the two loads;
        // closing sends nothing.
        const bool opening = !app.settings_open;
        app.settings_open = opening;
        if (opening) {
            // The panel shows the server's status and metrics: load them fresh.
            app.send(worker::cmd::LoadStatus{});
            app.send(worker::cmd::LoadMetrics{});
        }
    });
    // Added after Settings, so Manage sits to its left, and only on the chat screen.
    if (std::holds_alternative<screen::Chat>(screen)) {
        row.item_right([&] {
            if (!kit::button(kManageLabel, kit::ButtonVariant::Ghost, kit::ButtonSize::Small))
                return;
            const bool opening = !app.manage_open;
            app.manage_open = opening;
            if (opening) screens::refresh_manage_tab(app);
        });
    }
}

void top_bar(App& app, const Screen& screen) {
    const kit::Palette& pal = kit::palette();
    std::optional<std::string> server, deployment, agent;
    {
        // The selections are copied and the lock dropped before drawing, so apply_breadcrumb_click
        // can take it again at the end. The views made by view point into these copies, which live
        // until return.
        auto s = expect_lock(app.shared);
        server = s->velk_server_subdomain;
        deployment = s->deployment_subdomain;
        agent = s->agent_name;
    }
    auto view = [](const std::optional<std::string>& v) {
        return v ? std::optional<std::string_view>(*v) : std::nullopt;
    };

    kit::BreadcrumbSegment clicked = kit::BreadcrumbSegment::None;
    {
        kit::Row row("top_bar_row");
        if (app.logo_texture && app.logo_texture->valid()) {
            row.item([&] { ImGui::Image(app.logo_texture->id(), ImVec2(24, 24)); });
        }
        row.item([&] { kit::text("Ordyn", kit::text_scale::title, pal.text); });
        row.space(12);
        row.item([&] { clicked = kit::breadcrumb(view(server), view(deployment), view(agent)); });
        user_menu(app, screen, row);
    }
    // Applied after the row's scope has closed, so this frame's bar still shows the old breadcrumb
    // and the new level appears from the next frame.
    apply_breadcrumb_click(app, clicked);
}

void top_bar_row(App& app, const Screen& screen) {
    const kit::Palette& pal = kit::palette();
    kit::FrameStyle card;
    card.fill = pal.surface;
    card.stroke = {1.0f, kit::faded(pal.outline, 0.5)};
    // A rounding of 99 rounds the card's ends fully, giving the pill shape.
    card.rounding = 99;
    card.margin = {16, 16, 12, 12};
    kit::framed(card, kit::FrameWidth::fill(), [&] { top_bar(app, screen); });
}

}  // namespace ordyn_gui::app
