/*
 * Implements the directory tools. dir_create makes a folder inside the sandbox; dir_list lists
 * one, optionally recursively, filtered by a case-insensitive glob. dir_list resolves and checks
 * the path, opens it, and drives a safe_fs::TreeWalk through a Lister, which keeps at most
 * max_entries items while counting every match. The kept items are then sorted and turned into
 * JSON. Both tools hold the config's fs_lock for their whole run, and a recursive listing skips
 * the app's own folders.
 */
#include "ordyn_velk/tools/dir.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ordyn_velk/tools/own_files.hpp"
#include "ordyn_velk/tools/params.hpp"
#include "ordyn_velk/tools/safe_fs.hpp"
#include "ordyn_velk/tools/sandbox.hpp"
#include "ordyn_velk/tools/text.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_velk::tools {
namespace fs = std::filesystem;
using nlohmann::json;
using params::display;
using params::exec_error;
using safe_fs::error_text;

namespace {

constexpr std::uint64_t kDefaultMaxEntries = 200;

// size stays empty for folders and when stat fails; modified_at is set only when stat succeeds.
struct Item {
    std::string name;
    bool is_dir = false;
    std::optional<std::uint64_t> size;
    std::optional<std::int64_t> modified_at;
};

// Collects the listing, depth first and without recursion; a recursive
// listing does not descend into the app's own folders.
class Lister {
  public:
    Lister(std::optional<std::u32string> pattern, bool show_hidden, std::uint64_t max_entries,
           bool recursive, const OwnFiles& own)
        : pattern_(std::move(pattern)),
          show_hidden_(show_hidden),
          max_entries_(max_entries),
          recursive_(recursive),
          own_(own) {}

    // prefixes is a stack of the entered folders' paths relative to top, following the walk's
    // depth: a descend pushes and a Left step pops, so back() is the current folder's path.
    Expected<void, ToolError> walk(safe_fs::TreeWalk& walk, const fs::path& top) {
        std::vector<std::string> prefixes{""};  // of the folders entered
        for (;;) {
            auto step = walk.next();
            if (!step) return exec_error(fmt::format("read entry: {}", error_text(step.error())));
            using Kind = safe_fs::TreeWalk::Step::Kind;
            if (step->kind == Kind::End) break;
            if (step->kind == Kind::Left) {
                prefixes.pop_back();
                continue;
            }
            const int at = walk.dir_fd();
            const std::string own = utf8::to_valid_lossy(step->name);
            std::optional<struct stat> st;
            // The entry's type is trusted unless it is unknown. In a recursive walk a folder is
            // also confirmed with stat, which leaves st set whenever is_dir stays true.
            bool is_dir = step->type == DT_DIR;
            if (step->type == DT_UNKNOWN || (recursive_ && is_dir)) {
                if (auto s = safe_fs::stat_at(at, step->name)) st = *s;
                is_dir = st && S_ISDIR(st->st_mode);
            }
            const std::string& prefix = prefixes.back();
            // For example, main.c inside the entered folder src is named src/main.c.
            std::string name = prefix.empty() ? own : prefix + "/" + own;
            // The pattern and the hidden filter look only at the entry's own name; a folder that
            // is not listed is still entered when recursive.
            if (accepts(own)) {
                // Every match is counted, even past the cap, so total_matched can exceed count.
                ++matched_;
                if (items_.size() < max_entries_) {
                    // stat runs only for entries that are kept and were not already stat-ed.
                    if (!st) {
                        if (auto s = safe_fs::stat_at(at, step->name)) st = *s;
                    }
                    Item item;
                    item.name = name;
                    item.is_dir = is_dir;
                    if (st && !item.is_dir) item.size = static_cast<std::uint64_t>(st->st_size);
                    if (st) item.modified_at = safe_fs::modified_secs(*st);
                    items_.push_back(std::move(item));
                }
            }
            // This point is reached only when recursive and is_dir, and st was filled above in
            // that case, so *st holds a value.
            if (!recursive_ || !is_dir || own_.is_own_folder(*st)) continue;
            // A too-deep folder or a failed open ends the whole listing with an error; that folder
            // is not simply skipped.
            if (auto down = walk.descend(step->name); !down) {
                const fs::path sub_path = top / name;
                if (down.error() == safe_fs::kTooDeep) {
                    return exec_error(fmt::format(
                        "refusing to list '{}' recursively: it is more than {} levels deep",
                        display(top), safe_fs::kMaxDepth));
                }
                return exec_error(fmt::format("failed to read '{}': {}", display(sub_path),
                                              error_text(down.error())));
            }
            // Pushed only after a successful descend, so the steps that follow get this folder's
            // path as prefix until its Left step.
            prefixes.push_back(std::move(name));
        }
        scan_limit_hit_ = walk.entry_limit_hit();
        return {};
    }

    std::vector<Item>& items() { return items_; }
    std::uint64_t matched() const { return matched_; }
    // Truncated when the matches went past max_entries or the walk stopped at its scan limit.
    bool truncated() const { return matched_ > items_.size() || scan_limit_hit_; }

  private:
    bool accepts(const std::string& own) const {
        if (!show_hidden_ && !own.empty() && own.front() == '.') return false;
        // pattern_ was lowered by the caller; the name is lowered here, so the match ignores case.
        return !pattern_ || glob_match(*pattern_, text::to_lower_u32(own));
    }

