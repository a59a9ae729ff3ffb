#pragma once
// Manage window tabs: Webhooks, Lessons, Evals.

#include <cstdint>
#include <string_view>

#include "components/badges.hpp"

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

// The health badge of a platform webhook, from its delivery and failure
// counts and whether it is enabled.
struct WebhookHealth {
    std::string_view text;
    components::BadgeTone tone;
    bool operator==(const WebhookHealth&) const = default;
};
WebhookHealth webhook_health(std::uint64_t deliveries, std::uint64_t failures, bool enabled);

void webhooks_tab(app::App& app);
void lessons_tab(app::App& app);
void evals_tab(app::App& app);

}  // namespace ordyn_gui::screens
