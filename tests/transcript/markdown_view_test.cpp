// The Markdown viewer: what md4c makes of a reply, what the cached layout
// draws and records, and the replies that used to take the window down or
// freeze it (links inside links, one very long word, wide tables, a reply
// whose layout fails).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "components/chat/markdown.hpp"
#include "components/chat/mermaid.hpp"
#include "components/layout.hpp"
#include "imgui_harness.hpp"
#include "ui/syntax_highlight.hpp"

namespace {

using namespace ordyn_gui::components::chat;
namespace kit = ordyn_gui::components;
using ordyn_testing::ImGuiHarness;
using Kind = MdBlock::Kind;

// Joins a block's inline texts and drops their styles, to compare what a block reads as.
std::string plain(const MdBlock& b) {
    std::string s;
    for (const auto& in : b.inlines)
        s += in.text;
    return s;
}

// The reply touches each GitHub construct once. The expected kinds show each list item as a
// Paragraph block of its own with a bullet, and the alert's title as its own block ahead of its
// body.
TEST(MarkdownView, BlocksOfTheGithubDialect) {
    const MdDoc doc = parse_markdown(
        "# Title\n\nSome **bold** and `code` and ~~gone~~.\n\n"
        "- one\n- two\n  1. inner\n\n"
        "3. third\n4. fourth\n\n"
        "- [x] done\n\n"
        "```python\nprint('hi')\n```\n\n"
        "> [!WARNING]\n> Careful now\n\n"
        "---\n\n"
        "| h1 | h2 |\n|----|----|\n| a | **b** |\n");
    std::vector<Kind> kinds;
    for (const auto& b : doc.blocks)
        kinds.push_back(b.kind);
    const std::vector<Kind> expected = {
        Kind::Heading,   Kind::Paragraph, Kind::Paragraph, Kind::Paragraph, Kind::Paragraph,
        Kind::Paragraph, Kind::Paragraph, Kind::Paragraph, Kind::Code,      Kind::AlertTitle,
        Kind::Paragraph, Kind::Rule,      Kind::Table};
    ASSERT_EQ(kinds, expected);
    EXPECT_EQ(doc.blocks[0].level, 1);
    EXPECT_EQ(plain(doc.blocks[0]), "Title");

    const MdBlock& p = doc.blocks[1];
    // The seven inlines are 'Some ', 'bold', ' and ', 'code', ' and ', 'gone' and '.'. The styled
    // ones sit at odd indices, and -1 as the third field marks no link.
    ASSERT_EQ(p.inlines.size(), 7u);
    EXPECT_EQ(p.inlines[1], (Inline{"bold", kBold, -1}));
    EXPECT_EQ(p.inlines[3], (Inline{"code", kCode, -1}));
    EXPECT_EQ(p.inlines[5], (Inline{"gone", kStrike, -1}));

    // An unordered item gets a bullet character. Ordered items keep the numbers written in the
    // text, so the list starting at 3 shows 3. and 4. The nested item sits at depth 2.
    EXPECT_EQ(doc.blocks[2].bullet, "\u2022");
    EXPECT_EQ(doc.blocks[2].list_depth, 1);
    EXPECT_EQ(plain(doc.blocks[3]), "two");
    EXPECT_EQ(doc.blocks[4].bullet, "1.");
    EXPECT_EQ(doc.blocks[4].list_depth, 2);
    EXPECT_EQ(doc.blocks[5].bullet, "3.");
    EXPECT_EQ(doc.blocks[6].bullet, "4.");
    EXPECT_EQ(doc.blocks[7].bullet, "[x]");

    EXPECT_EQ(doc.blocks[8].language, "python");
    EXPECT_EQ(doc.blocks[8].code, "print('hi')");

    // '[!WARNING]' becomes an AlertTitle reading 'Warning', and the quoted line after it is a
    // paragraph one quote deep.
    EXPECT_EQ(doc.blocks[9].alert, AlertKind::Warning);
    EXPECT_EQ(plain(doc.blocks[9]), "Warning");
    EXPECT_EQ(plain(doc.blocks[10]), "Careful now");
    EXPECT_EQ(doc.blocks[10].quote_depth, 1);

    EXPECT_EQ(doc.blocks[12].table.header, (std::vector<std::string>{"h1", "h2"}));
    // Table cells keep their raw Markdown, here '**b**'.
    EXPECT_EQ(doc.blocks[12].table.rows.at(0), (std::vector<std::string>{"a", "**b**"}));
}

TEST(MarkdownView, LinksKeepTheirAddressAndGetAScheme) {
    const MdDoc doc = parse_markdown(
        "[site](https://a.example/p) and www.b.example and <http://c.example> "
        "and [rel](docs/x) and ![alt text](https://d.example/i.png)");
    EXPECT_EQ(doc.links, (std::vector<std::string>{"https://a.example/p", "https://www.b.example",
                                                   "http://c.example", "https://docs/x"}));
    ASSERT_FALSE(doc.blocks.empty());
    // The link text carries link index 0, the position of its address in doc.links.
    EXPECT_EQ(doc.blocks[0].inlines[0], (Inline{"site", 0, 0}));
    EXPECT_EQ(doc.blocks.back().kind, Kind::Image);
    EXPECT_EQ(doc.blocks.back().alt, "alt text");
    EXPECT_EQ(doc.blocks.back().src, "https://d.example/i.png");
}

TEST(MarkdownView, CodeIsHighlightedByLanguage) {
    ASSERT_TRUE(ordyn_gui::ui::load_highlighter());
    const auto lines = ordyn_gui::ui::highlight_code("int x = 42; // n\nreturn x;", "cpp");
    ASSERT_EQ(lines.size(), 2u);
    bool keyword = false, number = false, comment = false;
    for (const auto& r : lines[0]) {
        keyword |= r.style == ordyn_gui::ui::CodeStyle::DataType ||
                   r.style == ordyn_gui::ui::CodeStyle::Keyword;
        number |= r.style == ordyn_gui::ui::CodeStyle::DecVal;
        // Byte 12 is where '//' starts in 'int x = 42; // n', so the comment run must begin there.
        comment |= r.style == ordyn_gui::ui::CodeStyle::Comment && r.begin == 12;
    }
    EXPECT_TRUE(keyword && number && comment);
    // Unknown languages come back as plain runs of the right bytes.
    const auto plain_lines = ordyn_gui::ui::highlight_code("\u00e9a\nb", "no-such-language");
    ASSERT_EQ(plain_lines.size(), 2u);
    // The accented character is two bytes, so the first line's single run is 3 bytes long.
    EXPECT_EQ(plain_lines[0].at(0).length, 3u);
    // Byte offsets survive characters outside ASCII.
    const auto utf = ordyn_gui::ui::highlight_code("s = \"\u00e9\u00e9\" # c", "python");
    ASSERT_FALSE(utf[0].empty());
    // The last run ends at the string's byte length, which counts each accented character as two
    // bytes.
    EXPECT_EQ(utf[0].back().begin + utf[0].back().length,
              std::string("s = \"\u00e9\u00e9\" # c").size());
}

// The index the streaming reply is drawn under, kept apart from the small indices of stored
// replies.
constexpr std::uint64_t kStreaming = UINT64_MAX;

// The replies seen crashing the transcript, as the model wrote them.
const char* const kLinkReplies[] = {
    "[https://example.com](https://example.com)",
    "Have you checked https://docs.example.com?",
    "http://.i?",
};

// Joins every piece's text: what the layout shows, without styles or positions.
std::string concatenated(const MdLayout& layout) {
    std::string s;
    for (const Piece& p : layout.pieces)
        s += p.text;
    return s;
}

class MarkdownRender : public ::testing::Test {
  protected:
    // Members are built in declaration order, so renderer exists before cache is given its
    // address.
    MarkdownRender() : renderer(options()), cache(&renderer) { cache.upload_textures = false; }
    // The highlighter arriving in the middle would lay code out again.
    void SetUp() override { ASSERT_TRUE(ordyn_gui::ui::load_highlighter()); }
    static MermaidOptions options() {
        MermaidOptions o;
        // The runner always returns an empty result, so no diagram is ever rendered in these
        // tests.
        o.runner = [](auto&&...) { return std::optional<int>(); };
        return o;
    }
    // One frame drawing the text as the reply `index`, prepared as the
    // transcript prepares it.
    void draw(const std::string& text, std::uint64_t index, float width = 500) {
        // Draws the prepared text, the form stored replies take after cache.prepared.
        ui.frame([&] { render_markdown(cache, cache.prepared(text), index, width); });
    }
    ImGuiHarness ui;
    MermaidRenderer renderer;
    MarkdownCache cache;
};

TEST_F(MarkdownRender, TablesAndLinksAreItemsAndALinkClickIsQueued) {
    const std::string text =
        "Intro [site](https://a.example)\n\nFirst table\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        "Then\n\n| c | d |\n|---|---|\n| 3 | 4 |\n";
    // Raw text is drawn here, not prepared. The ids count tables per reply as
    // md_table_hdr/<index>/<table> and links per reply as md_link/<index>/<link>.
    ui.set_draw([&] { render_markdown(cache, text, 7, 500); });
    ui.frame();
    for (const char* id : {"md_table_hdr/7/0", "md_table_body/7/0", "md_table_hdr/7/1",
                           "md_table_body/7/1", "md_link/7/0"}) {
        EXPECT_TRUE(ui.find(id).has_value()) << id;
    }
    EXPECT_EQ(ui.find("md_link/7/0")->label, "https://a.example");
    // Drains any queued link, so the one taken after the click is this click's own.
    while (kit::take_link()) {
    }
    ASSERT_TRUE(ui.click("md_link/7/0"));
    EXPECT_EQ(kit::take_link(), "https://a.example");

    // The streaming reply's tables carry the largest index.
    ui.frame([&] { render_markdown(cache, text, UINT64_MAX, 500); });
    // 18446744073709551615 is UINT64_MAX written out; 1 is the second table.
    EXPECT_TRUE(ui.find("md_table_hdr/18446744073709551615/1").has_value());
}

TEST_F(MarkdownRender, LayoutsAreReusedAcrossFramesAndRedoneForANewWidth) {
    const std::string text = "# Head\n\n" + std::string(400, 'w') + " words\n\n```cpp\nint x;\n```";
    float width = 400;
    // Five frames at one width parse once and lay out once. The layout is read back from the cache
    // by text, index and width.
    ui.set_draw([&] { render_markdown(cache, text, 0, width); });
    ui.frames(5);
    EXPECT_EQ(cache.stats().parses, 1u);
    EXPECT_EQ(cache.stats().layouts, 1u);
    const float narrow_height = cache.layout(text, 0, 400).size.y;

    // A new width lays the text out again but does not parse it again, and the wider layout is
    // shorter.
    width = 800;
    ui.frames(3);
    EXPECT_EQ(cache.stats().parses, 1u);
    EXPECT_EQ(cache.stats().layouts, 2u);
    EXPECT_LT(cache.layout(text, 0, 800).size.y, narrow_height);

    // Nothing drawn is wider than asked, except code and tables.
    EXPECT_LE(cache.layout(text, 0, 800).size.x, 800.0f);

    // Prepared texts are cached too.
    for (int i = 0; i < 3; ++i)
        (void)cache.prepared("see https://a.example");
    // Three calls for the same text prepare it only once.
    EXPECT_EQ(cache.stats().prepares, 1u);
    EXPECT_EQ(cache.prepared("see https://a.example"),
              "see [https://a.example](https://a.example)");
}

// A long reply streamed for a few seconds leaves a thousand parts out of
// view: their layouts go, but over several frames, not all in one.
TEST_F(MarkdownRender, LayoutsLeftUnusedAreLetGoAFewAtATime) {
    constexpr std::size_t kParts = 1000;
    // A single frame lays out 1000 small lists under indices 0 to 999.
    ui.frame([&] {
        for (std::size_t i = 0; i < kParts; ++i)
            (void)cache.layout("- item " + std::to_string(i) + " with **bold** words\n", i, 500);
    });
    ASSERT_EQ(cache.size(), kParts);
    // Each later frame asks for one other layout only, so all 1000 go unused. The loop stops once
    // that one is all that is left and none are still being released, or after 600 frames.
    ui.set_draw([&] { (void)cache.layout("still drawn", kParts, 500); });
    int frames = 0;
    while ((cache.size() > 1 || cache.releasing() > 0) && frames < 600) {
        ui.frame();
        ++frames;
    }
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.releasing(), 0u);
    EXPECT_EQ(cache.stats().released, kParts);
    // No frame lets go of more than 1000 / 20 = 50 layouts.
    EXPECT_LE(cache.stats().most_released_in_a_frame, kParts / 20);
}

