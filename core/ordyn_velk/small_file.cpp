/*
 * Reads the program's small start-up files through one descriptor that is checked before any read,
 * and replaces them through a temporary file renamed into place. A process-wide map guarded by
 * g_mutex holds each path remembered as unusable, with its reason and whether moving it aside
 * already failed. remember_broken fills the map; prepare_write and set_aside_now empty it by
 * moving the file to its .bad name before anything is written over it. Warnings go to an optional
 * sink, otherwise to the log.
 */
#include "ordyn_velk/small_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "ordyn_velk/logger.hpp"

namespace ordyn_velk::small_file {
namespace {

// Owns one open descriptor and closes it when the scope ends, so every early return in read
// releases it.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

ReadError failure(ReadError::Kind kind, int err = 0) {
    return ReadError{kind, err};
}

// Guards g_broken and g_sink only; the lstat and rename calls run outside it.
std::mutex g_mutex;
struct Broken {
    std::string reason;
    bool warned = false;  // that it could not be moved aside
};
std::map<std::filesystem::path, Broken> g_broken;
std::function<void(std::string)> g_sink;

// The sink is copied under the lock and called after the lock is released, so a slow sink, or one
// that calls set_warning_sink, never runs with g_mutex held.
void warn(std::string message) {
    std::function<void(std::string)> sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink) {
        sink(std::move(message));
    } else {
        logger::write_log(logger::LogLevel::Warn, message);
    }
}

}  // namespace

std::string ReadError::describe(std::size_t max_bytes) const {
    switch (kind) {
        case Kind::Missing:
            return "no such file";
        case Kind::NotRegular:
            return err == ELOOP ? "a symbolic link, not a regular file" : "not a regular file";
        case Kind::TooLarge:
            return fmt::format("larger than {} bytes", max_bytes);
        case Kind::Unreadable:
            break;
    }
    return err ? std::string(std::strerror(err)) : std::string("cannot be read");
}

