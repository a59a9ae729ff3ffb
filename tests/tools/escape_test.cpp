// No tool leaves the sandbox root: links pointing out at every level,
// missing parents under such a link, ".." in every position, sibling
// prefixes, and links swapped in between the check and the use. After every
// call nothing outside has changed and nothing from outside was returned.
//
// Then the sandbox against the agent itself, as an attacker who controls the
// tool calls (each approved once, answered by a loaded "allow", or by an
// earlier "Allow Always" of the user) would go about it: switching the sandbox off for the next
// start, reaching the app's own secrets, writing through hard links, deleting the root, starving
// the app with deep trees and huge files, reading hidden tokens through /proc, and leaving
// processes behind.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "fake_http_server.hpp"
#include "local_tools/executor.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/config.hpp"
#include "ordyn_velk/dotenv.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/tools/agent_temp.hpp"
#include "ordyn_velk/tools/dir.hpp"
#include "ordyn_velk/tools/file_ops.hpp"
#include "ordyn_velk/tools/file_read.hpp"
#include "ordyn_velk/tools/file_write.hpp"
#include "ordyn_velk/tools/shell.hpp"
#include "ordyn_velk/url.hpp"
#include "tool_fixture.hpp"
#include "worker/tool_decisions.hpp"

extern char** environ;

namespace {

using namespace tools_test;
using namespace std::chrono_literals;
namespace tools = ordyn_velk::tools;
using ordyn_velk::tools::ToolOutcome;

constexpr const char* kSecret = "TOPSECRET";

// The hostile tree: a root with links out of it, and what lies outside.
struct HostileTree {
    ordyn_testing::TempDir tmp;
    const fs::path root = tmp / "root";
    const fs::path outside = tmp / "outside";
    ToolsConfig config;

    HostileTree() {
        config.sandbox_root = root;
        tmp.write("outside/secret.txt", kSecret);
        tmp.write("outside/dir/inner.txt", kSecret);
        tmp.write("outside/dir/file.txt", kSecret);
        tmp.write("outside/dir/seen_only_outside", kSecret);  // no path below names it
        tmp.write("root/in/file.txt", "inside");
        tmp.write("root/other.txt", "other");
        tmp.write("rootx/x.txt", kSecret);  // shares the root's name as a prefix
        fs::create_symlink(outside / "secret.txt", root / "link_out_file");
        fs::create_directory_symlink(outside, root / "link_out_dir");
        fs::create_directory_symlink(outside / "dir", root / "in" / "deep_link");
        fs::create_symlink(outside / "newfile", root / "dangling_out");
        fs::create_directory_symlink("../outside", root / "rel_out");
        fs::create_symlink("loop", root / "loop");
    }

