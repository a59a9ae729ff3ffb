/*
 * Marks the processes started while a ProcessMark lives with a unique environment variable, then
 * finds them again by scanning /proc. The constructor sets the variable, so only children started
 * after it inherit it. living() looks for the whole NAME=VALUE entry in each /proc/PID/environ and
 * uses alive() to drop processes that have died. names(), wait_none_left() and wait_for() are all
 * built on living(). The destructor kills every marked survivor and then restores or removes the
 * variable.
 */
#include "process_mark.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace ordyn_testing {

namespace {

constexpr const char* kName = "ORDYN_TEST_PROCESS_MARK";

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary, so environ's NUL separators are kept; an unreadable or
    // vanished file gives an empty string.
    return {std::istreambuf_iterator<char>(in), {}};
}

// The state letter and command name of /proc/PID/stat ("123 (sh) S ...").
bool alive(pid_t pid, std::string* name) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const auto open = stat.find('(');
    // rfind is used because a command name may itself contain ')'; in "123 (sh) S" the state
    // letter sits two characters past it, here 'S'.
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size())
        return false;
    if (name) *name = stat.substr(open + 1, close - open - 1);
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

}  // namespace

ProcessMark::ProcessMark() {
    static std::atomic<int> counter{0};
    // The value combines the pid, a counter shared by all marks in the process, and a clock
    // reading, so two marks in one process differ at least in the counter.
    const std::string value =
        std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    if (const char* old = std::getenv(kName)) {
        had_old_ = true;
        // Kept so that the destructor can put the previous value back.
        old_value_ = old;
    }
    ::setenv(kName, value.c_str(), 1);
    entry_ = std::string(kName) + "=" + value;
}

ProcessMark::~ProcessMark() {
    // Each marked survivor gets SIGKILL, which it cannot catch.
    for (pid_t pid : living())
        ::kill(pid, SIGKILL);
    if (had_old_)
        ::setenv(kName, old_value_.c_str(), 1);
    else
        ::unsetenv(kName);
}

std::vector<pid_t> ProcessMark::living() const {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string n = e.path().filename().string();
        // Skips entries such as "self" that are not process ids.
        if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(n));
        // This process carries the variable too, and it must not count itself.
        if (pid == ::getpid()) continue;
        // Environments of processes that cannot be read come back empty and so never match.
        const std::string env = slurp(e.path() / "environ");
        // Entries are NUL-separated; match one whole entry.
        std::size_t pos = 0;
        bool marked = false;
        while (!marked && pos < env.size()) {
            const auto end = env.find('\0', pos);
            const std::string_view item(env.data() + pos,
                                        (end == std::string::npos ? env.size() : end) - pos);
            // Compares whole entries, so a variable whose value merely begins with ours does not
            // match.
            marked = item == entry_;
            pos = end == std::string::npos ? env.size() : end + 1;
        }
        if (marked && alive(pid, nullptr)) found.push_back(pid);
    }
    return found;
}

std::vector<std::string> ProcessMark::names() const {
    std::vector<std::string> out;
    for (pid_t pid : living()) {
        std::string name;
        // A process that died after living() returned is dropped here.
        if (alive(pid, &name)) out.push_back(name);
    }
    return out;
}

bool ProcessMark::wait_none_left(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!living().empty()) {
        // The deadline is checked only after a non-empty scan, so a limit of zero still scans
        // once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool ProcessMark::wait_for(const std::string& name, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        for (const std::string& n : names())
            if (n.find(name) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace ordyn_testing
