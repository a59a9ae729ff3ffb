#include "ordyn_velk/tools/sandbox.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/tools/params.hpp"
#include "ordyn_velk/tools/safe_fs.hpp"
#include "ordyn_velk/tools/text.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_velk::tools {
namespace fs = std::filesystem;
using params::display;
using params::exec_error;

namespace {

// Links followed in one resolution before giving up, as the kernel does.
constexpr int kMaxLinks = 40;

thread_local std::optional<std::string> t_chat_id;

std::mutex g_hook_mutex;
std::function<void(const fs::path&)> g_hook;

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find('/', i);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > i) names.emplace_back(text.substr(i, stop - i));
        i = stop + 1;
    }
    return names;
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string parent_of(const std::string& dir) {
    const auto pos = dir.rfind('/');
    if (pos == std::string::npos || pos == 0) return "/";
    return dir.substr(0, pos);
}

// Paths longer than the system takes in one call (PATH_MAX) are reached
// from the folder holding their last name, opened one name at a time; the
// walk only hands in paths whose folders it has already resolved.
bool stat_entry(const std::string& path, struct stat& st) {
    if (::lstat(path.c_str(), &st) == 0) return true;
    if (errno != ENAMETOOLONG) return false;
    auto parent = safe_fs::open_parent(path, false);
    if (!parent) return false;
    return ::fstatat(parent->dir.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::string> read_link(const std::string& path) {
    std::optional<safe_fs::Parent> parent;
    if (path.size() >= PATH_MAX) {
        auto opened = safe_fs::open_parent(path, false);
        if (!opened) return std::nullopt;
        parent = std::move(*opened);
    }
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n =
            parent ? ::readlinkat(parent->dir.get(), parent->name.c_str(), buf.data(), buf.size())
                   : ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

// The existing part of an absolute path resolved for real (no link left in
// it) and the names from the first one that does not exist on.
struct RealWalk {
    std::string prefix = "/";
    std::vector<std::string> rest;
};

RealWalk walk_real(std::string_view absolute, bool follow_last) {
    RealWalk walk;
    std::vector<std::string> todo = split(absolute);  // consumed from the back
    std::reverse(todo.begin(), todo.end());
    int links = 0;
    while (!todo.empty()) {
        std::string name = std::move(todo.back());
        todo.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            walk.prefix = parent_of(walk.prefix);
            continue;
        }
        const std::string candidate = join(walk.prefix, name);
        struct stat st {};
        std::optional<std::string> target;
        const bool exists = stat_entry(candidate, st);
        const bool follow = exists && S_ISLNK(st.st_mode) && (follow_last || !todo.empty());
        if (follow && ++links <= kMaxLinks) target = read_link(candidate);
        if (!exists || (follow && !target)) {
            // From here on nothing exists (or a link cannot be read, or
            // loops): keep the names as they are. Using the path later fails
            // on its own, since safe_fs refuses links.
            walk.rest.push_back(std::move(name));
            walk.rest.insert(walk.rest.end(), todo.rbegin(), todo.rend());
            break;
        }
        if (!follow) {
            walk.prefix = candidate;
            continue;
        }
        auto target_names = split(*target);
        if (!target->empty() && target->front() == '/') walk.prefix = "/";
        todo.insert(todo.end(), target_names.rbegin(), target_names.rend());
    }
    return walk;
}

// The walk as one path; nullopt when a ".." follows a missing directory and
// `refuse_dotdot` is set. Without it, such a ".." drops the name before it.
std::optional<std::string> assemble(const RealWalk& walk, bool refuse_dotdot) {
    std::string out = walk.prefix;
    for (const auto& name : walk.rest) {
        if (name == ".") continue;
        if (name == "..") {
            if (refuse_dotdot) return std::nullopt;
            out = parent_of(out);
            continue;
        }
        out = join(out, name);
    }
    return out;
}

// The root or an allowed directory as the resolver compares it: resolved
// for real as far as it exists, else as configured.
fs::path canonical_or_configured(const fs::path& configured) {
    if (configured.empty()) return configured;
    if (configured.is_absolute()) {
        if (auto whole = assemble(walk_real(configured.native(), true), true))
            return fs::path(*whole);
        return configured;
    }
    if (char* real = ::realpath(configured.c_str(), nullptr)) {
        fs::path out(real);
        std::free(real);
        return out;
    }
    return configured;
}

std::optional<std::string> working_dir() {
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) {
            buf.resize(std::char_traits<char>::length(buf.c_str()));
            return buf;
        }
        if (errno != ERANGE) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

// The last component of a relative path when it is a name.
std::optional<std::string> last_name(std::string_view path) {
    auto names = split(path);
    while (!names.empty() && names.back() == ".")
        names.pop_back();
    if (names.empty() || names.back() == "..") return std::nullopt;
    return names.back();
}

std::string os_text(int err) {
    return std::system_category().message(err);
}

// The per-chat folder below the root, created when missing.
Expected<fs::path, ToolError> chat_boundary(const fs::path& root, const std::string& chat_id) {
    const fs::path dir = root / chat_dir_name(chat_id);
    // The folder name is one plain name, so at most the folder itself can be
    // a link, and creating never goes through it; the check below refuses it.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        return exec_error(fmt::format("could not create per-chat sandbox dir '{}': {}",
                                      display(dir), ec.message()));
    }
    char* real = ::realpath(dir.c_str(), nullptr);
    if (!real) {
        return exec_error(fmt::format("could not canonicalize per-chat sandbox dir '{}': {}",
                                      display(dir), os_text(errno)));
    }
    const fs::path canonical(real);
    std::free(real);
    if (!path_starts_with(canonical, root)) {
        return exec_error(
            fmt::format("per-chat sandbox dir '{}' escapes sandbox root '{}' (likely a symlink); "
                        "refusing to use",
                        display(canonical), display(root)));
    }
    return canonical;
}