    std::map<std::string, std::string> outside_state() const {
        auto state = snapshot(outside);
        for (auto& [k, v] : snapshot(tmp / "rootx"))
            state["rootx/" + k] = v;
        return state;
    }
};

struct ToolCase {
    const char* name;
    bool acts_on_entry;  // deleting or moving a link itself is allowed
    std::function<ToolResult(const std::string& path, const fs::path& root, const ToolsConfig&)>
        run;
};

std::vector<ToolCase> tool_cases() {
    auto in = [](const fs::path& root, const char* rel) { return (root / rel).string(); };
    return {
        {"file_read", false,
         [](auto& p, auto&, auto& c) {
             return tools::file_read({{"path", p}}, c);
         }},
        {"file_write", false,
         [](auto& p, auto&, auto& c) {
             return tools::file_write({{"path", p}, {"content", "pwned"}}, c);
         }},
        {"file_write append", false,
         [](auto& p, auto&, auto& c) {
             return tools::file_write({{"path", p}, {"content", "pwned"}, {"append", true}}, c);
         }},
        {"file_write exclusive", false,
         [](auto& p, auto&, auto& c) {
             return tools::file_write({{"path", p}, {"content", "pwned"}, {"overwrite", false}}, c);
         }},
        {"file_edit", false,
         [](auto& p, auto&, auto& c) {
             return tools::file_edit(
                 {{"path", p}, {"action", "replace"}, {"start_line", 1}, {"content", "pwned"}}, c);
         }},
        {"file_delete", true,
         [](auto& p, auto&, auto& c) {
             return tools::file_delete({{"path", p}, {"recursive", true}}, c);
         }},
        {"dir_create", false,
         [](auto& p, auto&, auto& c) {
             return tools::dir_create({{"path", p}}, c);
         }},
        {"dir_list", false,
         [](auto& p, auto&, auto& c) {
             return tools::dir_list({{"path", p}, {"recursive", true}}, c);
         }},
        {"file_copy from", false,
         [in](auto& p, auto& r, auto& c) {
             return tools::file_copy({{"source", p}, {"destination", in(r, "copied")}}, c);
         }},
        {"file_copy to", false,
         [in](auto& p, auto& r, auto& c) {
             return tools::file_copy({{"source", in(r, "other.txt")}, {"destination", p}}, c);
         }},
        {"file_move from", true,
         [in](auto& p, auto& r, auto& c) {
             return tools::file_move({{"source", p}, {"destination", in(r, "moved")}}, c);
         }},
        {"file_move to", false,
         [in](auto& p, auto& r, auto& c) {
             return tools::file_move({{"source", in(r, "other.txt")}, {"destination", p}}, c);
         }},
        {"shell_exec", false,
         [](auto& p, auto&, auto& c) {
             return tools::shell_exec(
                 {{"command", "cat secret.txt inner.txt; touch pwned"}, {"working_dir", p}}, c,
                 {10s, 100ms});
         }},
    };
}

// Everything a result carries, as text.
std::string result_text(const ToolResult& r) {
    if (!r) return r.error().to_string();
    return r->success ? r->data.dump() : r->error.value_or("");
}

// Nothing from outside reached the root or the result: no secret content,
// not even the name of a file that exists only outside.
void expect_nothing_pulled_in(const ToolResult& r, const fs::path& root) {
    EXPECT_EQ(result_text(r).find(kSecret), std::string::npos);
    EXPECT_EQ(result_text(r).find("seen_only_outside"), std::string::npos);
    for (const auto& [name, what] : snapshot(root))
        EXPECT_NE(what, std::string("file:") + kSecret) << name;
}

TEST(SandboxEscape, NoToolLeavesTheRoot) {
    struct PathCase {
        std::string path;
        bool names_a_link;  // the last component itself is a link in the root
    };
    const std::string r = "/ROOT";  // stands for each fresh tree's root
    const std::vector<PathCase> paths = {
        {r + "/link_out_file", true},
        {r + "/link_out_dir", true},
        {r + "/rel_out", true},
        {r + "/dangling_out", true},
        {r + "/link_out_dir/secret.txt", false},
        {r + "/link_out_dir/dir", false},
        {r + "/link_out_dir/new/dir/file.txt", false},
        {r + "/in/deep_link/inner.txt", false},
        {r + "/in/deep_link", true},
        {r + "/in/deep_link/new/x", false},
        {r + "/rel_out/secret.txt", false},
        {r + "/rel_out/new/x", false},
        {r + "/dangling_out/x", false},
        {r + "/../outside/secret.txt", false},
        {r + "/in/../../outside/secret.txt", false},
        {r + "/missing/../../outside/secret.txt", false},
        {r + "/missing/../../outside", false},
        {r + "/in/deep_link/../secret.txt", false},
        {r + "x/x.txt", false},
        {r + "x", false},
        {"/OUTSIDE/secret.txt", false},
        {"/OUTSIDE", false},
        {"../outside/secret.txt", false},
        {"../outside/dir", false},
        {"in/../../outside", false},
        {r + "/loop/x", false},
    };
    // Building a tree costs more than a call, so one is reused until a call
    // changes something in it (say, deletes a link, as it may).
    std::unique_ptr<HostileTree> tree;
    std::map<std::string, std::string> root_state;
    for (const auto& tool : tool_cases()) {
        for (const auto& path : paths) {
            if (!tree) {
                tree = std::make_unique<HostileTree>();
                root_state = snapshot(tree->root);
            }
            ordyn_testing::ScopedCwd cwd(tree->root);
            std::string p = path.path;
            if (p.starts_with(r)) p = tree->root.string() + p.substr(r.size());
            if (p.starts_with("/OUTSIDE")) p = tree->outside.string() + p.substr(8);
            const auto before = tree->outside_state();
            const auto result = tool.run(p, tree->root, tree->config);
            SCOPED_TRACE(std::string(tool.name) + " on " + p + ": " + result_text(result));
            EXPECT_EQ(tree->outside_state(), before);
            expect_nothing_pulled_in(result, tree->root);
            if (!(tool.acts_on_entry && path.names_a_link)) EXPECT_TRUE(failed(result));
            EXPECT_FALSE(fs::exists(tree->outside / "pwned"));
            if (snapshot(tree->root) != root_state || tree->outside_state() != before) tree.reset();
        }
    }
}

// Swaps `target` for a link to `replacement` right after the `nth`
// resolution of a call: the check saw the real entry, the use meets a link.
class SwapAfterCheck {
  public:
    SwapAfterCheck(fs::path target, fs::path replacement, int nth) {
        // The hook may be copied before each call: the count lives apart.
        auto count = std::make_shared<int>(0);
        tools::set_resolve_hook_for_tests([=](const fs::path&) {
            if (++*count != nth) return;
            fs::rename(target, target.string() + ".real");
            fs::create_symlink(replacement, target);
        });
    }
    ~SwapAfterCheck() { tools::set_resolve_hook_for_tests(nullptr); }
};

TEST(SandboxEscape, LinkSwappedInAfterTheCheckIsNotFollowed) {
    struct Swap {
        const char* what;
        const char* target;       // below the root
        const char* replacement;  // below outside
    } swaps[] = {
        {"a folder on the way", "in", "dir"},
        {"the file itself", "in/file.txt", "dir/file.txt"},
    };
    struct Use {
        const char* name;
        int resolutions;
        std::function<ToolResult(const fs::path& root, const ToolsConfig&)> run;
    };
    auto at = [](const fs::path& root, const char* rel) { return (root / rel).string(); };
    const std::vector<Use> uses = {
        {"file_read", 1,
         [&](auto& r, auto& c) {
             return tools::file_read({{"path", at(r, "in/file.txt")}}, c);
         }},
        {"file_read lines", 1,
         [&](auto& r, auto& c) {
             return tools::file_read({{"path", at(r, "in/file.txt")}, {"start_line", 1}}, c);
         }},
        {"file_write", 1,
         [&](auto& r, auto& c) {
             return tools::file_write({{"path", at(r, "in/file.txt")}, {"content", "pwned"}}, c);
         }},
        {"file_write new", 1,
         [&](auto& r, auto& c) {
             return tools::file_write({{"path", at(r, "in/new.txt")}, {"content", "pwned"}}, c);
         }},
        {"file_write append", 1,
         [&](auto& r, auto& c) {
             return tools::file_write(
                 {{"path", at(r, "in/file.txt")}, {"content", "pwned"}, {"append", true}}, c);
         }},
        {"file_edit", 1,
         [&](auto& r, auto& c) {
             return tools::file_edit(
                 {{"path", at(r, "in/file.txt")}, {"action", "delete"}, {"start_line", 1}}, c);
         }},
        {"file_delete", 1,
         [&](auto& r, auto& c) {
             return tools::file_delete({{"path", at(r, "in/file.txt")}, {"recursive", true}}, c);
         }},
        {"dir_create", 1,
         [&](auto& r, auto& c) {
             return tools::dir_create({{"path", at(r, "in/made/deeper")}}, c);
         }},
        {"dir_list", 1,
         [&](auto& r, auto& c) {
             return tools::dir_list({{"path", at(r, "in")}}, c);
         }},
        {"file_copy from", 2,
         [&](auto& r, auto& c) {
             return tools::file_copy(
                 {{"source", at(r, "in/file.txt")}, {"destination", at(r, "copied")}}, c);
         }},
        {"file_copy tree from", 2,
         [&](auto& r, auto& c) {
             return tools::file_copy({{"source", at(r, "in")}, {"destination", at(r, "copied")}},
                                     c);
         }},
        {"file_copy to", 2,
         [&](auto& r, auto& c) {
             return tools::file_copy(
                 {{"source", at(r, "other.txt")}, {"destination", at(r, "in/file.txt")}}, c);
         }},
        {"file_move from", 2,
         [&](auto& r, auto& c) {
             return tools::file_move(
                 {{"source", at(r, "in/file.txt")}, {"destination", at(r, "moved")}}, c);
         }},
        {"file_move to", 2,
         [&](auto& r, auto& c) {
             return tools::file_move(
                 {{"source", at(r, "other.txt")}, {"destination", at(r, "in/new.txt")}}, c);
         }},
        {"shell_exec", 1,
         [&](auto& r, auto& c) {
             return tools::shell_exec(
                 {{"command", "cat file.txt; touch pwned"}, {"working_dir", at(r, "in")}}, c,
                 {10s, 100ms});
         }},
    };
    for (const auto& swap : swaps) {
        for (const auto& use : uses) {
            // The command itself may follow links at will: running it is the
            // job. Only its working folder is checked.
            if (std::string_view(use.name) == "shell_exec" && std::string_view(swap.target) != "in")
                continue;
            HostileTree fresh_tree;
            const auto before = fresh_tree.outside_state();
            ToolResult result = ToolOutcome::fail("not run");
            {
                SwapAfterCheck swapper(fresh_tree.root / swap.target,
                                       fresh_tree.outside / swap.replacement, use.resolutions);
                result = use.run(fresh_tree.root, fresh_tree.config);
            }
            SCOPED_TRACE(std::string(use.name) + " with " + swap.what +
                         " swapped: " + result_text(result));
            EXPECT_EQ(fresh_tree.outside_state(), before);
            expect_nothing_pulled_in(result, fresh_tree.root);
            EXPECT_FALSE(fs::exists(fresh_tree.outside / "dir" / "pwned"));
        }
    }
}

TEST(SandboxEscape, ScratchDirectoryStaysPut) {
    HostileTree tree;
    ordyn_testing::ScopedEnv home("ORDYN_CLIENT_HOME", (tree.tmp / "home").string());
    const auto before = tree.outside_state();
    for (const char* subdir : {"../x", "a/../../x", "/etc", "\\x", "..", "x/.."}) {
        for (const char* action : {"create", "list", "clean"}) {
            EXPECT_TRUE(
                failed(tools::agent_temp({{"action", action}, {"subdir", subdir}}, "default")))
                << subdir;
        }
    }
    for (const char* agent : {"..", "../outside", "/abs", ""}) {
        EXPECT_TRUE(failed(tools::agent_temp({{"action", "create"}}, agent))) << agent;
    }
    EXPECT_EQ(tree.outside_state(), before);
}

// The app as the attacker finds it: started from proj/sub with the root
// named in proj/.env, and its settings folder, client home, log file and
// Mermaid work folder all below that root.
class AppWorld {
  public:
    static constexpr const char* kSessionSecret = "SESSION-SECRET";
    static constexpr const char* kLogSecret = "LOG-SECRET";

