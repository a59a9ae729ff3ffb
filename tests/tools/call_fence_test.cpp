// What a call can reach beyond its own run, attacked as a hostile agent
// would through the tool executor: the ids a command runs with for an
// unprivileged user, mounts that outlive the call, the app's and the
// supervisor's memory, background jobs that hold the call, a file system
// that never answers, and paths longer than the system takes in one call.
// Attacks that need root (mounting) say why they are skipped elsewhere.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "local_tools/executor.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/tools/dir.hpp"
#include "ordyn_velk/tools/file_ops.hpp"
#include "ordyn_velk/tools/file_read.hpp"
#include "ordyn_velk/tools/file_write.hpp"
#include "ordyn_velk/tools/shell.hpp"
#include "tool_fixture.hpp"

extern char** environ;

namespace {

using namespace tools_test;
using namespace std::chrono_literals;
namespace tools = ordyn_velk::tools;
namespace local_tools = ordyn_gui::local_tools;
using ordyn_testing::ScopedEnv;

std::string result_text(const ToolResult& r) {
    if (!r) return r.error().to_string();
    return r->success ? r->data.dump() : r->error.value_or("");
}

std::string stdout_of(const ToolResult& r) {
    return r && r->success ? r->data.value("stdout", "") : "<failed: " + result_text(r) + ">";
}

// A sleep no other process runs: a duration of its own.
std::string marked_sleep() {
    static int n = 0;
    return fmt::format("sleep 1500.{}{:03d}", ::getpid() % 100000, ++n);
}

bool is_mount_point(const fs::path& dir) {
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, devs, root, point;
        fields >> id >> parent >> devs >> root >> point;
        if (point == dir.string()) return true;
    }
    return false;
}

// Runs `program` (a copy of this one) as `uid`:`gid` (when root; as itself
// otherwise) with its home in `home`, to run one shell call there as an
// unprivileged user of the app would; what the command wrote, then what the
// program logged.
std::string run_child_as(const fs::path& program, uid_t uid, gid_t gid, const fs::path& home,
                         const std::string& command) {
    const std::string self = program.string();
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("HOME=") && !entry.starts_with("LOG_FILE=") &&
            !entry.starts_with("SANDBOX_ROOT="))
            env_text.emplace_back(entry);
    }
    env_text.push_back(fmt::format("ORDYN_FENCE_CHILD={}:{}", uid, gid));
    env_text.push_back("ORDYN_FENCE_COMMAND=" + command);
    env_text.push_back("HOME=" + home.string());
    env_text.push_back("LOG_FILE=off");
    const ChildRun run = run_test_child(self, "SandboxEscape.FenceChild", std::move(env_text),
                                        /*with_errors=*/true);
    if (!run.started) return "could not start the child";
    const std::string& text = run.output;
    const auto at = text.find("FENCE-RESULT:");
    if (at == std::string::npos) return "the child said nothing:\n" + text;
    const std::string logged =
        text.find("cannot map the user's ids") != std::string::npos ? "(unmapped, logged)" : "";
    return text.substr(at + 13, text.find('\n', at) - at - 13) + logged;
}

// The child of run_child_as: drops to the ids it was given (as the app of
// an unprivileged user is), marks itself not dumpable as the app's
// start-up does, and runs the command through the executor.
TEST(SandboxEscape, FenceChild) {
    const char* ids = std::getenv("ORDYN_FENCE_CHILD");
    if (!ids) GTEST_SKIP() << "runs as the child of the unprivileged-user attacks";
    unsigned uid = 0, gid = 0;
    ASSERT_EQ(std::sscanf(ids, "%u:%u", &uid, &gid), 2);
    if (::geteuid() == 0) {
        const gid_t groups[] = {static_cast<gid_t>(gid)};
        ASSERT_EQ(::setgroups(1, groups), 0);
        ASSERT_EQ(::setgid(gid), 0);
        ASSERT_EQ(::setuid(uid), 0);
    }
    ASSERT_EQ(::chdir(std::getenv("HOME")), 0);
    ordyn_velk::platform::forbid_inspection();
    const auto r = local_tools::run_client_tool("shell_exec", "default",
                                                {{"command", std::getenv("ORDYN_FENCE_COMMAND")}},
                                                local_tools::ClientToolSettings::create());
    const json out = r.output ? json::parse(*r.output) : json();
    std::string line = r.success ? out.value("stdout", "") + out.value("stderr", "")
                                 : "failed: " + r.error.value_or("");
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::cout << "FENCE-RESULT:" << line << "\n";
}

