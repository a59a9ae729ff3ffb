#include "ordyn_velk/tools/shell.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ordyn_velk/console.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/tools/params.hpp"
#include "ordyn_velk/tools/safe_fs.hpp"
#include "ordyn_velk/tools/sandbox.hpp"
#include "ordyn_velk/tools/shell_supervisor.hpp"
#include "ordyn_velk/tools/text.hpp"

extern char** environ;

namespace ordyn_velk::tools {
using nlohmann::json;
using params::exec_error;
using safe_fs::error_text;
using safe_fs::Fd;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kMetacharacters = "\n$&();<>|`";
// The app's own secrets never reach the child.
constexpr std::array<std::string_view, 3> kHiddenVariables = {
    "DISCORD_BOT_TOKEN", "TELEGRAM_BOT_TOKEN", "SLACK_BOT_TOKEN"};
constexpr std::size_t kReadChunk = 64 * 1024;

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first word of the command (after leading white space) and its name.
std::pair<std::string, std::string> first_word(std::string_view command) {
    auto is_space_at = [&](std::size_t i, std::size_t& len) {
        return text::is_unicode_space(text::decode_one(command.substr(i), len));
    };
    std::size_t i = 0, len = 0;
    while (i < command.size() && is_space_at(i, len))
        i += len;
    std::size_t end = i;
    while (end < command.size() && !is_space_at(end, len))
        end += len;
    std::string word(command.substr(i, end - i));

    // The last component when it is a name ("/usr/bin/git" gives "git").
    std::string_view trimmed = word;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    const auto slash = trimmed.rfind('/');
    const std::string_view last =
        slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    const bool is_name = !last.empty() && last != "." && last != ".." && last != "/";
    return {word, is_name ? std::string(last) : word};
}

std::optional<std::string> check_allowed(std::string_view command,
                                         const std::vector<std::string>& allowed) {
    if (allowed.empty()) return std::nullopt;
    if (const auto pos = command.find_first_of(kMetacharacters); pos != std::string_view::npos) {
        return fmt::format(
            "command contains disallowed shell metacharacter '{}' (not permitted when "
            "allowed_commands is set)",
            command[pos]);
    }
    const auto [word, name] = first_word(command);
    const bool listed = std::any_of(allowed.begin(), allowed.end(),
                                    [&name = name, &word = word](const std::string& entry) {
                                        return entry == name || entry == word;
                                    });
    if (!listed) return fmt::format("command '{}' is not in the allowed commands list", name);
    return std::nullopt;
}

// One output stream: decoded as it arrives, counted whole, kept only as far
// as the result can use it.
class Collector {
  public:
    explicit Collector(std::size_t cap)
        : cap_(cap), keep_(cap > SIZE_MAX - 4 ? SIZE_MAX : cap + 4) {}

    void feed(std::string_view bytes) {
        scratch_.clear();
        decoder_.feed(bytes, scratch_);
        take(scratch_);
    }
    void finish() {
        scratch_.clear();
        decoder_.finish(scratch_);
        take(scratch_);
    }
    std::uint64_t length() const { return length_; }
    bool truncated() const { return length_ > cap_; }
    std::string text() const {
        if (!truncated()) return kept_;
        std::size_t cut = cap_;
        while (cut > 0 && is_continuation(kept_[cut]))
            --cut;
        return kept_.substr(0, cut) + "...(truncated)";
    }

  private:
    void take(std::string_view decoded) {
        length_ += decoded.size();
        if (kept_.size() < keep_) kept_.append(decoded.substr(0, keep_ - kept_.size()));
    }

    std::size_t cap_;
    std::size_t keep_;
    text::LossyDecoder decoder_;
    std::string scratch_;
    std::string kept_;
    std::uint64_t length_ = 0;
};

std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        const std::string_view key = entry.substr(0, entry.find('='));
        if (std::find(kHiddenVariables.begin(), kHiddenVariables.end(), key) !=
            kHiddenVariables.end())
            continue;
        env.emplace_back(entry);
    }
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts)
        out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// The shell program found on PATH (as execvp would look), or nullopt.