// Each test runs in a process of its own: here the highlighter has not been
// loaded yet when the first code block is laid out.
TEST(MarkdownHighlighter, CodeIsPlainUntilTheHighlighterArrivesThenColoured) {
    // The renderer and cache are built here, not in the fixture, whose SetUp would load the
    // highlighter first.
    MermaidOptions o;
    o.runner = [](auto&&...) { return std::optional<int>(); };
    MermaidRenderer renderer(o);
    MarkdownCache cache(&renderer);
    cache.upload_textures = false;
    ImGuiHarness ui;
    const std::string text = "Look:\n\n```cpp\nint x = 42; // n\n```\n";
    ui.set_draw([&] { render_markdown(cache, text, 0, 500); });
    // True once any code token in the layout has a style other than Normal.
    auto coloured = [&] {
        for (const auto& p : cache.layout(text, 0, 500).pieces)
            if (p.role == ordyn_gui::components::chat::Role::CodeToken &&
                p.code_style != ordyn_gui::ui::CodeStyle::Normal)
                return true;
        return false;
    };
    // A generation of 0 is taken here to mean the highlighter is not yet loaded.
    if (ordyn_gui::ui::highlighter_generation() != 0)
        GTEST_SKIP() << "the highlighter was loaded earlier in this process";
    ui.frame();
    EXPECT_FALSE(coloured());
    ASSERT_TRUE(ordyn_gui::ui::load_highlighter());
    EXPECT_EQ(ordyn_gui::ui::highlighter_generation(), 1u);
    // After loading, the cached layout is redone for the new generation: a second layout, but
    // still one parse.
    ui.frames(2);
    EXPECT_TRUE(coloured());
    EXPECT_EQ(cache.stats().parses, 1u);
    EXPECT_EQ(cache.stats().layouts, 2u);
}

