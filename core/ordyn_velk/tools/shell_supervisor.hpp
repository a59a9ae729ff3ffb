#pragma once
// One shell command run under a supervisor: a forked copy of the app that
// starts the command in a process group of its own and, as the reaper of its
// orphaned descendants (Linux), inherits every process the command leaves
// behind, also those that left the group (setsid, double forks). When the
// app ends the call (the command finished, or its time ran out) the
// supervisor ends all of them, TERM first and KILL once a grace has passed,
// then exits. The app itself never becomes a reaper, so what it starts
// elsewhere (a browser, the diagram renderer) is never captured.
//
// Where the system has no such reaper (macOS) the supervisor still ends the
// command's process group, and what left it is out of reach.
//
// Between fork and exit the supervisor only makes system calls: everything
// it needs is prepared beforehand.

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
};

// The app's side of a supervised command.
class SupervisedCommand {
  public:
    // Forks the supervisor, which starts the command; errno on failure.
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
    bool settled() const { return wait_status_ || start_error_ || report_fd_ < 0; }

    // Ends the call: every process left from it is ended, and the supervisor
    // with it. Runs at destruction at the latest.
    void finish();

  private:
    SupervisedCommand(pid_t supervisor, int report_fd, int control_fd)
        : supervisor_(supervisor), report_fd_(report_fd), control_fd_(control_fd) {}

    pid_t supervisor_ = -1;
    pid_t command_ = -1;
    int report_fd_ = -1;
    int control_fd_ = -1;
    unsigned char pending_[8] = {};
    std::size_t have_ = 0;
    std::optional<int> wait_status_;
    std::optional<int> start_error_;
};

}  // namespace ordyn_velk::tools
