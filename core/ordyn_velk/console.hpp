#pragma once
// Console diagnostics: one named logger per module target
// ("ordyn_velk::url"), sharing the default logger's sinks so the filter
// directives installed at start-up apply to each by name.

#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace ordyn_velk {

std::shared_ptr<spdlog::logger> console(const std::string& target);

}  // namespace ordyn_velk
