#pragma once
// The small files the program reads for itself at start (the saved session,
// the settings, `.env`, the toolkit's layout file). Each is opened without
// blocking and read only when the opened file is a regular file of a sane
// size, so a FIFO, a device, a folder or a huge file put in its place can
// neither hang nor swamp the start.
//
// A file that was there but could not be used is remembered; before the
// first write over it, it is moved aside to "<name>.bad" with one warning,
// so a typing mistake in it never costs what it held.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::small_file {

// Whether a symbolic link at the path itself is followed. Links in the
// folders above it are always followed.
enum class Links { Follow, Refuse };

struct ReadError {
    enum class Kind {
        Missing,     // nothing there (also: a folder on the way is missing)
        NotRegular,  // a folder, FIFO, device, socket, or a refused link
        TooLarge,    // more than the limit
        Unreadable,  // permission, I/O error
    };
    Kind kind = Kind::Unreadable;
    int err = 0;  // the errno behind Missing, Unreadable and a refused link

    // "not a regular file", "larger than 1048576 bytes", the errno text...
    std::string describe(std::size_t max_bytes) const;
};

// The whole content of `path` when it is a regular file of at most
// `max_bytes` bytes. The file is opened with O_NONBLOCK (a FIFO opens at once
// and is then refused) and checked on the opened descriptor, so nothing can
// be swapped in between the check and the read.
Expected<std::string, ReadError> read(const std::filesystem::path& path, std::size_t max_bytes,
                                      Links links);

// Writes all of `data` to the descriptor, going on after short writes and
// interruptions; false on the first error (errno set).
bool write_all(int fd, std::string_view data);

// Writes `data` to a new file beside `path`, readable and writable by the
// user alone, then renames it over `path`: a reader sees the old file or the
// new one, never a part of either. Creates the folder (user-only) when
// missing. `durable` waits for the data to reach the disk before the rename
// (for a file whose loss matters; a cache can do without). With
// `keep_partial_after` set, only that many bytes are written and the
// temporary file is left behind, as a crash mid-write would leave it (tests).
bool write_atomically(const std::filesystem::path& path, std::string_view data, bool durable,
                      std::optional<std::size_t> keep_partial_after = std::nullopt);

// Moves whatever stands at `path` to `path` + ".bad" (replacing an earlier
// one) and makes it readable and writable by the user alone. Returns the new
// path, or a one-line reason.
Expected<std::filesystem::path, std::string> set_aside(const std::filesystem::path& path);

// Remembers that the file at `path` was there but could not be used, and
// why ("not a regular file", "not valid TOML").
void remember_broken(const std::filesystem::path& path, std::string reason);
// Forgets that (the file was read fine, or is gone).
void forget_broken(const std::filesystem::path& path);
bool is_remembered_broken(const std::filesystem::path& path);

// Call before writing over `path` (or removing it). When it was remembered
// as broken, moves it aside, forgets it and sends one warning naming the new
// path to the warning sink. False when it had to stay where it is: then the
// caller must not write over it.
bool prepare_write(const std::filesystem::path& path);

// A file remembered as broken, moved aside at once rather than at the first
// write over it: why it could not be read, and its new path (or why it had
// to stay where it is; then it stays remembered and is never written over).
struct SetAside {
    std::string reason;
    Expected<std::filesystem::path, std::string> moved;
};
// Nothing when `path` was not remembered as broken, or is gone by now. Sends
// no warning: the caller tells the user.
std::optional<SetAside> set_aside_now(const std::filesystem::path& path);

// Where warnings go; the default (and an empty function) writes them to the
// program's log at Warn level.
void set_warning_sink(std::function<void(std::string)> sink);

}  // namespace ordyn_velk::small_file
