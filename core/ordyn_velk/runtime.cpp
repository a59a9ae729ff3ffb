/*
 * Runs each task on its own detached std::jthread, logging whatever it throws, and returns a
 * handle over the thread's stop source.
 */
#include "ordyn_velk/runtime.hpp"

#include <exception>
#include <thread>

#include <spdlog/spdlog.h>

namespace ordyn_velk::runtime {

TaskHandle spawn(std::string name, std::function<void(std::stop_token)> task) {
    std::jthread thread([name = std::move(name), task = std::move(task)](std::stop_token stop) {
        try {
            task(stop);
        } catch (const std::exception& e) {
            spdlog::error("task {} failed: {}", name, e.what());
        } catch (...) {
            spdlog::error("task {} failed", name);
        }
    });
    TaskHandle handle(thread.get_stop_source());
    // Once detached, the jthread's destructor at return neither requests a stop nor joins.
    thread.detach();
    return handle;
}

}  // namespace ordyn_velk::runtime
