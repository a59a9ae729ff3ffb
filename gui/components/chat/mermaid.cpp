/*
 * Renders Mermaid diagram sources to PNG pictures by running an outside program on one background
 * thread, and runs such programs under a time limit. Callers on any thread use diagram() or
 * availability(): a source seen for the first time, or the first availability query, is queued as
 * a Job and answered at once with Pending or Unknown. The worker thread is started by the first
 * enqueue. It takes jobs in order, runs the version probe or render() through the options' runner,
 * and records each outcome in the maps guarded by mutex_. Each outcome also bumps generation_, so
 * callers can tell that their prepared text is stale. picture() then hands out the decoded image
 * by its png path.
 */
#include "components/chat/mermaid.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "ordyn_velk/fnv1a.hpp"
#include "ordyn_velk/url.hpp"

// The environment of this process, passed unchanged to the spawned program.
extern char** environ;

namespace ordyn_gui::components::chat {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Asks the process to end first: the renderer's browser runs in a session
// of its own, out of reach of the group's kill, and only the renderer can
// end it (puppeteer does so on SIGTERM). What is still there after the
// grace period is killed.
void end_process(pid_t pid, std::chrono::milliseconds grace) {
    // The process itself too, in case it left its group.
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    // Watched without reaping it: while its zombie lasts, the group's id
    // cannot pass to an unrelated process before the kill below.
    const auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        siginfo_t info{};
        // WNOWAIT leaves the exited child unreaped. The loop stops early once the child has
        // exited, or on any error other than EINTR.
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((r == 0 && info.si_pid == pid) || (r < 0 && errno != EINTR)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Whatever of the group is left, then the leader is reaped.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    // A blocking wait, retried on EINTR, so the child is always reaped before returning.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// The work directory, made private to this user. A directory someone else
// owns, or a symbolic link in its place, is not used.
bool ensure_private_dir(const fs::path& dir) {
    std::error_code ec;
    // Errors are ignored here. The lstat below decides, and because lstat does not follow links, a
    // symbolic link fails the S_ISDIR test.
    fs::create_directories(dir, ec);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // Only the mode is tightened, for example from 0755 to 0700; ownership was already checked
    // above.
    if ((st.st_mode & 0777) != 0700) ::chmod(dir.c_str(), 0700);
    return true;
}

std::optional<std::vector<std::uint8_t>> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Reads the whole file; an empty file gives an empty vector, not nullopt.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string diagram_key(std::string_view source) {
    // Sixteen hex digits plus the terminator fill the 17 bytes exactly.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx",
                  static_cast<unsigned long long>(ordyn_velk::fnv1a(source)));
    return buf;
}

std::optional<int> run_program(const std::vector<std::string>& argv,
                               std::chrono::milliseconds timeout, std::stop_token stop,
                               std::chrono::milliseconds grace) {
    if (argv.empty()) return std::nullopt;
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Its own process group, so that a time-out ends what it started too;
    // default signal handling and no blocked signals, whatever this process
    // inherited, so that SIGTERM reaches it.
    ::posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // These four signals are reset to their default action in the child, whatever dispositions
    // this process has.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
        sigaddset(&defaults, sig);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    // The actions and attributes are destroyed before this return, so neither path leaks them.
    if (rc != 0) return std::nullopt;

    const auto deadline = Clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // Only a normal exit yields a status; death by a signal gives nullopt.
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        // EINTR simply loops to the next poll.
        if (r < 0 && errno != EINTR) return std::nullopt;
        // Stop and deadline are checked only between 20 ms polls, so ending can take up to one
        // poll plus the grace period.
        if (stop.stop_requested() || Clock::now() >= deadline) {
            end_process(pid, grace);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

MermaidRenderer::MermaidRenderer(MermaidOptions options) : options_(std::move(options)) {
    // The work directory is fixed once here; later option changes do not move it.
    work_dir_ = options_.work_dir.empty() ? ordyn_velk::url::mermaid_work_dir() : options_.work_dir;
    if (!options_.runner) {
        // The default runner captures stop_grace by value, so it does not depend on options_
        // staying put.
        options_.runner = [grace = options_.stop_grace](const std::vector<std::string>& argv,
                                                        std::chrono::milliseconds timeout,
                                                        std::stop_token stop) {
            return run_program(argv, timeout, std::move(stop), grace);
        };
    }
}

MermaidRenderer::~MermaidRenderer() {
    if (worker_.joinable()) {
        // The stop token interrupts the worker's wait and is passed to any running program, and
        // the loop exits at its next check. Jobs still queued are not run.
        worker_.request_stop();
        wake_.notify_all();
        worker_.join();
    }
}

// The caller holds mutex_, so starting the worker lazily here cannot race with a second enqueue.
void MermaidRenderer::enqueue(Job job) {
    jobs_.push_back(std::move(job));
    if (!worker_.joinable()) {
        worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    wake_.notify_one();
}

MermaidRenderer::Availability MermaidRenderer::availability() {
    std::lock_guard lock(mutex_);
    // The probe is queued at most once per renderer. Until the worker writes its result, callers
    // keep getting Unknown.
    if (!probe_started_) {
        probe_started_ = true;
        enqueue(Job{.probe = true, .source = {}, .key = {}});
    }
    return availability_;
}

MermaidRenderer::Diagram MermaidRenderer::diagram(std::string_view source) {
    std::string key = diagram_key(source);
    std::lock_guard lock(mutex_);
    auto it = diagrams_.find(key);
    if (it == diagrams_.end()) {
        // A Pending entry is inserted before queueing, so later calls with the same source return
        // Pending without queueing again. Sources with equal keys share one entry.
        diagrams_.emplace(key, Entry{});
        enqueue(Job{.probe = false, .source = std::string(source), .key = std::move(key)});
        return {};
    }
    // png_path stays empty unless the state is Ready.
    return {it->second.state, it->second.png_path};
}

std::shared_ptr<const assets::RgbaImage> MermaidRenderer::picture(
    const std::string& png_path) const {
    std::lock_guard lock(mutex_);
    const auto k = key_of_png_.find(png_path);
    if (k == key_of_png_.end()) return nullptr;
    const auto it = diagrams_.find(k->second);
    return it == diagrams_.end() ? nullptr : it->second.image;
}

std::uint64_t MermaidRenderer::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool MermaidRenderer::idle() const {
    std::lock_guard lock(mutex_);
    return jobs_.empty() && !busy_;
}

MermaidRenderer::Counts MermaidRenderer::counts() const {
    std::lock_guard lock(mutex_);
    Counts c;
    for (const auto& [key, e] : diagrams_) {
        switch (e.state) {
            case State::Pending:
                ++c.pending;
                break;
            case State::Ready:
                ++c.ready;
                break;
            case State::Failed:
                ++c.failed;
                break;
        }
    }
    return c;
}

void MermaidRenderer::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // wait returns false only when a stop is requested while the queue is empty, and the
            // thread then ends.
            if (!wake_.wait(lock, stop, [&] { return !jobs_.empty(); })) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // busy_ is set under the same lock as the pop, so idle() never sees an empty queue
            // with no job marked running.
            busy_ = true;
        }
        try {
            if (job.probe) {
                const auto status = options_.runner({options_.program, "--version"},
                                                    options_.version_timeout, stop);
                std::lock_guard lock(mutex_);
                // Yes needs exit status 0. A start failure, a timeout, a stop or a nonzero status
                // all give No.
                availability_ = status && *status == 0 ? Availability::Yes : Availability::No;
                ++generation_;
                busy_ = false;
            } else {
                render(job, stop);
            }
        } catch (...) {
            // A render that throws counts as failed; the task goes on.
            std::lock_guard lock(mutex_);
            // The normal path's bookkeeping was skipped by the throw, so state, generation_ and
            // busy_ are settled here instead.
            if (!job.probe)
                diagrams_[job.key].state = State::Failed;
            else
                availability_ = Availability::No;
            ++generation_;
            busy_ = false;
        }
    }
}

void MermaidRenderer::render(const Job& job, std::stop_token stop) {
    const fs::path mmd = work_dir_ / ("diagram_" + job.key + ".mmd");
    const fs::path png = work_dir_ / ("diagram_" + job.key + ".png");
    // Every exit from render goes through finish, the one place that clears busy_ and bumps
    // generation_ for a render job.
    auto finish = [&](State state, std::shared_ptr<const assets::RgbaImage> image) {
        std::lock_guard lock(mutex_);
        Entry& e = diagrams_[job.key];
        e.state = state;
        if (state == State::Ready) {
            e.png_path = png.string();
            e.image = std::move(image);
            key_of_png_[e.png_path] = job.key;
        }
        ++generation_;
        busy_ = false;
    };
    if (!ensure_private_dir(work_dir_)) return finish(State::Failed, nullptr);
    {
        std::ofstream out(mmd, std::ios::binary | std::ios::trunc);
        if (!out) return finish(State::Failed, nullptr);
        out << job.source;
        if (!out) return finish(State::Failed, nullptr);
    }
    // An old picture must not pass for the result of a failed run.
    std::error_code ec;
    // Removing the picture first means the exists check below reflects only this run.
    fs::remove(png, ec);
    // The picture is drawn on a transparent background, 600 wide.
    const auto status = options_.runner({options_.program, "-i", mmd.string(), "-o", png.string(),
                                         "-b", "transparent", "-w", "600"},
                                        options_.render_timeout, stop);
    if (!status || *status != 0) return finish(State::Failed, nullptr);
    // An exit status of 0 without a picture still counts as failed.
    if (!fs::exists(png, ec)) return finish(State::Failed, nullptr);
    std::shared_ptr<const assets::RgbaImage> image;
    if (auto bytes = read_bytes(png)) {
        if (auto decoded = assets::decode_image(*bytes)) {
            image = std::make_shared<const assets::RgbaImage>(std::move(*decoded));
        }
    }
    // The diagram is marked Ready even when reading or decoding failed; the image is then null,
    // and picture() returns null for it.
    finish(State::Ready, std::move(image));
}

namespace {
std::mutex g_options_mutex;
std::optional<MermaidOptions> g_options;
}  // namespace

MermaidRenderer& mermaid_renderer() {
    // A function-local static: the options are read once, on the first call, and initialization is
    // thread-safe.
    static MermaidRenderer renderer([] {
        std::lock_guard lock(g_options_mutex);
        return g_options.value_or(MermaidOptions{});
    }());
    return renderer;
}

// Takes effect only if called before the first mermaid_renderer() call, because the options are
// read there once.
void configure_mermaid_renderer(MermaidOptions options) {
    std::lock_guard lock(g_options_mutex);
    g_options = std::move(options);
}

}  // namespace ordyn_gui::components::chat
