#include "ordyn_velk/console.hpp"

#include <mutex>

#include <spdlog/spdlog.h>

namespace ordyn_velk {

std::shared_ptr<spdlog::logger> console(const std::string& target) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    if (auto existing = spdlog::get(target)) return existing;
    auto base = spdlog::default_logger();
    auto logger =
        std::make_shared<spdlog::logger>(target, base->sinks().begin(), base->sinks().end());
    // register_logger applies the level directives given for this name.
    spdlog::initialize_logger(logger);
    return logger;
}

}  // namespace ordyn_velk
