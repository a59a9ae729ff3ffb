/*
 * Opens directories, files and whole trees one name at a time, each step relative to an already
 * open descriptor, so no symbolic link on the way is followed. components splits an absolute path
 * into names. open_dir, make_dirs and open_parent open the root and hand those names to walk_dirs,
 * which tries one platform call for the whole relative path or steps through open_dir_at and
 * make_dir_at. Failures travel inside FsResult as errno values or the header's negative codes.
 * DirCursor moves a single descriptor up and down and checks the way back by device and inode;
 * TreeWalk builds on it, and remove_tree_at drives a TreeWalk to delete bottom-up.
 */
#include "ordyn_velk/tools/safe_fs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "ordyn_velk/platform.hpp"

namespace ordyn_velk::tools::safe_fs {
namespace {

// Wraps an explicit code, either an errno value or one of the negative kinds, as a failure any
// FsResult accepts.
Unexpected<int> fail(int err) {
    return unexpected(err);
}
// Reads errno when called, so it must come straight after the failing system call, before anything
// else can change errno.
Unexpected<int> fail_errno() {
    return unexpected(errno);
}

// Listing the root needs a plain readable open. Otherwise the root goes through the same platform
// call as every directory below, with its last argument true because the directory need not be
// listed.
FsResult<Fd> open_root(bool readable) {
    const int fd = readable ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                            : platform::open_directory_nofollow(AT_FDCWD, "/", true);
    if (fd < 0) return fail_errno();
    return Fd(fd);
}

// Reopens an open directory (search-only or not) for reading.
FsResult<Fd> reopen_readable(int dir_fd) {
    // Opening "." relative to the descriptor gives a fresh listable descriptor of the same
    // directory and leaves the original open and untouched.
    const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail_errno();
    return Fd(fd);
}

}  // namespace

// Negative codes are this module's own kinds and get fixed wording; every other value is treated
// as an errno and described by the system.
std::string error_text(int err) {
    if (err == kNotRegularFile) return "not a regular file";
    if (err == kTooDeep) return fmt::format("more than {} levels deep", kMaxDepth);
    if (err == kMovedAway) return "a folder was moved away during the walk";
    return std::system_category().message(err);
}

// Closes only a descriptor it still holds; a default or moved-from Fd holds -1.
Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

// Self-assignment is skipped, so the descriptor is not closed and then taken over by itself.
Fd& Fd::operator=(Fd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

// fdopendir takes the descriptor over only on success, so it is released from the Fd only then; on
// failure the Fd still closes it.
FsResult<DirReader> DirReader::open(Fd dir) {
    DIR* d = ::fdopendir(dir.get());
    if (!d) return fail_errno();
    dir.release();
    return DirReader(d);
}

DirReader::~DirReader() {
    if (dir_) ::closedir(dir_);
}

// Gives the descriptor under the DIR stream, which stays owned by the stream.
int DirReader::fd() const {
    return ::dirfd(dir_);
}

FsResult<std::optional<DirReader::Entry>> DirReader::next() {
    for (;;) {
        // errno is cleared first because a null readdir means the end when errno stays 0, and a
        // failure when errno is set.
        errno = 0;
        const dirent* e = ::readdir(dir_);
        if (!e) {
            if (errno != 0) return fail_errno();
            return std::optional<Entry>();
        }
        // Skipping "." and ".." keeps walks from looping on a directory or climbing out through
        // its listing.
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        return std::optional<Entry>(Entry{e->d_name, e->d_type});
    }
}

FsResult<std::vector<std::string>> components(const std::filesystem::path& absolute) {
    const std::string& text = absolute.native();
    // Runs of slashes are skipped, so "/a//b/" gives {"a","b"} and "/" gives none. An empty or
    // relative path, or any "." or ".." name, gives EINVAL.
    if (text.empty() || text.front() != '/') return fail(EINVAL);
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == '/')
            ++i;
        if (i >= text.size()) break;
        const std::size_t end = text.find('/', i);
        std::string name = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (name == "." || name == "..") return fail(EINVAL);
        names.push_back(std::move(name));
        if (end == std::string::npos) break;
        i = end;
    }
    return names;
}

// The last argument is true when the caller does not need to list the directory, only to use it as
// a base.
FsResult<Fd> open_dir_at(int dir_fd, const std::string& name, bool readable) {
    const int fd = platform::open_directory_nofollow(dir_fd, name.c_str(), !readable);
    if (fd < 0) return fail_errno();
    return Fd(fd);
}

