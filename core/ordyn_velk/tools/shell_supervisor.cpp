#include "ordyn_velk/tools/shell_supervisor.hpp"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ordyn_velk/platform.hpp"

namespace ordyn_velk::tools {
namespace {

// What the supervisor tells the app: one record per event.
struct Report {
    int kind;
    int value;
};
constexpr int kStarted = 1;    // value: the command's process id
constexpr int kExited = 2;     // value: its wait status
constexpr int kNoStart = 3;    // value: errno
constexpr int kIsolated = 4;   // value: 1 when the command runs in a namespace of its own
constexpr int kUnmapped = 5;   // value: errno of the user-id map that could not be written
constexpr int kNoOwnProc = 6;  // value: errno of the /proc of its own that could not be mounted

// The first argument of this program when it is started as a supervisor
// (see enter_supervisor_mode), followed by the grace in milliseconds,
// kWithNamespace or not, the working folder's path or kNoDir, the shell
// and its arguments.
constexpr const char* kSupervisorFlag = "--ordyn-velk-shell-supervisor";
constexpr const char* kWithNamespace = "ns";
constexpr const char* kNoDir = "-";
constexpr int kFixedArgs = 5;  // before the shell's path

// What the app writes on the control pipe to end the call without a grace.
constexpr char kAtOnce = 'k';

// How the keeper (see run_keeper) exits when the command stopped or killed
// the supervisor under it; 0 when the supervisor ended the call itself.
constexpr int kLostToStop = 112;
constexpr int kLostToKill = 113;

// Where the supervisor keeps the descriptors it needs.
constexpr int kOutSlot = 3, kErrSlot = 4, kReportSlot = 5, kControlSlot = 6, kDirSlot = 7;
constexpr int kFirstFree = 8;

constexpr int kMaxChildren = 1024;
constexpr std::int64_t kKillFor = 5'000;  // ms of KILL rounds before giving up

int g_wake_fd = -1;  // written on SIGCHLD

void on_child(int) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const auto n = ::write(g_wake_fd, &byte, 1);
    errno = saved;
}

void set_signal(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | (sig == SIGCHLD ? SA_NOCLDSTOP : 0);
    ::sigaction(sig, &action, nullptr);
}

void say(int kind, int value) {
    const Report report{kind, value};
    [[maybe_unused]] const auto n = ::write(kReportSlot, &report, sizeof report);
}

std::int64_t now_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void drain(int fd) {
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

// Moves the descriptors to their slots and closes every other one the app
// had open (sockets, files, the ends of other pipes), so that none stays
// open longer because the supervisor holds a copy.
void keep_only(const int (&fds)[5]) {
    // Standard input and output are never left closed: a pipe made below
    // must not land there.
    for (int std_fd = 0; std_fd <= 2; ++std_fd) {
        if (::fcntl(std_fd, F_GETFD) < 0) ::open("/dev/null", O_RDWR);
    }
    int base = kFirstFree;
    for (const int fd : fds)
        if (fd >= base) base = fd + 1;
    int copies[5];
    for (int i = 0; i < 5; ++i)
        copies[i] = fds[i] >= 0 ? ::fcntl(fds[i], F_DUPFD, base) : -1;
    for (int i = 0; i < 5; ++i) {
        if (copies[i] >= 0)
            ::dup2(copies[i], kOutSlot + i);
        else
            ::close(kOutSlot + i);
    }
    platform::close_descriptors_from(kFirstFree);
}

// Enters the folder `path` names, a name at a time (so a path longer than
// the system takes in one call works too), and checks that it is the one
// `fd` holds; errno on failure (ESTALE when it is another one).
int enter_folder(const char* path, int fd) {
    if (::chdir("/") != 0) return errno;
    char name[NAME_MAX + 1];
    for (const char* at = path; *at;) {
        while (*at == '/')
            ++at;
        std::size_t n = 0;
        while (at[n] && at[n] != '/')
            ++n;
        if (n == 0) break;
        if (n > NAME_MAX) return ENAMETOOLONG;
        std::memcpy(name, at, n);
        name[n] = '\0';
        if (::chdir(name) != 0) return errno;
        at += n;
    }
    struct stat here {
    }, held{};
    if (::stat(".", &here) != 0 || ::fstat(fd, &held) != 0) return errno;
    return here.st_dev == held.st_dev && here.st_ino == held.st_ino ? 0 : ESTALE;
}

// The command itself, in the supervisor's child: its own process group,
// default signals, /dev/null as input, the pipes as output.
[[noreturn]] void run_command(const CommandPlan& plan, int exec_error_fd, bool isolated) {
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN,
                          SIGTTOU, SIGUSR1, SIGUSR2, SIGALRM})
        set_signal(sig, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    auto fail = [&](int err) {
        [[maybe_unused]] const auto n = ::write(exec_error_fd, &err, sizeof err);
        ::_exit(127);
    };
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0) fail(errno);
    if (::dup2(null, STDIN_FILENO) < 0 || ::dup2(kOutSlot, STDOUT_FILENO) < 0 ||
        ::dup2(kErrSlot, STDERR_FILENO) < 0)
        fail(errno);
    if (plan.work_dir_fd >= 0) {
        // In a mount namespace of the call's own the folder is entered by
        // its path: the descriptor belongs to the app's mounts, and ".."
        // from it would lead there (to the machine's /proc among them).
        if (isolated && plan.work_dir_path) {
            if (const int err = enter_folder(plan.work_dir_path, kDirSlot); err != 0) fail(err);
        } else if (::fchdir(kDirSlot) != 0) {
            fail(errno);
        }
    }
    if (::dup2(exec_error_fd, kOutSlot) < 0) fail(errno);
    exec_error_fd = kOutSlot;
    ::fcntl(exec_error_fd, F_SETFD, FD_CLOEXEC);
    platform::close_descriptors_from(kOutSlot + 1);
    ::execve(plan.program, plan.argv, plan.envp);
    fail(errno);
    ::_exit(127);
}

