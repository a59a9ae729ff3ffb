// Replies that used to take the window down or freeze it: links inside
// links, one very long word, wide tables, and a reply whose layout fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "components/chat/markdown.hpp"
#include "components/chat/mermaid.hpp"
#include "imgui_harness.hpp"

namespace {

using namespace ordyn_gui::components::chat;
using ordyn_testing::ImGuiHarness;

// Passed as the reply index for every partial prefix drawn while a reply streams, apart from the
// indices 0 and 3 that stored replies get here.
constexpr std::uint64_t kStreaming = UINT64_MAX;

// The replies seen crashing the transcript, as the model wrote them.
const char* const kLinkReplies[] = {
    "[https://example.com](https://example.com)",
    "Have you checked https://docs.example.com?",
    "http://.i?",
};

// Joins the text of each piece in order with no separator, so a heading and a paragraph laid out
// as plain text run together, as in "# TitleSome **bold** text".
std::string concatenated(const MdLayout& layout) {
    std::string s;
    for (const Piece& p : layout.pieces)
        s += p.text;
    return s;
}

// The renderer is declared before the cache, so it is constructed first and the address handed to
// the cache points at a built object; reordering these members would break that.
class HostileReply : public ::testing::Test {
  protected:
    HostileReply() : renderer(no_mmdc()), cache(&renderer) { cache.upload_textures = false; }
    static MermaidOptions no_mmdc() {
        MermaidOptions o;
        // The runner takes any arguments and returns an empty optional, so no diagram tool is
        // started while these tests draw.
        o.runner = [](auto&&...) { return std::optional<int>(); };
        return o;
    }
    // One frame drawing the text as the reply `index`, prepared as the
    // transcript prepares it.
    void draw(const std::string& text, std::uint64_t index, float width = 500) {
        ui.frame([&] { render_markdown(cache, cache.prepared(text), index, width); });
    }
    ImGuiHarness ui;
    MermaidRenderer renderer;
    MarkdownCache cache;
};

TEST(MarkdownView, ALinkInsideALinkBelongsToTheOneAroundIt) {
    // md4c links the bare address inside each of these link texts as well.
    struct Case {
        const char* text;
        const char* link;
        const char* shown;
    };
    const Case cases[] = {
        {"[https://docs.example.com?](https://docs.example.com?)", "https://docs.example.com?",
         "https://docs.example.com?"},
        {"[http://.i?](http://.i?)", "http://.i?", "http://.i?"},
        {"[see https://a.example now](https://b.example)", "https://b.example",
         "see https://a.example now"},
        {"[mail x@y.example](https://b.example)", "https://b.example", "mail x@y.example"},
    };
    // Each case must give one block, one link and a single inline holding the whole shown text, so
    // the inner address neither adds a link nor splits the text.
    for (const Case& c : cases) {
        const MdDoc doc = parse_markdown(c.text);
        ASSERT_EQ(doc.blocks.size(), 1u) << c.text;
        ASSERT_EQ(doc.links.size(), 1u) << c.text;
        EXPECT_EQ(doc.links[0], c.link) << c.text;
        ASSERT_EQ(doc.blocks[0].inlines.size(), 1u) << c.text;
        EXPECT_EQ(doc.blocks[0].inlines[0], (Inline{c.shown, 0, 0})) << c.text;
    }
}

TEST_F(HostileReply, LinkRepliesWholeAndStreamedAtEveryByte) {
    for (const std::string reply : kLinkReplies) {
        // Every prefix from the empty string to the whole reply is drawn as streaming, which
        // covers a cut inside the brackets, the parentheses and the address.
        for (std::size_t n = 0; n <= reply.size(); ++n)
            draw(reply.substr(0, n), kStreaming);
        draw(reply, 0);
        const auto link = ui.find("md_link/0/0");
        ASSERT_TRUE(link.has_value()) << reply;
        EXPECT_FALSE(ui.find("md_link/0/1").has_value()) << reply;
    }
    // The label is the link text and the laid-out text holds the address once, not once for each
    // link md4c found.
    draw(kLinkReplies[0], 0);
    EXPECT_EQ(ui.find("md_link/0/0")->label, "https://example.com");
    EXPECT_EQ(concatenated(cache.layout(cache.prepared(kLinkReplies[0]), 0, 500)),
              "https://example.com");
}

TEST_F(HostileReply, OneLongWordIsMeasuredInLinearWork) {
    std::uint64_t calls = 0, bytes = 0;
    cache.set_measure([&](ImFont* f, std::string_view s) {
        ++calls;
        bytes += s.size();
        return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    });
    std::string word;
    while (word.size() < (1u << 20))
        word += "abcd\u00e9";
    const std::size_t chars = word.size() / 6 * 5;
    constexpr float kWidth = 500;

    draw(word, 0, kWidth);
    // Each character once, and the word once before it is cut.
    EXPECT_LE(calls, chars + 16);
    // Twice the word's bytes: each character measured once plus the whole word once before it is
    // cut.
    EXPECT_LE(bytes, 2 * word.size() + 64);

    const MdLayout& layout = cache.layout(cache.prepared(word), 0, kWidth);
    EXPECT_EQ(concatenated(layout), word);
    // Every piece must fit the width, give or take a rounding of 0.01, so the one word is split
    // into many pieces.
    EXPECT_GT(layout.pieces.size(), word.size() / 200);
    for (const Piece& p : layout.pieces)
        ASSERT_LE(p.width, kWidth + 0.01f);
}

TEST_F(HostileReply, TablesWiderThanTheToolkitsGridsKeepEveryColumn) {
    // 64 and 65 sit on either side of the toolkit's grid limit the test name refers to, and 300
    // goes far past it.
    for (const int columns : {64, 65, 300}) {
        std::string header = "|", rule = "|", row = "|";
        for (int i = 0; i < columns; ++i) {
            header += " c" + std::to_string(i) + " |";
            rule += "---|";
            row += " v" + std::to_string(i) + " |";
        }
        const std::string text = header + "\n" + rule + "\n" + row + "\n";
        draw(text, 0);
        ASSERT_TRUE(ui.find("md_table_hdr/0/0").has_value()) << columns;
        const MdLayout& layout = cache.layout(cache.prepared(text), 0, 500);
        const std::string shown = concatenated(layout);
        const std::string last = std::to_string(columns - 1);
        EXPECT_NE(shown.find("c" + last), std::string::npos) << columns;
        EXPECT_NE(shown.find("v" + last), std::string::npos) << columns;
        // Every column keeps its least width; the reply scrolls sideways.
        EXPECT_GE(layout.size.x, columns * 56.0f) << columns;
    }
}

TEST_F(HostileReply, AReplyThatCannotBeLaidOutIsShownAsPlainText) {
    bool fail = true;
    // Only the first measure throws; later calls measure normally, so a retry could succeed and
    // the test can see whether one happens.
    cache.set_measure([&](ImFont* f, std::string_view s) {
        if (fail) {
            fail = false;
            throw std::length_error("no room");
        }
        return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    });
    const std::string reply = "# Title\n\nSome **bold** text";
    draw(reply, 3);
    const MdLayout& layout = cache.layout(cache.prepared(reply), 3, 500);
    EXPECT_EQ(concatenated(layout), "# TitleSome **bold** text");
    EXPECT_EQ(cache.stats().plain, 1u);

    // It stays plain without being tried again, whatever the width.
    const auto layouts = cache.stats().layouts;
    // After two frames with the same text and width, the layout count must not move: the plain
    // result is kept, not rebuilt.
    ui.frames(2);
    draw(reply, 3);
    EXPECT_EQ(cache.stats().layouts, layouts);
    // A new width lays the reply out again, plain once more, while the parse count stays at one.
    draw(reply, 3, 300);
    EXPECT_EQ(cache.stats().plain, 2u);
    EXPECT_EQ(cache.stats().parses, 1u);

    // Another text for the same message is Markdown again.
    draw("Some **bold** text", 3);
    // The bold markers are gone, showing this text went through Markdown.
    EXPECT_EQ(concatenated(cache.layout(cache.prepared("Some **bold** text"), 3, 500)),
              "Some bold text");
}

}  // namespace
