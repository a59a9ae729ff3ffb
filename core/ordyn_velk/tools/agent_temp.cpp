/*
 * Serves the agent_temp tool. It checks the agent id and the subdir, turns them into a list of
 * folder names below the client home, and runs create, list or clean on that list. Each action
 * opens the home by its path and hands the names to safe_fs, which walks them one folder at a
 * time. The path built from the raw subdir appears only in replies. A missing folder yields an
 * empty listing or "nothing to clean" rather than an error.
 */
#include "ordyn_velk/tools/agent_temp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "ordyn_velk/tools/params.hpp"
#include "ordyn_velk/tools/safe_fs.hpp"
#include "ordyn_velk/url.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_velk::tools {
namespace fs = std::filesystem;
using nlohmann::json;
using params::display;
using params::exec_error;
using safe_fs::error_text;
using safe_fs::Fd;

namespace {

// Rejects anything that is not a single entry name: empty, ".", "..", or anything containing a
// slash or NUL.
bool is_plain_name(std::string_view id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

// Splits on slashes and drops empty and "." parts, so "a//b/./c/" gives a, b, c. The loop also
// runs with i equal to the size, so a string ending in a name still yields it; ".." is rejected
// before this is called.
std::vector<std::string> subdir_names(std::string_view subdir) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i <= subdir.size()) {
        const auto end = subdir.find('/', i);
        const auto stop = end == std::string_view::npos ? subdir.size() : end;
        const std::string_view name = subdir.substr(i, stop - i);
        if (!name.empty() && name != ".") names.emplace_back(name);
        i = stop + 1;
    }
    return names;
}

// The client home itself, as the user named it (a link to it is the
// user's choice and is followed), created when asked.
safe_fs::FsResult<Fd> open_home(const fs::path& home, bool create) {
    // create_directories works on the path as named and follows links, which is why only the home
    // itself is made this way.
    if (create) {
        std::error_code ec;
        fs::create_directories(home, ec);
        if (ec) return unexpected(ec.value());
    }
    const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return unexpected(errno);
    return Fd(fd);
}

// A folder below the client home: `agents`, the agent's folder and the
// subdir's names, each a real folder; a link anywhere on the way is refused
// (ELOOP or ENOTDIR), never followed. Made when asked.
safe_fs::FsResult<Fd> open_below_home(const fs::path& home, std::vector<std::string> names,
                                      bool create, bool readable) {
    // The home descriptor is the starting point for walk_dirs; an error from opening the home is
    // passed on unchanged.
    auto base = open_home(home, create);
    if (!base) return base;
    return safe_fs::walk_dirs(base->get(), names, create, readable);
}

json list_entries(safe_fs::DirReader& reader) {
    json entries = json::array();
    for (;;) {
        auto next = reader.next();
        if (!next || !*next) break;  // a read error ends the listing quietly
        const auto st = safe_fs::stat_at(reader.fd(), (*next)->name);
        json entry = json::object();
        entry["name"] = utf8::to_valid_lossy((*next)->name);
        // A failed stat leaves the entry typed as a file with a null size; the entry is not
        // dropped.
        entry["type"] = st && S_ISDIR(st->st_mode) ? "directory" : "file";
        entry["size"] = st ? json(static_cast<std::uint64_t>(st->st_size)) : json(nullptr);
        entries.push_back(std::move(entry));
    }
    return entries;
}

ToolResult create(const fs::path& home, const std::vector<std::string>& names,
                  const std::string& shown) {
    auto fail = [](int err) {
        return exec_error(fmt::format("failed to create temp dir: {}", error_text(err)));
    };
    // The opened folder is dropped at once; only whether the walk with create succeeded matters.
    if (auto made = open_below_home(home, names, true, false); !made) return fail(made.error());
    json data = json::object();
    data["path"] = shown;
    data["exists"] = true;
    return ToolOutcome::ok(std::move(data));
}