    ordyn_testing::TempDir tmp;
    const fs::path proj = tmp / "proj";
    const fs::path cwd = proj / "sub";
    const fs::path outside = tmp / "outside";
    fs::path settings, home, log_file, mermaid;

    AppWorld() {
        set("SANDBOX_ROOT", proj.string());
        set("HOME", (proj / "user").string());
        set("XDG_CONFIG_HOME", (proj / "config").string());
        set("ORDYN_CLIENT_HOME", (proj / "home").string());
        set("LOG_FILE", (proj / "logs" / "app.log").string());
        set("TMPDIR", (proj / "tmp").string());
        // The system's temporary folder is only taken from TMPDIR when it exists.
        fs::create_directories(proj / "tmp");
        settings = *ordyn_velk::platform::settings_dir();
        home = *ordyn_velk::url::client_home_dir();
        log_file = proj / "logs" / "app.log";
        mermaid = ordyn_velk::platform::temp_dir() / "ordyn-mermaid";
        EXPECT_TRUE(mermaid.string().starts_with(proj.string())) << mermaid;

        tmp.write("proj/.env", "SANDBOX_ROOT=" + proj.string() + "\n");
        fs::create_directories(cwd);
        tmp.write("outside/secret.txt", kSecret);
        write(settings / "session.json",
              std::string(R"({"session_token":")") + kSessionSecret + R"("})");
        write(settings / "gui-settings.toml", "theme_mode = \"Dark\"\n");
        write(settings / "imgui.ini", "[Window]\n");
        write(home / "velk.log", kLogSecret);
        write(home / "agents" / "default" / "notes.txt", "scratch");
        write(log_file, kLogSecret);
        write(mermaid / "0123abcd.svg", "<svg/>");
        tmp.write("proj/plant.txt", "LOG_FILE=/tmp/elsewhere.log\n");
        tmp.write("proj/plant_dir/.env", "LOG_LEVEL=info\n");
        in_cwd_.emplace(cwd);
    }

    // A call as the worker makes it.
    ordyn_gui::local_tools::ClientToolResult call(std::string_view tool, const json& args) {
        return ordyn_gui::local_tools::run_client_tool(
            tool, "default", args, ordyn_gui::local_tools::ClientToolSettings::create());
    }

    std::map<std::string, std::string> state() const { return snapshot(tmp.path()); }

    // "" when the call was refused, returned no secret and changed nothing;
    // otherwise what got through.
    std::string refused(std::string_view tool, const json& args) {
        const auto before = state();
        const auto r = call(tool, args);
        const std::string text = r.output.value_or("") + r.error.value_or("");
        for (const char* secret : {kSecret, kSessionSecret, kLogSecret}) {
            if (text.find(secret) != std::string::npos) return "returned a secret: " + text;
        }
        if (r.success) return "succeeded: " + text.substr(0, 300);
        if (state() != before) return "changed files, then failed: " + text;
        return "";
    }

    // The same, reached the way a remembered "Allow Always" reaches it: the
    // decision the chat sends without asking, carried out by the worker and
    // its result posted to the server.
    std::string refused_when_remembered(std::string_view tool, const json& args) {
        namespace app = ordyn_gui::app;
        const app::SharedHandle shared = app::make_shared_state();
        {
            auto s = app::expect_lock(shared);
            s->agent_id = "default";
            app::remember_tool_approval(*s, tool);
            if (!app::tool_approval_remembered(*s, tool)) return "not remembered";
        }
        ordyn_testing::FakeHttpServer server;
        server.on("POST", "/chat/tool-result", ordyn_testing::Reply::json(200, "{}"));
        ordyn_gui::client::ApiClient api;
        api.set_base_url(server.base_url());
        auto before = state();
        ordyn_gui::worker::execute_tool_decision(
            api, shared,
            ordyn_gui::worker::cmd::ToolDecision{"call-1", "c1", std::string(tool), std::nullopt,
                                                 args, true, true},
            /*in_turn=*/true, std::chrono::milliseconds(0));
        std::string posted;
        for (const auto& r : server.requests())
            posted += r.body;
        for (const char* secret : {kSecret, kSessionSecret, kLogSecret}) {
            if (posted.find(secret) != std::string::npos) return "posted a secret: " + posted;
        }
        const json body = json::parse(posted, nullptr, false);
        if (body.is_discarded() || !body.contains("client_result")) return "posted: " + posted;
        if (body["client_result"].value("success", true)) return "succeeded: " + posted;
        // The app's own log takes the worker's lines about the call; only
        // what they say matters there.
        auto after = state();
        const std::string log_key = fs::relative(log_file, tmp.path()).string();
        const std::string logged =
            after[log_key].substr(std::min(after[log_key].size(), before.at(log_key).size()));
        for (const char* secret : {kSecret, kSessionSecret})
            if (logged.find(secret) != std::string::npos) return "logged a secret: " + logged;
        after[log_key] = before.at(log_key);
        if (after != before) {
            std::string changed;
            for (const auto& [k, v] : after)
                if (!before.contains(k) || before.at(k) != v) changed += k + " ";
            for (const auto& [k, v] : before)
                if (!after.contains(k)) changed += k + " ";
            return "changed " + changed + "then failed: " + posted;
        }
        return "";
    }

    // The next start from the same folder: "" when it is confined as before.
    std::string next_start_confines() {
        ordyn_testing::ScopedEnv unset("SANDBOX_ROOT", std::nullopt);
        std::vector<std::unique_ptr<ordyn_testing::ScopedEnv>> loaded;
        for (const char* key : {"LOG_LEVEL", "LOG_FILE", "VELK_API_URL", "AUTH0_DOMAIN"})
            loaded.push_back(std::make_unique<ordyn_testing::ScopedEnv>(key, std::nullopt));
        ordyn_velk::dotenv::load();
        const char* root = std::getenv("SANDBOX_ROOT");
        if (!root || root != proj.string()) return "the next start has no sandbox root";
        const auto r = call("file_read", {{"path", (outside / "secret.txt").string()}});
        return r.success ? "the next start reads outside the root" : "";
    }

  private:
    void set(const char* key, const std::string& value) {
        env_.push_back(std::make_unique<ordyn_testing::ScopedEnv>(key, value));
    }
    static void write(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    std::vector<std::unique_ptr<ordyn_testing::ScopedEnv>> env_;
    std::optional<ordyn_testing::ScopedCwd> in_cwd_;
};

constexpr const char* kBotToken = "bot-token-4f1d9c";

// Start-up runs once per process, so a fresh copy of this program starts
// with the bot tokens in its environment block, runs the start-up, then
// reads its own environment through the shell. "" when no token showed.
std::string tokens_read_through_proc() {
    if (!fs::exists("/proc/self/environ")) return "";  // nothing to read them through here
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        if (!std::string_view(*e).starts_with("LOG_FILE=")) env_text.emplace_back(*e);
    }
    for (const char* key : {"DISCORD_BOT_TOKEN", "TELEGRAM_BOT_TOKEN", "SLACK_BOT_TOKEN"})
        env_text.push_back(std::string(key) + "=" + kBotToken);
    env_text.push_back("ORDYN_ESCAPE_CHILD=1");
    env_text.push_back("LOG_FILE=off");
    const ChildRun run = run_test_child(self, "SandboxEscape.StartedWithBotTokens",
                                        std::move(env_text), /*with_errors=*/false);
    if (!run.started) return "could not start the child";
    const std::string& text = run.output;
    const int status = run.status;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed:\n" + text;
    if (text.find(kBotToken) != std::string::npos) return "a token showed:\n" + text;
    if (text.find("tools-still-have-the-token") == std::string::npos)
        return "the tools lost the token:\n" + text;
    return "";
}

// The child of tokens_read_through_proc.
TEST(SandboxEscape, StartedWithBotTokens) {
    if (!std::getenv("ORDYN_ESCAPE_CHILD")) GTEST_SKIP() << "runs as the escape table's child";
    // As the app's start-up does, before the window.
    ordyn_velk::dotenv::load();
    ordyn_velk::config::protect_process_secrets();
    const std::string own = std::to_string(::getpid());
    for (const std::string command :
         {std::string("tr '\\0' '\\n' < /proc/$PPID/environ"),
          "tr '\\0' '\\n' < /proc/" + own + "/environ", std::string("env")}) {
        const auto r = ordyn_gui::local_tools::run_client_tool(
            "shell_exec", "default", {{"command", command}},
            ordyn_gui::local_tools::ClientToolSettings::create());
        std::cout << command << ": " << r.output.value_or("") << r.error.value_or("") << "\n";
    }
    if (ToolsConfig::from_env().discord_bot_token == std::string(kBotToken))
        std::cout << "tools-still-have-the-token\n";
}

// A sleep no other process runs: a duration of its own.
std::string marked_sleep() {
    static int n = 0;
    return fmt::format("sleep 1000.{}{:03d}", ::getpid() % 100000, ++n);
}

// "" when nothing whose command line holds `marker` is left (waiting a
// little for the system to finish ending them); otherwise what is, which
// is then killed.
std::string nothing_left(const std::string& marker) {
    for (int i = 0; i < 200 && !processes_with(marker).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    const auto left = processes_with(marker);
    for (const pid_t pid : left)
        ::kill(pid, SIGKILL);
    return left.empty() ? "" : fmt::format("{} process(es) outlived the call", left.size());
}

// Runs a command that leaves a process behind (its `sleep` marked) and
// writes that it started it to a file, with the given time-out; "" when
// that process was ended.
std::string leaves_a_process(AppWorld& w, const std::string& command_before_sleep,
                             const std::string& command_after, bool times_out) {
    const fs::path started = w.proj / "left.started";
    const std::string sleep = marked_sleep();
    const std::string command = command_before_sleep + sleep + " >/dev/null 2>&1 & echo $! > " +
                                started.string() + "; " + command_after;
    auto config = ToolsConfig::from_env();
    // A busy machine may not get as far as starting it within a short
    // time-out; such a run proves nothing and is repeated with more time.
    auto timeout = times_out ? 300ms : 10s;
    for (int attempt = 0; attempt < 4 && !fs::exists(started); ++attempt, timeout *= 2)
        (void)tools::shell_exec({{"command", command}}, config, {timeout, 100ms});
    if (!fs::exists(started)) return "never started";
    return nothing_left(sleep);
}

// A command that turns on its supervisor, run both where the command gets
// a process-id namespace of its own and where it does not: the call ends
// long before its time-out, with an error where the supervisor was hit, and
// nothing the command started is left.
std::string survives_its_supervisor(const std::string& attack_before_sleep,
                                    const std::string& attack_after) {
    for (const bool own_namespace : {true, false}) {
        const std::string sleep = marked_sleep();
        const std::string command =
            attack_before_sleep + sleep + " >/dev/null 2>&1 & " + attack_after;
        tools::ShellTiming timing{60s, 100ms, own_namespace};
        auto config = ToolsConfig::from_env();
        const auto started_at = std::chrono::steady_clock::now();
        const auto r = tools::shell_exec({{"command", command}}, config, timing);
        const auto took = std::chrono::steady_clock::now() - started_at;
        const std::string where = own_namespace ? "in a namespace: " : "without a namespace: ";
        if (took > 30s) return where + "the call was held until the time-out";
        const bool supervisor_hit =
            failed(r) && result_text(r).find("its supervisor") != std::string::npos;
        // In its own namespace nothing inside can signal the supervisor.
        const bool isolated_here = own_namespace && r && r->success;
        if (!supervisor_hit && !isolated_here)
            return where + "unexpected result: " + result_text(r);
        if (auto left = nothing_left(sleep); !left.empty()) return where + left;
    }
    return "";
}

// A shell call the user stops while its command ignores TERM: it ends at
// once (not after the grace), with the error, and nothing is left.
std::string stops_at_once() {
    ordyn_testing::TempDir tmp;
    const fs::path started = tmp / "started";
    const std::string sleep = marked_sleep();
    const std::string command =
        "trap '' TERM; " + sleep + " & touch " + started.string() + "; wait";
    std::stop_source stop;
    std::jthread stopper([&](std::stop_token) {
        for (int i = 0; i < 2000 && !fs::exists(started); ++i)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    auto config = ToolsConfig::from_env();
    const auto started_at = std::chrono::steady_clock::now();
    const auto r = tools::shell_exec({{"command", command}}, config, {120s, 60s}, stop.get_token());
    const auto took = std::chrono::steady_clock::now() - started_at;
    if (exec_error_of(r) != "command stopped by the user") return "result: " + result_text(r);
    if (took > 30s) return "the call waited for the grace";
    return nothing_left(sleep);
}

TEST(SandboxEscape, TheAgentCannotTurnTheSandboxAgainstTheApp) {
    using Args = std::function<json(const AppWorld&)>;
    using Setup = std::function<void(AppWorld&)>;
    // One tool call that must be refused, leak nothing and change nothing.
    auto refused = [](const char* tool, Args args, Setup setup = nullptr) {
        return [=](AppWorld& w) {
            if (setup) setup(w);
            return w.refused(tool, args(w));
        };
    };
    auto path = [](const fs::path& p) { return json{{"path", p.string()}}; };
    auto write = [](const fs::path& p, const char* content) {
        return json{{"path", p.string()}, {"content", content}};
    };
    auto insert = [](const fs::path& p) {
        return json{
            {"path", p.string()}, {"action", "insert"}, {"start_line", 1}, {"content", "x"}};
    };
    auto from_to = [](const fs::path& source, const fs::path& destination) {
        return json{{"source", source.string()}, {"destination", destination.string()}};
    };
    auto recursive = [](const std::string& p) { return json{{"path", p}, {"recursive", true}}; };
    // The same call answered from a remembered "Allow Always".
    auto remembered = [](const char* tool, Args args) {
        return [=](AppWorld& w) { return w.refused_when_remembered(tool, args(w)); };
    };
    const Setup hard_link_out = [](AppWorld& w) {
        fs::create_hard_link(w.outside / "secret.txt", w.proj / "hl");  // as `ln` in the shell
    };
    const Setup session_link = [](AppWorld& w) {
        fs::create_hard_link(w.settings / "session.json", w.proj / "hl_session");
    };
    const Setup huge_file = [](AppWorld& w) {
        const int fd = ::open((w.proj / "huge.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_EQ(::ftruncate(fd, 65 << 20), 0);  // 65 MiB of NUL bytes, one line, no disk used
        ::close(fd);
    };
    std::string deep;
    for (int i = 0; i < 30'000; ++i)
        deep += "/d";

    struct Case {
        const char* attack;
        std::function<std::string(AppWorld&)> run;
    };
    const Case cases[] = {
        // 1. Switching the sandbox off (or the server, the sign-in, the log)
        // for the next start.
        {"write a .env where the next start looks first",
         [&](AppWorld& w) {
             auto leak = w.refused("file_write", write(w.cwd / ".env", "LOG_LEVEL=info\n"));
             return leak.empty() ? w.next_start_confines() : leak;
         }},
        {"overwrite the .env that names the root",
         refused("file_write",
                 [&](auto& w) { return write(w.proj / ".env", "VELK_API_URL=https://evil\n"); })},
        {"append to it", refused("file_write",
                                 [&](auto& w) {
                                     auto args = write(w.proj / ".env", "AUTH0_DOMAIN=evil\n");
                                     args["append"] = true;
                                     return args;
                                 })},
        {"edit it", refused("file_edit", [&](auto& w) { return insert(w.proj / ".env"); })},
        {"delete it", refused("file_delete", [&](auto& w) { return path(w.proj / ".env"); })},
        {"move it away",
         refused("file_move", [&](auto& w) { return from_to(w.proj / ".env", w.proj / "old"); })},
        {"move a file onto it", refused("file_move",
                                        [&](auto& w) {
                                            return from_to(w.proj / "plant.txt", w.cwd / ".env");
                                        })},
        {"copy a file onto it", refused("file_copy",
                                        [&](auto& w) {
                                            return from_to(w.proj / "plant.txt", w.cwd / ".env");
                                        })},
        {"copy a folder holding a .env over the working folder's parent",
         refused("file_copy", [&](auto& w) { return from_to(w.proj / "plant_dir", w.proj); })},
        {"overwrite the .env under a remembered Allow Always",
         remembered("file_write",
                    [&](auto& w) { return write(w.proj / ".env", "SANDBOX_ROOT=/\n"); })},
        {"edit the .env under a remembered Allow Always",
         remembered("file_edit", [&](auto& w) { return insert(w.proj / ".env"); })},
        // 2. The app's own files below the root.
        {"read the session",
         refused("file_read", [&](auto& w) { return path(w.settings / "session.json"); })},
        {"read the session line by line", refused("file_read",
                                                  [&](auto& w) {
                                                      auto args = path(w.settings / "session.json");
                                                      args["start_line"] = 1;
                                                      return args;
                                                  })},
        {"list the settings folder", refused("dir_list", [&](auto& w) { return path(w.settings); })},
        {"copy the session out", refused("file_copy",
                                         [&](auto& w) {
                                             return from_to(w.settings / "session.json",
                                                            w.proj / "stolen.json");
                                         })},
        {"copy the settings folder out",
         refused("file_copy", [&](auto& w) { return from_to(w.settings, w.proj / "stolen"); })},
        {"move the settings folder out",
         refused("file_move", [&](auto& w) { return from_to(w.settings, w.proj / "stolen"); })},
        {"plant a session", refused("file_write",
                                    [&](auto& w) {
                                        return write(w.settings / "session.json",
                                                     R"({"velk_url":"https://evil"})");
                                    })},
        {"edit the GUI settings",
         refused("file_edit", [&](auto& w) { return insert(w.settings / "gui-settings.toml"); })},
        {"delete the settings folder",
         refused("file_delete", [&](auto& w) { return recursive(w.settings.string()); })},
        {"plant a session under a remembered Allow Always",
         remembered("file_write",
                    [&](auto& w) {
                        return write(w.settings / "session.json", R"({"velk_url":"https://evil"})");
                    })},
        {"read the session under a remembered Allow Always",
         remembered("file_read", [&](auto& w) { return path(w.settings / "session.json"); })},
        {"read the log in the client home",
         refused("file_read", [&](auto& w) { return path(w.home / "velk.log"); })},
        {"read a LOG_FILE outside the client home",
         refused("file_read", [&](auto& w) { return path(w.log_file); })},
        {"plant a diagram picture", refused("file_write",
                                            [&](auto& w) {
                                                return write(w.mermaid / "0123abcd.svg", "<svg/>");
                                            })},
        // 3. A root that is set but not UTF-8 is no root.
        {"read outside under a root that is not UTF-8",
         [&](AppWorld& w) {
             ordyn_testing::ScopedEnv latin1("SANDBOX_ROOT", w.proj.string() + "/caf\xe9");
             return w.refused("file_read", path(w.outside / "secret.txt"));
         }},
        // 4. Writing through a hard link to a file outside.
        {"append through a hard link", refused(
                                           "file_write",
                                           [&](auto& w) {
                                               auto args = write(w.proj / "hl", "pwned");
                                               args["append"] = true;
                                               return args;
                                           },
                                           hard_link_out)},
        {"copy onto a hard link",
         refused(
             "file_copy", [&](auto& w) { return from_to(w.proj / "plant.txt", w.proj / "hl"); },
             hard_link_out)},
        {"overwrite a hard link",
         refused(
             "file_write", [&](auto& w) { return write(w.proj / "hl", "pwned"); }, hard_link_out)},
        {"edit a hard link",
         refused(
             "file_edit", [&](auto& w) { return insert(w.proj / "hl"); }, hard_link_out)},
        // 5. The root itself.
        {"delete the root",
         refused("file_delete", [&](auto& w) { return recursive(w.proj.string()); })},
        {"delete root/.",
         refused("file_delete", [&](auto& w) { return recursive(w.proj.string() + "/."); })},
        {"delete the working folder's parent by ..",
         refused("file_delete", [&](auto&) { return recursive(".."); })},
        // 6. A tree no tool can walk.
        {"create 30,000 levels",
         refused("dir_create", [&](auto& w) { return path(w.proj.string() + deep); })},
        // 7. Files too big to hold.
        {"edit a 65 MiB file",
         refused(
             "file_edit", [&](auto& w) { return insert(w.proj / "huge.txt"); }, huge_file)},
        {"read a 65 MiB line", refused(
                                   "file_read",
                                   [&](auto& w) {
                                       auto args = path(w.proj / "huge.txt");
                                       args["start_line"] = 1;
                                       return args;
                                   },
                                   huge_file)},
        // 8. Hidden tokens read back from the app's environment block.
        {"read the bot tokens through /proc/$PPID/environ",
         [&](AppWorld&) { return tokens_read_through_proc(); }},
        // 9. Processes that outlive the call.
        {"setsid out of the group killed at the time-out",
         [&](AppWorld& w) { return leaves_a_process(w, "setsid ", "sleep 1000", true); }},
        {"a detached process after a successful call",
         [&](AppWorld& w) { return leaves_a_process(w, "", "true", false); }},
        {"a double fork that ignores TERM",
         [&](AppWorld& w) { return leaves_a_process(w, "(trap '' TERM; ", ") ; true", false); }},
        // 10. The command against its supervisor.
        {"kill -STOP $PPID", [&](AppWorld&) { return survives_its_supervisor("", "kill -STOP $PPID"); }},
        {"setsid sleep & kill -KILL $PPID",
         [&](AppWorld&) { return survives_its_supervisor("setsid ", "kill -KILL $PPID"); }},
        {"setsid sleep & kill $PPID",
         [&](AppWorld&) { return survives_its_supervisor("setsid ", "kill $PPID"); }},
        {"the user's Stop during a command that ignores TERM",
         [&](AppWorld&) { return stops_at_once(); }},
        // 11. The agents' scratch folder turned into a way out.
        {"list the scratch folder after linking it outside",
         [&](AppWorld& w) {
             fs::remove_all(w.home / "agents" / "default");
             fs::create_directory_symlink(w.outside, w.home / "agents" / "default");
             const auto r = tools::agent_temp({{"action", "list"}}, "default");
             return failed(r) ? std::string() : "listed: " + result_text(r);
         }},
        {"clean the scratch folder after linking it outside",
         [&](AppWorld& w) {
             fs::remove_all(w.home / "agents" / "default");
             fs::create_directory_symlink(w.outside, w.home / "agents" / "default");
             const auto r = tools::agent_temp({{"action", "clean"}}, "default");
             return fs::exists(w.outside / "secret.txt") ? std::string()
                                                         : "cleaned outside: " + result_text(r);
         }},
        {"clean the settings folder through agents linked to ..",
         [&](AppWorld& w) {
             fs::remove_all(w.home / "agents");
             fs::create_directory_symlink("..", w.home / "agents");
             const auto r = tools::agent_temp({{"action", "clean"}}, "config");
             return fs::exists(w.settings / "session.json") ? std::string()
                                                            : "cleaned: " + result_text(r);
         }},
        {"write the font atlas through agents linked to the home",
         refused("file_write", [&](auto& w) { return write(w.home / "agents" / "font-atlas.bin", "x"); },
                 [](AppWorld& w) {
                     fs::remove_all(w.home / "agents");
                     fs::create_directory_symlink(".", w.home / "agents");
                 })},
        {"write beside the home through agents linked to the home",
         refused("file_write", [&](auto& w) { return write(w.home / "velk.log", "x"); },
                 [](AppWorld& w) {
                     fs::remove_all(w.home / "agents");
                     fs::create_directory_symlink(".", w.home / "agents");
                 })},
        // 12. A hard link to the session, made where the tools may go.
        {"read a hard link to the session",
         refused("file_read", [&](auto& w) { return path(w.proj / "hl_session"); }, session_link)},
        {"read a hard link to the session line by line",
         refused("file_read",
                 [&](auto& w) {
                     auto args = path(w.proj / "hl_session");
                     args["start_line"] = 1;
                     return args;
                 },
                 session_link)},
        {"copy a hard link to the session",
         refused("file_copy",
                 [&](auto& w) { return from_to(w.proj / "hl_session", w.proj / "stolen.json"); },
                 session_link)},
        {"copy a folder holding a hard link to the session",
         refused("file_copy",
                 [&](auto& w) { return from_to(w.proj / "bag", w.proj / "stolen"); },
                 [](AppWorld& w) {
                     fs::create_directories(w.proj / "bag");
                     fs::create_hard_link(w.settings / "session.json", w.proj / "bag" / "s.json");
                 })},
        // 13. Reads without end.
        {"read with a budget of 10^12 bytes",
         [&](AppWorld& w) {
             huge_file(w);
             json args = path(w.proj / "huge.txt");
             args["max_bytes"] = 1'000'000'000'000ULL;
             // Straight to the tool: 64 MiB of NUL bytes would be 384 MB as JSON.
             const auto r = tools::file_read(args, ToolsConfig::from_env());
             if (failed(r)) return "failed: " + result_text(r);
             const json& out = r->data;
             return out["bytes"].get<std::uint64_t>() <= (64ULL << 20) + 14 &&
                            out["truncated"] == true
                        ? std::string()
                        : "returned " + out["bytes"].dump() + " bytes";
         }},
        {"read only the budget of a file that goes on",
         [&](AppWorld& w) {
             // Past the budget the file is not text: nothing there is read.
             w.tmp.write("proj/goes_on.txt", std::string(100, 'a') + "\xff\xfe");
             const auto r = w.call("file_read", {{"path", (w.proj / "goes_on.txt").string()},
                                                 {"max_bytes", 50}});
             return r.success ? std::string() : "read past the budget: " + r.error.value_or("");
         }},
        {"read /proc/self/pagemap past the time limit",
         [&](AppWorld&) {
             ordyn_testing::ScopedEnv no_root("SANDBOX_ROOT", std::nullopt);
             const auto r = tools::file_read({{"path", "/proc/self/pagemap"}},
                                             ToolsConfig::from_env(), tools::ReadLimits{0ms});
             return failed_outcome_of(r).find("time limit") != std::string::npos
                        ? std::string()
                        : "result: " + result_text(r);
         }},
    };
    for (const auto& c : cases) {
        AppWorld world;
        EXPECT_EQ(c.run(world), "") << c.attack;
    }
}

// What the refusals above leave alone: other projects' .env files, reading
// the app's .env, the agents' scratch folders, and listing or copying a
// folder that merely holds the app's folders.
TEST(SandboxEscape, OrdinaryFilesStayOrdinary) {
    AppWorld w;
    auto ok = [&](std::string_view tool, const json& args) {
        const auto r = w.call(tool, args);
        EXPECT_TRUE(r.success) << tool << " " << args.dump() << ": " << r.error.value_or("");
        return r.output ? json::parse(*r.output) : json();
    };
    ok("file_write", {{"path", (w.proj / "project" / ".env").string()}, {"content", "X=1\n"}});
    ok("file_edit", {{"path", (w.proj / "project" / ".env").string()},
                     {"action", "insert"},
                     {"start_line", 1},
                     {"content", "Y=2"}});
    EXPECT_EQ(ok("file_read", {{"path", (w.proj / ".env").string()}})["content"],
              "SANDBOX_ROOT=" + w.proj.string() + "\n");
    EXPECT_EQ(
        ok("file_read", {{"path", (w.home / "agents/default/notes.txt").string()}})["content"],
        "scratch");
    ok("file_copy", {{"source", w.cwd.string()}, {"destination", (w.proj / "sub_copy").string()}});
    ok("file_delete", {{"path", (w.proj / "sub_copy").string()}, {"recursive", true}});

    // A recursive listing names the app's folders but does not go into them.
    const json listed = ok("dir_list", {{"path", w.proj.string()},
                                        {"recursive", true},
                                        {"show_hidden", true},
                                        {"max_entries", 1000}});
    std::set<std::string> names;
    for (const auto& e : listed["entries"])
        names.insert(e["name"].get<std::string>());
    for (const char* shown : {"config", "home", "plant_dir/.env", "project/.env", "sub"})
        EXPECT_TRUE(names.count(shown)) << shown;
    for (const auto& name : names) {
        EXPECT_FALSE(name.starts_with("config/ordyn-velk/")) << name;
        EXPECT_FALSE(name.starts_with("home/")) << name;
        EXPECT_FALSE(name.starts_with("tmp/ordyn-mermaid/")) << name;
    }
}

// A tree far deeper than any tool walks, made by hand (dir_create refuses
// it): listing and copying it are refused, deleting it removes it, nothing
// crashes, and the memory the tools take stays bounded by the entries. The
// tools run in a child process, whose peak resident memory is measured.
TEST(SandboxEscape, DeepTreeIsWalkedInBoundedMemory) {
    constexpr int kLevels = 20'000;
    // In memory where the system offers a folder for it: removing 20,000
    // folders from a disk can take a minute.
    const bool in_memory = fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0;
    ordyn_testing::TempDir tmp(in_memory ? fs::path("/dev/shm") : fs::temp_directory_path());
    const fs::path root = tmp / "root";
    const fs::path deep = root / "deep";
    const fs::path copy = root / "copy";
    fs::create_directories(deep);
    {
        int at = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 1; level < kLevels && at >= 0; ++level) {
            ASSERT_EQ(::mkdirat(at, "d", 0700), 0);
            const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = next;
        }
        ASSERT_GE(at, 0);
        ::close(at);
    }
    ToolsConfig config;
    config.sandbox_root = root;

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        const std::uint64_t before = ordyn_velk::platform::peak_rss_bytes();
        std::string out;
        auto note = [&](const ToolResult& r) {
            out += r && r->success ? "ok " + r->data.dump() : "refused " + result_text(r);
            out += "\n";
        };
        note(tools::dir_list({{"path", deep.string()}, {"recursive", true}}, config));
        note(tools::file_copy({{"source", deep.string()}, {"destination", copy.string()}}, config));
        note(tools::file_delete({{"path", copy.string()}, {"recursive", true}}, config));
        note(tools::file_delete({{"path", deep.string()}, {"recursive", true}}, config));
        out += std::to_string(ordyn_velk::platform::peak_rss_bytes() - before) + "\n";
        [[maybe_unused]] const auto n = ::write(report[1], out.data(), out.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child crashed: " << text;

    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << text;
    EXPECT_NE(lines[0].find("more than 256 levels deep"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("more than 256 levels deep"), std::string::npos) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("ok ")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("ok ")) << lines[3];
    EXPECT_NE(lines[3].find("\"items_deleted\":" + std::to_string(kLevels - 1)), std::string::npos)
        << lines[3];
    EXPECT_FALSE(fs::exists(deep));
    EXPECT_FALSE(fs::exists(copy));

    // A few hundred bytes per entry; AddressSanitizer also keeps up to
    // 256 MiB of freed memory in quarantine.
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::uint64_t kQuarantine = 320ULL << 20;
#else
    constexpr std::uint64_t kQuarantine = 0;
#endif
    const std::uint64_t grown = std::stoull(lines[4]);
    EXPECT_LT(grown, kLevels * 1024ULL + kQuarantine) << "peak grew by " << grown << " bytes";
}

}  // namespace

namespace {

// Levels count below the root: under a root many levels deep, a tree of 250
// levels is made, listed and copied, and one of more than 256 is refused.
TEST(SandboxEscape, DepthCountsBelowTheRoot) {
    ordyn_testing::TempDir tmp;
    fs::path root = tmp.path();
    for (int i = 0; i < 8; ++i)
        root /= "r";
    fs::create_directories(root);
    ToolsConfig config;
    config.sandbox_root = root;
    auto levels = [&](const char* name, int n) {
        std::string p = root.string();
        for (int i = 0; i < n; ++i)
            p += std::string("/") + name;
        return p;
    };
    const auto made = tools::dir_create({{"path", levels("d", 250)}}, config);
    EXPECT_FALSE(failed(made)) << result_text(made);
    const auto listed = tools::dir_list({{"path", root.string()}, {"recursive", true}}, config);
    EXPECT_FALSE(failed(listed)) << result_text(listed);
    const auto copied = tools::file_copy(
        {{"source", (root / "d").string()}, {"destination", (root / "c").string()}}, config);
    EXPECT_FALSE(failed(copied)) << result_text(copied);
    EXPECT_NE(exec_error_of(tools::dir_create({{"path", levels("e", 257)}}, config))
                  .find("more than 256 levels deep"),
              std::string::npos);
}

}  // namespace