TEST_F(MarkdownRender, WideCodeIsNotWrapped) {
    // A 300-character line in a reply 200 wide.
    const std::string text = "```\n" + std::string(300, 'x') + "\n```";
    ui.frame([&] { render_markdown(cache, text, 0, 200); });
    const MdLayout& layout = cache.layout(text, 0, 200);
    // One line, which scrolls inside its block.
    ASSERT_EQ(layout.scroll_boxes.size(), 1u);
    EXPECT_GT(layout.scroll_boxes[0].content_width, 1000.0f);
    // Every piece sits on the first piece's line, so the code line was not wrapped.
    for (const Piece& p : layout.pieces)
        EXPECT_EQ(p.pos.y, layout.pieces[0].pos.y);
}

// The vertices one frame of `draw` adds to the root window.
std::vector<ImDrawVert> vertices_of(ImGuiHarness& ui, const std::function<void()>& draw) {
    // The vertex count before draw marks where draw's vertices start in the window's draw list, so
    // only the ones it adds are copied out.
    std::vector<ImDrawVert> out;
    ui.frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int first = dl->VtxBuffer.Size;
        draw();
        out.assign(dl->VtxBuffer.Data + first, dl->VtxBuffer.Data + dl->VtxBuffer.Size);
    });
    return out;
}

