#pragma once
// The frame update: once per frame, worker events first, then the animated
// background, then (unless the component showcase is on) the top bar, the
// update banner, the logs panel, the settings and Manage side panels, the
// screen chosen by the router, the toasts, the pending confirmation and,
// last, the opening of one clicked link. Drawing never waits: shared state
// is copied under short locks before anything is drawn.

#include <optional>
#include <string_view>

#include "components/layout.hpp"
#include "model/shared_records.hpp"
#include "model/shared_state.hpp"

namespace ordyn_gui::app {

class App;

// How long a screen change fades the new screen in, in seconds.
inline constexpr double kTransitionSeconds = 0.35;

void frame_update(App& app);

// ORDYN_SHOWCASE exactly "true" or "1" (read every frame); the rule on a
// value, and on the environment.
bool showcase_value_on(std::optional<std::string_view> value);
bool showcase_requested();

// True while work is in progress that the window must follow frame by
// frame: a streaming turn, a sign-in code, a waiting tool call, a
// connection, or deployments, agents or a Manage list loading.
bool needs_immediate_repaint(const SharedState& state);

// Starts a transition when the screen's key differs from the last one drawn
// and clears a finished one; true while a transition runs at `now`.
bool track_screen(App& app, const Screen& screen, double now);

// Hands at most one link clicked during the frame to the system's opener
// (http and https only), and takes the outcomes that have come: a link that
// could not be opened (no opener, or one that failed) is told in a toast
// with its address. The frame never waits for the opener. True when a link
// was taken.
bool open_one_link(App& app);

// The showcase frame: the page, its demo dialog and the toasts.
void showcase_frame(App& app);

}  // namespace ordyn_gui::app
