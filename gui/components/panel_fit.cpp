/*
 * Shares a width between side panels and the central area. It tries collapsing more and more
 * panels, oldest first, until the open ones fit. Once shrinking the open panels alone can close
 * the gap, it narrows them in proportion.
 */
#include "components/panel_fit.hpp"

#include <algorithm>

namespace ordyn_gui::components {

std::vector<SidePanelFit> fit_side_panels(float room, const std::vector<SidePanelWant>& wants,
                                          float keep, float strip) {
    const std::size_t n = wants.size();
    const float budget = std::max(room - keep, 0.0f);
    std::vector<SidePanelFit> out(n);
    // The first `shut` panels (the ones opened longest ago) are strips.
    for (std::size_t shut = 0; shut <= n; ++shut) {
        float taken = 0, slack = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i < shut) {
                out[i] = {strip, true};
                taken += strip;
                continue;
            }
            const float narrowest = std::max(wants[i].narrowest, strip);
            const float wanted = std::max(wants[i].wanted, narrowest);
            out[i] = {wanted, false};
            taken += wanted;
            slack += wanted - narrowest;
        }
        const float excess = taken - budget;
        if (excess <= 0) return out;
        // If the excess is within half a unit of what the open panels can give, they are narrowed
        // instead of another panel collapsing. When every panel is a strip, slack is zero, so the
        // strips are returned even if they overflow.
        if (excess > slack + 0.5f && shut < n) continue;
        // Narrow every open panel by the same share of what it can give.
        const float share = slack > 0 ? std::min(excess / slack, 1.0f) : 0.0f;
        for (std::size_t i = shut; i < n; ++i) {
            const float narrowest = std::max(wants[i].narrowest, strip);
            out[i].width -= (out[i].width - narrowest) * share;
        }
        return out;
    }
    return out;
}

}  // namespace ordyn_gui::components
