// Path resolution: what a path text resolves to, and which paths the root,
// the per-chat folder and the allowed directories refuse.

#include <gtest/gtest.h>

#include <unistd.h>

#include "ordyn_velk/tools/file_ops.hpp"
#include "tool_fixture.hpp"

namespace {

using namespace tools_test;
using ordyn_testing::ScopedCwd;
using ordyn_testing::ScopedEnv;
using ordyn_velk::tools::chat_dir_name;
using ordyn_velk::tools::normalize_lexically;
using ordyn_velk::tools::path_starts_with;
using ordyn_velk::tools::resolve_sandbox_entry;
using ordyn_velk::tools::resolve_sandbox_path;
using ordyn_velk::tools::ScopedChatId;
namespace tools = ordyn_velk::tools;

// Each test gets root/a/file.txt, an empty root/b and outside/secret.txt. Three links sit in the
// root: link_in points to a file inside it, link_out to the outside file, and dir_out to the
// outside folder.
class Sandbox : public ToolFixture {
  protected:
    Sandbox() {
        tmp.write("root/a/file.txt", "x");
        fs::create_directories(root / "b");
        tmp.write("outside/secret.txt", "secret");
        fs::create_symlink(root / "a" / "file.txt", root / "link_in");
        fs::create_symlink(outside / "secret.txt", root / "link_out");
        fs::create_symlink(outside, root / "dir_out");
    }

    // Gives the resolved path, or the error detail inside a marker. An unexpected refusal then
    // shows up as a text mismatch instead of a dereference of an empty result.
    std::string resolved(const std::string& path) {
        auto r = resolve_sandbox_path(path, config);
        return r ? r->string() : "<error: " + r.error().detail() + ">";
    }
    // The mirror of resolved: it gives the refusal message, or the resolved path inside a marker
    // when the path was accepted.
    std::string refusal(const std::string& path) {
        auto r = resolve_sandbox_path(path, config);
        return r ? "<resolved: " + r->string() + ">" : r.error().detail();
    }
};

// Works on the text alone. A ".." at the root stays at the root ("/.." gives "/"). In a relative
// path, a ".." with nothing left to remove is dropped, so "a/../.." gives an empty path and "../x"
// gives "x".
TEST(SandboxText, NormalizeLexically) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a/./b", "/a/b"}, {"/..", "/"},  {"/../x", "/x"},
        {"/a/../../b", "/b"},  {"a/../..", ""},    {"../x", "x"}, {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalize_lexically(c.in).string(), c.out) << c.in;
}

// Compares whole path components, not characters. "/a/bc" is not under "/a/b", and a trailing
// slash on the base changes nothing. An empty base holds everything, and a relative path is never
// under an absolute base.
TEST(SandboxText, PrefixesCompareWholeNames) {
    struct Case {
        const char* path;
        const char* base;
        bool expected;
    } cases[] = {
        {"/a/bc", "/a/b", false}, {"/a/b", "/a/b", true}, {"/a/b/c", "/a/b", true},
        {"/a/b", "/a/b/", true},  {"/a", "/a/b", false},  {"/anything", "", true},
        {"a/b", "/a", false},     {"/x", "/", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_starts_with(c.path, c.base), c.expected) << c.path << " under " << c.base;
    }
}

// In these cases letters, digits and '-' are kept and every other byte becomes '_'. The two-byte
// sequence turns into two underscores, and "../x" into "___x", so no '/' or '.' survives.
TEST(SandboxText, ChatDirectoryNames) {
    EXPECT_EQ(chat_dir_name("chat 7/\xC3\xBC"), "chat_7__");
    EXPECT_EQ(chat_dir_name("Ab-9"), "Ab-9");
    EXPECT_EQ(chat_dir_name("../x"), "___x");
}