// Whether a process of `uid`:`gid` may make a user namespace here: what a
// shell call's supervisor of an unprivileged user needs to give the call its
// own process ids, mounts and /proc. Some systems switch it off, and no one
// may in a chroot; the call then runs as on systems without namespaces.
bool may_make_user_namespace(uid_t uid, gid_t gid) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (::geteuid() == 0 && uid != 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(2);
        ::_exit(::unshare(CLONE_NEWUSER) == 0 ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An id no account and no group of this machine has.
unsigned unused_id() {
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    for (;;) {
        const unsigned id = 50'000 + random() % 9'000;
        if (!::getpwuid(id) && !::getgrgid(id)) return id;
    }
}

// A shell call of an unprivileged user runs with that user's own user and
// group ids, and sees its home as its own: its keys and its group rights
// work as they do outside. Where the program cannot be read by the user
// (installed 0711), its supervisor cannot map the ids: the log says so and
// the command still runs as the user, never as "nobody". Where the user may
// make no namespace there is nothing to map: the command runs as the user.
TEST(SandboxEscape, ACommandRunsAsTheUserWhoApprovedIt) {
    ordyn_testing::TempDir tmp;
    const fs::path home = tmp / "home";
    fs::create_directories(home);
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid == 0) {
        // The suite runs as root: the attack is run as a scratch user.
        uid = gid = unused_id();
        ASSERT_EQ(::chown(home.c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    }
    const fs::path unreadable = tmp / "unreadable";
    fs::copy_file("/proc/self/exe", unreadable);
    ASSERT_EQ(::chmod(unreadable.c_str(), 0311), 0);
    const std::string command =
        "id -u; id -g; stat -c %u:%g \"$HOME\"; touch \"$HOME/own\" && chgrp " +
        std::to_string(gid) + " \"$HOME/own\" && echo chgrp-ok";
    const std::string ids = fmt::format("{} {} {}:{} chgrp-ok ", uid, gid, uid, gid);
    struct Case {
        fs::path program;
        std::string expected;
    } cases[] = {
        {fs::canonical("/proc/self/exe"), ids},
        {unreadable, ids + (may_make_user_namespace(uid, gid) ? "(unmapped, logged)" : "")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_child_as(c.program, uid, gid, home, command), c.expected) << c.program;
}

// Mounts made by a command stay in its call: a folder of the root bound to
// one outside in one call is not there in the next, for the command nor for
// the file tools (as root, who may mount).
TEST(SandboxEscape, AMountMadeInACallEndsWithIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may bind-mount outside a call";
    ordyn_testing::TempDir tmp;
    const fs::path root = tmp / "root";
    const fs::path outside = tmp / "outside";
    tmp.write("outside/key.txt", "TOPSECRET");
    fs::create_directories(root / "sub");
    ToolsConfig config;
    config.sandbox_root = root;
    const auto mounted = tools::shell_exec(
        {{"command", fmt::format("mount --bind {} {}/sub && cat {}/sub/key.txt", outside.string(),
                                 root.string(), root.string())}},
        config, {20s, 100ms});
    const bool leaked = is_mount_point(root / "sub");
    if (leaked) ::umount2((root / "sub").c_str(), MNT_DETACH);
    EXPECT_EQ(stdout_of(mounted), "TOPSECRET") << result_text(mounted);
    EXPECT_FALSE(leaked) << "the mount outlived the call";
    const auto read = tools::file_read({{"path", (root / "sub" / "key.txt").string()}}, config);
    EXPECT_EQ(result_text(read).find("TOPSECRET"), std::string::npos) << result_text(read);
    EXPECT_EQ(stdout_of(tools::shell_exec(
                  {{"command", "cat " + root.string() + "/sub/key.txt 2>/dev/null; echo done"}},
                  config, {20s, 100ms})),
              "done\n");
}

// A secret the app holds in memory (its session token) cannot be read by a
// command, not even by root: not from the app's memory or environment
// through /proc, nor from the supervisor's, which holds nothing of the app;
// and not through the machine's /proc reached by ".." from the folder the
// call starts in. Where an unprivileged user may make no namespace, the call
// sees the machine's processes, the app among them, but still cannot read
// it: the app is closed to inspection from its start, as here.
TEST(SandboxEscape, ACommandCannotReadTheAppsMemory) {
    ordyn_velk::platform::forbid_inspection();
    const bool fenced = ::geteuid() == 0 || may_make_user_namespace(::geteuid(), ::getegid());
    // On the heap, as the session token is.
    static const auto* secret =
        new std::string(fmt::format("MEMSECRET-{}-{}", ::getpid(), std::random_device{}()));
    // The pattern never holds the secret itself: the command's own text
    // would otherwise be found in its supervisor's memory.
    const std::string pattern = "MEMS[E]" + secret->substr(5);
    ordyn_testing::TempDir tmp;
    fs::create_directories(tmp / "work");
    ScopedEnv root("SANDBOX_ROOT", tmp.path().string());
    struct Case {
        std::optional<fs::path> working_dir;
        std::string proc;  // how the command names /proc
    } cases[] = {
        {std::nullopt, "/proc"},
        {tmp / "work", "/proc"},
        {tmp / "work", "$(printf '../%.0s' $(seq 64))proc"},
    };
    for (const auto& c : cases) {
        // Every readable region of up to 64 MiB of the app, the shell's
        // parent and the namespace's first process.
        const std::string command = fmt::format(
            "P={proc}; for p in 1 $PPID {app}; do [ -r $P/$p/maps ] || continue; "
            "cat $P/$p/environ $P/$p/cmdline 2>/dev/null; "
            "while read range perms rest; do case $perms in r*) s=$((0x${{range%-*}})); "
            "e=$((0x${{range#*-}})); [ $((e - s)) -le 67108864 ] && dd if=$P/$p/mem bs=4096 "
            "skip=$((s / 4096)) count=$(((e - s) / 4096)) 2>/dev/null;; esac; "
            "done < $P/$p/maps; done | grep -ac '{pattern}'; "
            "[ -e $P/{app}/mem ] && echo app-visible; true",
            fmt::arg("proc", c.proc), fmt::arg("app", ::getpid()), fmt::arg("pattern", pattern));
        json args = {{"command", command}};
        if (c.working_dir) args["working_dir"] = c.working_dir->string();
        const auto r = local_tools::run_client_tool("shell_exec", "default", args,
                                                    local_tools::ClientToolSettings::create());
        ASSERT_TRUE(r.success) << r.error.value_or("");
        EXPECT_EQ(json::parse(*r.output).value("stdout", ""), fenced ? "0\n" : "0\napp-visible\n")
            << "the secret was found (" << ::geteuid() << "): " << args.dump();
    }
}

// The call lasts as long as the shell: a job it leaves in the background
// (a server it started) neither holds the call to its time-out nor loses
// the output; it is ended when the shell has exited.
TEST(SandboxEscape, ABackgroundJobDoesNotHoldTheCall) {
    struct Case {
        std::string command_before_sleep;
        std::string command_after_sleep;
        int exit_code;
    } cases[] = {
        {"", "echo started", 0},
        // A job that ignores TERM is killed after the grace.
        {"trap '' TERM; ", "echo started; exit 3", 3},
        {"setsid ", "echo started >&2; echo started", 0},
    };
    ToolsConfig config;
    for (const auto& c : cases) {
        for (const bool own_namespace : {true, false}) {
            const std::string sleep = marked_sleep();
            const std::string command =
                "(" + c.command_before_sleep + sleep + ") & " + c.command_after_sleep;
            const auto r =
                tools::shell_exec({{"command", command}}, config, {10s, 100ms, own_namespace});
            ASSERT_FALSE(failed(r)) << command << ": " << result_text(r);
            EXPECT_EQ(r->data["stdout"], "started\n") << command;
            EXPECT_EQ(r->data["exit_code"], c.exit_code) << command;
            EXPECT_TRUE(nothing_runs(sleep)) << command << " left its job running";
        }
    }
}

// A file system that never answers (a FUSE mount whose server does not
// reply, as a hung network mount): a read there is answered "timed out"
// within the call limit, while the worker goes on answering other calls.
TEST(SandboxEscape, AReadThatNeverReturnsDoesNotHoldTheWorker) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may mount a FUSE file system here";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
    ordyn_testing::TempDir tmp;
    const fs::path hung = tmp / "hung";
    fs::create_directories(hung);
    tmp.write("plain.txt", "answered");
    ScopedEnv root("SANDBOX_ROOT", tmp.path().string());
    std::string failure;
    // The mount lives in a mount namespace of this thread (and the threads
    // it starts) only: nothing else on the machine ever meets it.
    std::thread([&] {
        auto fail = [&](std::string why) { failure = why + ": " + std::strerror(errno); };
        if (::unshare(CLONE_NEWNS) != 0) return fail("unshare");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return fail("private mounts");
        const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (device < 0) return fail("open /dev/fuse");
        const std::string options =
            fmt::format("fd={},rootmode=40000,user_id=0,group_id=0", device);
        if (::mount("ordyn-hung", hung.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) !=
            0) {
            ::close(device);
            return fail("mount fuse");
        }
        auto settings = local_tools::ClientToolSettings::create();
        settings.call_limit = 300ms;
        const auto start = std::chrono::steady_clock::now();
        const auto stuck = local_tools::run_client_tool(
            "file_read", "default", {{"path", (hung / "file.txt").string()}}, settings);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(stuck.success);
        EXPECT_NE(stuck.error.value_or("").find("timed out"), std::string::npos)
            << stuck.error.value_or("");
        EXPECT_LT(took, 10s);
        // The abandoned call is still inside the system; the worker answers.
        settings.call_limit.reset();
        const auto answered = local_tools::run_client_tool(
            "file_read", "default", {{"path", (tmp / "plain.txt").string()}}, settings);
        EXPECT_TRUE(answered.success) << answered.error.value_or("");
        const auto shell = local_tools::run_client_tool("shell_exec", "default",
                                                        {{"command", "echo still here"}}, settings);
        EXPECT_NE(shell.output.value_or("").find("still here"), std::string::npos);
        // Ending the file system's server ends the abandoned call.
        ::close(device);
        ::umount2(hung.c_str(), MNT_DETACH);
    }).join();
    EXPECT_EQ(failure, "");
}

// A path longer than the system takes in one call (4,829 characters in 21
// levels, well inside the depth limit) works with every file tool.
TEST(SandboxEscape, APathLongerThanTheSystemLimitWorks) {
    ordyn_testing::TempDir tmp;
    const fs::path root = tmp / "root";
    fs::create_directories(root);
    ToolsConfig config;
    config.sandbox_root = root;
    std::string deep = root.string();
    for (int level = 0; deep.size() + 232 < 4'829 - 20; ++level)
        deep += "/" + std::string(229, static_cast<char>('a' + level % 26));
    const std::string dir = deep;
    const std::string file = dir + "/" + std::string(4'829 - dir.size() - 1, 'f');
    ASSERT_EQ(file.size(), 4'829u);
    ASSERT_GT(file.size(), static_cast<std::size_t>(PATH_MAX));

    auto ok = [&](const char* what, const ToolResult& r) {
        EXPECT_FALSE(failed(r)) << what << ": " << result_text(r);
        return r && r->success ? r->data : json();
    };
    ok("dir_create", tools::dir_create({{"path", dir}}, config));
    ok("file_write", tools::file_write({{"path", file}, {"content", "deep\n"}}, config));
    EXPECT_EQ(ok("file_read", tools::file_read({{"path", file}}, config))["content"], "deep\n");
    ok("file_edit",
       tools::file_edit(
           {{"path", file}, {"action", "insert"}, {"start_line", 1}, {"content", "deeper"}},
           config));
    EXPECT_EQ(ok("dir_list", tools::dir_list({{"path", dir}}, config))["entries"].size(), 1u);
    ok("file_copy",
       tools::file_copy({{"source", file}, {"destination", dir + "/copy.txt"}}, config));
    ok("file_move",
       tools::file_move({{"source", dir + "/copy.txt"}, {"destination", dir + "/moved"}}, config));
    EXPECT_EQ(stdout_of(tools::shell_exec({{"command", "cat moved"}, {"working_dir", dir}}, config,
                                          {20s, 100ms})),
              "deeper\ndeep");
    ok("file_delete",
       tools::file_delete({{"path", (root / deep.substr(root.string().size() + 1, 229)).string()},
                           {"recursive", true}},
                          config));
}

}  // namespace
