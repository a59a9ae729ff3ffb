#pragma once
// The program's own log: one line per accepted entry in the log file (rotated
// at 5 MiB into .1 .. .3) and the latest 50 entries in memory. Independent of
// the console diagnostics, with its own minimum level.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace ordyn_velk::logger {

enum class LogLevel : std::uint8_t { Debug = 0, Info = 1, Warn = 2, Error = 3 };

struct LogEntry {
    std::string time;     // "%H:%M:%S" local time
    std::string level;    // "INFO", "WARN", "ERROR"
    std::string target;   // always "gui"
    std::string message;  // escape sequences removed
    bool operator==(const LogEntry&) const = default;
};

inline constexpr std::uint64_t kRotateAtBytes = 5'242'880;
inline constexpr std::size_t kRingCapacity = 50;

// The process-wide minimum level; start-up stores the configured one once.
extern std::atomic<std::uint8_t> log_min_level;

// "Debug", "Info", "Warn", "Error".
std::string_view level_name(LogLevel level);
// The five-character word of a log line: "DEBUG", "INFO ", "WARN ", "ERROR".
std::string_view level_word(LogLevel level);

// Trimmed, ASCII-lower-cased: trace/debug, info, warn/warning, error.
std::optional<LogLevel> parse_log_level(std::string_view text);

// The variable when set and not blank (untrimmed), else a non-blank fallback,
// else the default.
std::string env_or(const char* key, std::optional<std::string_view> fallback,
                   std::string_view default_value);

// LOG_FILE: "off"/"none" exactly disable; any other value is the path; unset
// means velk.log in the client home (or the current folder without one).
std::optional<std::filesystem::path> log_file_path();

// path + "." + n, beside the path.
std::filesystem::path rotated_log_path(const std::filesystem::path& path, int n);

// Removes terminal escape sequences (CSI, OSC, DCS/SOS/PM/APC, two-byte).
std::string strip_escape_sequences(std::string_view message);

// "[2026-12-14 10:00:00.123] [INFO ] [gui] message\n"
std::string format_line(std::chrono::system_clock::time_point when, LogLevel level,
                        std::string_view message);

// One logger instance. The program uses the process-wide one through
// write_log; tests build their own.
class Logger {
  public:
    // No path: file logging off. `warnings` receives the one line printed
    // when the file cannot be opened.
    Logger(std::optional<std::filesystem::path> path, std::ostream& warnings);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Appends one entry regardless of any minimum level.
    void write(LogLevel level, std::string_view message,
               std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

    std::vector<LogEntry> ring() const;
    bool file_enabled() const;

  private:
    void rotate_locked();

    std::optional<std::filesystem::path> path_;
    mutable std::mutex file_mutex_;
    int fd_ = -1;
    mutable std::mutex ring_mutex_;
    std::deque<LogEntry> ring_;
};

// Appends one entry to the process-wide log when its level is at least
// log_min_level. Never fails towards the caller.
void write_log(LogLevel level, std::string_view message);

// How many entries the process-wide log has taken since the process began.
std::uint64_t entries_written();

// The process-wide ring of the latest entries (empty before the first entry).
std::vector<LogEntry> recent_entries();

}  // namespace ordyn_velk::logger
