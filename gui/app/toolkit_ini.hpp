#pragma once
// The toolkit's own saved interface state (window and panel sizes, table
// columns) in imgui.ini beside the settings. The toolkit is given no file
// name, so it never opens the file itself: it is read here without blocking
// and only when it is a regular file of a sane size, and written here when
// the toolkit asks (every 30 s after a change) and when the window closes.

#include <filesystem>

namespace ordyn_gui::app {

// Loads the file into the current toolkit context; call before its first
// frame. A missing, unusable or oversized file leaves the defaults.
void load_toolkit_ini(const std::filesystem::path& path);

// Writes the current state when the toolkit has asked for it since the last
// write, and clears the request. True when it wrote.
bool save_toolkit_ini_when_asked(const std::filesystem::path& path);

// Writes the current state now. Written in place, like the toolkit does,
// and only into a regular file (or a new one): a FIFO or a device in its
// place is left alone rather than blocking the window. False when nothing
// was written.
bool save_toolkit_ini(const std::filesystem::path& path);

}  // namespace ordyn_gui::app
