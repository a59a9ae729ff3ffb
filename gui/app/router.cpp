/*
 * Draws the central area. screen_router fades and slides the current screen in through
 * transition_look, then dispatches on the Screen variant to each screen's drawing function. The
 * one-column screens are wrapped in scroll areas and centred columns. The alpha it pushes is
 * popped after the visit, so every branch draws under it.
 */
#include "app/router.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <imgui.h>

#include "components/cards.hpp"
#include "components/layout.hpp"
#include "components/small_widgets.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"
#include "screens/agents/agents.hpp"
#include "screens/agents/provider_keys.hpp"
#include "screens/chat/chat_layout.hpp"
#include "screens/connection/account_status.hpp"
#include "screens/connection/login.hpp"
#include "screens/connection/velk_servers.hpp"
#include "screens/deployments/deployments.hpp"

namespace ordyn_gui::app {

namespace kit = components;

TransitionLook transition_look(const std::optional<ScreenTransition>& transition, double now) {
    TransitionLook look;
    if (transition) {
        // This is progress over 0.35 s, clamped to 0..1; a start time in the future gives 0 and
        // one over 0.35 s ago gives 1.
        const float p =
            std::clamp(static_cast<float>(now - transition->started) / 0.35f, 0.0f, 1.0f);
        const float rest = 1.0f - p;
        // An ease-out cubic: p = 0.5 gives 1 - 0.125 = 0.875, so most of the motion happens early.
        look.eased = 1.0f - rest * rest * rest;
    }
    // The offset falls from 20 to 0; with no transition eased stays 1, so the offset is 0.
    look.offset = (1.0f - look.eased) * 20.0f;
    // A non-finite eased shows fully opaque instead of reaching the style.
    look.opacity = std::isfinite(look.eased) ? std::clamp(look.eased, 0.0f, 1.0f) : 1.0f;
    return look;
}

void provider_keys_frame(App& app) {
    kit::section_header("Add an LLM Provider Key");
    // This is computed before the keys card draws, so the continue row sees the provider list as
    // it stood then.
    const bool has_key = !expect_lock(app.shared)->providers.empty();
    kit::card({.id = "provider_keys_intro"}, [] { screens::provider_keys_intro_body(); });
    kit::space(8);
    screens::provider_keys_card(app.shared, app.command_tx);
    kit::space(8);
    kit::Row row("provider_keys_continue_row");
    row.item([&] { screens::provider_keys_continue(has_key, app.shared); });
}

void screen_router(App& app, const Screen& screen, double now) {
    const TransitionLook look = transition_look(app.screen_transition, now);
    // This multiplies with the current alpha, so an outer alpha stays in effect.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, look.opacity * ImGui::GetStyle().Alpha);
    // Snaps the offset to 1/32 steps: 7.3 becomes round(233.6)/32 = 7.3125. Offsets of 0.1 or less
    // add no space.
    if (look.offset > 0.1f) kit::space(std::round(look.offset * 32.0f) / 32.0f);

    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            // The one-column screens scroll in a window too short for them.
            if constexpr (std::is_same_v<T, screen::Login>) {
                kit::scroll_area("login_scroll", [&] {
                    kit::space(40);
                    kit::centered("login_column", [&] {
                        screens::login_screen(app.shared, app.command_tx, app, app.login_error);
                    });
                });
            } else if constexpr (std::is_same_v<T, screen::AccountStatus>) {
                kit::scroll_area("account_status_scroll", [&] {
                    kit::space(40);
                    kit::centered("account_status_column", [&] {
                        const std::optional<std::string_view> email =
                            s.email ? std::optional<std::string_view>(*s.email) : std::nullopt;
                        screens::account_status_card_ui(s.title, s.message, email, app.command_tx);
                    });
                });
            } else if constexpr (std::is_same_v<T, screen::VelkServers>) {
                screens::velk_servers_frame(app);
            } else if constexpr (std::is_same_v<T, screen::Deployments>) {
                screens::deployments_screen(app);
            } else if constexpr (std::is_same_v<T, screen::ProviderKeys>) {
                kit::scroll_area("provider_keys_scroll", [&] { provider_keys_frame(app); });
            } else if constexpr (std::is_same_v<T, screen::Agents>) {
                screens::agents_frame(app);
            } else if constexpr (std::is_same_v<T, screen::Chat>) {
                screens::chat_screen_layout(app);
            } else {
                // Fails to compile when a Screen alternative has no branch; !sizeof(T) depends on
                // T, so it fires only when that branch is instantiated.
                static_assert(!sizeof(T), "a screen without a frame");
            }
        },
        screen);

    // Matches the push above, which every branch passes through.
    ImGui::PopStyleVar();
}

}  // namespace ordyn_gui::app
