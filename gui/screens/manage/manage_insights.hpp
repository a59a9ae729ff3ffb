#pragma once
// Manage window tabs: Webhooks, Evals.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "components/badges.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::screens {
struct WindowState;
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

void webhooks_tab(WindowState& app);
// The cases of an eval dataset from a local file holding one JSON value; the
// error is the log line naming what failed.
ordyn_velk::Expected<nlohmann::json, std::string> read_eval_cases(const std::string& path);
// The badge tone of a run's pass rate (a fraction of 1).
components::BadgeTone pass_rate_tone(double rate);

void evals_tab(WindowState& app);

}  // namespace ordyn_gui::screens