    std::optional<std::u32string> pattern_;
    bool show_hidden_;
    std::uint64_t max_entries_;
    bool recursive_;
    const OwnFiles& own_;
    std::vector<Item> items_;
    std::uint64_t matched_ = 0;
    bool scan_limit_hit_ = false;
};

json to_json(const Item& item) {
    json out = json::object();
    out["name"] = item.name;
    out["type"] = item.is_dir ? "directory" : "file";
    out["size"] = item.size ? json(*item.size) : json(nullptr);
    out["modified_at"] = item.modified_at ? json(*item.modified_at) : json(nullptr);
    return out;
}

}  // namespace

// Greedy matching with one backtrack point: "*" matches any run, "?" matches one character, and
// anything else matches itself. Against "ab.c", "*.c" first lets the star take nothing; "." fails
// at a and at b, the star grows by one each time, then ".c" matches and p reaches the end: true.
bool glob_match(std::u32string_view pattern, std::u32string_view text) {
    std::size_t p = 0, t = 0;
    std::size_t star = std::u32string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::u32string_view::npos) {
            // Let the last star take one more character and try again.
            p = star + 1;
            // mark moves one past where the star's match began, so each retry lets the star absorb
            // one more character; only the latest star is retried.
            t = ++mark;
        } else {
            return false;
        }
    }
    // Once the text is used up, only trailing stars may remain, so "" matches "" and "*" but not
    // "?".
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

ToolResult dir_create(const json& args, const config::ToolsConfig& config) {
    std::lock_guard lock(*config.fs_lock);
    const auto path = params::string(args, "path");
    if (!path) return exec_error("missing 'path' param");
    auto resolved = resolve_sandbox_path(*path, config);
    if (!resolved) return unexpected(std::move(resolved).error());
    // The app's own files may not be changed through this tool; the check supplies its own error.
    if (auto own = OwnFiles::current().check(*resolved, Use::Change); !own)
        return unexpected(std::move(own).error());
    if (auto made = safe_fs::make_dirs(*resolved); !made) {
        return exec_error(
            fmt::format("failed to create '{}': {}", display(*resolved), error_text(made.error())));
    }
    json data = json::object();
    data["created"] = true;
    data["path"] = display(*resolved);
    return ToolOutcome::ok(std::move(data));
}

// scan_limit goes to the walk as its entry limit, separate from max_entries, which limits only
// what is returned.
ToolResult dir_list(const json& args, const config::ToolsConfig& config, std::uint64_t scan_limit) {
    std::lock_guard lock(*config.fs_lock);
    const std::string path = params::string(args, "path").value_or(".");
    const bool recursive = params::boolean(args, "recursive").value_or(false);
    const std::uint64_t max_entries = params::u64(args, "max_entries").value_or(kDefaultMaxEntries);
    const auto pattern = params::string(args, "pattern");
    const auto sort_by = params::string(args, "sort_by");
    const bool show_hidden = params::boolean(args, "show_hidden").value_or(false);

    auto resolved = resolve_sandbox_path(path, config);
    if (!resolved) return unexpected(std::move(resolved).error());
    const auto own = OwnFiles::current();
    if (auto allowed = own.check(*resolved, Use::Read); !allowed)
        return unexpected(std::move(allowed).error());
    const std::string shown = display(*resolved);

    auto st = safe_fs::stat_path(*resolved);
    if (!st) return exec_error(fmt::format("'{}': {}", shown, error_text(st.error())));
    if (!S_ISDIR(st->st_mode)) return exec_error(fmt::format("'{}' is not a directory", shown));
    auto dir = safe_fs::open_dir(*resolved, true);
    if (!dir)
        return exec_error(fmt::format("failed to read '{}': {}", shown, error_text(dir.error())));
    auto walk = safe_fs::TreeWalk::start(std::move(*dir), {safe_fs::kMaxDepth, scan_limit});
    if (!walk)
        return exec_error(fmt::format("failed to read '{}': {}", shown, error_text(walk.error())));

    std::optional<std::u32string> lowered;
    if (pattern) lowered = text::to_lower_u32(*pattern);
    Lister lister(std::move(lowered), show_hidden, max_entries, recursive, own);
    if (auto walked = lister.walk(*walk, *resolved); !walked)
        return unexpected(std::move(walked).error());

    auto& items = lister.items();
    const std::string order = sort_by.value_or("name");
    // Sorting happens after the cap, so the result is the first max_entries in walk order, then
    // sorted. "size" sorts in descending order and counts items without a size, such as folders,
    // as 0; "modified" puts the newest first; anything else sorts by name in byte order.
    if (order == "size") {
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.size.value_or(0) > b.size.value_or(0);
        });
    } else if (order == "modified") {
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.modified_at.value_or(0) > b.modified_at.value_or(0);
        });
    } else {
        std::stable_sort(items.begin(), items.end(),
                         [](const Item& a, const Item& b) { return a.name < b.name; });
    }

    json entries = json::array();
    for (const auto& item : items)
        entries.push_back(to_json(item));
    json data = json::object();
    data["path"] = shown;
    data["count"] = static_cast<std::uint64_t>(items.size());
    data["entries"] = std::move(entries);
    data["total_matched"] = lister.matched();
    data["truncated"] = lister.truncated();
    data["pattern"] = pattern ? json(*pattern) : json(nullptr);
    data["sort_by"] = order;
    return ToolOutcome::ok(std::move(data));
}

}  // namespace ordyn_velk::tools
