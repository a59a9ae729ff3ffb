#include "ordyn_velk/tools/file_ops.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ordyn_velk/tools/own_files.hpp"
#include "ordyn_velk/tools/params.hpp"
#include "ordyn_velk/tools/safe_fs.hpp"
#include "ordyn_velk/tools/sandbox.hpp"

namespace ordyn_velk::tools {
namespace fs = std::filesystem;
using nlohmann::json;
using params::display;
using params::exec_error;
using safe_fs::error_text;
using safe_fs::Fd;

namespace {

constexpr std::size_t kCopyChunk = 256 * 1024;
// Copying a file onto itself would truncate it before reading it.
constexpr int kSameFile = -2;
// Copying onto a name that shares its file with other names would change
// them too, wherever they are.
constexpr int kOtherHardLinks = -6;
// A source that is one of the app's own files under another name.
constexpr int kOwnFile = -7;
// The most entries one copy of a tree takes.
constexpr std::uint64_t kMaxCopyEntries = 1'000'000;

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies one regular file's content and permission bits; the errno-like
// code of the first failure.
safe_fs::FsResult<void> copy_file_at(int src_dir, const std::string& src_name, int dst_dir,
                                     const std::string& dst_name, const OwnFiles& own) {
    auto src = safe_fs::open_regular_for_read(src_dir, src_name);
    if (!src) return unexpected(src.error());
    if (own.is_own_file(src->st)) return unexpected(kOwnFile);
    if (auto existing = safe_fs::stat_at(dst_dir, dst_name)) {
        if (S_ISDIR(existing->st_mode)) return unexpected(EISDIR);
        if (same_file(*existing, src->st)) return unexpected(kSameFile);
    }
    // Not truncated on opening: only once it is known to be a plain file
    // with no other name.
    const int raw =
        ::openat(dst_dir, dst_name.c_str(),
                 O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (raw < 0) return unexpected(errno);
    const Fd dst(raw);
    struct stat st {};
    if (::fstat(dst.get(), &st) != 0) return unexpected(errno);
    if (!S_ISREG(st.st_mode)) return unexpected(safe_fs::kNotRegularFile);
    if (st.st_nlink > 1) return unexpected(kOtherHardLinks);
    if (::ftruncate(dst.get(), 0) != 0) return unexpected(errno);
    auto buf = std::make_unique<char[]>(kCopyChunk);
    for (;;) {
        const ssize_t n = ::read(src->fd.get(), buf.get(), kCopyChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(errno);
        }
        if (n == 0) break;
        if (!safe_fs::write_all(dst.get(), buf.get(), static_cast<std::size_t>(n)))
            return unexpected(errno);
    }
    if (::fchmod(dst.get(), src->st.st_mode & 07777) != 0) return unexpected(errno);
    return {};
}

std::string copy_error_text(int err) {
    if (err == kSameFile) return "source and destination are the same file";
    if (err == kOtherHardLinks) return "the destination has other hard links";
    if (err == kOwnFile)
        return "refusing to copy the app's own files: the source is another name of one of them";
    return error_text(err);
}

// Recreates a link with the same target text.
safe_fs::FsResult<void> copy_link_at(int src_dir, const std::string& name, int dst_dir) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(src_dir, name.c_str(), target.data(), target.size());
        if (n < 0) return unexpected(errno);
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (::symlinkat(target.c_str(), dst_dir, name.c_str()) == 0) return {};
    if (errno != EEXIST) return unexpected(errno);
    auto existing = safe_fs::stat_at(dst_dir, name);
    if (existing && S_ISDIR(existing->st_mode)) return unexpected(EISDIR);
    if (::unlinkat(dst_dir, name.c_str(), 0) != 0) return unexpected(errno);
    if (::symlinkat(target.c_str(), dst_dir, name.c_str()) != 0) return unexpected(errno);
    return {};
}

// Copies a tree depth first without recursion: the source is walked with a
// TreeWalk, the destination followed with a DirCursor, one directory open on
// each side however deep it goes.
struct CopyTree {
    const OwnFiles& own;
    struct stat destination_root {};

