#pragma once
// The test program's own log file: set before the first log line so that
// nothing reaches the developer's real log, and readable by the tests.

#include <filesystem>

namespace app_tests {

const std::filesystem::path& test_log_path();

}  // namespace app_tests