// Parts of the path that exist are resolved on disk, with links followed. The part that does not
// exist yet is appended as written, so a new file below missing folders still resolves inside the
// root.
TEST_F(Sandbox, ResolvesWhatExistsForRealAndAppendsTheRest) {
    const std::string r = root.string();
    struct Case {
        std::string path, expected;
    } cases[] = {
        {r + "/a/file.txt", r + "/a/file.txt"},
        {r + "/link_in", r + "/a/file.txt"},   // a link inside the root resolves to its target
        {r + "/a/new.txt", r + "/a/new.txt"},  // a new file in an existing folder
        {r + "/n1/n2/new.txt", r + "/n1/n2/new.txt"},  // missing parents
        {r + "/a/../b/new.txt", r + "/b/new.txt"},
        {r + "/./a//file.txt", r + "/a/file.txt"},
        {r, r},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolved(c.path), c.expected) << c.path;
}

TEST_F(Sandbox, RelativePathsResolveAgainstTheWorkingDirectory) {
    // Relative paths, the empty one too, are joined to the working directory before they are
    // checked. From root/a, "../b/x.txt" lands in root/b, while climbing two levels reaches the
    // outside folder and is refused.
    ScopedCwd cwd(root / "a");
    EXPECT_EQ(resolved("file.txt"), (root / "a" / "file.txt").string());
    EXPECT_EQ(resolved("../b/x.txt"), (root / "b" / "x.txt").string());
    EXPECT_EQ(resolved(""), (root / "a").string());
    EXPECT_EQ(refusal("../../outside/secret.txt"),
              "path '../../outside/secret.txt' escapes sandbox root '" + root.string() + "'");
}

TEST_F(Sandbox, RefusesEveryWayOut) {
    const std::string r = root.string();
    // The shared tail of every boundary message. Each message quotes the path exactly as it was
    // given, not its resolved form.
    const std::string boundary = "' escapes sandbox root '" + r + "'";
    // The sibling shares the root's text as a prefix, so refusing it shows that the check compares
    // whole names.
    const std::string sibling = r + "x";
    fs::create_directories(sibling);
    // The explicit length of 11 keeps the NUL inside the string; a plain C-string constructor
    // would stop at it.
    const std::string nul_path = r + std::string("/a\0/../../x", 11);
    // A ".." after a directory that does not exist is refused even when the text stays inside the
    // root, as root/missing/../b does. The missing name cannot be checked on disk.
    struct Case {
        std::string path, message;
    } cases[] = {
        {r + "/link_out", "path '" + r + "/link_out" + boundary},
        {r + "/dir_out/secret.txt", "path '" + r + "/dir_out/secret.txt" + boundary},
        {r + "/dir_out/new/dir/file", "path '" + r + "/dir_out/new/dir/file" + boundary},
        {r + "/../outside/secret.txt", "path '" + r + "/../outside/secret.txt" + boundary},
        {sibling + "/x.txt", "path '" + sibling + "/x.txt" + boundary},
        {"/etc/passwd", "path '/etc/passwd" + boundary},
        {r + "/missing/../../outside/x",
         "path '" + r +
             "/missing/../../outside/x' contains '..' after a directory that does not exist"},
        {r + "/missing/../b",
         "path '" + r + "/missing/../b' contains '..' after a directory that does not exist"},
        {nul_path, "path '" + nul_path + "' contains a NUL character"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.path), c.message);
}

TEST_F(Sandbox, RootReachedThroughALinkComparesInCanonicalForm) {
    // As /tmp and /private/tmp on macOS: the root given through a link.
    fs::create_symlink(root, tmp / "alias");
    // The root is given through a link. Both the real path and the path through the alias resolve
    // to the real path, so the comparison uses the root's canonical form.
    config.sandbox_root = tmp / "alias";
    EXPECT_EQ(resolved((root / "a" / "file.txt").string()), (root / "a" / "file.txt").string());
    EXPECT_EQ(resolved((tmp / "alias" / "a" / "file.txt").string()),
              (root / "a" / "file.txt").string());
    // Missing parents under the alias resolve for real too.
    EXPECT_EQ(resolved((tmp / "alias" / "n1" / "n2.txt").string()),
              (root / "n1" / "n2.txt").string());
    // The refusal names the canonical root, not the alias given in the configuration.
    EXPECT_EQ(refusal((outside / "secret.txt").string()),
              "path '" + (outside / "secret.txt").string() + "' escapes sandbox root '" +
                  root.string() + "'");
}