// The prose must keep within 300. The 200-character code line gets a scroll box that itself fits
// the width, and pieces with scroll_box < 0, which lie outside any box, must fit too.
TEST_F(MarkdownRender, AWideCodeLineScrollsInsideItsBlockWhileTheProseKeepsTheWidth) {
    constexpr float kWidth = 300;
    const std::string text =
        "Some prose that wraps within the message's width as it always did.\n\n"
        "```\n" +
        std::string(200, 'x') + "\n```\n\nAfter.";
    ImVec2 origin;
    auto draw_it = [&] {
        origin = ImGui::GetCursorScreenPos();
        render_markdown(cache, cache.prepared(text), 0, kWidth);
    };
    ui.frame(draw_it);
    const MdLayout& layout = cache.layout(cache.prepared(text), 0, kWidth);
    EXPECT_LE(layout.size.x, kWidth);
    ASSERT_EQ(layout.scroll_boxes.size(), 1u);
    const ScrollBox box = layout.scroll_boxes[0];
    EXPECT_LE(box.max.x, kWidth);
    for (const Piece& p : layout.pieces)
        if (p.scroll_box < 0) EXPECT_LE(p.pos.x + p.width, kWidth) << p.text;

    // The wheel over the block moves its text, not the message, and stops
    // at either end. The glyphs the block's edges hide are not drawn, so
    // the text's ends are seen only where it shows them.
    struct Extent {
        float left = FLT_MAX, right = -FLT_MAX;
    };
    auto code_text = [&](const std::vector<ImDrawVert>& v) {
        Extent e;
        for (const ImDrawVert& d : v) {
            // The code line's band, clear of the background's rounded
            // corners and of the scroll bar.
            if (d.pos.y <= origin.y + box.min.y + 7 ||
                d.pos.y >= origin.y + box.max.y - kScrollBarHeight - 7)
                continue;
            e.left = std::min(e.left, d.pos.x - origin.x);
            e.right = std::max(e.right, d.pos.x - origin.x);
        }
        return e;
    };
    ui.move_mouse(ImVec2(origin.x + box.min.x + 20, origin.y + (box.min.y + box.max.y) / 2));
    // 8 is the block's padding on each side, so these are where the text's ends show when it is
    // scrolled fully one way.
    const float start = box.min.x + 8;  // the block's padding
    const float end = box.max.x - 8;
    EXPECT_NEAR(code_text(vertices_of(ui, draw_it)).left, start, 1.0f);
    struct Case {
        float wheel;
        bool at_start, at_end;
    };
    // Cases run in order and the scroll carries over, with a negative wheel moving toward the end.
    // -1 leaves the start, -1000 reaches the end, another -1 stays clamped there, 3 moves back off
    // the end without reaching the start, and 1000 returns to the start.
    const Case cases[] = {{-1, false, false},
                          {-1000, false, true},
                          {-1, false, true},
                          {3, false, false},
                          {1000, true, false}};
    for (const Case& c : cases) {
        ui.wheel(0, c.wheel);
        const Extent e = code_text(vertices_of(ui, draw_it));
        EXPECT_EQ(std::abs(e.left - start) < 1.0f, c.at_start) << c.wheel << " " << e.left;
        EXPECT_EQ(std::abs(e.right - end) < 2.0f, c.at_end) << c.wheel << " " << e.right;
        // Whatever the scroll, no glyph lands more than 10 outside the box.
        EXPECT_GE(e.left, box.min.x - 10) << c.wheel;
        EXPECT_LE(e.right, box.max.x + 10) << c.wheel;
    }
    EXPECT_LE(cache.layout(cache.prepared(text), 0, kWidth).size.x, kWidth);
}