    Expected<void, ToolError> run(const fs::path& source, int dst_parent,
                                  const std::string& dst_name, const fs::path& destination) {
        auto dst_fd = safe_fs::make_dir_at(dst_parent, dst_name, false);
        if (!dst_fd) {
            return exec_error(fmt::format("failed to create '{}': {}", display(destination),
                                          error_text(dst_fd.error())));
        }
        ::fstat(dst_fd->get(), &destination_root);
        auto dst = safe_fs::DirCursor::start(std::move(*dst_fd), false);
        if (!dst) {
            return exec_error(fmt::format("failed to create '{}': {}", display(destination),
                                          error_text(dst.error())));
        }
        auto src_fd = safe_fs::open_dir(source, true);
        if (!src_fd) {
            return exec_error(fmt::format("failed to read '{}': {}", display(source),
                                          error_text(src_fd.error())));
        }
        auto walk =
            safe_fs::TreeWalk::start(std::move(*src_fd), {safe_fs::kMaxDepth, kMaxCopyEntries});
        if (!walk) {
            return exec_error(
                fmt::format("failed to read '{}': {}", display(source), error_text(walk.error())));
        }
        std::vector<std::string> below;  // the folders entered, for messages
        auto here = [&](const fs::path& top, const std::string& name) {
            fs::path p = top;
            for (const auto& folder : below)
                p /= folder;
            return display(p / name);
        };
        for (;;) {
            if (walk->entry_limit_hit()) {
                return exec_error(
                    fmt::format("refusing to copy '{}': it holds more than {} entries",
                                display(source), kMaxCopyEntries));
            }
            auto step = walk->next();
            if (!step)
                return exec_error(
                    fmt::format("failed to read entry: {}", error_text(step.error())));
            using Kind = safe_fs::TreeWalk::Step::Kind;
            if (step->kind == Kind::End) return {};
            if (step->kind == Kind::Left) {
                below.pop_back();
                if (auto up = dst->up(); !up)
                    return exec_error(fmt::format("copy failed: {}", error_text(up.error())));
                continue;
            }
            const std::string& name = step->name;
            const int src_at = walk->dir_fd();
            auto st = safe_fs::stat_at(src_at, name);
            if (!st)
                return exec_error(
                    fmt::format("failed to get file type: {}", error_text(st.error())));
            if (S_ISDIR(st->st_mode)) {
                if (same_file(*st, destination_root)) {
                    // Only a mount or a renamed folder can get here after
                    // the up-front check; never copy a tree into itself.
                    return exec_error(fmt::format("copy failed: {}", error_text(ELOOP)));
                }
                if (auto down = walk->descend(name); !down) {
                    if (down.error() == safe_fs::kTooDeep) {
                        return exec_error(
                            fmt::format("refusing to copy '{}': it is more than {} levels deep",
                                        display(source), safe_fs::kMaxDepth));
                    }
                    return exec_error(fmt::format("failed to read '{}': {}", here(source, name),
                                                  error_text(down.error())));
                }
                if (auto made = dst->down(name, true); !made) {
                    return exec_error(fmt::format("failed to create '{}': {}",
                                                  here(destination, name),
                                                  error_text(made.error())));
                }
                below.push_back(name);
            } else if (S_ISLNK(st->st_mode)) {
                if (auto linked = copy_link_at(src_at, name, dst->fd()); !linked) {
                    return exec_error(fmt::format("copy failed: {}", error_text(linked.error())));
                }
            } else if (auto copied = copy_file_at(src_at, name, dst->fd(), name, own); !copied) {
                return exec_error(fmt::format("copy failed: {}", copy_error_text(copied.error())));
            }
        }
    }
};

// Source and destination, in this order, the source resolved by `resolve`
// and used as `source_use`; the destination may change as a whole.
template <class Resolve>
Expected<std::pair<fs::path, fs::path>, ToolError> two_paths(const json& args,
                                                             const config::ToolsConfig& config,
                                                             Resolve&& resolve_source,
                                                             Use source_use) {
    const auto source = params::string(args, "source");
    if (!source) return exec_error("missing 'source' param");
    const auto destination = params::string(args, "destination");
    if (!destination) return exec_error("missing 'destination' param");
    auto src = resolve_source(*source, config);
    if (!src) return unexpected(std::move(src).error());
    auto dst = resolve_sandbox_path(*destination, config);
    if (!dst) return unexpected(std::move(dst).error());
    const auto own = OwnFiles::current();
    if (auto allowed = own.check(*src, source_use); !allowed)
        return unexpected(std::move(allowed).error());
    if (source_use == Use::ReadTree) {
        if (auto st = safe_fs::stat_path(*src); st && S_ISDIR(st->st_mode)) {
            if (auto refused = own.tree_refusal(*src)) return exec_error(std::move(*refused));
        }
    }
    if (auto allowed = own.check(*dst, Use::ChangeTree); !allowed)
        return unexpected(std::move(allowed).error());
    return std::pair{std::move(*src), std::move(*dst)};
}

}  // namespace

ToolResult file_copy(const json& args, const config::ToolsConfig& config) {
    std::lock_guard lock(*config.fs_lock);
    auto paths = two_paths(args, config, resolve_sandbox_path, Use::ReadTree);
    if (!paths) return unexpected(std::move(paths).error());
    const auto& [source, destination] = *paths;

    auto source_meta = safe_fs::stat_path(source);
    if (source_meta && S_ISDIR(source_meta->st_mode) && path_starts_with(destination, source)) {
        return exec_error(fmt::format("cannot copy directory '{}' into itself ('{}')",
                                      display(source), display(destination)));
    }

    auto dst_parent = safe_fs::open_parent(destination, true);
    if (!dst_parent)
        return exec_error(
            fmt::format("failed to create directories: {}", error_text(dst_parent.error())));
    source_meta = safe_fs::stat_path(source);
    if (!source_meta)
        return exec_error(
            fmt::format("source '{}': {}", display(source), error_text(source_meta.error())));

    if (S_ISDIR(source_meta->st_mode)) {
        const auto own = OwnFiles::current();
        auto copied =
            CopyTree{own}.run(source, dst_parent->dir.get(), dst_parent->name, destination);
        if (!copied) return unexpected(std::move(copied).error());
    } else {
        auto src_parent = safe_fs::open_parent(source, false);
        if (!src_parent)
            return exec_error(fmt::format("copy failed: {}", error_text(src_parent.error())));
        auto copied = copy_file_at(src_parent->dir.get(), src_parent->name, dst_parent->dir.get(),
                                   dst_parent->name, OwnFiles::current());
        if (!copied)
            return exec_error(fmt::format("copy failed: {}", copy_error_text(copied.error())));
    }
    json data = json::object();
    data["copied"] = true;
    data["source"] = display(source);
    data["destination"] = display(destination);
    return ToolOutcome::ok(std::move(data));
}

ToolResult file_move(const json& args, const config::ToolsConfig& config) {
    std::lock_guard lock(*config.fs_lock);
    // A link given as the source is moved as the link.
    auto paths = two_paths(args, config, resolve_sandbox_entry, Use::ChangeTree);
    if (!paths) return unexpected(std::move(paths).error());
    const auto& [source, destination] = *paths;
    if (auto root = refuse_the_root_itself(source, config, "move"); !root)
        return unexpected(std::move(root).error());

    auto dst_parent = safe_fs::open_parent(destination, true);
    if (!dst_parent)
        return exec_error(
            fmt::format("failed to create directories: {}", error_text(dst_parent.error())));
    auto move_error = [&, &source = source, &destination = destination](int err) {
        return exec_error(fmt::format("move '{}' -> '{}': {}", display(source),
                                      display(destination), error_text(err)));
    };
    auto src_parent = safe_fs::open_parent(source, false);
    if (!src_parent) return move_error(src_parent.error());
    if (::renameat(src_parent->dir.get(), src_parent->name.c_str(), dst_parent->dir.get(),
                   dst_parent->name.c_str()) != 0) {
        return move_error(errno);
    }
    json data = json::object();
    data["moved"] = true;
    data["source"] = display(source);
    data["destination"] = display(destination);
    return ToolOutcome::ok(std::move(data));
}

ToolResult file_delete(const json& args, const config::ToolsConfig& config) {
    std::lock_guard lock(*config.fs_lock);
    const auto path = params::string(args, "path");
    if (!path) return exec_error("missing 'path' param");
    const bool recursive = params::boolean(args, "recursive") == true;

    // A link is deleted as the link, never what it points to.
    auto resolved = resolve_sandbox_entry(*path, config);
    if (!resolved) return unexpected(std::move(resolved).error());
    if (auto root = refuse_the_root_itself(*resolved, config, "delete"); !root)
        return unexpected(std::move(root).error());
    if (auto own = OwnFiles::current().check(*resolved, Use::ChangeTree); !own)
        return unexpected(std::move(own).error());
    const std::string shown = display(*resolved);

    auto parent = safe_fs::open_parent(*resolved, false);
    if (!parent) return exec_error(fmt::format("'{}': {}", shown, error_text(parent.error())));
    auto st = safe_fs::stat_at(parent->dir.get(), parent->name);
    if (!st) return exec_error(fmt::format("'{}': {}", shown, error_text(st.error())));
    const int dir = parent->dir.get();
    const char* name = parent->name.c_str();

    const bool is_dir = S_ISDIR(st->st_mode);
    std::uint64_t items = 1;
    int err = 0;
    if (is_dir && recursive) {
        auto removed = safe_fs::remove_tree_at(dir, parent->name);
        if (removed)
            items = *removed;
        else
            err = removed.error();
    } else if (is_dir) {
        items = 0;
        if (::unlinkat(dir, name, AT_REMOVEDIR) != 0) err = errno;
    } else if (::unlinkat(dir, name, 0) != 0) {
        err = errno;
    }
    if (err != 0)
        return exec_error(fmt::format("failed to delete '{}': {}", shown, error_text(err)));

    json data = json::object();
    data["deleted"] = true;
    data["path"] = shown;
    data["type"] = is_dir ? "directory" : "file";
    data["items_deleted"] = items;
    return ToolOutcome::ok(std::move(data));
}

}  // namespace ordyn_velk::tools