TEST_F(Sandbox, RootThatDoesNotExistOrIsEmpty) {
    // A root that does not exist is used as written. Paths under it resolve unchanged, and the
    // fixture's real root counts as outside it.
    config.sandbox_root = tmp / "nope";
    EXPECT_EQ(resolved((tmp / "nope" / "x").string()), (tmp / "nope" / "x").string());
    EXPECT_NE(refusal((root / "a").string()).find("escapes sandbox root"), std::string::npos);
    // An empty root path confines nothing, so a file outside resolves.
    config.sandbox_root = fs::path();
    EXPECT_EQ(resolved((outside / "secret.txt").string()), (outside / "secret.txt").string());
}

TEST_F(Sandbox, WithoutConfinementDotDotAfterMissingIsResolvedByText) {
    // With the optional root unset, a ".." after a missing folder is collapsed as text instead of
    // refused. A link leading out is followed to its target.
    config.sandbox_root.reset();
    EXPECT_EQ(resolved((root / "missing" / ".." / "b" / "x").string()),
              (root / "b" / "x").string());
    EXPECT_EQ(resolved((root / "link_out").string()), (outside / "secret.txt").string());
}

TEST_F(Sandbox, AllowedDirectories) {
    config.sandbox_root.reset();
    // With no root, a path passes when it is under any listed directory or is one of them. root/ab
    // starts with the text of root/a but is refused because whole names are compared.
    config.allowed_dirs = {root / "a", root / "b"};
    EXPECT_EQ(resolved((root / "b" / "new.txt").string()), (root / "b" / "new.txt").string());
    EXPECT_EQ(resolved((root / "a").string()), (root / "a").string());
    const std::string other = (root / "ab").string();
    EXPECT_EQ(refusal(other), "path '" + other + "' is outside allowed directories");
}

TEST_F(Sandbox, EntryModeKeepsALinkInTheLastPlace) {
    // Every part but the final name is resolved, so an entry that is itself a link is returned as
    // the link's own path, even though it points outside.
    auto entry = resolve_sandbox_entry((root / "link_out").string(), config);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, root / "link_out");
    // Links before the last place are still followed, and checked.
    EXPECT_FALSE(resolve_sandbox_entry((root / "dir_out" / "secret.txt").string(), config));
}

TEST_F(Sandbox, PerChatFolderNarrowsTheRoot) {
    // While the chat id is set, the effective root is the chat folder named by chat_dir_name. That
    // folder exists after the first resolve. Other paths in the root are refused, and the message
    // names the chat folder as the boundary.
    ScopedChatId chat("chat 7");
    const fs::path chat_dir = root / "chat_7";
    EXPECT_EQ(resolved((chat_dir / "x.txt").string()), (chat_dir / "x.txt").string());
    EXPECT_TRUE(fs::is_directory(chat_dir));
    EXPECT_EQ(refusal((root / "a" / "file.txt").string()),
              "path '" + (root / "a" / "file.txt").string() + "' escapes sandbox root '" +
                  chat_dir.string() + "'");
}

TEST_F(Sandbox, PerChatFolderThatIsALinkOutIsRefused) {
    // A chat folder that is a link out is canonicalised, found outside the root and refused before
    // the requested path is checked. The message names the link's target.
    fs::create_symlink(outside, root / "evil");
    ScopedChatId chat("evil");
    EXPECT_EQ(refusal((root / "evil" / "x").string()),
              "per-chat sandbox dir '" + outside.string() + "' escapes sandbox root '" +
                  root.string() + "' (likely a symlink); refusing to use");
}