// A path for a message, cut when it is very long (a path of thousands of
// components is refused for being deep, and need not be repeated whole).
std::string quoted(std::string_view path) {
    constexpr std::size_t kShown = 160;
    if (path.size() <= kShown) return utf8::to_valid_lossy(path);
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80)
        --cut;
    return utf8::to_valid_lossy(path.substr(0, cut)) + "...";
}

Expected<fs::path, ToolError> boundary_of(const config::ToolsConfig& config) {
    const fs::path root = canonical_or_configured(*config.sandbox_root);
    if (t_chat_id && !t_chat_id->empty()) return chat_boundary(root, *t_chat_id);
    return root;
}

PathResult resolve(std::string_view path, const config::ToolsConfig& config, bool follow_last) {
    if (config.sandbox_root_unusable) {
        return exec_error(
            "SANDBOX_ROOT is set but is not valid UTF-8, so no path can be checked against it; "
            "every file tool call is refused until it is fixed");
    }
    if (path.find('\0') != std::string_view::npos) {
        return exec_error(
            fmt::format("path '{}' contains a NUL character", utf8::to_valid_lossy(path)));
    }
    std::string absolute;
    if (!path.empty() && path.front() == '/') {
        absolute = std::string(path);
    } else if (auto cwd = working_dir()) {
        absolute = *cwd + "/" + std::string(path);
    } else {
        // No working directory: a relative path lands in the fallback folder.
        auto home = platform::home_dir();
        if (!home) return exec_error(fmt::format("cannot resolve path '{}'", path));
        const auto name = last_name(path);
        absolute = (*home / "ordyn_exports" / (name ? *name : std::string(path))).native();
    }

    auto too_deep = [&] {
        return exec_error(
            fmt::format("path '{}' is more than {} levels deep", quoted(path), safe_fs::kMaxDepth));
    };
    // Levels count below the root (below "/" without one), as the walking
    // tools count below where they start.
    std::size_t root_levels = 0;
    if (config.sandbox_root && !config.sandbox_root->empty())
        root_levels = split(canonical_or_configured(*config.sandbox_root).native()).size();
    if (split(absolute).size() > safe_fs::kMaxDepth + root_levels) return too_deep();

    const bool confined = config.sandbox_root.has_value() || !config.allowed_dirs.empty();
    const auto assembled = assemble(walk_real(absolute, follow_last), confined);
    if (!assembled) {
        return exec_error(
            fmt::format("path '{}' contains '..' after a directory that does not exist", path));
    }
    const fs::path resolved(*assembled);
    if (split(resolved.native()).size() > safe_fs::kMaxDepth + root_levels) return too_deep();

    if (config.sandbox_root) {
        auto boundary_or = boundary_of(config);
        if (!boundary_or) return unexpected(std::move(boundary_or).error());
        const fs::path& boundary = *boundary_or;
        if (!path_starts_with(resolved, boundary)) {
            return exec_error(
                fmt::format("path '{}' escapes sandbox root '{}'", path, display(boundary)));
        }
    }

    if (!config.allowed_dirs.empty()) {
        bool admitted = false;
        for (const auto& dir : config.allowed_dirs) {
            if (path_starts_with(resolved, canonical_or_configured(dir))) {
                admitted = true;
                break;
            }
        }
        if (!admitted)
            return exec_error(fmt::format("path '{}' is outside allowed directories", path));
    }

    std::function<void(const fs::path&)> hook;
    {
        std::lock_guard lock(g_hook_mutex);
        hook = g_hook;
    }
    if (hook) hook(resolved);
    return resolved;
}

}  // namespace

