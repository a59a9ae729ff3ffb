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

// Error codes are errno values, plus these: a file that exists but is no
// regular file (a FIFO, a device, a socket); a walk that would go deeper than
// its limit; a folder that was moved away while a walk was below it.
inline constexpr int kNotRegularFile = -1;
inline constexpr int kTooDeep = -3;
inline constexpr int kMovedAway = -4;

// How deep a path or a walk may go, in folder levels. Deeper trees are
// refused by every tool that walks them, except deletion.
inline constexpr std::size_t kMaxDepth = 256;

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

// What identifies a file or folder on this machine.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};
inline FileId file_id(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// An open directory that moves down into subdirectories and back up through
// "..", checking on the way up that it arrives where it came from: however
// deep it goes, one descriptor is open.
class DirCursor {
  public:
    // Starts at an open directory; `readable` directories below are opened
    // for listing, otherwise only as the base of *at calls.
    static FsResult<DirCursor> start(Fd dir, bool readable);

    int fd() const { return fd_.get(); }
    std::size_t depth() const { return above_.size(); }
    // Into the subdirectory `name`, never through a link; made first when
    // `create` and missing.
    FsResult<void> down(const std::string& name, bool create);
    // Back to the directory above; kMovedAway when ".." is no longer it.
    FsResult<void> up();

  private:
    DirCursor(Fd fd, FileId id, bool readable) : fd_(std::move(fd)), id_(id), readable_(readable) {}
    Fd fd_;
    FileId id_;
    bool readable_;
    std::vector<FileId> above_;
};

// A depth-first walk below an open, readable directory without recursion:
// each directory's entries are read whole when it is entered, and the walk
// climbs back with a DirCursor. Memory grows with the entries read, never
// with the square of the depth; one directory is open at a time.
class TreeWalk {
  public:
    struct Limits {
        std::size_t max_depth = SIZE_MAX;        // levels below the top
        std::uint64_t max_entries = UINT64_MAX;  // entries read in all
    };
    static FsResult<TreeWalk> start(Fd top, Limits limits);

    struct Step {
        enum class Kind { Entry, Left, End } kind;
        // Entry: its name in the current directory. Left: the directory just
        // finished, now an entry of the current directory again.
        std::string name;
        unsigned char type = DT_UNKNOWN;  // of an Entry
    };
    FsResult<Step> next();
    // Enters the directory the last Entry named; kTooDeep past the limit.
    FsResult<void> descend(const std::string& name);

    int dir_fd() const { return cursor_.fd(); }
    std::size_t depth() const { return cursor_.depth(); }
    // True once an entry was left unread for the entry limit.
    bool entry_limit_hit() const { return limit_hit_; }

  private:
    struct Level {
        std::vector<DirReader::Entry> entries;
        std::size_t next = 0;
        std::string name;  // of this directory in the one above
    };
    TreeWalk(DirCursor cursor, Limits limits) : cursor_(std::move(cursor)), limits_(limits) {}
    FsResult<void> read_current();

    DirCursor cursor_;
    Limits limits_;
    std::vector<Level> levels_;
    std::uint64_t read_ = 0;
    bool limit_hit_ = false;
};

// True when an entry of a walk is a directory (a link never is).
bool is_directory_entry(int dir_fd, const std::string& name, unsigned char type);

// Removes `name` under `dir_fd` with everything below it, however deep; a
// link is removed itself, never what it points to. Gives the number of
// entries that were below it.
FsResult<std::uint64_t> remove_tree_at(int dir_fd, const std::string& name);

// Whole seconds since the epoch; nullopt before it.
std::optional<std::int64_t> modified_secs(const struct stat& st);

}  // namespace ordyn_velk::tools::safe_fs
