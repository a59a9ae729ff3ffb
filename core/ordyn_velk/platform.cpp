#include "ordyn_velk/platform.hpp"

#if defined(__linux__)
#include <malloc.h>
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

extern char** environ;

namespace ordyn_velk::platform {
namespace {

std::mutex g_launcher_mutex;
Launcher g_launcher;

// The termination watch: the handler only sets the flag and writes a byte
// to the pipe (both safe in a signal handler); the watcher thread does the
// rest.
std::atomic<bool> g_termination{false};
int g_termination_pipe[2] = {-1, -1};
std::mutex g_wake_mutex;
std::function<void()> g_wake;

void on_termination_signal(int signo) {
    const int saved = errno;
    if (g_termination.exchange(true)) {
        // Asked twice: the window did not close in time; end as the signal would.
        ::signal(signo, SIG_DFL);
        ::raise(signo);
    }
    const char byte = 1;
    (void)!::write(g_termination_pipe[1], &byte, 1);
    errno = saved;
}

void watch_termination_pipe() {
    char byte = 0;
    while (true) {
        const ssize_t n = ::read(g_termination_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::function<void()> wake;
        {
            std::lock_guard lock(g_wake_mutex);
            wake = g_wake;
        }
        if (wake) wake();
    }
}

std::optional<std::string> env_text(const char* key) {
    const char* v = std::getenv(key);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// Starts the process and hands its outcome to `done` from a thread of its
// own once it has exited (which also reaps it: no zombie is left behind).
bool spawn_watched(const std::vector<std::string>& args, Sender<OpenResult> done) {
    if (args.empty()) return false;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    std::thread([pid, name = args[0], done = std::move(done)]() mutable {
        int status = 0;
        pid_t got = -1;
        do {
            got = waitpid(pid, &status, 0);
        } while (got < 0 && errno == EINTR);
        OpenResult result;
        if (got < 0) {
            // Reaped elsewhere: nothing is known against it.
        } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            result =
                unexpected(name + " exited with status " + std::to_string(WEXITSTATUS(status)));
        } else if (WIFSIGNALED(status)) {
            result = unexpected(name + " was ended by signal " + std::to_string(WTERMSIG(status)));
        }
        (void)done.send(std::move(result));
    }).detach();
    return true;
}

}  // namespace

std::string_view os_name() {
#if defined(__APPLE__)
    return "macos";
#elif defined(__linux__)
    return "linux";
#else
    return "unknown";
#endif
}

std::string_view arch_name() {
#if defined(__aarch64__) || defined(__arm64__)
    return "aarch64";
#elif defined(__x86_64__)
    return "x86_64";
#else
    return "unknown";
#endif
}

std::optional<std::filesystem::path> home_dir() {
    if (auto h = env_text("HOME")) return std::filesystem::path(*h);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) {
        return std::filesystem::path(pw->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> settings_dir() {
#if defined(__APPLE__)
    auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / "Library" / "Application Support" / "ordyn-velk";
#else
    if (auto x = env_text("XDG_CONFIG_HOME"); x && std::filesystem::path(*x).is_absolute()) {
        return std::filesystem::path(*x) / "ordyn-velk";
    }
    auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / ".config" / "ordyn-velk";
#endif
}

std::optional<std::filesystem::path> downloads_dir() {
#if !defined(__APPLE__)
    if (auto x = env_text("XDG_DOWNLOAD_DIR"); x && std::filesystem::path(*x).is_absolute()) {
        return std::filesystem::path(*x);
    }
#endif
    auto home = home_dir();
    if (!home) return std::nullopt;
    return *home / "Downloads";
}

std::filesystem::path temp_dir() {
    std::error_code ec;
    auto p = std::filesystem::temp_directory_path(ec);
    if (ec) return "/tmp";
    return p;
}

bool is_openable_url(std::string_view url) {
    auto starts_with_ci = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        }
        return true;
    };
    const size_t scheme = starts_with_ci("https://") ? 8 : starts_with_ci("http://") ? 7 : 0;
    if (scheme == 0 || url.size() == scheme) return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

Receiver<OpenResult> open_url(std::string_view url) {
    auto [tx, rx] = channel<OpenResult>();
    if (!is_openable_url(url)) {
        (void)tx.send(unexpected(
            std::string("refusing to open a link that is not an http or https address")));
        return std::move(rx);
    }
#if defined(__APPLE__)
    std::vector<std::string> argv{"open", std::string(url)};
#else
    std::vector<std::string> argv{"xdg-open", std::string(url)};
#endif
    Launcher launcher;
    {
        std::lock_guard lock(g_launcher_mutex);
        launcher = g_launcher;
    }
    if (launcher) {
        (void)tx.send(launcher(argv) ? OpenResult{} : unexpected("could not start " + argv[0]));
    } else if (!spawn_watched(argv, tx)) {
        (void)tx.send(unexpected("could not start " + argv[0]));
    }
    return std::move(rx);
}

void set_launcher_for_tests(Launcher launcher) {
    std::lock_guard lock(g_launcher_mutex);
    g_launcher = std::move(launcher);
}

int open_directory_nofollow(int dir_fd, const char* name, bool search_only) {
    int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (search_only) {
#if defined(O_PATH)
        flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#elif defined(O_SEARCH)
        flags = O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif
    }
    int fd = -1;
    do {
        fd = ::openat(dir_fd, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int open_directory_beneath(int dir_fd, const char* path, bool search_only) {
#if defined(__linux__) && defined(SYS_openat2)
    // struct open_how of <linux/openat2.h>, spelled out so that older headers build.
    struct {
        std::uint64_t flags;
        std::uint64_t mode;
        std::uint64_t resolve;
    } how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (search_only) how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    constexpr std::uint64_t kResolveNoSymlinks = 0x04, kResolveBeneath = 0x08;
    how.resolve = kResolveNoSymlinks | kResolveBeneath;
    long fd = -1;
    do {
        fd = ::syscall(SYS_openat2, dir_fd, path, &how, sizeof how);
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    // A kernel too old for it, or a filter that forbids it: walk instead.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) errno = ENOSYS;
    return static_cast<int>(fd);
#else
    (void)dir_fd;
    (void)path;
    (void)search_only;
    errno = ENOSYS;
    return -1;
#endif
}

bool cloexec_pipe(int fds[2]) {
#if defined(__linux__)
    return ::pipe2(fds, O_CLOEXEC) == 0;
#else
    // No pipe2 here: the flag follows at once. A child another thread starts
    // in that moment could inherit an end, which only delays end-of-file.
    if (::pipe(fds) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (::fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
            const int err = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            errno = err;
            return false;
        }
    }
    return true;
#endif
}

bool file_names_match(std::string_view a, std::string_view b) {
#if defined(__APPLE__)
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
#else
    return a == b;
#endif
}

void watch_termination(std::function<void()> wake) {
    {
        std::lock_guard lock(g_wake_mutex);
        g_wake = std::move(wake);
    }
    static std::once_flag installed;
    std::call_once(installed, [] {
        if (!cloexec_pipe(g_termination_pipe)) return;
        std::thread(watch_termination_pipe).detach();
        struct sigaction action {};
        action.sa_handler = on_termination_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    });
}

bool termination_requested() {
    return g_termination.load();
}

void forbid_inspection() {
#if defined(__linux__)
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

std::uint64_t peak_rss_bytes() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
#if defined(__APPLE__)
    return static_cast<std::uint64_t>(usage.ru_maxrss);  // bytes here
#else
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kibibytes here
#endif
}

bool become_child_subreaper() {
#if defined(__linux__) && defined(PR_SET_CHILD_SUBREAPER)
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
#else
    return false;
#endif
}

namespace {
std::optional<std::filesystem::path> executable_path();
}  // namespace

#if defined(__linux__)
namespace {
// Writes "<id> <id> 1" to a map file of this process, without the allocator.
bool write_id_map(const char* file, unsigned long id) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + id % 10);
        id /= 10;
    } while (id > 0 && n < 23);
    char line[64];
    int at = 0;
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = n - 1; i >= 0; --i)
            line[at++] = digits[i];
        line[at++] = ' ';
    }
    line[at++] = '1';
    line[at++] = '\n';
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t wrote = ::write(fd, line, static_cast<std::size_t>(at));
    const int err = wrote < 0 ? errno : EIO;
    ::close(fd);
    if (wrote == at) return true;
    errno = err;
    return false;
}
}  // namespace
#endif

Isolation isolate_future_children(int* map_error) {
#if defined(__linux__) && defined(CLONE_NEWPID) && defined(CLONE_NEWNS)
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) == 0) return Isolation::Isolated;
    // Without the right to, a user namespace of our own gives it, with the
    // user's own ids mapped to themselves: the command sees its user, its
    // group and its home as they are. Only one id of each can be mapped
    // without a privileged helper; other groups show as the overflow group.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0) return Isolation::Unavailable;
    const int fd = ::open("/proc/self/setgroups", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        [[maybe_unused]] const auto n = ::write(fd, "deny", 4);
        ::close(fd);
    }
    if (!write_id_map("/proc/self/uid_map", uid) || !write_id_map("/proc/self/gid_map", gid)) {
        if (map_error) *map_error = errno;
        return Isolation::IdsUnmapped;
    }
    return Isolation::Isolated;
#else
    (void)map_error;
    return Isolation::Unavailable;
#endif
}

