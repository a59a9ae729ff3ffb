/*
 * Reads, checks, formats and writes the GUI settings file. Loading runs the text through
 * try_parse, which wraps read_gui_settings and turns any parse or check failure into no value, so
 * both loaders fall back to the default settings as a whole. load_gui_settings also tells
 * small_file whether the file at the path is broken or fine. Saving first calls prepare_write on
 * the path and stops if it refuses. It then writes the full text from format_gui_settings to a
 * temporary sibling file and renames that over the target.
 */
#include "app/gui_settings.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/small_file.hpp"
#include "ordyn_velk/web_address.hpp"

namespace ordyn_gui::app {

using components::ThemeMode;
using ordyn_velk::unexpected;

namespace {

// gui_settings_path joins this to the platform settings folder; a save's temporary file adds a
// suffix to it.
constexpr const char* kFileName = "gui-settings.toml";

// A boolean maps true to Dark and false to Light, a string goes through parse_theme_name, and any
// other node type is an error. `key` is used only in messages, so an error names whichever of the
// two theme keys the file actually used.
ordyn_velk::Expected<ThemeMode, std::string> theme_from(const toml::node& value,
                                                        std::string_view key) {
    if (auto b = value.as_boolean()) return b->get() ? ThemeMode::Dark : ThemeMode::Light;
    if (auto s = value.as_string()) {
        if (auto mode = components::parse_theme_name(s->get())) return *mode;
        return unexpected("'" + std::string(key) + "' is not one of Dark, Light, Retro: \"" +
                          s->get() + "\"");
    }
    return unexpected("'" + std::string(key) + "' must be a string or a boolean");
}

// The valid sites of a list ("host" or "host:port"), lower case, sorted,
// once each; anything else gives none.
std::vector<std::string> hosts_from(const toml::node& value) {
    // A set drops repeats and keeps the order sorted, so ["b.org", "a.org", "b.org"] comes out as
    // a.org, b.org when picture_site accepts both. A value that is not an array gives an empty
    // list, and items that are not strings are skipped.
    std::set<std::string> hosts;
    if (const toml::array* list = value.as_array()) {
        for (const toml::node& item : *list) {
            if (const auto* s = item.as_string()) {
                if (auto host = ordyn_velk::web_address::picture_site(s->get())) {
                    hosts.insert(std::move(*host));
                }
            }
        }
    }
    return {hosts.begin(), hosts.end()};
}

}  // namespace

// Empty when the platform has no settings folder; the loader then uses the defaults and the saver
// reports an error.
std::optional<std::filesystem::path> gui_settings_path() {
    auto dir = ordyn_velk::platform::settings_dir();
    if (!dir) return std::nullopt;
    return *dir / kFileName;
}

ordyn_velk::Expected<GuiSettings, std::string> read_gui_settings(const toml::table& document) {
    GuiSettings out;
    // theme_mode and dark_mode share one flag, so a file giving both is rejected as a repeat even
    // though TOML treats them as two distinct keys.
    bool have_theme = false, have_thinking = false;
    for (const auto& [key, value] : document) {
        const std::string_view k = key.str();
        if (k == "theme_mode" || k == "dark_mode") {
            if (have_theme) return unexpected(std::string("the theme is given twice"));
            auto mode = theme_from(value, k);
            if (!mode) return unexpected(mode.error());
            out.theme_mode = *mode;
            have_theme = true;
        } else if (k == "picture_hosts") {
            // Never an error: a value that is not a list, or bad entries in it, only give fewer
            // hosts.
            out.picture_hosts = hosts_from(value);
        } else if (k == "show_thinking") {
            if (have_thinking) return unexpected(std::string("'show_thinking' is given twice"));
            auto b = value.as_boolean();
            // An integer 0 or 1 is not accepted here; only a TOML boolean is.
            if (!b) return unexpected(std::string("'show_thinking' must be a boolean"));
            out.show_thinking = b->get();
            have_thinking = true;
        }
    }
    // Keys the file does not give keep the GuiSettings defaults.
    return out;
}

namespace {

// A few keys; anything bigger is not a file this program wrote.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Covers both toml++ build modes: with exceptions, parse throws parse_error; without them, it
// returns a result that is tested. A document that parses but fails read_gui_settings also gives
// no value, and its error text is dropped.
std::optional<GuiSettings> try_parse(std::string_view text) {
#if TOML_EXCEPTIONS
    try {
        toml::table document = toml::parse(text);
        auto settings = read_gui_settings(document);
        if (!settings) return std::nullopt;
        return *settings;
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
#else
    auto parsed = toml::parse(text);
    if (!parsed) return std::nullopt;
    auto settings = read_gui_settings(parsed.table());
    if (!settings) return std::nullopt;
    return *settings;
#endif
}

}  // namespace

// Never a partial mix: one bad key gives the defaults for every setting.
GuiSettings parse_gui_settings(std::string_view text) {
    return try_parse(text).value_or(GuiSettings{});
}

GuiSettings load_gui_settings(const std::filesystem::path& path) {
    namespace sf = ordyn_velk::small_file;
    // A settings file kept elsewhere and linked here is read through the link.
    auto text = sf::read(path, kMaxFileBytes, sf::Links::Follow);
    // A missing file is not a fault, so any earlier broken mark is cleared. Any other read
    // failure, such as a file larger than kMaxFileBytes, is recorded with its description.
    if (!text) {
        if (text.error().kind == sf::ReadError::Kind::Missing) {
            sf::forget_broken(path);
        } else {
            sf::remember_broken(path, text.error().describe(kMaxFileBytes));
        }
        return GuiSettings{};
    }
    auto settings = try_parse(*text);
    // Text that reads but does not parse or pass the checks is recorded as broken as well.
    if (!settings) {
        sf::remember_broken(path, "not valid settings");
        return GuiSettings{};
    }
    // A good load clears any earlier broken mark for this path.
    sf::forget_broken(path);
    return *settings;
}

GuiSettings load_gui_settings() {
    auto path = gui_settings_path();
    return path ? load_gui_settings(*path) : GuiSettings{};
}

// The theme is always written by name, so a file that used dark_mode or a boolean is rewritten as
// theme_mode. The hosts are written as a one-key toml++ table, which gives each host TOML quoting
// and escaping.
std::string format_gui_settings(const GuiSettings& settings) {
    std::string out = "theme_mode = \"";
    out += components::theme_name(settings.theme_mode);
    out += "\"\nshow_thinking = ";
    out += settings.show_thinking ? "true" : "false";
    out += "\n";
    if (!settings.picture_hosts.empty()) {
        toml::array hosts;
        for (const std::string& h : settings.picture_hosts)
            hosts.push_back(h);
        std::ostringstream line;
        line << toml::table{{"picture_hosts", std::move(hosts)}};
        out += line.str();
        out += "\n";
    }
    return out;
}

ordyn_velk::Expected<void, std::string> save_gui_settings(const std::filesystem::path& path,
                                                          const GuiSettings& settings) {
    // Stops before touching the disk when prepare_write refuses the path, leaving the existing
    // file as it is.
    if (!ordyn_velk::small_file::prepare_write(path)) {
        return unexpected("'" + path.string() + "' could not be read and is kept as it is");
    }
    std::error_code ec;
    // A failure to create the folders is not reported here; it shows up next as the failure to
    // open the temporary file.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    const std::string text = format_gui_settings(settings);
    std::filesystem::path tmp = path;
    // The process id in the suffix keeps two running instances from writing into the same
    // temporary file.
    tmp += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return unexpected("cannot write '" + tmp.string() + "': " + std::strerror(errno));
        }
        out << text;
        out.flush();
        // The flush and the stream check catch a write that failed after the open; the partial
        // temporary file is then removed.
        if (!out) {
            std::filesystem::remove(tmp, ec);
            return unexpected("cannot write '" + tmp.string() + "'");
        }
    }
    // On failure the temporary file is removed and the old file stays as it was.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return unexpected("cannot replace '" + path.string() + "': " + ec.message());
    }
    return {};
}

// With no settings folder this reports an error and writes nothing.
ordyn_velk::Expected<void, std::string> save_gui_settings(const GuiSettings& settings) {
    auto path = gui_settings_path();
    if (!path) return unexpected(std::string("no home directory for the settings file"));
    return save_gui_settings(*path, settings);
}

}  // namespace ordyn_gui::app
