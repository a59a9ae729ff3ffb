#pragma once
// The app's own files, which the file tools never read or change, wherever
// the sandbox root is and whoever approved the call:
//
// - the `.env` in the working folder and in each of its ancestors, which the
//   next start would read (SANDBOX_ROOT, the server and sign-in addresses,
//   LOG_FILE): not created, written, edited, moved, copied onto or deleted.
//   Reading them stays allowed, as does everything about other `.env` files.
// - the settings folder (session.json with its tokens, gui-settings.toml,
//   imgui.ini), the client home (logs, release-check stamp) except the agents'
//   scratch folders under `agents`, a LOG_FILE outside the home and its
//   rotations, and the Mermaid work folder (whose picture names are
//   predictable): neither read nor changed.
//
// Entries are compared by identity (device and inode) wherever they exist,
// so another spelling of a path (case on macOS, a bind mount) names the same
// entry; what does not exist yet is compared by name below the deepest
// folder that does. Each file in the app's folders is also known by its
// identity, so a hard link to it anywhere is refused like the file itself. A tree is refused as a
// whole when it holds one of these (moving the settings folder's parent would move it).

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ordyn_velk/expected.hpp"
#include "ordyn_velk/tools/outcome.hpp"
#include "ordyn_velk/tools/safe_fs.hpp"

namespace ordyn_velk::tools {

// What a tool is about to do with a path.
enum class Use {
    Read,        // read a file, list a folder
    Change,      // create, write or edit a file, create a folder
    ReadTree,    // copy from: the entry and everything below it is read
    ChangeTree,  // delete, move, copy onto: the entry and everything below it may change
};

class OwnFiles {
  public:
    // The app's files as the environment and the working folder name them at
    // this moment.
    static OwnFiles current();

    // Why `resolved` (a path from the sandbox resolver) may not be used so;
    // nullopt when it may.
    std::optional<std::string> refusal(const std::filesystem::path& resolved, Use use) const;
    // The same as a tool error.
    Expected<void, ToolError> check(const std::filesystem::path& resolved, Use use) const;

    // True when a folder met during a walk is one of the app's own (a walk
    // that lists does not descend into it).
    bool is_own_folder(const struct stat& st) const;
    // True when an opened or walked file is one of the app's own files under
    // any name (a hard link to it): it is neither read nor copied.
    bool is_own_file(const struct stat& st) const;
    // The refusal for copying from `dir` when a file below it (another name
    // of one of the app's files) may not be read; looked for before the copy
    // starts, so that a refused copy leaves nothing behind.
    std::optional<std::string> tree_refusal(const std::filesystem::path& dir) const;

    // Where a path is: the identities of its existing folders from "/" down
    // to the deepest existing entry, then the names below that do not exist.
    struct Location {
        std::vector<safe_fs::FileId> chain;
        std::vector<std::string> missing;
    };

  private:
    enum class Kind { Env, App };
    struct Area {
        Location where;
        std::filesystem::path path;
        Kind kind;
        const char* label;
        bool scratch_allowed;  // the client home: its agents folder is the agents'
    };
    void add(const std::filesystem::path& path, Kind kind, const char* label,
             bool scratch_allowed = false);

    // The identities of every file in the app's folders (the agents'
    // scratch folders aside) and of the log files.
    void collect_files();

    std::vector<Area> areas_;
    std::optional<Location> scratch_;
    std::vector<safe_fs::FileId> files_;
};

}  // namespace ordyn_velk::tools
