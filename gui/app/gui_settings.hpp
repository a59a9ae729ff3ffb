#pragma once
// The GUI settings file: the colour theme, whether the chat shows the
// model's reasoning, and the hosts whose pictures load without asking, kept
// across runs in gui-settings.toml in the program's settings folder. Read
// once at start-up; written whenever the user changes one of them, never at
// exit.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "components/theme.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::app {

struct GuiSettings {
    components::ThemeMode theme_mode = components::ThemeMode::Dark;
    bool show_thinking = true;
    // Sites of pictures loaded without asking ("host" or "host:port"; a bare
    // host is that host on its scheme's default port): lower case, sorted,
    // once each.
    std::vector<std::string> picture_hosts;
    friend bool operator==(const GuiSettings&, const GuiSettings&) = default;
};

// The settings folder joined with "gui-settings.toml"; none without a home.
std::optional<std::filesystem::path> gui_settings_path();

// Settings from a parsed document: `theme_mode` (or its legacy name
// `dark_mode`) as "Dark", "Light" or "Retro", or a boolean (true = Dark,
// false = Light); `show_thinking` a boolean; `picture_hosts` a list of host
// names or addresses, each with its port or without, where anything that
// is not one is passed over (a wrong entry never
// costs the other settings); other keys skipped. A wrong type of the first
// two, an unknown theme name, or the theme given twice is an error naming
// the key.
ordyn_velk::Expected<GuiSettings, std::string> read_gui_settings(const toml::table& document);

// Settings from a file's text; any failure gives the defaults as a whole.
GuiSettings parse_gui_settings(std::string_view text);

// The file at `path` (defaults when missing, unreadable or invalid), and
// the file at `gui_settings_path()`. Only a regular file of a sane size is
// read; a file that is there but unusable is remembered, and the first save
// moves it aside to gui-settings.toml.bad with one warning in the log.
GuiSettings load_gui_settings(const std::filesystem::path& path);
GuiSettings load_gui_settings();

// The file's text as the program writes it: the theme line and the
// reasoning line, and a third with the picture hosts when there are any.
std::string format_gui_settings(const GuiSettings& settings);

// Writes the file (creating its folders) through a temporary file that then
// replaces it, so a failed write leaves the old file whole. Callers ignore
// the error; it names the path and the reason.
ordyn_velk::Expected<void, std::string> save_gui_settings(const std::filesystem::path& path,
                                                          const GuiSettings& settings);
ordyn_velk::Expected<void, std::string> save_gui_settings(const GuiSettings& settings);

}  // namespace ordyn_gui::app