TEST_F(Sandbox, UnreadableWorkingDirectoryFallsBackToTheExportFolder) {
    const fs::path gone = tmp / "gone";
    fs::create_directories(gone);
    // HOME points into the temporary folder, so the export folder is created there.
    ScopedEnv home("HOME", (tmp / "home").string());
    config.sandbox_root.reset();
    ScopedCwd cwd(gone);
    // Removing the current directory after entering it leaves the process with a working directory
    // that is gone. A relative path then falls back to ordyn_exports under HOME, and only its
    // final name is kept.
    fs::remove(gone);
    const std::string expected = (tmp / "home" / "ordyn_exports" / "notes.txt").string();
    EXPECT_EQ(resolved("notes.txt"), expected);
    EXPECT_EQ(resolved("sub/notes.txt"), expected);
}

TEST_F(Sandbox, RootThatIsNotUtf8RefusesEveryPath) {
    config.sandbox_root.reset();
    // The flag alone refuses every path with one fixed message, even when no root is set.
    config.sandbox_root_unusable = true;
    for (const fs::path& p : {root / "a" / "file.txt", outside / "secret.txt"}) {
        EXPECT_EQ(refusal(p.string()),
                  "SANDBOX_ROOT is set but is not valid UTF-8, so no path can be checked against "
                  "it; every file tool call is refused until it is fixed");
    }
    // from_env sets the flag when SANDBOX_ROOT ends in a byte that is not valid UTF-8.
    ScopedEnv latin1("SANDBOX_ROOT", root.string() + "\xe9");
    EXPECT_TRUE(ToolsConfig::from_env().sandbox_root_unusable);
}

TEST_F(Sandbox, PathsDeeperThanTheWalkLimitAreRefused) {
    struct Case {
        int levels;
        bool refused;
    } cases[] = {{200, false}, {300, true}, {30'000, true}};
    // The walk over path parts has a depth limit between 200 and 300 levels. Paths deeper than
    // that are refused with a "levels deep" message.
    for (const auto& c : cases) {
        std::string p = root.string();
        for (int i = 0; i < c.levels; ++i)
            p += "/d";
        const std::string r = refusal(p);
        EXPECT_EQ(r.find("levels deep") != std::string::npos, c.refused) << c.levels;
        // The quoted path is cut, so even 30,000 levels give a message under 300 characters.
        if (c.refused) EXPECT_LT(r.size(), 300u) << "the message quotes a long path cut";
    }
}

TEST_F(Sandbox, TheRootItselfIsNeitherDeletedNorMoved) {
    // The file in b shows at the end that no case deleted or moved anything.
    tmp.write("root/b/x.txt", "x");
    const std::string moved = (root / "b" / "moved").string();
    struct Case {
        std::string path;
        const char* verb;
        bool chat;
    } cases[] = {
        {root.string(), "delete", false},
        {root.string() + "/.", "delete", false},
        {(root / "b" / "..").string(), "delete", false},
        {root.string(), "move", false},
        {(root / "chat_7").string(), "delete", true},
    };
    // The root written plainly, with "/." or through "b/.." all normalise to the root itself.
    // While a chat is set, its chat folder counts as the root.
    for (const auto& c : cases) {
        // The optional holds the chat id for one iteration only, so the chat case does not spill
        // into the next one.
        std::optional<ScopedChatId> chat;
        if (c.chat) chat.emplace("chat 7");
        const auto r = std::string_view(c.verb) == "delete"
                           ? tools::file_delete({{"path", c.path}, {"recursive", true}}, config)
                           : tools::file_move({{"source", c.path}, {"destination", moved}}, config);
        const fs::path boundary = c.chat ? root / "chat_7" : root;
        EXPECT_EQ(exec_error_of(r), std::string("refusing to ") + c.verb + " the sandbox root '" +
                                        boundary.string() + "' itself")
            << c.path;
    }
    EXPECT_TRUE(fs::exists(root / "b" / "x.txt"));
}

}  // namespace