// Reaps every child that has ended; true when none is left.
bool reap(pid_t command, bool& reported) {
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            if (pid == command && !reported) {
                say(kExited, status);
                reported = true;
            }
            continue;
        }
        if (pid < 0 && errno == EINTR) continue;
        return pid < 0;
    }
}

// Ends every process left from the call: the command's group and every
// process that came to the supervisor, TERM first, KILL once the grace is
// over, until none is left.
void end_everything(pid_t command, std::int64_t grace_ms, int wake_fd, bool& reported,
                    bool isolated) {
    const std::int64_t start = now_ms();
    if (isolated) {
        // The namespace's init: -1 is everyone inside but itself, and
        // nothing can have left.
        ::kill(-1, SIGTERM);
        bool killing = false;
        for (;;) {
            if (!killing && now_ms() - start >= grace_ms) {
                killing = true;
                ::kill(-1, SIGKILL);
            }
            if (reap(command, reported)) return;
            // Past this, the system ends what is left when init exits.
            if (now_ms() - start >= grace_ms + kKillFor) return;
            pollfd wake{wake_fd, POLLIN, 0};
            ::poll(&wake, 1, 10);
            drain(wake_fd);
        }
    }
    static int signalled[kMaxChildren];
    int signalled_count = 0;
    auto already = [&](int pid) {
        for (int i = 0; i < signalled_count; ++i)
            if (signalled[i] == pid) return true;
        return false;
    };
    // Without a command (the keeper's sweep) only the children are ended:
    // -(-1) would be everyone.
    if (command > 0) ::kill(-command, SIGTERM);
    for (;;) {
        const bool killing = now_ms() - start >= grace_ms;
        if (killing && command > 0) ::kill(-command, SIGKILL);
        int children[kMaxChildren];
        const int count = platform::list_own_children(children, kMaxChildren);
        for (int i = 0; i < count; ++i) {
            if (!killing && already(children[i])) continue;
            const int sig = killing ? SIGKILL : SIGTERM;
            ::kill(children[i], sig);
            ::kill(-children[i], sig);
            if (!killing && signalled_count < kMaxChildren)
                signalled[signalled_count++] = children[i];
        }
        const bool no_children = reap(command, reported);
        const bool group_gone = command <= 0 || (::kill(-command, 0) != 0 && errno == ESRCH);
        if (no_children && group_gone) return;
        if (now_ms() - start >= grace_ms + kKillFor) return;  // stuck in the kernel
        pollfd wake{wake_fd, POLLIN, 0};
        ::poll(&wake, 1, 10);
        drain(wake_fd);
    }
}

