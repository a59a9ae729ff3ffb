#pragma once
// One shell command run under a supervisor: the app's own executable started
// afresh (fork, then exec, with a flag that makes it a supervisor before
// anything else of the program runs), so that it holds none of the app's
// memory and may map the user's ids into a user namespace of its own. It
// starts the command in a process group of its own. When the app ends the
// call (the command finished, its time ran out, the user stopped it) the
// supervisor ends every process the command left, TERM first and KILL once
// a grace has passed (at once when the user stopped it), then exits.
//
// Where the system allows it (Linux with process-id namespaces, through a
// user namespace for an unprivileged user, the user's own user and group ids
// mapped to themselves), the supervisor is the init of a process-id and a
// mount namespace of its own, with a /proc of its own that shows only the
// call's processes; mounts made inside stay inside and end with the call: the command cannot stop
// or kill it (the system drops such signals from inside), nothing can leave the namespace, and when
// the supervisor ends, or the app kills it, the system ends everything inside. Elsewhere the
// supervisor is the reaper of its orphaned descendants (Linux) and ends those too, or (macOS) ends
// the command's group only. There a command can stop or kill its supervisor, so the supervisor runs
// under a keeper, the app's child and a reaper too: it ends at once what a stopped or killed
// supervisor left, and the app answers the call with an error. A command that kills the keeper as
// well leaves what had left its group out of reach, as does anything on macOS.
//
// The app itself never becomes a reaper, so what it starts elsewhere (a
// browser, the diagram renderer) is never captured; no wait of the app on
// the supervisor is without a time limit.
//
// Between fork and exec, and in the supervisor itself, only system calls are
// made: everything needed is prepared beforehand.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::tools {

struct CommandPlan {
    const char* program;  // absolute path of the shell
    char* const* argv;    // null-terminated
    char* const* envp;    // null-terminated
    int stdout_fd;        // write ends the command gets
    int stderr_fd;
    int work_dir_fd = -1;  // the folder it starts in; -1: the app's own
    std::chrono::milliseconds kill_grace{2'000};
    bool own_namespace = true;  // where the system allows one
    // The working folder's resolved path: in a mount namespace of its own
    // the command enters it by this path, checked against work_dir_fd.
    const char* work_dir_path = nullptr;
};

// Why a supervisor stopped serving before the call ended.
enum class SupervisorLoss { Stopped, Ended };

// The app's side of a supervised command.
class SupervisedCommand {
  public:
    // Starts the supervisor (this program executed afresh, see the top of
    // this file), which starts the command; errno on failure.
    static Expected<SupervisedCommand, int> start(const CommandPlan& plan);
    ~SupervisedCommand();
    SupervisedCommand(SupervisedCommand&& o) noexcept;
    SupervisedCommand(const SupervisedCommand&) = delete;
    SupervisedCommand& operator=(const SupervisedCommand&) = delete;
    SupervisedCommand& operator=(SupervisedCommand&&) = delete;

    // Readable when the supervisor has news; -1 once it has nothing more to say.
    int report_fd() const { return report_fd_; }
    // Takes in what arrived on report_fd().
    void read_reports();

    // The command's wait status, once it ended.
    std::optional<int> wait_status() const { return wait_status_; }
    // Why it could not start (an errno value).
    std::optional<int> start_error() const { return start_error_; }
    // True when nothing more will be reported.
    bool settled() const {
        return wait_status_ || start_error_ || unmapped_error_ || report_fd_ < 0;
    }
    // True when the command runs in a process-id namespace of its own.
    bool isolated() const { return isolated_; }
    // Why the user's ids could not be mapped into a namespace of the call's
    // own (an errno value): the command was not started, and the call may be
    // run again without a namespace.
    std::optional<int> unmapped_error() const { return unmapped_error_; }
    // Why the command sees the machine's /proc rather than one of its own.
    std::optional<int> own_proc_error() const { return own_proc_error_; }

    // Whether the supervisor was stopped or ended before the call did (the
    // command can do that where it is not isolated). Does not wait.
    std::optional<SupervisorLoss> supervisor_lost();

    // Ends the call: every process left from it is ended, and the supervisor
    // with it; `at_once` skips the grace between TERM and KILL. Runs at
    // destruction at the latest. Waits at most the grace plus a few seconds.
    void finish(bool at_once = false);

  private:
    SupervisedCommand(pid_t supervisor, int report_fd, int control_fd,
                      std::chrono::milliseconds grace)
        : supervisor_(supervisor), report_fd_(report_fd), control_fd_(control_fd), grace_(grace) {}

    pid_t supervisor_ = -1;
    pid_t command_ = -1;
    int report_fd_ = -1;
    int control_fd_ = -1;
    std::chrono::milliseconds grace_{0};
    unsigned char pending_[8] = {};
    std::size_t have_ = 0;
    bool isolated_ = false;
    bool reaped_ = false;
    std::optional<SupervisorLoss> lost_;
    std::optional<int> wait_status_;
    std::optional<int> start_error_;
    std::optional<int> unmapped_error_;
    std::optional<int> own_proc_error_;
};

}  // namespace ordyn_velk::tools
