// fake-velk: a velk server, its identity provider and discovery on one
// loopback port, for running the real app without an account.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "fake_velk/fake_velk.hpp"
#include "fake_velk/turns.hpp"

namespace {

namespace fv = ordyn_testing::fake_velk;

// Set by the signal handler and polled by main's wait loop, so a signal ends the server through
// the normal shutdown path.
std::atomic<bool> g_signalled{false};

// Only records the signal. Main notices it within one 200 ms wait and then destroys the server in
// order.
void on_signal(int) {
    g_signalled = true;
}

// Builds the two script tables first because the help text lists them, with each name padded to 9
// columns. The doubled braces in the format string print a literal {id}.
void usage(std::FILE* out) {
    std::string scripts;
    for (const auto& s : fv::chat_scripts())
        scripts += fmt::format("  {:<9} {}\n", s.name, s.what);
    std::string goals;
    for (const auto& s : fv::goal_scripts())
        goals += fmt::format("  {:<9} {}\n", s.name, s.what);
    fmt::print(
        out,
        "Usage: fake-velk [options]\n"
        "\n"
        "A stand-in velk server with a seeded world, its identity provider (device code\n"
        "sign-in, approved by itself) and the dashboard's discovery, on 127.0.0.1 only.\n"
        "Prints the environment to start the app with, as `export` lines, then serves\n"
        "until POST /__fake/stop, SIGINT/SIGTERM, or its parent process ends.\n"
        "\n"
        "Options:\n"
        "  --port N              listen on port N (default: a free port)\n"
        "  --approve-after-ms N  a sign-in is approved N ms after it started (default 1000)\n"
        "  --pace-ms N           one tick of a scripted stream (default 30; 0: no pauses)\n"
        "  --direct              also print VELK_API_URL (the app then skips discovery)\n"
        "  --write-session DIR   write DIR/session.json so the app opens straight into\n"
        "                        the chat; DIR is the app's settings folder,\n"
        "                        $XDG_CONFIG_HOME/ordyn-velk\n"
        "  --env-file PATH       also write the `export` lines to PATH once listening\n"
        "  --parent-pid PID      stop when PID ends (default: the process that started it)\n"
        "  --help                this text\n"
        "\n"
        "Chat turns: the first of these words in a message picks the script (any other\n"
        "message gets `reply`), or POST /__fake/next-turn picks the next one:\n"
        "{}\n"
        "Goal runs (POST /goals/{{id}}/step/stream): the goal 'Fix the nightly report'\n"
        "fails, every other succeeds; POST /__fake/next-goal-run picks the next outcome:\n"
        "{}\n"
        "{}\n",
        scripts, goals, fv::control_help());
}

// Accepts only a whole non-negative decimal int. "12" gives 12, while "12ms", "", "-1" or a value
// beyond int's range gives nullopt, since from_chars reports the overflow as an error.
std::optional<int> number(std::string_view text) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
    return v;
}

// Signal 0 only checks that the process exists. EPERM means it exists but cannot be signalled by
// this user, so it still counts as alive.
bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

int main(int argc, char** argv) {
    fv::Options options;
    bool direct = false;
    std::optional<std::string> session_dir, env_file;
    // By default the server lives only as long as the process that started it.
    pid_t parent = ::getppid();

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as this option's value and moves i past it, so the loop does not
        // read the value as an option. Returns nullopt when the option is the last argument.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        // A missing or bad number ends the whole process with status 2, the same status as an
        // unknown option.
        auto int_value = [&]() -> int {
            auto v = value();
            auto n = v ? number(*v) : std::nullopt;
            if (!n) {
                fmt::print(stderr, "fake-velk: {} needs a non-negative number\n", arg);
                std::exit(2);
            }
            return *n;
        };
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--port") {
            options.port = int_value();
        } else if (arg == "--approve-after-ms") {
            options.approve_after = std::chrono::milliseconds(int_value());
        } else if (arg == "--pace-ms") {
            options.pace = std::chrono::milliseconds(int_value());
        } else if (arg == "--direct") {
            direct = true;
        } else if (arg == "--parent-pid") {
            parent = static_cast<pid_t>(int_value());
        } else if (arg == "--write-session" || arg == "--env-file") {
            auto v = value();
            if (!v || v->empty()) {
                fmt::print(stderr, "fake-velk: {} needs a path\n", arg);
                return 2;
            }
            (arg == "--env-file" ? env_file : session_dir) = std::string(*v);
        } else {
            fmt::print(stderr, "fake-velk: unknown option {} (see --help)\n", arg);
            return 2;
        }
    }

    // Signals only set the flag, so teardown runs through the loop below. SIGPIPE is ignored so
    // that writing to a client that has hung up fails with an error instead of killing the
    // process.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGPIPE, SIG_IGN);

    // Held in an optional so that a throwing constructor can be reported with status 1, and so the
    // server can be destroyed explicitly before main returns.
    std::optional<fv::FakeVelk> velk;
    try {
        velk.emplace(options);
    } catch (const std::exception& e) {
        fmt::print(stderr, "fake-velk: {}\n", e.what());
        return 1;
    }

    // The session file is written before the exports are printed, so it already exists once
    // whoever reads the output starts the app.
    if (session_dir) {
        std::string error;
        if (!velk->write_session(*session_dir, error)) {
            fmt::print(stderr, "fake-velk: {}\n", error);
            return 1;
        }
    }
    std::string exports;
    for (const auto& [k, v] : velk->environment(direct))
        exports += fmt::format("export {}={}\n", k, v);
    if (env_file) {
        // The stream is checked after writing, so a file that cannot be opened and a failed write
        // both end with status 1.
        std::ofstream out(*env_file, std::ios::trunc);
        out << exports;
        if (!out) {
            fmt::print(stderr, "fake-velk: cannot write {}\n", *env_file);
            return 1;
        }
    }
    fmt::print("{}# fake-velk listening on {} (control: {}{}){}\n", exports, velk->base_url(),
               velk->base_url(), fv::kControlPrefix,
               session_dir ? fmt::format("; session written to {}/session.json", *session_dir)
                           : std::string());
    // Flushed so that a reader on a pipe gets the export lines now rather than when the process
    // exits.
    std::fflush(stdout);

    // Each wait lasts at most 200 ms, so a signal or the parent's exit is noticed within about
    // that time. A stop request to the server ends the loop at once.
    while (!g_signalled && alive(parent)) {
        if (velk->wait_stop_requested(std::chrono::milliseconds(200))) break;
    }
    velk.reset();
    return 0;
}
