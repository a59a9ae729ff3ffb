/*
 * Sets up the process and runs the window. prepare_process loads the environment file, takes the
 * secrets out of the environment, installs console logging, sets the log file's level from
 * SPDLOG_LEVEL and LOG_LEVEL, and writes the start banner. run then holds the HTTP library's
 * start-up gate and opens the window, whose application is an App built from the run options. The
 * window's outcome becomes the exit status.
 */
#include "app/startup.hpp"

#include <chrono>
#include <cstdlib>
#include <iostream>

#include <fmt/format.h>
#include <spdlog/cfg/helpers.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "app/app.hpp"
#include "assets/embedded.hpp"
#include "assets/image.hpp"
#include "assets/prebuilt.hpp"
#include "components/fonts.hpp"
#include "ordyn_velk/config.hpp"
#include "ordyn_velk/curl_library.hpp"
#include "ordyn_velk/dotenv.hpp"
#include "ordyn_velk/platform.hpp"

namespace ordyn_gui::app {

using ordyn_velk::logger::LogLevel;

namespace {

// The HTTP library is loaded once the window's start-up frames are drawn
// (the window lets the gate go then); a task that needs the network sooner
// waits for them, but never longer than this.
constexpr auto kNetworkWaitsAtMost = std::chrono::seconds(2);

// An unset variable gives nullopt, but a set and empty one gives an empty view; the view points
// into the environment, so callers use it at once.
std::optional<std::string_view> env_view(const char* key) {
    const char* v = std::getenv(key);
    if (!v) return std::nullopt;
    return std::string_view(v);
}
}  // namespace

LogLevel decide_file_level(std::optional<std::string_view> filter,
                           std::optional<std::string_view> log_level) {
    // Walks the comma-separated directives. For "ordyn=debug,warn" the first piece has "=" and is
    // skipped, so "warn" decides; when the first piece without "=" is no level word, LOG_LEVEL
    // decides instead.
    if (filter) {
        std::string_view rest = *filter;
        while (true) {
            const auto comma = rest.find(',');
            const std::string_view piece = rest.substr(0, comma);
            if (piece.find('=') == std::string_view::npos) {
                if (auto level = ordyn_velk::logger::parse_log_level(piece)) return *level;
                break;  // only the first piece without "=" is tried
            }
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    std::string value = "error";
    // A LOG_LEVEL that is empty or only whitespace counts as unset and keeps "error"; any other
    // value is parsed untrimmed.
    if (log_level) {
        const auto b = log_level->find_first_not_of(" \t\r\n\v\f");
        if (b != std::string_view::npos) value = std::string(*log_level);
    }
    return ordyn_velk::logger::parse_log_level(value).value_or(LogLevel::Info);
}

std::string log_file_label(std::optional<std::string_view> log_file_env) {
    // With LOG_FILE unset the label is the logger's default path, or empty when it has none; any
    // value but "off" or "none" is shown as given.
    if (!log_file_env) {
        auto p = ordyn_velk::logger::log_file_path();
        return p ? p->string() : std::string();
    }
    if (*log_file_env == "off" || *log_file_env == "none") {
        return fmt::format("disabled (LOG_FILE={})", *log_file_env);
    }
    return std::string(*log_file_env);
}

std::string banner_text(std::string_view label, LogLevel level) {
    return fmt::format("ordyn-velk-gui v{} starting on {} ({}); log file: {}; level: {}",
                       kAppVersion, ordyn_velk::platform::os_name(),
                       ordyn_velk::platform::arch_name(), label,
                       ordyn_velk::logger::level_name(level));
}

void install_console_diagnostics() {
    auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    const char* no_color = std::getenv("NO_COLOR");
    sink->set_color_mode(no_color && *no_color ? spdlog::color_mode::never
                                               : spdlog::color_mode::automatic);
    auto logger = std::make_shared<spdlog::logger>("ordyn", sink);
    spdlog::set_default_logger(logger);
    spdlog::set_level(spdlog::level::warn);
    if (const char* filter = std::getenv("SPDLOG_LEVEL"); filter && *filter) {
        // Unknown pieces are skipped by the loader; with none usable the
        // "warn" default above stays.
        spdlog::cfg::helpers::load_levels(filter);
    }
}

void prepare_process() {
    // The .env file is loaded first, so the getenv calls below (LOG_FILE, SPDLOG_LEVEL, LOG_LEVEL,
    // NO_COLOR) see its values.
    ordyn_velk::dotenv::load();
    // The bot tokens live in the app's memory from here on, where no child
    // process can read them back through /proc.
    ordyn_velk::config::protect_process_secrets();
    install_console_diagnostics();
    const std::string label = log_file_label(env_view("LOG_FILE"));
    const LogLevel level = decide_file_level(env_view("SPDLOG_LEVEL"), env_view("LOG_LEVEL"));
    ordyn_velk::logger::log_min_level.exchange(static_cast<std::uint8_t>(level));
    ordyn_velk::logger::write_log(LogLevel::Info, banner_text(label, level));
}

WindowOptions program_window() {
    WindowOptions window;
    // The window icon's sizes were scaled at build time.
    window.icons = assets::window_icons;
    window.fonts = [](float content_scale) {
        return components::make_font_atlas(content_scale, font_atlas_file());
    };
    return window;
}

int run(const RunOptions& options) {
    prepare_process();
    auto& http_gate = ordyn_velk::curl::start_up_gate();
    // Tasks wanting the network wait at most two seconds from here. LetGo's destructor releases
    // the gate on every way out of run, including the error return and an exception from
    // run_window.
    http_gate.hold(ordyn_velk::curl::LoadGate::Clock::now() + kNetworkWaitsAtMost);
    struct LetGo {
        ordyn_velk::curl::LoadGate& gate;
        ~LetGo() { gate.release(); }
    } let_go{http_gate};

    auto result = run_window(
        program_window(),
        [&](const CreationContext& ctx) -> std::unique_ptr<Application> {
            AppOptions app_options;
            app_options.background_seed = options.background_seed;
            app_options.scene_clock = options.scene_clock;
            return std::make_unique<App>(ctx, std::move(app_options));
        },
        options.after_frame);
    if (!result) {
        std::cerr << "Error: " << result.error() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace ordyn_gui::app