PathResult resolve_sandbox_path(std::string_view path, const config::ToolsConfig& config) {
    return resolve(path, config, true);
}

PathResult resolve_sandbox_entry(std::string_view path, const config::ToolsConfig& config) {
    return resolve(path, config, false);
}

Expected<void, ToolError> refuse_the_root_itself(const fs::path& resolved,
                                                 const config::ToolsConfig& config,
                                                 std::string_view verb) {
    if (!config.sandbox_root || config.sandbox_root->empty()) return {};
    auto boundary = boundary_of(config);
    if (!boundary) return unexpected(std::move(boundary).error());
    if (path_starts_with(resolved, *boundary) && path_starts_with(*boundary, resolved)) {
        return exec_error(
            fmt::format("refusing to {} the sandbox root '{}' itself", verb, display(*boundary)));
    }
    return {};
}

fs::path resolve_links(const fs::path& absolute) {
    return fs::path(*assemble(walk_real(absolute.native(), true), false));
}

fs::path normalize_lexically(const fs::path& path) {
    const std::string& text = path.native();
    const bool absolute = !text.empty() && text.front() == '/';
    std::vector<std::string> kept;
    for (auto& name : split(text)) {
        if (name == ".") continue;
        if (name == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(std::move(name));
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += '/';
        out += kept[i];
    }
    return fs::path(out);
}

bool path_starts_with(const fs::path& path, const fs::path& base) {
    const std::string& p = path.native();
    const std::string& b = base.native();
    if (b.empty()) return true;
    const bool p_abs = !p.empty() && p.front() == '/';
    const bool b_abs = b.front() == '/';
    if (p_abs != b_abs) return false;
    auto strip_dots = [](std::vector<std::string> names) {
        std::erase(names, std::string("."));
        return names;
    };
    const auto pn = strip_dots(split(p));
    const auto bn = strip_dots(split(b));
    if (bn.size() > pn.size()) return false;
    for (std::size_t i = 0; i < bn.size(); ++i) {
        if (pn[i] != bn[i]) return false;
    }
    return true;
}

std::optional<std::string> bound_chat_id() {
    return t_chat_id;
}

ScopedChatId::ScopedChatId(std::string chat_id) : previous_(t_chat_id) {
    t_chat_id = std::move(chat_id);
}

ScopedChatId::~ScopedChatId() {
    t_chat_id = previous_;
}

std::string chat_dir_name(std::string_view chat_id) {
    std::string out;
    std::size_t i = 0;
    while (i < chat_id.size()) {
        std::size_t len = 0;
        const char32_t c = text::decode_one(chat_id.substr(i), len);
        const bool keep =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        out += keep ? static_cast<char>(c) : '_';
        i += len == 0 ? 1 : len;
    }
    return out;
}

void set_resolve_hook_for_tests(std::function<void(const fs::path&)> hook) {
    std::lock_guard lock(g_hook_mutex);
    g_hook = std::move(hook);
}

}  // namespace ordyn_velk::tools