FsResult<Fd> make_dir_at(int dir_fd, const std::string& name, bool readable) {
    // EEXIST is accepted so an existing entry is simply opened; the open that follows decides
    // whether it is usable.
    if (::mkdirat(dir_fd, name.c_str(), 0777) != 0 && errno != EEXIST) return fail_errno();
    return open_dir_at(dir_fd, name, readable);
}

FsResult<Fd> walk_dirs(int base_fd, const std::vector<std::string>& names, bool create,
                       bool readable) {
    // With no names the base itself is the answer: a listable reopen when reading is wanted, else
    // a close-on-exec duplicate, so the caller owns a descriptor of its own.
    if (names.empty()) {
        if (readable) return reopen_readable(base_fd);
        const int fd = ::fcntl(base_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return fail_errno();
        return Fd(fd);
    }
    if (!create) {
        // In one step where the system can: no link, no way out.
        std::string relative;
        // Names are joined with single slashes, so {"a","b"} becomes "a/b".
        for (const auto& name : names) {
            if (!relative.empty()) relative += '/';
            relative += name;
        }
        const int fd = platform::open_directory_beneath(base_fd, relative.c_str(), !readable);
        if (fd >= 0) return Fd(fd);
        // A path longer than the system takes in one call is walked below.
        if (errno != ENOSYS && errno != ENAMETOOLONG) return fail_errno();
    }
    // The step-by-step walk always serves create mode. Each level is opened relative to the one
    // before, and the older Fd closes when replaced, so at most two of these descriptors are open
    // at once.
    Fd current;
    int at = base_fd;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Only the last directory is opened listable; the ones before it serve only as bases for
        // the next call.
        const bool want_readable = readable && i + 1 == names.size();
        auto next = create ? make_dir_at(at, names[i], want_readable)
                           : open_dir_at(at, names[i], want_readable);
        // The failing level's error is passed on; directories already created on the way remain.
        if (!next) return fail(next.error());
        current = std::move(*next);
        at = current.get();
    }
    return current;
}

// "/" alone is opened by open_root, listable if asked. Any other path opens the root unlistable,
// as the base for walk_dirs.
FsResult<Fd> open_dir(const std::filesystem::path& dir, bool readable) {
    auto names = components(dir);
    if (!names) return fail(names.error());
    auto root = open_root(readable && names->empty());
    if (!root) return root;
    if (names->empty()) return root;
    return walk_dirs(root->get(), *names, false, readable);
}

// Same shape as open_dir, but with create set, so the step-by-step walk makes every missing name
// with mkdirat.
FsResult<Fd> make_dirs(const std::filesystem::path& dir, bool readable) {
    auto names = components(dir);
    if (!names) return fail(names.error());
    auto root = open_root(readable && names->empty());
    if (!root) return root;
    if (names->empty()) return root;
    return walk_dirs(root->get(), *names, true, readable);
}

// The last name is split off before the walk, so it is never opened and may be missing or a link.
// For "/a" the parent is the root descriptor itself. With create_missing, only the folders above
// are created.
FsResult<Parent> open_parent(const std::filesystem::path& path, bool create_missing) {
    auto names = components(path);
    if (!names) return fail(names.error());
    if (names->empty()) return fail(EINVAL);  // "/" has no parent
    std::string name = std::move(names->back());
    names->pop_back();
    auto root = open_root(false);
    if (!root) return fail(root.error());
    if (names->empty()) return Parent{std::move(*root), std::move(name)};
    auto dir = walk_dirs(root->get(), *names, create_missing, false);
    if (!dir) return fail(dir.error());
    return Parent{std::move(*dir), std::move(name)};
}

FsResult<struct stat> stat_at(int dir_fd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail_errno();
    return st;
}