// The supervisor proper: starts the command, reports, and ends everything
// when the app closes the control pipe (at once when it wrote kAtOnce).
[[noreturn]] void run_supervisor(const CommandPlan& plan, bool isolated) {
    if (!isolated) platform::become_child_subreaper();
    say(kIsolated, isolated ? 1 : 0);

    int wake[2];
    int exec_error[2];
    if (!platform::cloexec_pipe(wake) || !platform::cloexec_pipe(exec_error)) {
        say(kNoStart, errno);
        ::_exit(0);
    }
    ::fcntl(wake[0], F_SETFL, O_NONBLOCK);
    ::fcntl(wake[1], F_SETFL, O_NONBLOCK);
    g_wake_fd = wake[1];
    set_signal(SIGCHLD, on_child);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    const pid_t command = ::fork();
    if (command < 0) {
        say(kNoStart, errno);
        ::_exit(0);
    }
    if (command == 0) {
        ::close(exec_error[0]);
        run_command(plan, exec_error[1], isolated);
    }
    ::setpgid(command, command);
    ::close(exec_error[1]);
    ::close(kOutSlot);
    ::close(kErrSlot);
    int err = 0;
    ssize_t got;
    do {
        got = ::read(exec_error[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(exec_error[0]);
    bool reported = false;
    if (got == static_cast<ssize_t>(sizeof err)) {
        int status = 0;
        while (::waitpid(command, &status, 0) < 0 && errno == EINTR) {
        }
        say(kNoStart, err);
        ::_exit(0);
    }
    say(kStarted, command);

    std::int64_t grace = plan.kill_grace.count();
    for (;;) {
        pollfd fds[2] = {{kControlSlot, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno != EINTR) break;
        drain(wake[0]);
        reap(command, reported);
        if (ready > 0 && fds[0].revents != 0) {
            // The app ended the call.
            char byte = 0;
            if (::read(kControlSlot, &byte, 1) == 1 && byte == kAtOnce) grace = 0;
            break;
        }
    }
    end_everything(command, grace, wake[0], reported, isolated);
    ::_exit(0);
}

// Without a namespace the command can stop or kill its supervisor (it is
// the command's parent). The supervisor then runs under a keeper, a reaper
// too, which holds none of the call's pipes and only waits: when the
// supervisor is stopped or killed, what it left comes to the keeper, which
// ends it at once and tells the app by its exit code. When the supervisor
// ends the call itself the keeper finds nothing left (or ends what the
// supervisor could not) and exits 0.
[[noreturn]] void run_keeper(const CommandPlan& plan) {
    platform::become_child_subreaper();
    const pid_t supervisor = ::fork();
    if (supervisor < 0) {
        say(kNoStart, errno);
        ::_exit(0);
    }
    if (supervisor == 0) run_supervisor(plan, false);
    for (int fd = kOutSlot; fd < kFirstFree; ++fd)
        ::close(fd);
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(supervisor, &status, WUNTRACED);
    } while (got < 0 && errno == EINTR);
    int code = 0;
    if (got == supervisor && WIFSTOPPED(status)) {
        ::kill(supervisor, SIGKILL);
        while (::waitpid(supervisor, &status, 0) < 0 && errno == EINTR) {
        }
        code = kLostToStop;
    } else if (got == supervisor && !WIFEXITED(status)) {
        code = kLostToKill;
    }
    bool reported = true;
    end_everything(-1, 0, -1, reported, false);
    ::_exit(code);
}

// The supervisor, in the program executed for it: the call's descriptors are
// in their slots, the environment is the command's. It holds nothing of the
// app (no memory, no token), and being a fresh program it may write the
// maps of a user namespace of its own (a fork of the app, which is not
// dumpable, may not).
[[noreturn]] void supervise(const CommandPlan& plan) {
    // The supervisor outlives the app (a Ctrl-C to its group, a crash) to end
    // what the command left: the app's end of the control pipe closing is
    // the signal.
    for (const int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP})
        set_signal(sig, SIG_IGN);
    if (!plan.own_namespace) run_keeper(plan);
    int map_error = 0;
    switch (platform::isolate_future_children(&map_error)) {
        case platform::Isolation::Unavailable:
            run_keeper(plan);
        case platform::Isolation::IdsUnmapped:
            // Never run the command as the overflow user: the app hears why
            // and decides.
            say(kUnmapped, map_error);
            ::_exit(0);
        case platform::Isolation::Isolated:
            break;
    }

    // The supervisor proper runs as the init of a process-id namespace of
    // its own, where the command cannot stop or kill it and from which
    // nothing escapes; this process only waits for it, outside, where the
    // command cannot reach either. When the app kills this one, the init
    // goes with it, and the system ends everything inside.
    const pid_t init = ::fork();
    if (init < 0) {
        say(kNoStart, errno);
        ::_exit(0);
    }
    if (init == 0) {
        platform::die_with_parent();
        // Mounts the command makes stay in the call and end with it, and it
        // sees no process outside the call (the app among them).
        if (const int err = platform::private_mounts_and_own_proc(); err != 0) say(kNoOwnProc, err);
        run_supervisor(plan, true);
    }
    for (int fd = kOutSlot; fd < kFirstFree; ++fd)
        ::close(fd);
    int status = 0;
    while (::waitpid(init, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(0);
}

// Every program built with the shell tool can serve as its supervisor: the
// app starts itself again with kSupervisorFlag (see SupervisedCommand::start),
// and this runs before anything else of the program does. Starting the app's
// own file means the supervisor always travels with it, is found without
// the search path, and is of the same build as the app that talks to it.
__attribute__((constructor)) void enter_supervisor_mode(int argc, char** argv, char** envp) {
    if (argc <= kFixedArgs + 1 || !argv || std::strcmp(argv[1], kSupervisorFlag) != 0) return;
    char* end = nullptr;
    const long long grace = std::strtoll(argv[2], &end, 10);
    CommandPlan plan{};
    plan.program = argv[5];
    plan.argv = argv + kFixedArgs + 1;
    plan.envp = envp;
    plan.stdout_fd = kOutSlot;
    plan.stderr_fd = kErrSlot;
    plan.work_dir_fd = std::strcmp(argv[4], kNoDir) != 0 ? kDirSlot : -1;
    plan.work_dir_path = plan.work_dir_fd >= 0 ? argv[4] : nullptr;
    plan.kill_grace = std::chrono::milliseconds(end && *end == '\0' && grace >= 0 ? grace : 0);
    plan.own_namespace = std::strcmp(argv[3], kWithNamespace) == 0;
    supervise(plan);
}

}  // namespace

Expected<SupervisedCommand, int> SupervisedCommand::start(const CommandPlan& plan) {
    const auto exe = platform::own_executable_for_exec();
    if (!exe) return unexpected(ENOENT);
    // Everything the child needs is made before the fork: between fork and
    // exec it only makes system calls.
    const std::string grace = std::to_string(plan.kill_grace.count());
    std::vector<char*> args = {
        const_cast<char*>(exe->c_str()),
        const_cast<char*>(kSupervisorFlag),
        const_cast<char*>(grace.c_str()),
        const_cast<char*>(plan.own_namespace ? kWithNamespace : "-"),
        const_cast<char*>(plan.work_dir_fd >= 0 && plan.work_dir_path ? plan.work_dir_path
                                                                      : kNoDir),
        const_cast<char*>(plan.program)};
    // The shell's own arguments follow, its name first.
    for (char* const* a = plan.argv; a && *a; ++a)
        args.push_back(*a);
    args.push_back(nullptr);
    if (args.size() <= kFixedArgs + 1) return unexpected(EINVAL);

    int report[2];
    int control[2];
    if (!platform::cloexec_pipe(report)) return unexpected(errno);
    if (!platform::cloexec_pipe(control)) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return unexpected(err);
    }
    const pid_t supervisor = ::fork();
    if (supervisor == 0) {
        keep_only({plan.stdout_fd, plan.stderr_fd, report[1], control[0], plan.work_dir_fd});
        ::execve(args[0], args.data(), plan.envp);
        say(kNoStart, errno);
        ::_exit(0);
    }
    const int err = errno;
    ::close(report[1]);
    ::close(control[0]);
    if (supervisor < 0) {
        ::close(report[0]);
        ::close(control[1]);
        return unexpected(err);
    }
    ::fcntl(report[0], F_SETFL, ::fcntl(report[0], F_GETFL) | O_NONBLOCK);
    return SupervisedCommand(supervisor, report[0], control[1], plan.kill_grace);
}

SupervisedCommand::SupervisedCommand(SupervisedCommand&& o) noexcept
    : supervisor_(o.supervisor_),
      command_(o.command_),
      report_fd_(o.report_fd_),
      control_fd_(o.control_fd_),
      grace_(o.grace_),
      have_(o.have_),
      isolated_(o.isolated_),
      reaped_(o.reaped_),
      lost_(o.lost_),
      wait_status_(o.wait_status_),
      start_error_(o.start_error_),
      unmapped_error_(o.unmapped_error_),
      own_proc_error_(o.own_proc_error_) {
    std::memcpy(pending_, o.pending_, sizeof pending_);
    o.supervisor_ = -1;
    o.report_fd_ = -1;
    o.control_fd_ = -1;
}

SupervisedCommand::~SupervisedCommand() {
    finish();
}

void SupervisedCommand::read_reports() {
    while (report_fd_ >= 0) {
        const ssize_t n = ::read(report_fd_, pending_ + have_, sizeof pending_ - have_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            // The supervisor said all it will say (or is gone).
            ::close(report_fd_);
            report_fd_ = -1;
            return;
        }
        have_ += static_cast<std::size_t>(n);
        if (have_ < sizeof pending_) continue;
        have_ = 0;
        Report report{};
        std::memcpy(&report, pending_, sizeof report);
        if (report.kind == kIsolated) isolated_ = report.value == 1;
        if (report.kind == kStarted) command_ = report.value;
        if (report.kind == kExited) wait_status_ = report.value;
        if (report.kind == kNoStart) start_error_ = report.value;
        if (report.kind == kUnmapped) unmapped_error_ = report.value;
        if (report.kind == kNoOwnProc) own_proc_error_ = report.value;
    }
}

std::optional<SupervisorLoss> SupervisedCommand::supervisor_lost() {
    if (lost_ || supervisor_ < 0) return lost_;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(supervisor_, &status, WNOHANG | WUNTRACED);
    } while (got < 0 && errno == EINTR);
    if (got != supervisor_) return std::nullopt;
    if (WIFSTOPPED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == kLostToStop)) {
        lost_ = SupervisorLoss::Stopped;
    } else {
        lost_ = SupervisorLoss::Ended;
    }
    reaped_ = !WIFSTOPPED(status);
    return lost_;
}