TEST_F(MarkdownRender, EmphasisIsDrawnSlanted) {
    // 'word' and '*word*' go under different indices, so each keeps its own layout.
    const auto upright = vertices_of(ui, [&] { render_markdown(cache, "word", 0, 500); });
    const auto slanted = vertices_of(ui, [&] { render_markdown(cache, "*word*", 1, 500); });
    const MdLayout& layout = cache.layout("*word*", 1, 500);
    ASSERT_EQ(layout.pieces.size(), 1u);
    EXPECT_TRUE(layout.pieces[0].italic);
    EXPECT_FALSE(cache.layout("word", 0, 500).pieces.at(0).italic);
    // The same glyph quads, their tops moved right and the baseline kept.
    ASSERT_EQ(upright.size(), slanted.size());
    ASSERT_FALSE(upright.empty());
    float top = FLT_MAX, bottom = -FLT_MAX;
    for (const ImDrawVert& v : upright) {
        top = std::min(top, v.pos.y);
        bottom = std::max(bottom, v.pos.y);
    }
    float top_shift = 0, bottom_shift = 0;
    for (std::size_t i = 0; i < upright.size(); ++i) {
        EXPECT_EQ(upright[i].pos.y, slanted[i].pos.y);
        EXPECT_EQ(upright[i].uv.x, slanted[i].uv.x);
        const float dx = slanted[i].pos.x - upright[i].pos.x;
        if (upright[i].pos.y == top) top_shift = std::max(top_shift, dx);
        if (upright[i].pos.y == bottom) bottom_shift = std::max(bottom_shift, std::abs(dx));
    }
    // The top edge moves right by more than 1.5, while the baseline moves less than half as far: a
    // slant.
    EXPECT_GT(top_shift, 1.5f);
    EXPECT_LT(bottom_shift, top_shift / 2);
}

TEST_F(MarkdownRender, TableColumnsAreAlignedAsTheSeparatorSays) {
    struct Case {
        const char* rule;
        float align;  // 0 left, 0.5 centre, 1 right
    };
    // align picks the point along each piece that must line up: 0 its left edge, 0.5 its centre, 1
    // its right edge.
    const Case cases[] = {
        {"|---|---|", 0}, {"|---|:---|", 0}, {"|---|:---:|", 0.5f}, {"|---|---:|", 1}};
    for (const Case& c : cases) {
        const std::string text =
            std::string("| name | total |\n") + c.rule + "\n| a | 1.00 |\n| b | 12345.00 |\n";
        draw(text, 0);
        const MdLayout& layout = cache.layout(cache.prepared(text), 0, 500);
        const Piece* narrow = nullptr;
        const Piece* wide = nullptr;
        for (const Piece& p : layout.pieces) {
            if (p.text == "1.00") narrow = &p;
            if (p.text == "12345.00") wide = &p;
        }
        ASSERT_TRUE(narrow && wide) << c.rule;
        // Where each sits along the line: left edges, centres or right edges
        // agree.
        auto at = [&](const Piece* p) { return p->pos.x + p->width * c.align; };
        EXPECT_NEAR(at(narrow), at(wide), 0.5f) << c.rule;
        // For centre and right, the narrower '1.00' must also sit right of '12345.00', so left
        // alignment cannot pass by chance.
        if (c.align > 0) EXPECT_GT(narrow->pos.x, wide->pos.x + 1) << c.rule;
    }
}

