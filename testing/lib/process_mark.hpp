#pragma once
// Finds the processes a test started, however they detached: every process
// started while a ProcessMark lives inherits a variable unique to it, which
// the process table shows in /proc/PID/environ (Linux only). A browser that
// moved to a session of its own still carries it.
//
//   ordyn_testing::ProcessMark mark;
//   ... start programs ...
//   EXPECT_TRUE(mark.wait_none_left(std::chrono::seconds(10)));

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ordyn_testing {

class ProcessMark {
  public:
    ProcessMark();
    // Kills what is still marked, so that a failed test leaves nothing.
    ~ProcessMark();
    ProcessMark(const ProcessMark&) = delete;
    ProcessMark& operator=(const ProcessMark&) = delete;

    // Living marked processes other than this one (zombies do not count).
    std::vector<pid_t> living() const;
    // Their command names, for messages ("chromium", "sh").
    std::vector<std::string> names() const;
    // Polls until none is left or the time is up.
    bool wait_none_left(std::chrono::milliseconds limit) const;
    // Polls until a marked process whose command name contains `name` lives.
    bool wait_for(const std::string& name, std::chrono::milliseconds limit) const;

  private:
    std::string entry_;  // "NAME=VALUE" as environ holds it
    std::string old_value_;
    bool had_old_ = false;
};

}  // namespace ordyn_testing
