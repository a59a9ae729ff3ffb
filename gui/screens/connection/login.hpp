#pragma once
// The sign-in screen, drawn by the router on the Login screen inside a
// column centred horizontally.

#include <optional>
#include <string>

#include "model/command_sink.hpp"
#include "model/shared_state.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

// The title, the Login button (sends StartLogin), the device code while the
// sign-in waits for the user, and the last failure.
void login_screen(const app::SharedHandle& shared, worker::CommandSink& command_tx,
                  WindowState& app, std::optional<std::string>& login_error);

}  // namespace ordyn_gui::screens
