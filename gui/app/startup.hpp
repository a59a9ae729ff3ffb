#pragma once
// The process start: environment file, console diagnostics, the log file's
// level, the start banner, and the window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell.hpp"
#include "ordyn_velk/logger.hpp"

namespace ordyn_gui::app {

inline constexpr std::string_view kAppVersion = "0.24.1";

// The log file's minimum level: the first SPDLOG_LEVEL directive without "="
// when it is a level word, else LOG_LEVEL (default "error"; a value that is
// not a level word gives Info).
ordyn_velk::logger::LogLevel decide_file_level(std::optional<std::string_view> filter,
                                               std::optional<std::string_view> log_level);

// What the banner shows for the log file, from LOG_FILE.
std::string log_file_label(std::optional<std::string_view> log_file_env);

std::string banner_text(std::string_view log_file_label, ordyn_velk::logger::LogLevel level);

// Installs the console diagnostics from SPDLOG_LEVEL ("warn" when absent or
// unusable), on standard output, coloured unless NO_COLOR is non-empty.
void install_console_diagnostics();

// Steps before the window: .env, the bot tokens taken out of the
// environment, console, file level, banner.
void prepare_process();

// The program's window: its icon and its fonts (read back or baked under
// the client home).
WindowOptions program_window();

struct RunOptions {
    AfterFrame after_frame;  // screenshots and start-up measurements
    // The background's seed and clock for pictures that must compare; none:
    // random, and the toolkit's clock.
    std::optional<std::uint64_t> background_seed;
    std::function<double()> scene_clock;
};

// The whole program: returns the exit status (0 after a normal close, 1 when
// the window could not be made, after "Error: ..." on standard error).
int run(const RunOptions& options = {});

}  // namespace ordyn_gui::app