ToolResult list(const fs::path& home, const std::vector<std::string>& names,
                const std::string& shown) {
    auto empty = [&] {
        json data = json::object();
        data["path"] = shown;
        data["entries"] = json::array();
        data["count"] = 0;
        return ToolOutcome::ok(std::move(data));
    };
    auto fail = [](int err) {
        return exec_error(fmt::format("failed to read temp dir: {}", error_text(err)));
    };
    auto dir = open_below_home(home, names, false, true);
    // ENOENT anywhere on the way, even on the agents folder, gives an empty listing instead of an
    // error.
    if (!dir) return dir.error() == ENOENT ? ToolResult(empty()) : fail(dir.error());
    auto reader = safe_fs::DirReader::open(std::move(*dir));
    if (!reader) return fail(reader.error());
    json entries = list_entries(*reader);
    json data = json::object();
    data["path"] = shown;
    data["count"] = static_cast<std::uint64_t>(entries.size());
    data["entries"] = std::move(entries);
    return ToolOutcome::ok(std::move(data));
}

ToolResult clean(const fs::path& home, std::vector<std::string> names, const std::string& shown) {
    auto missing = [&] {
        json data = json::object();
        data["cleaned"] = true;
        data["path"] = shown;
        data["reason"] = "temp directory does not exist";
        return ToolResult(ToolOutcome::ok(std::move(data)));
    };
    auto fail = [](int err) {
        return exec_error(fmt::format("failed to clean temp dir: {}", error_text(err)));
    };

    // The directory holding the target, and the target's name in it. The
    // target itself may be a link: it is then removed, not followed.
    std::string name = std::move(names.back());
    // names always holds at least "agents" and the agent id, so back() exists; with no subdir, the
    // target is the agent's own folder inside agents.
    names.pop_back();
    auto dir = open_below_home(home, std::move(names), false, false);
    if (!dir) return dir.error() == ENOENT ? missing() : fail(dir.error());
    Fd parent = std::move(*dir);
    // Any stat failure, not only ENOENT, is reported as nothing to clean.
    if (!safe_fs::stat_at(parent.get(), name)) return missing();

    // Removal goes through the parent's descriptor, and the returned count becomes items_removed.
    auto removed = safe_fs::remove_tree_at(parent.get(), name);
    if (!removed) return fail(removed.error());
    json data = json::object();
    data["cleaned"] = true;
    data["path"] = shown;
    data["items_removed"] = *removed;
    return ToolOutcome::ok(std::move(data));
}

}  // namespace

ToolResult agent_temp(const json& args, std::string_view agent_id) {
    const auto action = params::string(args, "action");
    if (!action) return exec_error("missing 'action' param");
    const auto subdir = params::string(args, "subdir");
    const auto home = url::client_home_dir();
    if (!home) return exec_error("cannot determine home directory");
    // Checked before the id becomes a path component, so it can name only one folder under agents.
    if (!is_plain_name(agent_id)) {
        return exec_error(fmt::format("invalid agent id '{}': it must be a single directory name",
                                      utf8::to_valid_lossy(agent_id)));
    }
    const fs::path scratch = *home / "agents" / std::string(agent_id);
    std::vector<std::string> names = {"agents", std::string(agent_id)};
    fs::path target = scratch;
    if (subdir) {
        // Any "..", even inside a longer name such as a..b, is refused, as is a leading slash or
        // backslash; subdir_names then drops empty and "." parts.
        if (subdir->find("..") != std::string::npos || subdir->starts_with('/') ||
            subdir->starts_with('\\')) {
            return exec_error(fmt::format(
                "subdir '{}' contains path traversal - only simple subdirectory names allowed",
                *subdir));
        }
        for (auto& name : subdir_names(*subdir))
            names.push_back(std::move(name));
        // target keeps the subdir as given, so the shown path may keep doubled slashes or "."
        // parts that names has dropped.
        target = scratch / *subdir;
    }
    const std::string shown = display(target);

    if (*action == "create") return create(*home, names, shown);
    if (*action == "list") return list(*home, names, shown);
    // clean receives names by move, as their last use, because it pops the final name.
    if (*action == "clean") return clean(*home, std::move(names), shown);
    return exec_error(
        fmt::format("unknown action '{}' - use 'create', 'list', or 'clean'", *action));
}

}  // namespace ordyn_velk::tools
