#pragma once
// Every difference between the operating systems the program runs on lives
// here: opening links, the per-user folders, and the build's own names.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::platform {

// "macos" or "linux" (the build's operating system), and "aarch64" / "x86_64".
std::string_view os_name();
std::string_view arch_name();

// The user's home directory: HOME first, then the password database.
std::optional<std::filesystem::path> home_dir();

// The folder of the program's own settings and session files:
// ~/Library/Application Support/ordyn-velk on macOS, the XDG config folder
// (XDG_CONFIG_HOME or ~/.config) plus ordyn-velk elsewhere.
std::optional<std::filesystem::path> settings_dir();

// The user's Downloads folder (XDG_DOWNLOAD_DIR when set), and the
// temporary folder.
std::optional<std::filesystem::path> downloads_dir();
std::filesystem::path temp_dir();

// What became of an address handed to the opener: opened, or why not.
using OpenResult = Expected<void, std::string>;

// Hands an http or https address to the system's opener (`open` on macOS,
// `xdg-open` elsewhere) as one argument: no shell is involved and the
// child's standard streams go to /dev/null. Anything else is refused with a
// one-line reason. The answer comes on the returned channel, never blocking
// the caller: at once for a refused address or an opener that cannot be
// started, else when the opener exits (a thread of its own waits for it),
// a non-zero exit being a failure ("xdg-open exited with status 4"). An
// opener may stay with the browser it started: a caller that cannot wait
// long takes silence as opened. Dropping the channel is fine.
Receiver<OpenResult> open_url(std::string_view url);

// True when the address starts with "http://" or "https://" (scheme letters
// in any case) and holds no control characters or blanks.
bool is_openable_url(std::string_view url);

// Starts a detached process from argv (argv[0] looked up on PATH); tests
// replace it to see what would run. A process it reports started counts as
// one that exited at once with status 0.
using Launcher = std::function<bool(const std::vector<std::string>& argv)>;
void set_launcher_for_tests(Launcher launcher);

// Opens `name` inside the directory `dir_fd` as a directory without
// following a symbolic link there. With `search_only` a directory the user
// may enter but not list opens too (such a handle only serves as the base of
// further *at calls). Returns the descriptor, or -1 with errno set.
int open_directory_nofollow(int dir_fd, const char* name, bool search_only);

// Opens the relative path `path` below `dir_fd` as a directory in one step,
// refusing any symbolic link and any way out of `dir_fd` (Linux openat2).
// -1 with errno ENOSYS where the system cannot: the caller then walks the
// path one name at a time with open_directory_nofollow.
int open_directory_beneath(int dir_fd, const char* path, bool search_only);

// A pipe whose two ends close on exec; false with errno set on failure.
bool cloexec_pipe(int fds[2]);

// Whether two names in one folder may name the same entry: equal bytes, or
// (on macOS, whose volumes usually ignore case) equal but for ASCII case.
bool file_names_match(std::string_view a, std::string_view b);

// Turns a request to end the program (SIGTERM) into a request to close its
// window, so that it ends as a close does: from then on
// termination_requested() is true, and `wake` runs on a thread of its own
// (an event loop may be asleep waiting for input). A second request ends
// the process at once, as the signal would have. Calling it again replaces
// `wake`; an empty one stops the waking (before the event loop goes).
void watch_termination(std::function<void()> wake);
bool termination_requested();

// Keeps other processes of the same user from reading this process's memory
// and environment through /proc or a debugger (Linux: not dumpable). Nothing
// happens elsewhere (macOS does not let them read it without a debugging
// entitlement in the first place).
void forbid_inspection();

// The process's peak resident memory so far, in bytes (0 when unknown).
std::uint64_t peak_rss_bytes();