TEST_F(MarkdownRender, LongListNumbersStayInsideTheMessage) {
    struct Case {
        const char* text;
        const char* marker;  // the widest marker, which must fit left of its text
    };
    // The widest markers are '101.', a nested '999.', the task box '[ ]' and a short '2.'.
    const Case cases[] = {
        {"99. a\n100. b\n101. c", "101."},
        {"1. a\n\n   998. nested\n   999. more", "999."},
        {"- [x] done\n- [ ] open", "[ ]"},
        {"1. one\n2. two", "2."},
    };
    for (const Case& c : cases) {
        draw(c.text, 0);
        const MdLayout& layout = cache.layout(cache.prepared(c.text), 0, 500);
        const Piece* marker = nullptr;
        for (const Piece& p : layout.pieces) {
            // No piece may start left of the message's own edge.
            EXPECT_GE(p.pos.x, 0.0f) << c.text << ": " << p.text;
            if (p.text == c.marker) marker = &p;
        }
        ASSERT_NE(marker, nullptr) << c.text;
        // The item's text starts right of its marker.
        for (const Piece& p : layout.pieces)
            if (p.pos.y == marker->pos.y && &p != marker && p.pos.x >= marker->pos.x)
                EXPECT_GT(p.pos.x, marker->pos.x + marker->width) << c.text;
    }
    // A short list keeps the usual indent.
    const MdLayout& plain = cache.layout(cache.prepared("1. one\n2. two"), 0, 500);
    // The last piece of a two-item list starts 18 in.
    EXPECT_FLOAT_EQ(plain.pieces.back().pos.x, 18.0f);
}

TEST_F(MarkdownRender, ADeeplyNestedListStaysAsTallAsAFlatOne) {
    // Past a few levels each level would only take width from the text: a
    // list 200 levels deep would wrap its items a word to a line.
    constexpr int kLevels = 200;
    constexpr float kWidth = 500;
    std::string nested, flat;
    for (int level = 1; level <= kLevels; ++level) {
        const std::string item = "- item " + std::to_string(level) + " of the list\n";
        // Each level indents two more spaces, making item N a child of item N-1. The flat list
        // holds the same items with no indent.
        nested += std::string(static_cast<std::size_t>(level - 1) * 2, ' ') + item;
        flat += item;
    }
    draw(nested, 0, kWidth);
    draw(flat, 1, kWidth);
    const MdLayout& deep = cache.layout(cache.prepared(nested), 0, kWidth);
    const MdLayout& shallow = cache.layout(cache.prepared(flat), 1, kWidth);
    // The nested list may be at most 10% taller than the flat one.
    EXPECT_LE(deep.size.y, shallow.size.y * 1.1f);
    EXPECT_LE(deep.size.x, kWidth);

    // The indent grows up to level 6 and stays there; every item is whole.
    auto x_of = [&](int level) {
        const std::string text = "item " + std::to_string(level) + " of the list";
        for (const Piece& p : deep.pieces)
            if (p.text == text) return p.pos.x;
        ADD_FAILURE() << "no line '" << text << "'";
        return -1.0f;
    };
    // Levels 5 and 6 differ in x, while 6, 7 and 200 share one x.
    EXPECT_LT(x_of(5), x_of(6));
    EXPECT_FLOAT_EQ(x_of(7), x_of(6));
    EXPECT_FLOAT_EQ(x_of(kLevels), x_of(6));
}

TEST_F(MarkdownRender, AnEmphasisedSentenceAboveATableIsBodyTextNotACaption) {
    // A stored reply as the chat history shows it.
    const std::string reply =
        "**$1,240.00** across 3 orders:\n\n| order | total |\n|---|---:|\n| o-881 | $400.00 |";
    draw(reply, 0);
    const MdLayout& layout = cache.layout(cache.prepared(reply), 0, 500);
    ASSERT_GE(layout.pieces.size(), 2u);
    // The bold amount is a piece of its own at body size, followed by the rest of the sentence,
    // and no '**' survives in the shown text.
    EXPECT_EQ(layout.pieces[0].text, "$1,240.00");
    EXPECT_EQ(layout.pieces[0].size, kMarkdownBodySize);
    EXPECT_EQ(layout.pieces[1].text, " across 3 orders:");
    EXPECT_EQ(concatenated(layout).find("**"), std::string::npos);
}

TEST(MarkdownView, ALinkInsideALinkBelongsToTheOneAroundIt) {
    // md4c links the bare address inside each of these link texts as well.
    struct Case {
        const char* text;
        const char* link;
        const char* shown;
    };
    // Each link text holds something that would be linked on its own. Each case gives the one
    // address doc.links must hold, and the whole text shown as a single inline of link 0.
    const Case cases[] = {
        {"[https://docs.example.com?](https://docs.example.com?)", "https://docs.example.com?",
         "https://docs.example.com?"},
        {"[http://.i?](http://.i?)", "http://.i?", "http://.i?"},
        {"[see https://a.example now](https://b.example)", "https://b.example",
         "see https://a.example now"},
        {"[mail x@y.example](https://b.example)", "https://b.example", "mail x@y.example"},
    };
    for (const Case& c : cases) {
        const MdDoc doc = parse_markdown(c.text);
        ASSERT_EQ(doc.blocks.size(), 1u) << c.text;
        ASSERT_EQ(doc.links.size(), 1u) << c.text;
        EXPECT_EQ(doc.links[0], c.link) << c.text;
        ASSERT_EQ(doc.blocks[0].inlines.size(), 1u) << c.text;
        EXPECT_EQ(doc.blocks[0].inlines[0], (Inline{c.shown, 0, 0})) << c.text;
    }
}