int private_mounts_and_own_proc() {
#if defined(__linux__)
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        return errno;
    return 0;
#else
    return ENOSYS;
#endif
}

std::optional<std::string> own_executable_for_exec() {
#if defined(__linux__)
    if (::access("/proc/self/exe", X_OK) == 0) return std::string("/proc/self/exe");
#endif
    const auto exe = executable_path();
    if (!exe) return std::nullopt;
    return exe->string();
}

void die_with_parent() {
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
#endif
}

int list_own_children(int* out, int capacity) {
#if defined(__linux__)
    // "/proc/self/task/<pid>/children", built without the allocator.
    char path[64] = "/proc/self/task/";
    char digits[16];
    int n = 0;
    for (long pid = ::getpid(); pid > 0 && n < 15; pid /= 10)
        digits[n++] = static_cast<char>('0' + pid % 10);
    std::size_t at = 16;
    while (n > 0)
        path[at++] = digits[--n];
    for (const char c : std::string_view("/children"))
        path[at++] = c;
    path[at] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    int count = 0;
    long value = -1;
    char buf[512];
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buf[i] >= '0' && buf[i] <= '9') {
                value = (value < 0 ? 0 : value * 10) + (buf[i] - '0');
            } else if (value >= 0) {
                if (count < capacity) out[count++] = static_cast<int>(value);
                value = -1;
            }
        }
    }
    if (value >= 0 && count < capacity) out[count++] = static_cast<int>(value);
    ::close(fd);
    return count;