// For the shell supervisor (started between a fork of the app and an exec,
// or in the program it then executes): these only make system calls, so
// they are safe between fork and exec.
//
// Makes this process the reaper of its orphaned descendants (Linux); false
// where the system has no such thing.
bool become_child_subreaper();
// Writes the ids of this process's own children (of its calling thread) into
// `out`; the number written, or -1 where they cannot be listed.
int list_own_children(int* out, int capacity);
// Closes every descriptor from `first` on.
void close_descriptors_from(int first);
// What isolate_future_children achieved.
enum class Isolation {
    // No namespace: the system offers none, or refuses it.
    Unavailable,
    // The children get a process-id and a mount namespace of their own.
    Isolated,
    // A user namespace was made but the user's own ids could not be mapped
    // into it: this process can no longer leave it, and a command started
    // from it would run as the overflow user ("nobody"). `map_error` says why.
    IdsUnmapped,
};
// Puts the children this process starts from now on into a process-id
// namespace of their own, and this process and its children into a mount
// namespace of their own (Linux; through a user namespace when the process
// may not make them otherwise, the user's user and group ids mapped to
// themselves inside). The first child is the process-id namespace's init:
// nothing inside can stop or kill it, nothing inside can leave, and when it
// ends the system ends everything still inside. The maps of a user namespace
// can only be written by a process that is dumpable: a freshly executed
// program, not a fork of one that called forbid_inspection.
Isolation isolate_future_children(int* map_error);
// For the init of such a namespace: keeps every mount made from here on
// inside the mount namespace (propagation private) and mounts a /proc of the
// namespace's own over the machine's, so that nothing inside sees the
// processes outside. 0, or the errno of the step that failed.
int private_mounts_and_own_proc();
// The path under which this program's own executable can be started again
// (Linux: /proc/self/exe, the file running now even when it was replaced or
// removed since); nullopt when it cannot be named.
std::optional<std::string> own_executable_for_exec();
// Ends this process when its parent ends (Linux); nothing elsewhere.
void die_with_parent();

// Readies a large buffer that is about to be filled: backed by huge pages
// where the system can, and mapped in with one call rather than a fault per
// page on first write (Linux; each fault costs far more than the bytes it
// maps). Only a hint; nothing happens elsewhere or when it is refused.
void prepare_for_filling(void* data, std::size_t size);

// Hands memory the allocator keeps free back to the system (glibc:
// malloc_trim), after a large load or release. Nothing happens elsewhere.
void release_free_memory();

// Start-up touches some tens of megabytes of fresh heap (the toolkit, the
// GL driver and its shader compiler, the fonts): on Linux with glibc the
// heap is grown once by `bytes` and the system advised to back that stretch
// with huge pages, so that it is mapped in 2 MiB at a time instead of a
// fault per 4 KiB page (on a virtual machine each such fault costs 10-20 us).
// `end_start_up_heap` gives back what start-up left unused. From then on
// every allocator arena, the other threads' too, keeps at most 2 MiB free
// at its top rather than up to 8 MiB for the rest of the run. Only a hint:
// nothing happens elsewhere, under a sanitizer's allocator, or when the
// system refuses it.
void reserve_start_up_heap(std::size_t bytes);
void end_start_up_heap();

// A module of the program's own (a shared library built with it) from the
// folder of the running executable: "ordyn-syntax" is libordyn-syntax.so,
// or .dylib on macOS. The symbol `symbol` of it, or the loader's one-line
// reason why not. The module stays loaded until the process ends.
Expected<void*, std::string> load_own_module(std::string_view name, const char* symbol);

// A library of the system that the program reaches only when it first needs
// it, so that starting costs nothing for it. The HTTP library is libcurl
// (libcurl.so.4; libcurl.4.dylib on macOS).
std::string_view http_library_name();

// Loads a system library by its file name from the loader's usual places,
// and finds its symbols. The library stays loaded until the process ends.
// The error is one line naming the library and the loader's reason.
Expected<void*, std::string> load_system_library(std::string_view file_name);
void* library_symbol(void* library, const char* symbol);

}  // namespace ordyn_velk::platform
