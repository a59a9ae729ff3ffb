// The Markdown viewer: what md4c makes of a reply, and what the cached
// layout draws and records.
#include <gtest/gtest.h>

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

std::string plain(const MdBlock& b) {
    std::string s;
    for (const auto& in : b.inlines)
        s += in.text;
    return s;
}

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
    ASSERT_EQ(p.inlines.size(), 7u);
    EXPECT_EQ(p.inlines[1], (Inline{"bold", kBold, -1}));
    EXPECT_EQ(p.inlines[3], (Inline{"code", kCode, -1}));
    EXPECT_EQ(p.inlines[5], (Inline{"gone", kStrike, -1}));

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

    EXPECT_EQ(doc.blocks[9].alert, AlertKind::Warning);
    EXPECT_EQ(plain(doc.blocks[9]), "Warning");
    EXPECT_EQ(plain(doc.blocks[10]), "Careful now");
    EXPECT_EQ(doc.blocks[10].quote_depth, 1);

    EXPECT_EQ(doc.blocks[12].table.header, (std::vector<std::string>{"h1", "h2"}));
    EXPECT_EQ(doc.blocks[12].table.rows.at(0), (std::vector<std::string>{"a", "**b**"}));
}

TEST(MarkdownView, LinksKeepTheirAddressAndGetAScheme) {
    const MdDoc doc = parse_markdown(
        "[site](https://a.example/p) and www.b.example and <http://c.example> "
        "and [rel](docs/x) and ![alt text](https://d.example/i.png)");
    EXPECT_EQ(doc.links, (std::vector<std::string>{"https://a.example/p", "https://www.b.example",
                                                   "http://c.example", "https://docs/x"}));
    ASSERT_FALSE(doc.blocks.empty());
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
        comment |= r.style == ordyn_gui::ui::CodeStyle::Comment && r.begin == 12;
    }
    EXPECT_TRUE(keyword && number && comment);
    // Unknown languages come back as plain runs of the right bytes.
    const auto plain_lines = ordyn_gui::ui::highlight_code("\u00e9a\nb", "no-such-language");
    ASSERT_EQ(plain_lines.size(), 2u);
    EXPECT_EQ(plain_lines[0].at(0).length, 3u);
    // Byte offsets survive characters outside ASCII.
    const auto utf = ordyn_gui::ui::highlight_code("s = \"\u00e9\u00e9\" # c", "python");
    ASSERT_FALSE(utf[0].empty());
    EXPECT_EQ(utf[0].back().begin + utf[0].back().length,
              std::string("s = \"\u00e9\u00e9\" # c").size());
}

class MarkdownRender : public ::testing::Test {
  protected:
    MarkdownRender() : renderer(options()), cache(&renderer) { cache.upload_textures = false; }
    // The highlighter arriving in the middle would lay code out again.
    void SetUp() override { ASSERT_TRUE(ordyn_gui::ui::load_highlighter()); }
    static MermaidOptions options() {
        MermaidOptions o;
        o.runner = [](auto&&...) { return std::optional<int>(); };
        return o;
    }
    ImGuiHarness ui;
    MermaidRenderer renderer;
    MarkdownCache cache;
};

TEST_F(MarkdownRender, TablesAndLinksAreItemsAndALinkClickIsQueued) {
    const std::string text =
        "Intro [site](https://a.example)\n\nFirst table\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        "Then\n\n| c | d |\n|---|---|\n| 3 | 4 |\n";
    ui.set_draw([&] { render_markdown(cache, text, 7, 500); });
    ui.frame();
    for (const char* id : {"md_table_hdr/7/0", "md_table_body/7/0", "md_table_hdr/7/1",
                           "md_table_body/7/1", "md_link/7/0"}) {
        EXPECT_TRUE(ui.find(id).has_value()) << id;
    }
    EXPECT_EQ(ui.find("md_link/7/0")->label, "https://a.example");
    while (kit::take_link()) {
    }
    ASSERT_TRUE(ui.click("md_link/7/0"));
    EXPECT_EQ(kit::take_link(), "https://a.example");

    // The streaming reply's tables carry the largest index.
    ui.frame([&] { render_markdown(cache, text, UINT64_MAX, 500); });
    EXPECT_TRUE(ui.find("md_table_hdr/18446744073709551615/1").has_value());
}

TEST_F(MarkdownRender, LayoutsAreReusedAcrossFramesAndRedoneForANewWidth) {
    const std::string text = "# Head\n\n" + std::string(400, 'w') + " words\n\n```cpp\nint x;\n```";
    float width = 400;
    ui.set_draw([&] { render_markdown(cache, text, 0, width); });
    ui.frames(5);
    EXPECT_EQ(cache.stats().parses, 1u);
    EXPECT_EQ(cache.stats().layouts, 1u);
    const float narrow_height = cache.layout(text, 0, 400).size.y;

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
    EXPECT_EQ(cache.stats().prepares, 1u);
    EXPECT_EQ(cache.prepared("see https://a.example"),
              "see [https://a.example](https://a.example)");
}

// Each test runs in a process of its own: here the highlighter has not been
// loaded yet when the first code block is laid out.
TEST(MarkdownHighlighter, CodeIsPlainUntilTheHighlighterArrivesThenColoured) {
    MermaidOptions o;
    o.runner = [](auto&&...) { return std::optional<int>(); };
    MermaidRenderer renderer(o);
    MarkdownCache cache(&renderer);
    cache.upload_textures = false;
    ImGuiHarness ui;
    const std::string text = "Look:\n\n```cpp\nint x = 42; // n\n```\n";
    ui.set_draw([&] { render_markdown(cache, text, 0, 500); });
    auto coloured = [&] {
        for (const auto& p : cache.layout(text, 0, 500).pieces)
            if (p.role == ordyn_gui::components::chat::Role::CodeToken &&
                p.code_style != ordyn_gui::ui::CodeStyle::Normal)
                return true;
        return false;
    };
    if (ordyn_gui::ui::highlighter_generation() != 0)
        GTEST_SKIP() << "the highlighter was loaded earlier in this process";
    ui.frame();
    EXPECT_FALSE(coloured());
    ASSERT_TRUE(ordyn_gui::ui::load_highlighter());
    EXPECT_EQ(ordyn_gui::ui::highlighter_generation(), 1u);
    ui.frames(2);
    EXPECT_TRUE(coloured());
    EXPECT_EQ(cache.stats().parses, 1u);
    EXPECT_EQ(cache.stats().layouts, 2u);
}

TEST_F(MarkdownRender, WideCodeIsNotWrapped) {
    const std::string text = "```\n" + std::string(300, 'x') + "\n```";
    ui.frame([&] { render_markdown(cache, text, 0, 200); });
    EXPECT_GT(cache.layout(text, 0, 200).size.x, 1000.0f);
}

}  // namespace
