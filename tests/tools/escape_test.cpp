// No tool leaves the sandbox root: links pointing out at every level,
// missing parents under such a link, ".." in every position, sibling
// prefixes, and links swapped in between the check and the use. After every
// call nothing outside has changed and nothing from outside was returned.

#include <gtest/gtest.h>

#include <functional>

#include "ordyn_velk/tools/agent_temp.hpp"
#include "ordyn_velk/tools/dir.hpp"
#include "ordyn_velk/tools/file_ops.hpp"
#include "ordyn_velk/tools/file_read.hpp"
#include "ordyn_velk/tools/file_write.hpp"
#include "ordyn_velk/tools/shell.hpp"
#include "tool_fixture.hpp"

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

}  // namespace
