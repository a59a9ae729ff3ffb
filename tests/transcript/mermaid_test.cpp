// Diagrams rendered by the outside renderer in the background.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "assets/embedded.hpp"
#include "components/chat/markdown.hpp"
#include "components/chat/mermaid.hpp"
#include "fixtures.hpp"
#include "process_mark.hpp"

namespace {

using namespace ordyn_gui::components::chat;
namespace fs = std::filesystem;

// Polls up to 5000 times with a 1 ms sleep, so it gives up after roughly five seconds. A renderer
// that never goes idle then shows up as a failed expectation instead of a hung test.
void wait_idle(MermaidRenderer& r) {
    for (int i = 0; i < 5000 && !r.idle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The fake renderer "draws" the program's logo, from the bytes built into
// the program (a path from __FILE__ would depend on the working folder).
void write_picture(const fs::path& to) {
    // Uses the embedded logo, so the written file is a real PNG that the renderer can decode and
    // report a nonzero width for.
    const auto png = ordyn_gui::assets::logo_png();
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

struct FakeMmdc {
    std::vector<std::vector<std::string>> calls;
    std::mutex m;
    int render_status = 0;
    bool write_png = true;

    // The lambda captures `this`. Each test declares `fake` before the renderer, so the fake is
    // destroyed after the renderer that holds this runner.
    MermaidRunner runner() {
        return [this](const std::vector<std::string>& argv, std::chrono::milliseconds,
                      std::stop_token) -> std::optional<int> {
            std::lock_guard lock(m);
            calls.push_back(argv);
            // A two-element argument list is the version probe. Answering 0 makes the renderer
            // count mmdc as available.
            if (argv.size() == 2) return 0;  // --version
            if (write_png && render_status == 0) {
                // `argv[4]` is the path after "-o" in the render arguments checked below. The file
                // is written only when the render also reports success.
                write_picture(argv[4]);
            }
            return render_status;
        };
    }
};

TEST(Mermaid, ARenderedDiagramBecomesAPictureOnceReady) {
    ordyn_testing::TempDir dir;
    FakeMmdc fake;
    MermaidOptions o;
    o.work_dir = dir.path() / "ordyn-mermaid";
    o.runner = fake.runner();
    MermaidRenderer r(o);
    const std::string text = "before\n```mermaid\ngraph TD\nA-->B\n```\nafter";

    // Until the probe and the picture are done the summary shows.
    EXPECT_NE(prepare_message_markdown(text, r).find("> **graph** (2 lines)"), std::string::npos);
    // The first wait lets the probe finish. The next prepare call only queues the render, so the
    // summary still shows and a second wait is needed.
    wait_idle(r);
    EXPECT_NE(prepare_message_markdown(text, r).find("> **graph**"), std::string::npos);
    wait_idle(r);
    // The key is taken from the block body without its fences or trailing newline. It names both
    // the .mmd input and the .png output.
    const std::string key = diagram_key("graph TD\nA-->B");
    const fs::path png = o.work_dir / ("diagram_" + key + ".png");
    // Once ready, the fenced block is replaced by an image link to the PNG file, with blank lines
    // on both sides.
    EXPECT_EQ(prepare_message_markdown(text, r),
              "before\n\n![Mermaid Diagram](file://" + png.string() + ")\n\nafter");
    ASSERT_NE(r.picture(png.string()), nullptr);
    EXPECT_GT(r.picture(png.string())->width, 0);

    std::lock_guard lock(fake.m);
    // There are exactly two runs, one probe and one render, even though prepare was called three
    // times: the finished picture is reused.
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0], (std::vector<std::string>{"mmdc", "--version"}));
    const fs::path mmd = o.work_dir / ("diagram_" + key + ".mmd");
    EXPECT_EQ(fake.calls[1],
              (std::vector<std::string>{"mmdc", "-i", mmd.string(), "-o", png.string(), "-b",
                                        "transparent", "-w", "600"}));
    EXPECT_EQ(ordyn_testing::read_file(mmd), "graph TD\nA-->B");
    // The work folder is created with owner-only permissions, 0700 in octal.
    EXPECT_EQ(fs::status(o.work_dir).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Mermaid, AFailedRenderKeepsTheSummaryAndRunsOnce) {
    struct Case {
        int status;
        bool write_png;
    };
    // There are two ways a render fails: a nonzero exit, or a zero exit that leaves no PNG behind.
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        ordyn_testing::TempDir dir;
        FakeMmdc fake;
        fake.render_status = c.status;
        fake.write_png = c.write_png;
        MermaidOptions o;
        o.work_dir = dir.path();
        o.runner = fake.runner();
        MermaidRenderer r(o);
        const std::string text = "```mermaid\nflowchart LR\n```";
        // Four rounds, each followed by a wait. If a failure were retried, the call count checked
        // below would grow past two.
        for (int i = 0; i < 4; ++i) {
            (void)prepare_message_markdown(text, r);
            wait_idle(r);
        }
        // The summary is a blockquote with the diagram kind in bold and a line count, where
        // "lines" is never made singular. Body lines end in two spaces to force line breaks.
        EXPECT_EQ(prepare_message_markdown(text, r),
                  "\n> **flowchart** (1 lines)\n>\n> flowchart LR  \n\n");
        std::lock_guard lock(fake.m);
        // The two calls are the probe and the single failed render attempt.
        EXPECT_EQ(fake.calls.size(), 2u) << c.status;
    }
}

// A renderer that never ends, at its version query or at a diagram. A tidy
// one started a "browser" in a session of its own, as puppeteer does, and
// ends it when asked to end; a stubborn one ignores SIGTERM.
std::string hanging_mmdc(bool at_version, bool tidy) {
    std::string s = "#!/bin/sh\n";
    // When the hang is meant for the render, the version query exits 0 at once, so the renderer
    // counts mmdc as available.
    if (!at_version) s += "[ \"$1\" = --version ] && exit 0\n";
    if (tidy) {
        // The tidy script's trap kills the setsid "browser" and exits 143, which is 128 plus
        // SIGTERM's 15. The foreground work runs as a background sleep followed by `wait`, so the
        // shell can run the trap while it waits.
        s += "setsid sleep 600 &\nbrowser=$!\ntrap 'kill $browser; exit 143' TERM\n"
             "sleep 600 &\nwait $!\n";
    } else {
        // An empty trap ignores SIGTERM, so ending this script takes more than a polite stop.
        s += "trap '' TERM\nsleep 600\n";
    }
    return s;
}

TEST(Mermaid, AHangingRendererEndsInTheSummaryWithNothingLeftRunning) {
    struct Case {
        bool at_version;
        bool tidy;
    };
    for (const Case c :
         {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string(c.at_version ? "version query" : "render") +
                     (c.tidy ? ", tidy" : ", stubborn"));
        // ProcessMark tracks the processes started from here on. Its names are printed if any are
        // still alive at the end.
        ordyn_testing::ProcessMark mark;
        ordyn_testing::TempDir dir;
        const fs::path program = dir.write("mmdc", hanging_mmdc(c.at_version, c.tidy));
        ::chmod(program.c_str(), 0755);
        MermaidOptions o;
        o.program = program.string();
        o.work_dir = dir.path() / "work";
        // The short timeouts and grace period keep each of the four cases to about a second.
        o.version_timeout = std::chrono::milliseconds(300);
        o.render_timeout = std::chrono::milliseconds(300);
        o.stop_grace = std::chrono::milliseconds(300);
        MermaidRenderer r(o);
        const std::string text = "```mermaid\ngraph TD\nA-->B\n```";
        for (int i = 0; i < 3; ++i) {
            (void)prepare_message_markdown(text, r);
            wait_idle(r);
        }
        // A hung probe leaves Mermaid unavailable. A hung render leaves it available, but without
        // a picture.
        EXPECT_EQ(r.availability(), c.at_version ? MermaidRenderer::Availability::No
                                                 : MermaidRenderer::Availability::Yes);
        // Either way the message falls back to the plain summary of its diagram blocks.
        EXPECT_EQ(prepare_message_markdown(text, r), summarize_mermaid_blocks(text));
        EXPECT_TRUE(mark.wait_none_left(std::chrono::seconds(10)))
            << ::testing::PrintToString(mark.names());
    }
}

TEST(Mermaid, ProgramsRunFromAnArgumentListWithinTheirTime) {
    // `run_program` gives the program's exit code. A program that cannot start yields
    // `std::nullopt`.
    EXPECT_EQ(run_program({"sh", "-c", "exit 3"}, std::chrono::seconds(5), {}), 3);
    EXPECT_EQ(run_program({"ordyn-no-such-program-here"}, std::chrono::seconds(5), {}),
              std::nullopt);
    // An argument is one argument, never shell text.
    EXPECT_EQ(run_program({"test", "a; exit 7", "=", "a; exit 7"}, std::chrono::seconds(5), {}), 0);
    const auto t0 = std::chrono::steady_clock::now();
    // A timeout also yields `std::nullopt`. The elapsed-time check proves that `sleep 5` was
    // stopped instead of waited out.
    EXPECT_EQ(run_program({"sleep", "5"}, std::chrono::milliseconds(100), {}), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
}

}  // namespace