TEST_F(MarkdownRender, LinkRepliesWholeAndStreamedAtEveryByte) {
    // Each prefix, byte by byte, is drawn as the streaming reply, so a half-written link is laid
    // out at every stage. Then the whole reply is drawn as reply 0, which must give exactly one
    // link item.
    for (const std::string reply : kLinkReplies) {
        for (std::size_t n = 0; n <= reply.size(); ++n)
            draw(reply.substr(0, n), kStreaming);
        draw(reply, 0);
        const auto link = ui.find("md_link/0/0");
        ASSERT_TRUE(link.has_value()) << reply;
        EXPECT_FALSE(ui.find("md_link/0/1").has_value()) << reply;
    }
    draw(kLinkReplies[0], 0);
    EXPECT_EQ(ui.find("md_link/0/0")->label, "https://example.com");
    // Only the link text is shown, with no brackets and no second copy of the address.
    EXPECT_EQ(concatenated(cache.layout(cache.prepared(kLinkReplies[0]), 0, 500)),
              "https://example.com");
}

TEST_F(MarkdownRender, OneLongWordIsMeasuredInLinearWork) {
    std::uint64_t calls = 0, bytes = 0;
    // The measure hook counts calls and bytes while still measuring with the real font.
    cache.set_measure([&](ImFont* f, std::string_view s) {
        ++calls;
        bytes += s.size();
        return f->CalcTextSizeA(f->FontSize, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    });
    std::string word;
    // 'abcd' plus the accented character is 6 bytes and 5 characters, repeated until the word
    // reaches 1 MiB, so chars is the byte count / 6 * 5.
    while (word.size() < (1u << 20))
        word += "abcd\u00e9";
    const std::size_t chars = word.size() / 6 * 5;
    constexpr float kWidth = 500;

    draw(word, 0, kWidth);
    // Each character once, and the word once before it is cut.
    EXPECT_LE(calls, chars + 16);
    EXPECT_LE(bytes, 2 * word.size() + 64);

    const MdLayout& layout = cache.layout(cache.prepared(word), 0, kWidth);
    EXPECT_EQ(concatenated(layout), word);
    // The word is cut into more than one piece per 200 bytes, and each piece fits the width.
    EXPECT_GT(layout.pieces.size(), word.size() / 200);
    for (const Piece& p : layout.pieces)
        ASSERT_LE(p.width, kWidth + 0.01f);
}

TEST_F(MarkdownRender, TablesWiderThanTheToolkitsGridsKeepEveryColumn) {
    // 64 and 65 columns sit on either side of 64; 300 is far past it.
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
        // Every column keeps its least width, inside a block that scrolls
        // while the reply keeps its width.
        EXPECT_LE(layout.size.x, 500.0f) << columns;
        ASSERT_EQ(layout.scroll_boxes.size(), 1u) << columns;
        // 56 is the least column width, so the scrolled content is at least columns * 56 wide.
        EXPECT_GE(layout.scroll_boxes[0].content_width, columns * 56.0f) << columns;
    }
}

