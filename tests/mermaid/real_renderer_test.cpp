// Diagrams drawn by the real renderer that scripts/setup.sh installs in the
// build tree (Mermaid's command-line renderer driving Chromium). Each test
// starts a browser per diagram, so ctest runs them one at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "components/chat/markdown.hpp"
#include "components/chat/mermaid.hpp"
#include "fixtures.hpp"
#include "imgui_harness.hpp"
#include "process_mark.hpp"

namespace {

using namespace ordyn_gui::components::chat;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the Mermaid renderer at the path in ORDYN_MMDC on real diagrams and checks the results
// through the chat markdown code. Each test builds a MermaidRenderer from real_options and hands
// it either a MarkdownCache drawn in an ImGui harness or prepare_message_markdown. It then waits,
// by polling, for the renderer to finish or for a picture to be drawn. The fixture skips every
// test when the renderer is absent. It also holds a ProcessMark, whose wait_none_left and wait_for
// calls check which started processes are still running.
const fs::path kMmdc = ORDYN_MMDC;

// Generous: a browser per diagram on a busy two-core machine.
MermaidOptions real_options(const fs::path& work_dir) {
    MermaidOptions o;
    o.program = kMmdc.string();
    o.work_dir = work_dir;
    o.version_timeout = 60s;
    o.render_timeout = 150s;
    return o;
}

// Width and height from a PNG's header.
std::pair<int, int> png_size(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    auto be32 = [&](int at) {
        return static_cast<int>((h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]);
    };
    return {be32(16), be32(20)};
}

// Polls every 10ms until the renderer reports idle or the limit passes. It returns quietly on
// timeout, so callers check the outcome themselves.
void wait_idle(MermaidRenderer& r, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!r.idle() && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
}

class RealMermaid : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip rather than a failure keeps machines without the setup script's install from
        // failing the suite.
        if (!fs::exists(kMmdc)) GTEST_SKIP() << kMmdc << " is missing: run scripts/setup.sh";
    }
    ordyn_testing::ProcessMark mark;
    ordyn_testing::TempDir dir;
};

// The draw callback re-prepares the text on each frame, so the frame loop sees the markdown change
// from a summary to an image link once the PNG exists.
TEST_F(RealMermaid, ADiagramBecomesAPictureOfThePngsSizeWhileFramesGoOn) {
    MermaidRenderer renderer(real_options(dir.path() / "work"));
    MarkdownCache cache(&renderer);
    cache.upload_textures = false;
    ordyn_testing::ImGuiHarness ui;
    const std::string text =
        "The flow:\n\n```mermaid\nflowchart TD\n  A[Start] --> B{Late?}\n"
        "  B -->|yes| C[Notify]\n  B -->|no| D[Done]\n```\n";
    ui.set_draw([&] { render_markdown(cache, cache.prepared(text), 0, 1000); });

    // Frames go on at a display's pace while the browser works.
    int frames_while_busy = 0;
    bool summary_seen = false;
    const auto deadline = Clock::now() + 240s;
    // The loop ends when the first image of the first block is drawn, or at the deadline, which
    // the assertions after it then catch.
    while (!ui.find(image_id(0, 0)) && Clock::now() < deadline) {
        ui.frame();
        // While the render runs, the block shows as a quoted summary. The block has 4 lines: the
        // flowchart header and three edge lines.
        summary_seen |= cache.prepared(text).find("> **flowchart** (4 lines)") != std::string::npos;
        if (!renderer.idle()) ++frames_while_busy;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(summary_seen);
    // With a 10ms sleep per frame, 20 busy frames mean at least about 200ms of drawing while the
    // browser worked, so rendering did not block the frame loop.
    EXPECT_GE(frames_while_busy, 20);

    // The key is taken from the block body alone, without its fences or its final newline. The PNG
    // is found in the work directory under that key.
    const std::string key = diagram_key(
        "flowchart TD\n  A[Start] --> B{Late?}\n"
        "  B -->|yes| C[Notify]\n  B -->|no| D[Done]");
    const fs::path png = dir.path() / "work" / ("diagram_" + key + ".png");
    ASSERT_TRUE(fs::exists(png));
    // The whole fenced block, fences included, is replaced by an image link to the PNG's file
    // path.
    EXPECT_EQ(cache.prepared(text),
              "The flow:\n\n\n![Mermaid Diagram](file://" + png.string() + ")\n\n");
    const auto item = ui.find(image_id(0, 0));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->label, "Mermaid Diagram");
    const auto [w, h] = png_size(png);
    EXPECT_GT(w, 0);
    // The drawn item spans exactly the PNG's pixel size, within 0.01, and the renderer's picture
    // reports the same size.
    EXPECT_NEAR(item->max.x - item->min.x, w, 0.01);
    EXPECT_NEAR(item->max.y - item->min.y, h, 0.01);
    const auto picture = renderer.picture(png.string());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(std::make_pair(picture->width, picture->height), std::make_pair(w, h));

    // The browser went with the renderer.
    EXPECT_TRUE(mark.wait_none_left(30s)) << ::testing::PrintToString(mark.names());
}

// Neither block is a diagram the renderer accepts: one is not Mermaid at all, and the other ends
// in an arrow with no target.
TEST_F(RealMermaid, BlocksTheRendererRejectsShowTheirSummary) {
    MermaidRenderer renderer(real_options(dir.path() / "work"));
    const std::string text =
        "```mermaid\nnot a diagram at all\n```\n\n```mermaid\nflowchart TD\n  A --> \n```\n";
    // Four rounds of preparing and waiting. After all of them the output must still be only the
    // summaries, so a rejected block is never turned into a picture however often it is asked for.
    for (int i = 0; i < 4; ++i) {
        (void)prepare_message_markdown(text, renderer);
        wait_idle(renderer, 240s);
    }
    // Asserting Yes shows the summaries come from rejected renders and not from a renderer that
    // never became available.
    ASSERT_EQ(renderer.availability(), MermaidRenderer::Availability::Yes);
    EXPECT_EQ(prepare_message_markdown(text, renderer), summarize_mermaid_blocks(text));
    EXPECT_TRUE(mark.wait_none_left(30s)) << ::testing::PrintToString(mark.names());
}

TEST_F(RealMermaid, EndingARenderEndsItsBrowserToo) {
    auto renderer = std::make_unique<MermaidRenderer>(real_options(dir.path() / "work"));
    const std::string text = "```mermaid\nsequenceDiagram\n  A->>B: hello\n```";
    const auto deadline = Clock::now() + 120s;
    // Availability starts as Unknown until the renderer has been checked. Rendering is started
    // only once it is known to be Yes.
    while (renderer->availability() == MermaidRenderer::Availability::Unknown &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(renderer->availability(), MermaidRenderer::Availability::Yes);
    (void)prepare_message_markdown(text, *renderer);
    // Once the browser runs, the program is closed in the middle of it.
    ASSERT_TRUE(mark.wait_for("chrom", 120s)) << ::testing::PrintToString(mark.names());
    // Destroying the renderer in the middle of a render must also end the processes it started.
    // The 15s limit covers that shutdown.
    renderer.reset();
    EXPECT_TRUE(mark.wait_none_left(15s)) << ::testing::PrintToString(mark.names());
}

}  // namespace
