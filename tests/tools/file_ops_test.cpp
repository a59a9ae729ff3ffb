// file_copy, file_move, file_delete and the two tree helpers. Links are
// acted on as links: never followed out of a copied tree, deleted or moved
// themselves.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ordyn_velk/tools/file_ops.hpp"
#include "tool_fixture.hpp"

namespace {

using namespace tools_test;
using ordyn_testing::read_file;
using ordyn_velk::tools::file_copy;
using ordyn_velk::tools::file_delete;
using ordyn_velk::tools::file_move;

// Builds a source tree under root (src/a.txt, src/sub/b.txt and src/sub/c.txt) and a secret file
// outside the sandbox root, which serves as a link target.
class FileOps : public ToolFixture {
  protected:
    FileOps() {
        tmp.write("root/src/a.txt", "A");
        tmp.write("root/src/sub/b.txt", "B");
        tmp.write("root/src/sub/c.txt", "C");
        tmp.write("outside/secret.txt", "secret");
    }
    // Gives the absolute string form of a path under root. Results echo paths in this form.
    std::string p(const std::string& rel) const { return (root / rel).string(); }
};

TEST_F(FileOps, CopiesFilesAndTrees) {
    // The copy must carry over the 0640 mode bits, and it creates the missing parent folders
    // new/dir on the way.
    fs::permissions(root / "src" / "a.txt", fs::perms(0640));
    json d = data_of(
        file_copy({{"source", p("src/a.txt")}, {"destination", p("new/dir/a2.txt")}}, config));
    EXPECT_EQ(
        d,
        json({{"copied", true}, {"source", p("src/a.txt")}, {"destination", p("new/dir/a2.txt")}}));
    EXPECT_EQ(read_file(root / "new/dir/a2.txt"), "A");
    struct stat st {};
    ::stat((root / "new/dir/a2.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A tree merged into an existing one, same-named files replaced.
    tmp.write("root/dst/a.txt", "old");
    tmp.write("root/dst/keep.txt", "K");
    ASSERT_TRUE(
        data_of(file_copy({{"source", p("src")}, {"destination", p("dst")}}, config))["copied"]);
    EXPECT_EQ(read_file(root / "dst/a.txt"), "A");
    EXPECT_EQ(read_file(root / "dst/keep.txt"), "K");
    EXPECT_EQ(read_file(root / "dst/sub/c.txt"), "C");
}

// Each case gives the arguments and the exact execution-error message expected. A source equal to
// the destination is refused for files and for directories, and so is a destination nested inside
// the source directory.
TEST_F(FileOps, CopyFailures) {
    struct Case {
        json args;
        std::string message;
    } cases[] = {
        {{{"destination", p("x")}}, "missing 'source' param"},
        {{{"source", p("x")}}, "missing 'destination' param"},
        {{{"source", p("missing")}, {"destination", p("made/x")}},
         "source '" + p("missing") + "': No such file or directory"},
        {{{"source", p("src/a.txt")}, {"destination", p("src/a.txt")}},
         "copy failed: source and destination are the same file"},
        {{{"source", p("src")}, {"destination", p("src/sub/inner")}},
         "cannot copy directory '" + p("src") + "' into itself ('" + p("src/sub/inner") + "')"},
        {{{"source", p("src")}, {"destination", p("src")}},
         "cannot copy directory '" + p("src") + "' into itself ('" + p("src") + "')"},
    };
    // After each refusal the loop checks what the refused copies left behind.
    for (const auto& c : cases)
        EXPECT_EQ(exec_error_of(file_copy(c.args, config)), c.message) << c.args.dump();
    // The missing source's destination folder was made first; the refused
    // copies made nothing and lost nothing.
    EXPECT_TRUE(fs::is_directory(root / "made"));
    EXPECT_FALSE(fs::exists(root / "src/sub/inner"));
    EXPECT_EQ(read_file(root / "src/a.txt"), "A");
}

// A file link and a directory link, both pointing outside the sandbox, are placed inside the tree
// being copied.
TEST_F(FileOps, CopyingATreeCopiesItsLinksAsLinks) {
    fs::create_symlink(outside / "secret.txt", root / "src" / "to_secret");
    fs::create_directory_symlink(outside, root / "src" / "to_outside");
    ASSERT_TRUE(
        data_of(file_copy({{"source", p("src")}, {"destination", p("copy")}}, config))["copied"]);
    EXPECT_TRUE(fs::is_symlink(root / "copy" / "to_secret"));
    // The copied link keeps its original target text; it is not rewritten to point into the copy.
    EXPECT_EQ(fs::read_symlink(root / "copy" / "to_secret"), outside / "secret.txt");
    EXPECT_TRUE(fs::is_symlink(root / "copy" / "to_outside"));
    // Nothing from outside was copied in.
    for (const auto& [name, what] : snapshot(root / "copy"))
        EXPECT_NE(what, "file:secret") << name;
}

// A move creates missing parent folders and replaces an existing file at the destination.
TEST_F(FileOps, Moves) {
    json d = data_of(
        file_move({{"source", p("src/a.txt")}, {"destination", p("moved/deep/a.txt")}}, config));
    EXPECT_EQ(d, json({{"moved", true},
                       {"source", p("src/a.txt")},
                       {"destination", p("moved/deep/a.txt")}}));
    EXPECT_EQ(read_file(root / "moved/deep/a.txt"), "A");
    EXPECT_FALSE(fs::exists(root / "src/a.txt"));

    tmp.write("root/target.txt", "old");
    ASSERT_TRUE(data_of(file_move(
        {{"source", p("moved/deep/a.txt")}, {"destination", p("target.txt")}}, config))["moved"]);
    EXPECT_EQ(read_file(root / "target.txt"), "A");

    EXPECT_EQ(
        exec_error_of(file_move({{"source", p("missing")}, {"destination", p("new2/x")}}, config)),
        "move '" + p("missing") + "' -> '" + p("new2/x") + "': No such file or directory");
    // Just as with file_copy, the destination's parent folder is made before the missing source is
    // found.
    EXPECT_TRUE(fs::is_directory(root / "new2"));
    tmp.write("root/full/x.txt", "x");
    // Moving a directory onto a non-empty directory fails with the "move '...'" form of error.
    EXPECT_NE(exec_error_of(file_move({{"source", p("src")}, {"destination", p("full")}}, config))
                  .find("move '"),
              std::string::npos);
}

// Renaming a directory link moves only the link: its target text and the outside folder it points
// to are unchanged.
TEST_F(FileOps, MovingALinkMovesTheLink) {
    fs::create_directory_symlink(outside, root / "link");
    ASSERT_TRUE(data_of(
        file_move({{"source", p("link")}, {"destination", p("renamed")}}, config))["moved"]);
    EXPECT_TRUE(fs::is_symlink(root / "renamed"));
    EXPECT_EQ(fs::read_symlink(root / "renamed"), outside);
    EXPECT_TRUE(fs::exists(outside / "secret.txt"));
}

// items_deleted counts the entries below a directory but not the directory itself: src/sub gives 2
// (b.txt and c.txt), and an empty folder gives 0.
TEST_F(FileOps, Deletes) {
    struct Case {
        std::string path;
        json recursive;
        std::string type;
        std::uint64_t items;
    } cases[] = {
        {"src/a.txt", nullptr, "file", 1},
        {"src/sub", true, "directory", 2},
        {"empty", nullptr, "directory", 0},
    };
    fs::create_directories(root / "empty");
    for (const auto& c : cases) {
        json args = {{"path", p(c.path)}};
        // A null recursive means the key is left out, so the default is what gets tested.
        if (!c.recursive.is_null()) args["recursive"] = c.recursive;
        const json d = data_of(file_delete(args, config));
        EXPECT_EQ(d, json({{"deleted", true},
                           {"path", p(c.path)},
                           {"type", c.type},
                           {"items_deleted", c.items}}));
        EXPECT_FALSE(fs::exists(root / c.path));
    }
    tmp.write("root/full/x.txt", "x");
    // A non-empty directory is refused both with no recursive flag and with the string "true":
    // only the JSON value true turns on recursion.
    for (const json& r : {json(nullptr), json("true")}) {
        json args = {{"path", p("full")}};
        if (!r.is_null()) args["recursive"] = r;
        EXPECT_EQ(exec_error_of(file_delete(args, config)),
                  "failed to delete '" + p("full") + "': Directory not empty");
    }
    EXPECT_EQ(exec_error_of(file_delete({{"path", p("missing")}}, config)),
              "'" + p("missing") + "': No such file or directory");
    EXPECT_EQ(exec_error_of(file_delete(json::object(), config)), "missing 'path' param");
}

// Links are removed as links: even with recursive true, each one reports type "file" and 1 item.
TEST_F(FileOps, DeletingLinksNeverTouchesTheirTargets) {
    fs::create_directory_symlink(outside, root / "dir_link");
    fs::create_symlink(outside / "secret.txt", root / "file_link");
    fs::create_directory_symlink(outside, root / "src" / "nested_link");
    const auto before = snapshot(outside);
    for (const auto& [path, recursive] : {std::pair{"dir_link", true}, {"file_link", false}}) {
        const json d = data_of(file_delete({{"path", p(path)}, {"recursive", recursive}}, config));
        EXPECT_EQ(d["type"], "file");
        EXPECT_EQ(d["items_deleted"], 1);
        EXPECT_FALSE(fs::is_symlink(root / path));
    }
    // A tree holding a link: the link goes, the folder it points to stays.
    EXPECT_EQ(
        data_of(file_delete({{"path", p("src")}, {"recursive", true}}, config))["items_deleted"],
        5);
    EXPECT_FALSE(fs::exists(root / "src"));
    EXPECT_EQ(snapshot(outside), before);
}

}  // namespace