TEST_F(MarkdownRender, AWideTableScrollsInsideItselfWhileTheMessageKeepsItsWidth) {
    constexpr float kWidth = 300;
    // Twelve columns cannot fit; the last is right-aligned, so at the far
    // end its text meets the block's right edge.
    std::string header = "|", rule = "|", row = "|";
    // Twelve 'Column N' headers over code cells; only the last separator has a trailing colon.
    for (int i = 0; i < 12; ++i) {
        header += " Column " + std::to_string(i) + " |";
        rule += i == 11 ? "---:|" : "---|";
        row += " `v" + std::to_string(i) + "` |";
    }
    const std::string text = "Before the table, prose that wraps.\n\n" + header + "\n" + rule +
                             "\n" + row + "\n" + row + "\n\nAfter.";
    ImVec2 origin;
    auto draw_it = [&] {
        origin = ImGui::GetCursorScreenPos();
        render_markdown(cache, cache.prepared(text), 0, kWidth);
    };
    ui.frame(draw_it);
    const MdLayout& layout = cache.layout(cache.prepared(text), 0, kWidth);
    EXPECT_LE(layout.size.x, kWidth);
    ASSERT_EQ(layout.scroll_boxes.size(), 1u);
    const ScrollBox box = layout.scroll_boxes[0];
    EXPECT_LE(box.max.x, kWidth);
    EXPECT_GE(box.content_width, 12 * 56.0f);
    for (const Piece& p : layout.pieces)
        if (p.scroll_box < 0) EXPECT_LE(p.pos.x + p.width, kWidth) << p.text;

    // The glyphs drawn in the table's rows, and those of the prose after
    // it (fills and the scroll bar left out).
    struct Extent {
        float left = FLT_MAX, right = -FLT_MAX;
    };
    // Fills and the scroll bar are drawn with the font atlas's white pixel, so vertices with its
    // uv are skipped to keep only glyphs.
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    auto glyphs = [&](const std::vector<ImDrawVert>& v, float top, float bottom) {
        Extent e;
        for (const ImDrawVert& d : v) {
            if (d.uv.x == white.x && d.uv.y == white.y) continue;
            if (d.pos.y <= origin.y + top || d.pos.y >= origin.y + bottom) continue;
            e.left = std::min(e.left, d.pos.x - origin.x);
            e.right = std::max(e.right, d.pos.x - origin.x);
        }
        return e;
    };
    // The rows end 4 above the scroll bar.
    const float rows_bottom = box.max.y - kScrollBarHeight - 4;

    // The wheel over the table moves its columns, not the message, and
    // stops at either end; what the registry holds of the table stays
    // inside the block.
    ui.move_mouse(ImVec2(origin.x + box.min.x + 20, origin.y + (box.min.y + box.max.y) / 2));
    EXPECT_NEAR(glyphs(vertices_of(ui, draw_it), box.min.y, rows_bottom).left, box.min.x, 1.0f);
    struct Case {
        float wheel;
        bool at_start, at_end;
    };
    // Cases run in order with the scroll carried over, as for the code block: off the start, to
    // the end, clamped at the end, then back to the start.
    const Case cases[] = {
        {-1, false, false}, {-1000, false, true}, {-1, false, true}, {1000, true, false}};
    for (const Case& c : cases) {
        ui.wheel(0, c.wheel);
        const auto v = vertices_of(ui, draw_it);
        const Extent table = glyphs(v, box.min.y, rows_bottom);
        EXPECT_EQ(std::abs(table.left - box.min.x) < 1.0f, c.at_start) << c.wheel;
        // At the far end, the right-aligned last column's text meets the box's right edge less 4.
        EXPECT_EQ(std::abs(table.right - (box.max.x - 4)) < 2.0f, c.at_end)
            << c.wheel << " " << table.right;
        // The prose after the table starts at 0 whatever the scroll.
        const Extent after = glyphs(v, box.max.y, layout.size.y + 20);
        EXPECT_NEAR(after.left, 0.0f, 1.0f) << c.wheel;
        // The table's registry items, found by id, must stay within the box as it scrolls.
        for (const char* id : {"md_table_hdr/0/0", "md_table_body/0/0"}) {
            const auto item = ui.find(id);
            ASSERT_TRUE(item.has_value()) << id;
            EXPECT_GE(item->min.x - origin.x, box.min.x - 0.5f) << id << " " << c.wheel;
            EXPECT_LE(item->max.x - origin.x, box.max.x + 0.5f) << id << " " << c.wheel;
        }
    }
}

TEST_F(MarkdownRender, AReplyThatCannotBeLaidOutIsShownAsPlainText) {
    // The measure throws on its first call only and measures normally after that.
    bool fail = true;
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
    // The failed layout falls back to each block's raw text as pieces, so the title keeps its '#'
    // and the bold keeps its '**'.
    EXPECT_EQ(concatenated(layout), "# TitleSome **bold** text");
    EXPECT_EQ(cache.stats().plain, 1u);

    // It stays plain without being tried again, whatever the width.
    const auto layouts = cache.stats().layouts;
    ui.frames(2);
    draw(reply, 3);
    // Redrawing the same text at the same width tries no new layout.
    EXPECT_EQ(cache.stats().layouts, layouts);
    // A new width gives another plain layout, counted in plain, still built from the one parse.
    draw(reply, 3, 300);
    EXPECT_EQ(cache.stats().plain, 2u);
    EXPECT_EQ(cache.stats().parses, 1u);

    // Another text for the same message is Markdown again.
    draw("Some **bold** text", 3);
    EXPECT_EQ(concatenated(cache.layout(cache.prepared("Some **bold** text"), 3, 500)),
              "Some bold text");
}

}  // namespace
