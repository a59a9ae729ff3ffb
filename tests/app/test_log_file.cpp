/*
 * Points LOG_FILE at a per-process file in the temp directory during static initialization, before
 * any test logs, and removes that file when the program exits. A function-local static builds it
 * once, and test_log_path hands its path to the tests that read it back.
 */
#include "test_log_file.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace app_tests {
namespace {

struct LogFile {
    std::filesystem::path path;
    LogFile() {
        path = std::filesystem::temp_directory_path() /
               ("ordyn-test-app-" + std::to_string(::getpid()) + ".log");
        ::setenv("LOG_FILE", path.c_str(), 1);
    }
    ~LogFile() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

LogFile& log_file() {
    static LogFile file;
    return file;
}

// Set while the program starts, before any test can log.
const bool kInstalled = (log_file(), true);

}  // namespace

const std::filesystem::path& test_log_path() {
    return log_file().path;
}

}  // namespace app_tests
