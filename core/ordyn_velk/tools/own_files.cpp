/*
 * OwnFiles::current records each of the app's places as an Area. Its Location, built by locate,
 * holds the identities of the existing folders on the way and the names below them that are
 * missing. collect_files then walks the App areas and records the identity of every file they
 * hold. refusal compares a tool's path with those areas through within, and with the recorded
 * identities to catch hard links; check turns a refusal into a tool error. The const methods only
 * read this state, so every answer reflects the file system as it was when current ran.
 */
#include "ordyn_velk/tools/own_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "ordyn_velk/logger.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/tools/params.hpp"
#include "ordyn_velk/tools/sandbox.hpp"
#include "ordyn_velk/url.hpp"

namespace ordyn_velk::tools {
namespace fs = std::filesystem;
using params::display;

namespace {

using Location = OwnFiles::Location;

// Where an absolute, link-free path is; the last component is described
// itself when it is a link.
Location locate(const fs::path& absolute) {
    Location where;
    auto names = safe_fs::components(absolute);
    auto dir = safe_fs::open_dir(fs::path("/"), false);
    struct stat st {};
    if (!names || !dir || ::fstat(dir->get(), &st) != 0) {
        // Not absolute or no root: compare by name alone.
        where.missing = names ? *names : std::vector<std::string>{absolute.native()};
        return where;
    }
    where.chain.push_back(safe_fs::file_id(st));
    // The root's identity is already in the chain, so a path whose every component is missing
    // still has a chain of one.
    for (std::size_t i = 0; i < names->size(); ++i) {
        const std::string& name = (*names)[i];
        // Example: for /home/u/new/x.txt, where /home/u exists and new does not, chain holds root,
        // home and u, and missing holds new and x.txt.
        auto entry = safe_fs::stat_at(dir->get(), name);
        if (!entry) {
            where.missing.assign(names->begin() + static_cast<std::ptrdiff_t>(i), names->end());
            break;
        }
        where.chain.push_back(safe_fs::file_id(*entry));
        // The last component is looked up but not opened, so a file or a link there simply ends
        // the chain.
        if (i + 1 == names->size()) break;
        auto next = safe_fs::open_dir_at(dir->get(), name, false);
        // A component that is not a folder, or cannot be opened, ends the chain with itself, and
        // the names after it count as missing.
        if (!S_ISDIR(entry->st_mode) || !next) {
            where.missing.assign(names->begin() + static_cast<std::ptrdiff_t>(i) + 1, names->end());
            break;
        }
        dir = std::move(next);
    }
    return where;
}

// True when `inner` is `outer` or lies below it.
bool within(const Location& inner, const Location& outer) {
    // A Location with an empty chain, such as one built without a root, lies within nothing and
    // contains nothing.
    if (outer.chain.empty() || inner.chain.empty()) return false;
    // An existing outer is matched by identity. It contains inner when its entry appears anywhere
    // in inner's chain, which also covers inner being outer itself.
    if (outer.missing.empty())
        return std::find(inner.chain.begin(), inner.chain.end(), outer.chain.back()) !=
               inner.chain.end();
    // A missing outer is matched by name. Both must stop at the same existing entry, and outer's
    // missing names must lead inner's. Example: u + [app] contains u + [app, s.json] but not u +
    // [apps].
    if (inner.chain.back() != outer.chain.back() || inner.missing.size() < outer.missing.size())
        return false;
    return std::equal(outer.missing.begin(), outer.missing.end(), inner.missing.begin(),
                      [](const std::string& a, const std::string& b) {
                          return platform::file_names_match(a, b);
                      });
}

std::optional<fs::path> working_folder() {
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    if (ec) return std::nullopt;
    return cwd;
}

}  // namespace

void OwnFiles::add(const fs::path& path, Kind kind, const char* label, bool scratch_allowed) {
    // Links are resolved first, so the area is where the path really leads, and the resolved path
    // is the one stored.
    const fs::path real = resolve_links(path);
    areas_.push_back(Area{locate(real), real, kind, label, scratch_allowed});
}

OwnFiles OwnFiles::current() {
    OwnFiles own;
    const auto cwd = working_folder();
    // Relative paths are taken against the working folder; without a working folder they are
    // dropped.
    auto absolute = [&](const fs::path& p) -> std::optional<fs::path> {
        if (p.is_absolute()) return p;
        if (!cwd) return std::nullopt;
        return *cwd / p;
    };
    if (cwd) {
        // Walks from the working folder up to the root, one .env per folder, and stops at the root
        // or at a path with no parent.
        for (fs::path dir = *cwd;; dir = dir.parent_path()) {
            const fs::path env = dir / ".env";
            // The file the next start would read, and the link that names it
            // when it is one.
            own.areas_.push_back(Area{locate(env), env, Kind::Env, ".env", false});
            // lstat does not follow the link, so only a .env that is itself a link gets a second
            // area for its target.
            if (struct stat st{}; ::lstat(env.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                own.add(env, Kind::Env, ".env");
            if (dir == dir.root_path() || !dir.has_parent_path()) break;
        }
    }
    if (auto settings = platform::settings_dir())
        if (auto p = absolute(*settings)) own.add(*p, Kind::App, "the settings folder");
    if (auto home = url::client_home_dir()) {
        if (auto p = absolute(*home)) {
            // scratch_allowed exempts the agents folder below the home, but only when scratch_
            // gets set below.
            own.add(*p, Kind::App, "the client home", true);
            // Only a real folder is the agents' own: a link named `agents`
            // (or a missing one replaced by a link later, which the tools
            // refuse to pass) would carry the exemption elsewhere.
            const fs::path agents = own.areas_.back().path / "agents";
            struct stat st {};
            // lstat reports a link as a link, never as a folder, so any existing entry that is not
            // a real folder leaves scratch_ unset. A missing entry is still located by name.
            const bool linked = ::lstat(agents.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
            if (!linked) own.scratch_ = locate(agents);
        }
    }
    if (auto log = logger::log_file_path()) {
        if (auto p = absolute(*log)) {
            // The log file and its rotations 1 to 3 each become a separate area.
            own.add(*p, Kind::App, "the log file");
            for (int n = 1; n <= 3; ++n)
                own.add(logger::rotated_log_path(*p, n), Kind::App, "the log file");
        }
    }
    if (auto p = absolute(url::mermaid_work_dir()))
        own.add(*p, Kind::App, "the Mermaid work folder");
    // Runs last, since it needs every area and scratch_ in place.
    own.collect_files();
    return own;
}

void OwnFiles::collect_files() {
    // Bounds for a folder someone filled: the app's own hold a handful.
    constexpr std::uint64_t kMaxEntries = 10'000;
    constexpr std::size_t kMaxDepth = 8;
    std::optional<safe_fs::FileId> scratch_id;
    // The scratch folder can be skipped during walks only when it exists fully, since only then is
    // its identity known.
    if (scratch_ && scratch_->missing.empty() && !scratch_->chain.empty())
        scratch_id = scratch_->chain.back();
    for (const auto& area : areas_) {
        // Env areas, and areas that do not exist yet, hold no files to record.
        if (area.kind != Kind::App || !area.where.missing.empty()) continue;
        auto parent = safe_fs::open_parent(area.path, false);
        if (!parent) continue;
        auto st = safe_fs::stat_at(parent->dir.get(), parent->name);
        if (!st) continue;
        // A single file, such as the log, is recorded as itself.
        if (!S_ISDIR(st->st_mode)) {
            files_.push_back(safe_fs::file_id(*st));
            continue;
        }
        auto top = safe_fs::open_dir_at(parent->dir.get(), parent->name, true);
        if (!top) continue;
        auto walk = safe_fs::TreeWalk::start(std::move(*top), {kMaxDepth, kMaxEntries});
        if (!walk) continue;
        for (;;) {
            auto step = walk->next();
            if (!step || step->kind == safe_fs::TreeWalk::Step::Kind::End) break;
            if (step->kind != safe_fs::TreeWalk::Step::Kind::Entry) continue;
            auto entry = safe_fs::stat_at(walk->dir_fd(), step->name);
            if (!entry) continue;
            // Files are recorded and folders are entered, except the agents' scratch folder, whose
            // files stay usable. A failed step ends this area's walk with what has been recorded
            // so far.
            if (!S_ISDIR(entry->st_mode)) {
                files_.push_back(safe_fs::file_id(*entry));
            } else if (safe_fs::file_id(*entry) != scratch_id) {
                (void)walk->descend(step->name);
            }
        }
    }
}

std::optional<std::string> OwnFiles::tree_refusal(const fs::path& dir) const {
    // With no recorded files there is nothing a copy could carry off, so the walk is skipped.
    if (files_.empty()) return std::nullopt;
    auto top = safe_fs::open_dir(dir, true);
    if (!top) return std::nullopt;  // the copy reports what is wrong
    // Every folder below is entered. The first own file found refuses the whole copy; a walk that
    // ends or fails allows it.
    auto walk = safe_fs::TreeWalk::start(std::move(*top), {safe_fs::kMaxDepth, 1'000'000});
    if (!walk) return std::nullopt;
    for (;;) {
        auto step = walk->next();
        if (!step || step->kind == safe_fs::TreeWalk::Step::Kind::End) return std::nullopt;
        if (step->kind != safe_fs::TreeWalk::Step::Kind::Entry) continue;
        auto st = safe_fs::stat_at(walk->dir_fd(), step->name);
        if (!st) continue;
        if (S_ISDIR(st->st_mode)) {
            (void)walk->descend(step->name);
        } else if (is_own_file(*st)) {
            return fmt::format(
                "refusing to read the app's own files: '{}' holds another name of one of them",
                display(dir));
        }
    }
}

bool OwnFiles::is_own_file(const struct stat& st) const {
    // Directories never count, since only files are recorded by identity.
    return !S_ISDIR(st.st_mode) &&
           std::find(files_.begin(), files_.end(), safe_fs::file_id(st)) != files_.end();
}

std::optional<std::string> OwnFiles::refusal(const fs::path& resolved, Use use) const {
    const Location where = locate(resolved);
    const bool reads = use == Use::Read || use == Use::ReadTree;
    // Another name of one of the app's files (a hard link), anywhere.
    if (where.missing.empty() && !where.chain.empty() &&
        std::find(files_.begin(), files_.end(), where.chain.back()) != files_.end()) {
        // Runs first and for every use, so a hard link outside every area is refused as well.
        // stat_path confirms the entry is not a folder.
        if (auto st = safe_fs::stat_path(resolved); st && !S_ISDIR(st->st_mode)) {
            return fmt::format(
                "refusing to {} the app's own files: '{}' is another name of one "
                "of them",
                reads ? "read" : "change", display(resolved));
        }
    }
    const bool whole_tree = use == Use::ReadTree || use == Use::ChangeTree;
    for (const auto& area : areas_) {
        // Reading the .env files stays allowed; every other use of them is checked.
        if (area.kind == Kind::Env && reads) continue;
        const bool inside = within(where, area.where);
        // holds applies only to whole-tree uses, since deleting or moving a folder that contains
        // an area affects the area too. Example: ChangeTree on the settings folder's parent sets
        // holds.
        const bool holds = whole_tree && !inside && within(area.where, where);
        if (!inside && !holds) continue;
        // The scratch exemption needs the path to be inside the client home and inside its agents
        // folder; a tree that holds the home is still refused.
        if (inside && area.scratch_allowed && scratch_ && within(where, *scratch_)) continue;
        const std::string shown = display(resolved);
        if (area.kind == Kind::Env) {
            if (inside)
                return fmt::format(
                    "refusing to change the app's own configuration: '{}' is a .env file the "
                    "app reads at start",
                    shown);
            return fmt::format(
                "refusing to change the app's own configuration: '{}' holds '{}', a .env file "
                "the app reads at start",
                shown, display(area.path));
        }
        // The first matching area in areas_ order decides the message.
        return fmt::format("refusing to {} the app's own files: '{}' {} {} '{}'",
                           reads ? "read" : "change", shown, inside ? "is in" : "holds", area.label,
                           display(area.path));
    }
    return std::nullopt;
}

Expected<void, ToolError> OwnFiles::check(const fs::path& resolved, Use use) const {
    if (auto refused = refusal(resolved, use)) return params::exec_error(std::move(*refused));
    return {};
}

bool OwnFiles::is_own_folder(const struct stat& st) const {
    // Only App areas that exist fully are matched, by the identity of their deepest entry; .env
    // areas never count here.
    const auto id = safe_fs::file_id(st);
    return std::any_of(areas_.begin(), areas_.end(), [&](const Area& area) {
        return area.kind == Kind::App && area.where.missing.empty() && !area.where.chain.empty() &&
               area.where.chain.back() == id;
    });
}

}  // namespace ordyn_velk::tools
