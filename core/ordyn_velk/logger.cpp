/*
 * Formats entries, strips terminal escapes, and writes each entry to an append-only file under one
 * mutex and to a bounded in-memory ring under another. write() cleans the message once, rotates
 * the file when it has reached the size limit, appends the line, then pushes a shorter entry into
 * the ring and drops the oldest entry past capacity. The process-wide Logger is built lazily on
 * first use from log_file_path(). write_log filters by the atomic minimum level and counts
 * entries, and recent_entries avoids building the logger before anything has been logged.
 */
#include "ordyn_velk/logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

#include <fmt/format.h>

#include "ordyn_velk/url.hpp"

namespace ordyn_velk::logger {

// Holds the level's underlying byte so it can be atomic; it is compared numerically, from Debug 0
// to Error 3.
std::atomic<std::uint8_t> log_min_level{static_cast<std::uint8_t>(LogLevel::Info)};

namespace {

std::string trim(std::string_view s) {
    // An all-whitespace or empty input gives an empty string; " info\n" gives "info".
    const auto b = s.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n\v\f");
    return std::string(s.substr(b, e - b + 1));
}

std::tm local_tm(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    // localtime_r fills the caller's struct instead of a shared one, because write() may run on
    // several threads at once.
    localtime_r(&t, &tm);
    return tm;
}

int open_append(const std::filesystem::path& path) {
    // With O_APPEND each write lands at the current end of the file. O_CLOEXEC keeps the
    // descriptor out of spawned children, and the 0666 mode is reduced by the umask.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// Writes all of `data`, retrying after interrupted calls; gives up silently
// on any other error or a write that takes nothing.
void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 counts as failure so the loop cannot spin forever.
        if (n <= 0) return;
        data.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

std::string_view level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "Debug";
        case LogLevel::Info:
            return "Info";
        case LogLevel::Warn:
            return "Warn";
        case LogLevel::Error:
            return "Error";
    }
    // Reached only for a byte outside the enum, for example a LogLevel cast from 7.
    return "Info";
}

std::string_view level_word(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Info:
            // Padded with a space so all four words are five characters wide and the columns of
            // the file line up.
            return "INFO ";
        case LogLevel::Warn:
            return "WARN ";
        case LogLevel::Error:
            return "ERROR";
    }
    return "INFO ";
}

std::optional<LogLevel> parse_log_level(std::string_view text) {
    std::string t = trim(text);
    for (char& c : t) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (t == "trace" || t == "debug") return LogLevel::Debug;
    if (t == "info") return LogLevel::Info;
    if (t == "warn" || t == "warning") return LogLevel::Warn;
    if (t == "error") return LogLevel::Error;
    return std::nullopt;
}

std::string env_or(const char* key, std::optional<std::string_view> fallback,
                   std::string_view default_value) {
    // Blankness is judged on the trimmed value, but the raw value is returned with its surrounding
    // spaces.
    if (const char* v = std::getenv(key); v && !trim(v).empty()) return v;
    if (fallback && !trim(*fallback).empty()) return std::string(*fallback);
    return std::string(default_value);
}

std::optional<std::filesystem::path> log_file_path() {
    if (const char* v = std::getenv("LOG_FILE")) {
        const std::string_view value(v);
        // Only an exact match disables the file; "OFF" or " off" become file paths of that name.
        if (value == "off" || value == "none") return std::nullopt;
        return std::filesystem::path(value);
    }
    if (auto home = url::client_home_dir()) return *home / "velk.log";
    return std::filesystem::path(".") / "velk.log";
}

std::filesystem::path rotated_log_path(const std::filesystem::path& path, int n) {
    std::filesystem::path dir = path.parent_path();
    // A bare file name has an empty parent, so "velk.log" rotates to "./velk.log.1".
    if (dir.empty()) dir = ".";
    return dir / fmt::format("{}.{}", path.filename().string(), n);
}

std::string strip_escape_sequences(std::string_view m) {
    constexpr char ESC = 0x1b;
    std::string out;
    out.reserve(m.size());
    size_t i = 0;
    // Finds ESC '\' from `from`; returns the index after it, or npos.
    auto after_st = [&](size_t from) -> size_t {
        for (size_t j = from; j + 1 < m.size(); ++j) {
            if (m[j] == ESC && m[j + 1] == '\\') return j + 2;
        }
        return std::string_view::npos;
    };
    while (i < m.size()) {
        const char c = m[i];
        if (c != ESC) {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= m.size()) {  // a lone ESC at the end stays
            out.push_back(c);
            break;
        }
        const char k = m[i + 1];
        // CSI: bytes are skipped up to and including the first final byte in 0x40–0x7e, so
        // "\x1b[31mred" gives "red". Without a final byte, the rest of the message is dropped.
        if (k == '[') {
            size_t j = i + 2;
            while (j < m.size()) {
                const auto u = static_cast<unsigned char>(m[j]);
                if (u >= 0x40 && u <= 0x7e) break;
                ++j;
            }
            i = j < m.size() ? j + 1 : m.size();
        } else if (k == ']') {
            size_t end = std::string_view::npos;
            for (size_t j = i + 2; j < m.size(); ++j) {
                if (m[j] == 0x07) {
                    end = j + 1;
                    break;
                }
                if (m[j] == ESC && j + 1 < m.size() && m[j + 1] == '\\') {
                    end = j + 2;
                    break;
                }
            }
            i = end == std::string_view::npos ? m.size() : end;
        } else if (k == 'P' || k == 'X' || k == '^' || k == '_') {
            const size_t end = after_st(i + 2);
            i = end == std::string_view::npos ? m.size() : end;
        } else {
            // ESC and the whole (possibly multi-byte) character after it.
            size_t len = 1;
            const auto u = static_cast<unsigned char>(k);
            // The lead byte's high bits give the UTF-8 length, so ESC followed by 0xc3 0xa9
            // removes all three bytes. The clamp stops a truncated character from running past the
            // end.
            if (u >= 0xf0)
                len = 4;
            else if (u >= 0xe0)
                len = 3;
            else if (u >= 0xc0)
                len = 2;
            i = std::min(m.size(), i + 1 + len);
        }
    }
    return out;
}

