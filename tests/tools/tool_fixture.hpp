#pragma once
// Shared by the local tool tests: a temporary folder holding a sandbox root
// and a folder outside it, a configuration confined to the root, and short
// ways to read a tool's result.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "ordyn_velk/config.hpp"
#include "ordyn_velk/tools/outcome.hpp"
#include "ordyn_velk/tools/sandbox.hpp"

namespace tools_test {

namespace fs = std::filesystem;
using nlohmann::json;
using ordyn_velk::config::ToolsConfig;
using ordyn_velk::tools::ToolResult;

class ToolFixture : public ::testing::Test {
  protected:
    ToolFixture() {
        fs::create_directories(root);
        fs::create_directories(outside);
        config.sandbox_root = root;
    }
    ~ToolFixture() override { ordyn_velk::tools::set_resolve_hook_for_tests(nullptr); }

    ordyn_testing::TempDir tmp;
    const fs::path root = tmp / "root";
    const fs::path outside = tmp / "outside";
    ToolsConfig config;

    std::string in_root(const std::string& rel) const { return (root / rel).string(); }
};

// The result object of a successful outcome (null, with a test failure,
// otherwise).
inline json data_of(const ToolResult& r) {
    if (!r) {
        ADD_FAILURE() << "tool error: " << r.error().to_string();
        return nullptr;
    }
    if (!r->success) {
        ADD_FAILURE() << "failed outcome: " << r->error.value_or("<none>");
        return nullptr;
    }
    return r->data;
}

// The message of a ToolExecution error; a marker text otherwise.
inline std::string exec_error_of(const ToolResult& r) {
    if (r) return r->success ? "<succeeded>" : "<failed outcome: " + r->error.value_or("") + ">";
    if (r.error().kind() != ordyn_velk::error::ToolError::Kind::ToolExecution)
        return "<other error kind>";
    return r.error().detail();
}

// The message of a failed outcome; a marker text otherwise.
inline std::string failed_outcome_of(const ToolResult& r) {
    if (!r) return "<tool error: " + r.error().to_string() + ">";
    if (r->success) return "<succeeded>";
    return r->error.value_or("<no message>");
}

inline bool failed(const ToolResult& r) {
    return !r || !r->success;
}

// Every entry below a folder, to see that nothing there changed: links as
// their target text, small files with their content, large ones by size and
// identity. Walks without recursion and describes 64 levels at most.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
    constexpr std::uintmax_t kWholeUpTo = 1 << 20;
    constexpr std::size_t kMaxLevels = 64;
    std::map<std::string, std::string> out;
    struct Todo {
        fs::path dir;
        std::string prefix;
        std::size_t level;
    };
    std::vector<Todo> todo{{dir, "", 0}};
    while (!todo.empty()) {
        const Todo here = std::move(todo.back());
        todo.pop_back();
        if (here.level >= kMaxLevels) {
            out[here.prefix + "<deeper>"] = "";
            continue;
        }
        std::error_code ec;
        for (fs::directory_iterator it(here.dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string rel = here.prefix + it->path().filename().string();
            const auto st = fs::symlink_status(it->path(), ec);
            if (fs::is_symlink(st)) {
                out[rel] = "link:" + fs::read_symlink(it->path(), ec).string();
            } else if (fs::is_directory(st)) {
                out[rel] = "dir";
                todo.push_back({it->path(), rel + "/", here.level + 1});
            } else if (struct stat raw{}; ::lstat(it->path().c_str(), &raw) == 0 &&
                                          static_cast<std::uintmax_t>(raw.st_size) > kWholeUpTo) {
                out[rel] = "big:" + std::to_string(raw.st_size) + ":" + std::to_string(raw.st_ino) +
                           ":" + std::to_string(raw.st_mtime);
            } else {
                out[rel] = "file:" + ordyn_testing::read_file(it->path());
            }
        }
        if (ec) out[here.prefix + "<unreadable>"] = ec.message();
    }
    return out;
}

// A process that has ended (gone, or a zombie nobody reaps yet).
inline bool has_ended_now(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_text, name, state;
    return stat >> pid_text >> name >> state && state == "Z";
}

// A killed process needs a moment to be scheduled and die; this waits for
// that (bounded), it does not wait out a command.
inline bool has_ended(pid_t pid) {
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!has_ended_now(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The processes of this machine whose command line holds `marker`.
inline std::vector<pid_t> processes_with(const std::string& marker) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Read with the system's calls: a process that ends while it is read
        // fails the read (ESRCH), which a stream would throw for.
        std::string cmdline;
        const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            cmdline.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(marker) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// True when no process whose command line holds `marker` is left (waiting
// a little for the system to finish ending them); what is left is killed.
inline bool nothing_runs(const std::string& marker) {
    using namespace std::chrono_literals;
    for (int i = 0; i < 200 && !processes_with(marker).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    const auto left = processes_with(marker);
    for (const pid_t pid : left)
        ::kill(pid, SIGKILL);
    return left.empty();
}

inline pid_t read_pid(const fs::path& file) {
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid;
}

// This test program started again as `program` with `env` as its whole
// environment and only the test `test` run; what it wrote (its errors too,
// when asked) read to the end. `started` is false when it could not start.
struct ChildRun {
    bool started = false;
    int status = 0;
    std::string output;
};
inline ChildRun run_test_child(const std::string& program, const std::string& test,
                               std::vector<std::string> env, bool with_errors) {
    std::vector<std::string> argv_text = {program, "--gtest_filter=" + test};
    auto c_strings = [](std::vector<std::string>& texts) {
        std::vector<char*> out;
        for (auto& t : texts)
            out.push_back(t.data());
        out.push_back(nullptr);
        return out;
    };
    auto argv = c_strings(argv_text);
    auto envp = c_strings(env);
    ChildRun run;
    int out[2];
    if (::pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (with_errors) ::posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char buf[4096];
    for (ssize_t n; rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0;)
        run.output.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (rc != 0) return run;
    run.started = true;
    ::waitpid(pid, &run.status, 0);
    return run;
}

}  // namespace tools_test