void SupervisedCommand::finish(bool at_once) {
    if (supervisor_ < 0) return;
    if (at_once && control_fd_ >= 0) {
        [[maybe_unused]] const auto n = ::write(control_fd_, &kAtOnce, 1);
    }
    ::close(control_fd_);
    control_fd_ = -1;
    // However the supervisor fares, this wait ends: a supervisor that was
    // stopped, or is not done once the grace and the kill rounds are over,
    // is killed.
    bool ended_cleanly = false;
    if (!reaped_) {
        const auto limit = std::chrono::steady_clock::now() +
                           (at_once ? std::chrono::milliseconds(0) : grace_) +
                           std::chrono::milliseconds(kKillFor + 1'000);
        for (;;) {
            int status = 0;
            const pid_t got = ::waitpid(supervisor_, &status, WNOHANG | WUNTRACED);
            if (got == supervisor_ && !WIFSTOPPED(status)) {
                ended_cleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !lost_;
                break;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 || got == supervisor_ || lost_ ||
                std::chrono::steady_clock::now() >= limit) {
                ::kill(supervisor_, SIGKILL);
                while (::waitpid(supervisor_, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            timespec pause{0, 5'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    // A supervisor that did not end the call itself cannot have ended the
    // command's group; in a namespace of its own the system has ended
    // everything with it.
    if (!ended_cleanly && !isolated_ && command_ > 0) ::kill(-command_, SIGKILL);
    supervisor_ = -1;
    if (report_fd_ >= 0) ::close(report_fd_);
    report_fd_ = -1;
}

}  // namespace ordyn_velk::tools