std::optional<std::string> find_shell() {
    const char* path = std::getenv("PATH");
    const std::string_view dirs = path ? path : "/bin:/usr/bin";
    std::size_t i = 0;
    while (i <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', i), dirs.size());
        const std::string_view dir = end > i ? dirs.substr(i, end - i) : ".";
        const std::string candidate = std::string(dir) + "/sh";
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        i = end + 1;
    }
    return std::nullopt;
}

struct Pipe {
    Fd read;
    Fd write;
};

std::optional<Pipe> make_pipe() {
    int fds[2];
    if (!platform::cloexec_pipe(fds)) return std::nullopt;
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

}  // namespace

ToolResult shell_exec(const json& args, const config::ToolsConfig& config, std::stop_token stop) {
    constexpr std::uint64_t kMaxSecs = 10ULL * 365 * 24 * 3600;  // beyond any real wait
    ShellTiming timing;
    timing.timeout = std::chrono::seconds(std::min(config.shell_timeout_secs, kMaxSecs));
    return shell_exec(args, config, timing, std::move(stop));
}

ToolResult shell_exec(const json& args, const config::ToolsConfig& config,
                      const ShellTiming& timing, std::stop_token stop) {
    const auto command = params::string(args, "command");
    if (!command) return exec_error("missing 'command' param");
    if (auto refused = check_allowed(*command, config.allowed_commands))
        return exec_error(std::move(*refused));

    auto failed = [](int err) {
        return exec_error(fmt::format("failed to execute command: {}", error_text(err)));
    };

    Fd work_dir;
    std::string work_dir_path;
    if (const auto dir = params::string(args, "working_dir")) {
        auto resolved = resolve_sandbox_path(*dir, config);
        if (!resolved) return unexpected(std::move(resolved).error());
        auto opened = safe_fs::open_dir(*resolved, false);
        if (!opened) return failed(opened.error());
        work_dir = std::move(*opened);
        work_dir_path = resolved->string();
    }

    const auto program = find_shell();
    if (!program) return failed(ENOENT);
    auto out = make_pipe();
    if (!out) return failed(errno);
    auto err = make_pipe();
    if (!err) return failed(errno);
    // Readable once the user stops the call.
    auto stopped = make_pipe();
    if (!stopped) return failed(errno);
    std::stop_callback on_stop(stop, [fd = stopped->write.get()] {
        const char byte = 0;
        [[maybe_unused]] const auto n = ::write(fd, &byte, 1);
    });

    std::vector<std::string> argv_text = {"sh", "-c", *command};
    std::vector<std::string> env_text = child_environment();
    auto argv = c_strings(argv_text);
    auto envp = c_strings(env_text);
    CommandPlan plan{program->c_str(),
                     argv.data(),
                     envp.data(),
                     out->write.get(),
                     err->write.get(),
                     work_dir.valid() ? work_dir.get() : -1,
                     timing.kill_grace,
                     timing.own_namespace,
                     work_dir.valid() ? work_dir_path.c_str() : nullptr};
    auto started = SupervisedCommand::start(plan);
    out->write = Fd();
    err->write = Fd();
    if (!started) return failed(started.error());
    SupervisedCommand& run = *started;

    const auto deadline = Clock::now() + timing.timeout;
    auto ended_early = [&](ToolResult result, bool at_once = false) {
        out->read = Fd();
        err->read = Fd();
        run.finish(at_once);
        return result;
    };
    // The supervisor is checked this often while nothing else happens.
    constexpr std::int64_t kCheckMs = 100;

    Collector stdout_text(config.max_output_bytes);
    Collector stderr_text(config.max_output_bytes);
    std::vector<char> buf(kReadChunk);
    bool out_open = true, err_open = true;
    // One read of stream i (0: out, 1: err); false when nothing more is
    // there for now.
    auto read_some = [&](int i) {
        Collector& sink = i == 0 ? stdout_text : stderr_text;
        bool& open = i == 0 ? out_open : err_open;
        const int fd = i == 0 ? out->read.get() : err->read.get();
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n > 0) {
            sink.feed(std::string_view(buf.data(), static_cast<std::size_t>(n)));
            return true;
        }
        if (n < 0 && errno == EINTR) return true;
        if (n == 0 || errno != EAGAIN) open = false;
        return false;
    };
    // The call lasts as long as the shell: once it has exited, what it left
    // in the background (a server it started, holding the pipes open) is
    // ended below, and its output so far is the result.
    while (!run.settled() || ((out_open || err_open) && !run.wait_status())) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return ended_early(
                exec_error(fmt::format("command timed out after {}s", config.shell_timeout_secs)));
        }
        pollfd fds[4] = {{out_open ? out->read.get() : -1, POLLIN, 0},
                         {err_open ? err->read.get() : -1, POLLIN, 0},
                         {run.settled() ? -1 : run.report_fd(), POLLIN, 0},
                         {stopped->read.get(), POLLIN, 0}};
        const int ready =
            ::poll(fds, 4, static_cast<int>(std::min<std::int64_t>(left.count(), kCheckMs)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return ended_early(failed(errno));
        }
        if (fds[3].revents != 0)
            return ended_early(exec_error("command stopped by the user"), /*at_once=*/true);
        // A command that stopped or killed its supervisor would otherwise
        // hold the call until the time-out, and the supervisor forever. A
        // supervisor that could not start the command (or map the ids) ends
        // at once too: what it said before it went is in the report pipe.
        if (const auto lost = run.supervisor_lost()) {
            run.read_reports();
            if (!run.start_error() && !run.unmapped_error()) {
                return ended_early(exec_error(fmt::format(
                    "failed to execute command: the command {} its supervisor; everything it "
                    "started in its process group was ended",
                    *lost == SupervisorLoss::Stopped ? "stopped" : "killed")));
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0) read_some(i);
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) run.read_reports();
    }
    // Ends whatever the command left running, now that it is done.
    run.finish();
    // What was written up to then is still in the pipes; everything that
    // could hold them open has ended, so this reaches their end (or, for a
    // process the system could not end, what is there now).
    for (int i = 0; i < 2; ++i) {
        while ((i == 0 ? out_open : err_open) && read_some(i)) {
        }
    }
    stdout_text.finish();
    stderr_text.finish();
    if (const auto why = run.unmapped_error()) {
        // Never as the overflow user: the command runs again without a
        // namespace (as where the system has none), and the log says why.
        console("ordyn_velk::tools::shell")
            ->warn(
                "cannot map the user's ids into the shell call's own namespace ({}); the "
                "command runs without one",
                error_text(*why));
        ShellTiming plain = timing;
        plain.own_namespace = false;
        return shell_exec(args, config, plain, std::move(stop));
    }
    if (const auto why = run.own_proc_error()) {
        static std::atomic<bool> said{false};
        if (!said.exchange(true)) {
            console("ordyn_velk::tools::shell")
                ->warn("shell calls see the machine's /proc: mounting one of their own failed ({})",
                       error_text(*why));
        }
    }
    if (run.start_error()) return failed(*run.start_error());
    if (!run.wait_status()) {
        return exec_error(
            "failed to execute command: the command killed its supervisor; everything it started "
            "in its process group was ended");
    }
    const int status = *run.wait_status();

    json data = json::object();
    data["exit_code"] = WIFEXITED(status) ? json(WEXITSTATUS(status)) : json(nullptr);
    data["stdout"] = stdout_text.text();
    data["stderr"] = stderr_text.text();
    data["stdout_truncated"] = stdout_text.truncated();
    data["stderr_truncated"] = stderr_text.truncated();
    data["stdout_bytes"] = stdout_text.length();
    data["stderr_bytes"] = stderr_text.length();
    return ToolOutcome::ok(std::move(data));
}

}  // namespace ordyn_velk::tools
