#pragma once
// Background tasks. Each task is its own std::jthread with a stop token; the
// process never waits for one: tasks are detached, and the program ends with
// whatever is still in flight.

#include <functional>
#include <stop_token>
#include <string>

namespace ordyn_velk::runtime {

// A handle that can ask a task to stop; dropping it does not stop the task.
class TaskHandle {
  public:
    TaskHandle() = default;
    explicit TaskHandle(std::stop_source source) : source_(std::move(source)) {}
    void request_stop() { source_.request_stop(); }
    std::stop_token token() const { return source_.get_token(); }

  private:
    std::stop_source source_{std::nostopstate};
};

// Runs `task` on a new detached thread. Exceptions are caught at its top and
// logged to the console diagnostics under `name`.
TaskHandle spawn(std::string name, std::function<void(std::stop_token)> task);

}  // namespace ordyn_velk::runtime