Expected<std::string, ReadError> read(const std::filesystem::path& path, std::size_t max_bytes,
                                      Links links) {
    // O_NONBLOCK keeps a FIFO with no writer from hanging the open, O_NOCTTY keeps a terminal from
    // becoming the controlling terminal, and O_CLOEXEC keeps the descriptor out of child
    // processes.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return unexpected(failure(ReadError::Kind::Missing, err));
        // O_NOFOLLOW on a link; the few other causes of ELOOP (a loop of
        // links above it) are no readable file either.
        if (err == ELOOP) return unexpected(failure(ReadError::Kind::NotRegular, err));
        // A FIFO or device that refuses a non-blocking open.
        if (err == ENXIO || err == ENODEV || err == EWOULDBLOCK)
            return unexpected(failure(ReadError::Kind::NotRegular, err));
        return unexpected(failure(ReadError::Kind::Unreadable, err));
    }
    const Descriptor file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return unexpected(failure(ReadError::Kind::Unreadable, errno));
    // A folder, FIFO or device is refused here, on the opened descriptor, before any read can
    // block.
    if (!S_ISREG(st.st_mode)) return unexpected(failure(ReadError::Kind::NotRegular));
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > max_bytes)
        return unexpected(failure(ReadError::Kind::TooLarge));

    // Read one byte past the limit: the file may have grown since fstat.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    while (true) {
        // The buffer is full, so more than the stat size has arrived. For example, with size 100
        // and limit 1000 the buffer starts at 101; a file that grew fills it, and the buffer grows
        // to min(202, 1001). Once the buffer is already max_bytes + 1 and full, the file is over
        // the limit.
        if (got == text.size()) {
            if (text.size() > max_bytes) return unexpected(failure(ReadError::Kind::TooLarge));
            text.resize(std::min(text.size() * 2, max_bytes + 1));
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(failure(ReadError::Kind::Unreadable, errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // The buffer never exceeds max_bytes + 1, so this catches a file that grew to just one byte
    // past the limit.
    if (got > max_bytes) return unexpected(failure(ReadError::Kind::TooLarge));
    text.resize(got);
    return text;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool write_atomically(const std::filesystem::path& path, std::string_view data, bool durable,
                      std::optional<std::size_t> keep_partial_after) {
    const auto dir = path.parent_path();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        ::chmod(dir.c_str(), 0700);
    }
    // For /d/cfg.toml the template is /d/.cfg.toml.XXXXXX, and mkstemp fills in the Xs, so the
    // temporary file sits in the same folder and the rename stays on one file system.
    std::string tmpl = ((dir.empty() ? std::filesystem::path(".") : dir) /
                        ("." + path.filename().string() + ".XXXXXX"))
                           .string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    if (keep_partial_after) {
        (void)write_all(fd, data.substr(0, std::min(*keep_partial_after, data.size())));
        ::close(fd);
        return false;
    }
    // With durable set, fsync finishes before the rename, so the new contents reach the disk
    // before they take the name; a failed write skips the fsync.
    const bool written = write_all(fd, data) && (!durable || ::fsync(fd) == 0);
    const bool closed = ::close(fd) == 0;
    // The close result counts as well, since a deferred write error can show up there; on any
    // failure the temporary file is removed and path is left untouched.
    if (written && closed && ::rename(tmpl.c_str(), path.c_str()) == 0) return true;
    ::unlink(tmpl.c_str());
    return false;
}

Expected<std::filesystem::path, std::string> set_aside(const std::filesystem::path& path) {
    std::filesystem::path bad = path;
    bad += ".bad";
    if (::rename(path.c_str(), bad.c_str()) != 0) {
        return unexpected(fmt::format("cannot move {} to {}: {}", path.string(), bad.string(),
                                      std::strerror(errno)));
    }
    // The file may hold tokens. A link has no permissions of its own.
    struct stat st {};
    // lstat inspects a link at the .bad name itself and leaves it alone; a folder gets 0700 so the
    // user can still enter it.
    if (::lstat(bad.c_str(), &st) == 0 && !S_ISLNK(st.st_mode))
        ::chmod(bad.c_str(), S_ISDIR(st.st_mode) ? 0700 : 0600);
    return bad;
}

void remember_broken(const std::filesystem::path& path, std::string reason) {
    std::lock_guard lock(g_mutex);
    // Assigning a fresh Broken also clears warned, so a path remembered again gets a new attempt
    // and a new warning.
    g_broken[path] = Broken{std::move(reason)};
}

void forget_broken(const std::filesystem::path& path) {
    std::lock_guard lock(g_mutex);
    g_broken.erase(path);
}

bool is_remembered_broken(const std::filesystem::path& path) {
    std::lock_guard lock(g_mutex);
    return g_broken.count(path) != 0;
}

// There are three outcomes: a path that is not remembered may be written at once; a path whose
// move already failed gets false with no repeated warning; any other remembered path is moved
// aside and one warning is sent.
bool prepare_write(const std::filesystem::path& path) {
    std::string reason;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_broken.find(path);
        if (it == g_broken.end()) return true;
        if (it->second.warned) return false;
        reason = it->second.reason;
    }
    struct stat st {};
    // Only ENOENT counts as gone; any other lstat failure still goes on to set_aside, which
    // reports its own error.
    const bool gone = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
    // A vanished file counts as moved to its own path, so its map entry is erased just as after a
    // real move.
    auto moved = gone ? Expected<std::filesystem::path, std::string>(path) : set_aside(path);
    {
        std::lock_guard lock(g_mutex);
        if (moved) {
            g_broken.erase(path);
        } else {
            // Writing over it now would lose it: it stays, and so does the
            // refusal, until the next start tries again.
            g_broken[path].warned = true;
        }
    }
    if (gone) return true;
    if (!moved) {
        warn(fmt::format("{} could not be read ({}) and is left as it is: {}", path.string(),
                         reason, moved.error()));
        return false;
    }
    warn(fmt::format("{} could not be read ({}); it was kept as {}", path.string(), reason,
                     moved->string()));
    return true;
}

std::optional<SetAside> set_aside_now(const std::filesystem::path& path) {
    std::string reason;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_broken.find(path);
        if (it == g_broken.end() || it->second.warned) return std::nullopt;
        reason = it->second.reason;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        forget_broken(path);
        return std::nullopt;
    }
    SetAside out{std::move(reason), set_aside(path)};
    std::lock_guard lock(g_mutex);
    if (out.moved) {
        g_broken.erase(path);
    } else {
        g_broken[path].warned = true;
    }
    return out;
}

void set_warning_sink(std::function<void(std::string)> sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

}  // namespace ordyn_velk::small_file
