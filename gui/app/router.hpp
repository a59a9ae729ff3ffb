#pragma once
// The screen router: the central area shows one screen at a time, chosen by
// this frame's copy of SharedState.screen. A newly shown screen fades in and
// slides up over 0.35 s. The router sends no command and writes nothing in
// SharedState: it draws frames around the screens' parts and hands them the
// App's command sender.

#include <optional>
#include <string_view>

#include "app/app.hpp"
#include "model/shared_records.hpp"

namespace ordyn_gui::app {

// How a screen is drawn at `now` during (or without) a transition: the
// eased progress, the opacity of the central area and how far down the
// content starts.
struct TransitionLook {
    float eased = 1.0f;
    float opacity = 1.0f;
    float offset = 0.0f;
};
TransitionLook transition_look(const std::optional<ScreenTransition>& transition, double now);

// Draws the central area for one frame.
void screen_router(App& app, const Screen& screen, double now);

// The ProviderKeys screen: header, intro card, keys card, continue row.
void provider_keys_frame(App& app);

}  // namespace ordyn_gui::app
