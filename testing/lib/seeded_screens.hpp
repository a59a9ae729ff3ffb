#pragma once
// Demonstration state for the program's screens and windows, by name: what
// the probe starts on (ORDYN_PROBE_SEED) and what the layout check draws.
// Fixed texts and times, so two runs draw the same.

#include <string>

namespace ordyn_gui::app {
class App;
}

namespace ordyn_testing {

// Seeds `app` (its shared state and its window state) for the screen or
// window `what`; false for an unknown name.
bool seed_screen(ordyn_gui::app::App& app, const std::string& what);

}  // namespace ordyn_testing