FsResult<OpenFile> open_regular_for_read(int dir_fd, const std::string& name) {
    // Look first, so a FIFO or a device is never even opened.
    auto before = stat_at(dir_fd, name);
    if (!before) return fail(before.error());
    // A link is reported as ELOOP, the same code an O_NOFOLLOW open of a link yields.
    if (S_ISDIR(before->st_mode)) return fail(EISDIR);
    if (S_ISLNK(before->st_mode)) return fail(ELOOP);
    if (!S_ISREG(before->st_mode)) return fail(kNotRegularFile);
    int fd = -1;
    // The open is retried while a signal interrupts it. O_NONBLOCK keeps it from waiting should a
    // FIFO be swapped in after the stat.
    do {
        fd = ::openat(dir_fd, name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail_errno();
    OpenFile file{Fd(fd), {}};
    // The type is checked again on the opened descriptor, because the entry could have been
    // replaced between the stat and the open.
    if (::fstat(fd, &file.st) != 0) return fail_errno();
    if (S_ISDIR(file.st.st_mode)) return fail(EISDIR);
    if (!S_ISREG(file.st.st_mode)) return fail(kNotRegularFile);
    // Blocking mode is restored for ordinary reads; if the flags cannot be read, the descriptor
    // stays non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

// Creates nothing on the way: the folders above are walked without links, and the last name is
// opened relative to them.
FsResult<OpenFile> open_regular_for_read(const std::filesystem::path& path) {
    auto parent = open_parent(path, false);
    if (!parent) return fail(parent.error());
    return open_regular_for_read(parent->dir.get(), parent->name);
}

FsResult<struct stat> stat_path(const std::filesystem::path& path) {
    auto names = components(path);
    if (!names) return fail(names.error());
    // "/" has no parent to open, so it is stat'ed directly.
    if (names->empty()) {
        struct stat st {};
        if (::stat("/", &st) != 0) return fail_errno();
        return st;
    }
    auto parent = open_parent(path, false);
    if (!parent) return fail(parent.error());
    return stat_at(parent->dir.get(), parent->name);
}

// A short write advances and retries the rest: a 10-byte write that returns 4 continues with the
// last 6. EINTR also retries.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Only a regular file's mode is kept; a missing entry, or anything else at `name`, counts as a new
// file.
FsResult<void> replace_file_at(int dir_fd, const std::string& name, std::string_view data) {
    std::optional<mode_t> keep_mode;
    if (auto st = stat_at(dir_fd, name); st && S_ISREG(st->st_mode))
        keep_mode = st->st_mode & 07777;

    // One generator per thread, seeded once, supplies the suffix. O_EXCL with O_NOFOLLOW makes
    // each try a fresh, non-link file, and after 16 taken names the call gives up with EEXIST.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string temp;
    Fd fd;
    for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
        temp = fmt::format(".ordyn-tmp-{:016x}", rng());
        const int raw =
            ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     keep_mode ? 0600 : 0666);
        if (raw >= 0)
            fd = Fd(raw);
        else if (errno != EEXIST)
            return fail_errno();
    }
    if (!fd.valid()) return fail(EEXIST);

    // Steps run in order and stop at the first failure. The data is written, the mode is copied,
    // and fsync puts the data on disk before the rename exposes it. Then close, whose error is
    // also checked, and the rename over `name`.
    int err = 0;
    if (!write_all(fd.get(), data.data(), data.size()))
        err = errno;
    else if (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0)
        err = errno;
    else if (::fsync(fd.get()) != 0)
        err = errno;
    if (err == 0 && ::close(fd.release()) != 0) err = errno;
    if (err == 0 && ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) err = errno;
    // On any failure the temporary file is unlinked and `name` stays as it was; if close was not
    // reached, the Fd destructor closes the descriptor.
    if (err != 0) {
        ::unlinkat(dir_fd, temp.c_str(), 0);
        return fail(err);
    }
    return {};
}

// The starting directory's device and inode become the cursor's identity, at depth zero.
FsResult<DirCursor> DirCursor::start(Fd dir, bool readable) {
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) return fail_errno();
    return DirCursor(std::move(dir), file_id(st), readable);
}

// The old identity is pushed onto above_ before the descriptor is replaced, so up can later check
// ".." against it. The new identity comes from the opened descriptor, not the name.
FsResult<void> DirCursor::down(const std::string& name, bool create) {
    auto next =
        create ? make_dir_at(fd_.get(), name, readable_) : open_dir_at(fd_.get(), name, readable_);
    if (!next) return fail(next.error());
    struct stat st {};
    if (::fstat(next->get(), &st) != 0) return fail_errno();
    above_.push_back(id_);
    id_ = file_id(st);
    fd_ = std::move(*next);
    return {};
}

// At depth zero there is nothing above, hence EINVAL. ".." is opened from the current descriptor
// and accepted only when its device and inode match the recorded parent.
FsResult<void> DirCursor::up() {
    if (above_.empty()) return fail(EINVAL);
    auto parent = open_dir_at(fd_.get(), "..", readable_);
    if (!parent) return fail(parent.error());
    struct stat st {};
    if (::fstat(parent->get(), &st) != 0) return fail_errno();
    if (file_id(st) != above_.back()) return fail(kMovedAway);
    id_ = above_.back();
    above_.pop_back();
    fd_ = std::move(*parent);
    return {};
}

// The top gets a Level with an empty name and is listed at once.
FsResult<TreeWalk> TreeWalk::start(Fd top, Limits limits) {
    auto cursor = DirCursor::start(std::move(top), true);
    if (!cursor) return fail(cursor.error());
    TreeWalk walk(std::move(*cursor), limits);
    walk.levels_.emplace_back();
    if (auto read = walk.read_current(); !read) return fail(read.error());
    return walk;
}