#else
    (void)out;
    (void)capacity;
    return -1;
#endif
}

void close_descriptors_from(int first) {
#if defined(__linux__) && defined(SYS_close_range)
    if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) return;
#endif
    long max = ::sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = first; fd < max; ++fd)
        ::close(fd);
}

void prepare_for_filling(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Whole pages inside the buffer only: the advice applies to every page
    // it touches.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    if (end <= begin) return;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
#else
    (void)data;
    (void)size;
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ORDYN_START_UP_HEAP 1
#endif

namespace {
// The block at the top of the reserved stretch: while it is taken, the free
// stretch below it cannot be trimmed away.
void* g_start_up_top = nullptr;
}  // namespace

void reserve_start_up_heap(std::size_t bytes) {
#if defined(ORDYN_START_UP_HEAP)
    if (g_start_up_top || bytes == 0) return;
    // From here on requests below 4 MiB come from the heap, as they would
    // after the first large block any program frees (glibc then raises its
    // mapping threshold to that block's size). Left to itself glibc would
    // also keep up to twice that free at the top of every arena, and a trim
    // asked for returns only the main arena's: the arenas of the other
    // threads (the worker's parsing, the GL driver's threads, the font
    // bake) kept megabytes free and resident for the rest of the run. With
    // both thresholds set, each arena gives back what lies free at its top
    // beyond 2 MiB whenever a block next to it is freed (less would have
    // the heap's top given back and taken again between frames).
    constexpr std::size_t kBlock = std::size_t{4} << 20;
    constexpr std::size_t kKeptAtArenaTop = std::size_t{2} << 20;
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kBlock));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptAtArenaTop));
    constexpr std::size_t kStep = kBlock - 64 * 1024;
    constexpr int kMaxSteps = 64;
    void* steps[kMaxSteps] = {};
    auto* const begin = static_cast<char*>(::sbrk(0));
    int taken = 0;
    for (std::size_t got = 0; got < bytes && taken < kMaxSteps; got += kStep)
        steps[taken++] = std::malloc(kStep);
    g_start_up_top = std::malloc(64);
    auto* const end = static_cast<char*>(::sbrk(0));
    // Freed together they make one free stretch, which later requests are
    // carved from; the small block above keeps the heap from shrinking.
    for (int i = 0; i < taken; ++i)
        std::free(steps[i]);
    if (begin == reinterpret_cast<char*>(-1) || end <= begin) return;
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kHuge - 1) & ~(kHuge - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(end) & ~(kHuge - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)bytes;
#endif
}

void end_start_up_heap() {
#if defined(ORDYN_START_UP_HEAP)
    if (!g_start_up_top) return;
    std::free(g_start_up_top);
    g_start_up_top = nullptr;
    ::malloc_trim(0);
#endif
}

namespace {

std::optional<std::filesystem::path> executable_path() {
#if defined(__APPLE__)
    char buf[PATH_MAX];
    std::uint32_t size = sizeof buf;
    if (::_NSGetExecutablePath(buf, &size) != 0) return std::nullopt;
    char real[PATH_MAX];
    if (!::realpath(buf, real)) return std::nullopt;
    return std::filesystem::path(real);
#else
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p;
#endif
}

}  // namespace

Expected<void*, std::string> load_own_module(std::string_view name, const char* symbol) {
    const auto exe = executable_path();
    if (!exe) return unexpected(std::string("the program's own folder is unknown"));
#if defined(__APPLE__)
    const char* suffix = ".dylib";
#else
    const char* suffix = ".so";
#endif
    const auto path = exe->parent_path() / ("lib" + std::string(name) + suffix);
    auto handle = load_system_library(path.string());
    if (!handle) return unexpected(std::move(handle.error()));
    void* entry = library_symbol(*handle, symbol);
    if (!entry) return unexpected(path.string() + " has no " + symbol);
    return entry;
}

std::string_view http_library_name() {
#if defined(__APPLE__)
    return "libcurl.4.dylib";
#else
    return "libcurl.so.4";
#endif
}

Expected<void*, std::string> load_system_library(std::string_view file_name) {
    const std::string name(file_name);
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return unexpected("cannot load " + name + (why ? std::string(": ") + why : std::string()));
    }
    return handle;
}

void* library_symbol(void* library, const char* symbol) {
    return library ? ::dlsym(library, symbol) : nullptr;
}

}  // namespace ordyn_velk::platform
