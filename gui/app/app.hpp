#pragma once
// The per-window application state.

#include <memory>

#include "app/shell.hpp"

namespace ordyn_gui::app {

// The toolkit's application creator: called once on the GUI thread after
// the window and its GL context exist.
std::unique_ptr<Application> create_app(const CreationContext& ctx);

}  // namespace ordyn_gui::app
