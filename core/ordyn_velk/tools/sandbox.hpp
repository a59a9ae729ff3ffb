#pragma once
// Turning the path text an agent sent into the absolute path a tool works
// on, and keeping it inside the sandbox root (SANDBOX_ROOT), the per-chat
// folder below it when a chat id is bound, and the allowed directories.
//
// The part of a path that exists is resolved for real, every symbolic link
// followed; what does not exist yet is appended to that as plain names. So
// the result is free of links at the time of the check, and the root is
// resolved the same way, which makes /tmp and its canonical form compare
// equal. Under a root, a ".." after a missing directory is refused, because
// nothing on disk says where it leads. Prefix tests compare whole names.
//
// The check alone cannot stop a link swapped in afterwards; the tools
// therefore reach the resolved path through safe_fs, which refuses links.
//
// A SANDBOX_ROOT that is set but is not UTF-8 refuses every path; paths of
// more than safe_fs::kMaxDepth components are refused too, so no tool builds
// a tree the walking tools refuse.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ordyn_velk/config.hpp"
#include "ordyn_velk/expected.hpp"
#include "ordyn_velk/tools/outcome.hpp"

namespace ordyn_velk::tools {

using PathResult = Expected<std::filesystem::path, ToolError>;

// Resolves `path` for a tool that uses what the path names, following a
// link in its last component too.
PathResult resolve_sandbox_path(std::string_view path, const config::ToolsConfig& config);

// Resolves `path` for a tool that acts on the entry itself (delete, the
// source of a move): a link in the last component is kept as the link.
PathResult resolve_sandbox_entry(std::string_view path, const config::ToolsConfig& config);

// Refuses to delete or move the sandbox root (or the per-chat folder) itself:
// `resolved` came from the resolver, `verb` says what would happen.
Expected<void, ToolError> refuse_the_root_itself(const std::filesystem::path& resolved,
                                                 const config::ToolsConfig& config,
                                                 std::string_view verb);

// An absolute path with every link in the part that exists resolved and
// the rest appended by text ("" after a missing folder drops the name
// before it).
std::filesystem::path resolve_links(const std::filesystem::path& absolute);

// Drops "." and resolves ".." by text alone; touches nothing on disk.
std::filesystem::path normalize_lexically(const std::filesystem::path& path);

// True when `base` is a whole-name prefix of `path` (/a/bc is not under
// /a/b); every path starts with the empty path.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& base);

// Binds a chat id to the current thread for the scope, which narrows the
// root to a per-chat folder. Nothing in the application binds one today.
class ScopedChatId {
  public:
    explicit ScopedChatId(std::string chat_id);
    ~ScopedChatId();
    ScopedChatId(const ScopedChatId&) = delete;
    ScopedChatId& operator=(const ScopedChatId&) = delete;

  private:
    std::optional<std::string> previous_;
};

// The chat id bound to the current thread, if any (to bind it again on a
// thread that runs a call for this one).
std::optional<std::string> bound_chat_id();

// The folder name of a chat id: every character other than an ASCII letter,
// digit or "-" becomes one "_".
std::string chat_dir_name(std::string_view chat_id);

// Runs after every successful resolution, before the tool uses the path:
// lets tests change the disk between the check and the use.
void set_resolve_hook_for_tests(std::function<void(const std::filesystem::path&)> hook);

}  // namespace ordyn_velk::tools