std::string format_line(std::chrono::system_clock::time_point when, LogLevel level,
                        std::string_view message) {
    const std::tm tm = local_tm(when);
    // The millisecond part of the second, e.g. 1700000000123 ms gives 123, printed with zero
    // padding to three digits.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()) % 1000;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    return fmt::format("[{}.{:03}] [{}] [gui] {}\n", stamp, static_cast<int>(ms.count()),
                       level_word(level), message);
}

Logger::Logger(std::optional<std::filesystem::path> path, std::ostream& warnings)
    : path_(std::move(path)) {
    if (!path_) return;
    std::error_code ec;
    // Directory creation errors are ignored through ec; only a failure to open the file is
    // reported.
    if (path_->has_parent_path()) std::filesystem::create_directories(path_->parent_path(), ec);
    fd_ = open_append(*path_);
    // With fd_ left at -1, writes skip the file but still reach the ring.
    if (fd_ < 0) {
        warnings << "[velk] warning: cannot open log file " << path_->string() << ": "
                 << std::strerror(errno)
                 << " - file logging disabled; entries are kept in the in-memory ring buffer and "
                    "echoed to stderr only when verbose/echo is enabled\n";
        warnings.flush();
    }
}

bool Logger::file_enabled() const {
    std::lock_guard lock(file_mutex_);
    return fd_ >= 0;
}

// Must be called with file_mutex_ held. It removes .3, shifts .2 to .3 and .1 to .2, renames the
// current file to .1 and reopens, ignoring each error. If the reopen fails, the old descriptor is
// kept, and it now points at .1.
void Logger::rotate_locked() {
    std::error_code ec;
    const auto& p = *path_;
    std::filesystem::remove(rotated_log_path(p, 3), ec);
    if (std::filesystem::exists(rotated_log_path(p, 2), ec)) {
        std::filesystem::rename(rotated_log_path(p, 2), rotated_log_path(p, 3), ec);
    }
    if (std::filesystem::exists(rotated_log_path(p, 1), ec)) {
        std::filesystem::rename(rotated_log_path(p, 1), rotated_log_path(p, 2), ec);
    }
    std::filesystem::rename(p, rotated_log_path(p, 1), ec);
    const int fresh = open_append(p);
    if (fresh >= 0) {
        ::close(fd_);
        fd_ = fresh;
    }
}

void Logger::write(LogLevel level, std::string_view message,
                   std::chrono::system_clock::time_point when) {
    const std::string clean = strip_escape_sequences(message);
    const std::string line = format_line(when, level, clean);
    {
        std::lock_guard lock(file_mutex_);
        if (fd_ >= 0) {
            struct stat st {};
            // The size is checked before appending, so a file can pass the limit by one line
            // before it rotates. fstat works on the open descriptor, not on the path.
            if (::fstat(fd_, &st) == 0 &&
                static_cast<std::uint64_t>(st.st_size) >= kRotateAtBytes) {
                rotate_locked();
            }
            write_all(fd_, line);
        }
    }
    // The ring entry uses its own short time format and the word without padding, e.g. "INFO".
    const std::tm tm = local_tm(when);
    char hms[16];
    std::strftime(hms, sizeof hms, "%H:%M:%S", &tm);
    std::string word(level_word(level));
    while (!word.empty() && word.back() == ' ')
        word.pop_back();
    LogEntry entry{hms, std::move(word), "gui", clean};
    // A separate mutex, so readers of the ring never wait on file I/O.
    std::lock_guard lock(ring_mutex_);
    if (ring_.size() >= kRingCapacity) ring_.pop_front();
    ring_.push_back(std::move(entry));
}

std::vector<LogEntry> Logger::ring() const {
    std::lock_guard lock(ring_mutex_);
    // Copies under the lock so callers get a snapshot that later writes cannot change.
    return {ring_.begin(), ring_.end()};
}

namespace {
Logger& process_logger() {
    // Never destroyed: background tasks may still log while the process ends.
    static Logger* instance = new Logger(log_file_path(), std::cerr);
    return *instance;
}
std::atomic<bool> g_started{false};
std::atomic<std::uint64_t> g_written{0};
}  // namespace

void write_log(LogLevel level, std::string_view message) {
    // Entries below the minimum are dropped before they are counted. Relaxed ordering is enough
    // because each atomic is read on its own.
    if (static_cast<std::uint8_t>(level) < log_min_level.load(std::memory_order_relaxed)) return;
    g_started.store(true, std::memory_order_relaxed);
    g_written.fetch_add(1, std::memory_order_relaxed);
    process_logger().write(level, message);
}

std::uint64_t entries_written() {
    return g_written.load(std::memory_order_relaxed);
}

std::vector<LogEntry> recent_entries() {
    // Before the first entry, the process logger is not built, so reading the ring does not open
    // the log file.
    if (!g_started.load(std::memory_order_relaxed)) return {};
    return process_logger().ring();
}

}  // namespace ordyn_velk::logger