// The listing uses a fresh descriptor that the reader closes at the end of the call, so the
// cursor's own is left unconsumed. Entries go into the innermost Level.
FsResult<void> TreeWalk::read_current() {
    auto fd = reopen_readable(cursor_.fd());
    if (!fd) return fail(fd.error());
    auto reader = DirReader::open(std::move(*fd));
    if (!reader) return fail(reader.error());
    auto& entries = levels_.back().entries;
    for (;;) {
        auto entry = reader->next();
        if (!entry) return fail(entry.error());
        if (!*entry) return {};
        // The limit counts across the whole walk. Once it is reached, the rest of this directory
        // is dropped, limit_hit_ is set and the walk goes on with what it has; the default
        // UINT64_MAX never triggers.
        if (read_ >= limits_.max_entries) {
            limit_hit_ = true;
            return {};
        }
        ++read_;
        entries.push_back(std::move(**entry));
    }
}

// Hands out the innermost level's entries in order. When a level other than the top runs out, it
// is popped, the cursor climbs, and a Left step names the finished directory within its parent.
// Once the top runs out, every call gives End.
FsResult<TreeWalk::Step> TreeWalk::next() {
    for (;;) {
        Level& level = levels_.back();
        if (level.next < level.entries.size()) {
            auto& entry = level.entries[level.next++];
            return Step{Step::Kind::Entry, std::move(entry.name), entry.type};
        }
        if (levels_.size() == 1) return Step{Step::Kind::End, {}, DT_UNKNOWN};
        std::string name = std::move(level.name);
        levels_.pop_back();
        if (auto up = cursor_.up(); !up) return fail(up.error());
        return Step{Step::Kind::Left, std::move(name), DT_DIR};
    }
}

// Depth is checked before moving: with max_depth 2, a walk already at depth 2 gets kTooDeep.
// Descending never creates.
FsResult<void> TreeWalk::descend(const std::string& name) {
    if (cursor_.depth() >= limits_.max_depth) return fail(kTooDeep);
    if (auto down = cursor_.down(name, false); !down) return fail(down.error());
    // The name is kept so the matching Left step can report it.
    levels_.push_back(Level{{}, 0, name});
    return read_current();
}

// A known d_type decides at once. DT_UNKNOWN falls back to a stat that does not follow links, and
// a failed stat counts as no directory.
bool is_directory_entry(int dir_fd, const std::string& name, unsigned char type) {
    if (type != DT_UNKNOWN) return type == DT_DIR;
    auto st = stat_at(dir_fd, name);
    return st && S_ISDIR(st->st_mode);
}

// A non-directory, a link included, is unlinked alone and counts 0. A directory is emptied by an
// unlimited TreeWalk: files are unlinked as met, subdirectories are entered, and each Left step
// removes the now empty one. The count covers what was below, not `name`.
FsResult<std::uint64_t> remove_tree_at(int dir_fd, const std::string& name) {
    auto st = stat_at(dir_fd, name);
    if (!st) return fail(st.error());
    if (!S_ISDIR(st->st_mode)) {
        if (::unlinkat(dir_fd, name.c_str(), 0) != 0) return fail_errno();
        return 0;
    }
    std::uint64_t removed = 0;
    {
        auto top = open_dir_at(dir_fd, name, true);
        if (!top) return fail(top.error());
        auto walk = TreeWalk::start(std::move(*top), {});
        if (!walk) return fail(walk.error());
        for (;;) {
            auto step = walk->next();
            // Any failure stops at once; whatever was already deleted stays deleted.
            if (!step) return fail(step.error());
            using Kind = TreeWalk::Step::Kind;
            if (step->kind == Kind::End) break;
            // Read after next: a Left step has already moved the cursor up into the folder holding
            // the finished directory.
            const int at = walk->dir_fd();
            if (step->kind == Kind::Left) {
                if (::unlinkat(at, step->name.c_str(), AT_REMOVEDIR) != 0) return fail_errno();
                ++removed;
            } else if (is_directory_entry(at, step->name, step->type)) {
                if (auto down = walk->descend(step->name); !down) return fail(down.error());
            } else {
                if (::unlinkat(at, step->name.c_str(), 0) != 0) return fail_errno();
                ++removed;
            }
        }
    }
    if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0) return fail_errno();
    return removed;
}

// The time is widened to 64 bits unchanged; only negative values are cut.
std::optional<std::int64_t> modified_secs(const struct stat& st) {
    if (st.st_mtime < 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtime);
}

}  // namespace ordyn_velk::tools::safe_fs
