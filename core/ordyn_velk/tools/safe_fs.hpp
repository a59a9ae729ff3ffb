#pragma once
// File-system access that cannot be led astray by a symbolic link swapped in
// after a path was checked: every directory on the way is opened with
// O_NOFOLLOW, and the last step works relative to that directory (openat,
// mkdirat, unlinkat, renameat). The tools hand in paths the sandbox resolver
// has already made canonical, so a link met here was put there after the
// check, and the call fails instead of following it.

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::tools::safe_fs {

// Error codes are errno values, plus this one for a file that exists but is
// no regular file (a FIFO, a device, a socket).
inline constexpr int kNotRegularFile = -1;

// "No such file or directory", "not a regular file", ...
std::string error_text(int err);

template <class T>
using FsResult = Expected<T, int>;

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_ = -1;
};

// An open directory being read; entries "." and ".." are skipped.
class DirReader {
  public:
    // Takes ownership of a readable directory descriptor.
    static FsResult<DirReader> open(Fd dir);
    ~DirReader();
    DirReader(DirReader&& o) noexcept : dir_(o.dir_) { o.dir_ = nullptr; }
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;
    DirReader& operator=(DirReader&&) = delete;

    struct Entry {
        std::string name;
        unsigned char type;  // DT_DIR, DT_LNK, DT_REG, ... or DT_UNKNOWN
    };
    // The next entry; nullopt at the end; the error code on a read failure.
    FsResult<std::optional<Entry>> next();
    int fd() const;

  private:
    explicit DirReader(DIR* dir) : dir_(dir) {}
    DIR* dir_ = nullptr;
};

// The names of an absolute path, "/" giving none. Refuses "." and ".."
// (EINVAL): only resolved paths come here.
FsResult<std::vector<std::string>> components(const std::filesystem::path& absolute);

// Opens `name` under `dir_fd` as a directory, never through a link.
FsResult<Fd> open_dir_at(int dir_fd, const std::string& name, bool readable);
// Creates `name` under `dir_fd` when missing (0777 less the umask), then
// opens it as above.
FsResult<Fd> make_dir_at(int dir_fd, const std::string& name, bool readable);

// Opens an absolute directory path, no link followed anywhere on the way.
FsResult<Fd> open_dir(const std::filesystem::path& dir, bool readable);
// The same, creating every missing directory on the way.
FsResult<Fd> make_dirs(const std::filesystem::path& dir, bool readable = false);
// Walks `names` below an open directory, creating missing ones when asked.
FsResult<Fd> walk_dirs(int base_fd, const std::vector<std::string>& names, bool create,
                       bool readable);

// The directory holding an absolute path, and the path's last name.
struct Parent {
    Fd dir;
    std::string name;
};
FsResult<Parent> open_parent(const std::filesystem::path& path, bool create_missing);

// Metadata of `name` under `dir_fd`, a link described as itself.
FsResult<struct stat> stat_at(int dir_fd, const std::string& name);

// Opens a regular file for reading: no link followed, no wait on a FIFO;
// anything that is no regular file is refused (EISDIR for a directory).
struct OpenFile {
    Fd fd;
    struct stat st;
};
FsResult<OpenFile> open_regular_for_read(int dir_fd, const std::string& name);
// The same for an absolute path.
FsResult<OpenFile> open_regular_for_read(const std::filesystem::path& path);
// Metadata of an absolute path, a link in the last place described as itself.
FsResult<struct stat> stat_path(const std::filesystem::path& path);

// Writes all of `data`; false with errno set on failure.
bool write_all(int fd, const char* data, std::size_t size);

// Replaces `name` under `dir_fd` by a file holding `data` without ever
// leaving it half written: the data goes to a temporary file beside it that
// is then renamed over it. An existing file's permission bits are kept; a new
// one gets 0666 less the umask.
FsResult<void> replace_file_at(int dir_fd, const std::string& name, std::string_view data);

// Removes `name` under `dir_fd` with everything below it; a link is removed
// itself, never what it points to.
FsResult<void> remove_tree_at(int dir_fd, const std::string& name);

// The number of entries below an open, readable directory (links counted,
// never descended into); unreadable parts count as empty.
std::uint64_t count_items_in(int dir_fd);

// Whole seconds since the epoch; nullopt before it.
std::optional<std::int64_t> modified_secs(const struct stat& st);

}  // namespace ordyn_velk::tools::safe_fs
