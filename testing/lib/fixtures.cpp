/*
 * Test fixtures that set up process state and undo it: a temporary folder whose whole tree is
 * deleted on destruction, guards that restore an environment variable or the working directory,
 * and a whole-file reader. remove_tree works through folder descriptors opened without following
 * symlinks. It flattens nested folders by moving each grandchild up into the top folder under a
 * fresh name, and repeats passes until nothing more is moved or removed.
 */
#include "fixtures.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ordyn_testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& base) {
    // mkdtemp rewrites the six trailing X's in place, so tmpl holds the created folder's path
    // afterwards.
    std::string tmpl = (base / "ordyn-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // Canonical, so tests comparing resolved paths see the same text.
    path_ = std::filesystem::canonical(tmpl);
}

TempDir::~TempDir() {
    remove_tree(path_);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
    const auto p = path_ / name;
    // Creates missing parents, so a name such as "a/b.txt" works.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
    return p;
}

ScopedEnv::ScopedEnv(std::string key, std::optional<std::string> value) : key_(std::move(key)) {
    // Records the prior value, or that there was none, so the destructor restores exactly that
    // state and unsets a variable that did not exist before.
    if (const char* v = std::getenv(key_.c_str())) old_ = v;
    if (value)
        ::setenv(key_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(key_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(key_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(key_.c_str());
}

ScopedCwd::ScopedCwd(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if the old folder has vanished.
    std::filesystem::current_path(old_, ec);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// The entries of an open folder (its descriptor stays open).
std::vector<std::string> entries_of(int dir_fd) {
    std::vector<std::string> names;
    // Opens a separate descriptor because closedir closes the one given to fdopendir, and the
    // caller's dir_fd must stay open.
    const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return names;
}

bool is_dir_at(int dir_fd, const std::string& name) {
    struct stat st {};
    // A symlink to a folder counts as a non-folder, so it is unlinked rather than entered.
    return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void remove_tree(const std::filesystem::path& top) {
    const int top_fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Opening fails for a plain file or a symlink, so it is unlinked directly.
    if (top_fd < 0) {
        ::unlink(top.c_str());
        return;
    }
    ::fchmod(top_fd, 0700);
    unsigned long moved = 0;
    // Each pass only reaches two levels below top, so passes repeat until one changes nothing.
    for (bool again = true; again;) {
        again = false;
        for (const auto& name : entries_of(top_fd)) {
            if (!is_dir_at(top_fd, name)) {
                ::unlinkat(top_fd, name.c_str(), 0);
                continue;
            }
            const int dir =
                ::openat(top_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (dir < 0) continue;
            ::fchmod(dir, 0700);
            for (const auto& inner : entries_of(dir)) {
                if (!is_dir_at(dir, inner)) {
                    ::unlinkat(dir, inner.c_str(), 0);
                    continue;
                }
                std::string up;
                struct stat taken {};
                // moved keeps counting across passes, so the first move tries ".up-1", then
                // ".up-2", skipping any name already present.
                do {
                    up = ".up-" + std::to_string(++moved);
                } while (::fstatat(top_fd, up.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0);
                // The moved folder becomes a direct child of top and is handled on a later pass.
                if (::renameat(dir, inner.c_str(), top_fd, up.c_str()) == 0) again = true;
            }
            ::close(dir);
            // A folder that still has entries is left for a later pass.
            if (::unlinkat(top_fd, name.c_str(), AT_REMOVEDIR) != 0) continue;
            again = true;
        }
    }
    ::close(top_fd);
    ::rmdir(top.c_str());
}

}  // namespace ordyn_testing
