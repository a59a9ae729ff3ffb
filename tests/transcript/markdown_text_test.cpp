// The rewriting of replies before they are shown, and the cutting of the
// prepared text into Markdown, captions and tables.
#include <gtest/gtest.h>

#include <string>

#include "components/chat/markdown.hpp"
#include "components/chat/mermaid.hpp"

namespace {

using namespace ordyn_gui::components::chat;

// Each case is an input and the exact text link_bare_addresses must give back. An address inside a
// backtick span, or inside a backtick fence even with trailing spaces, stays as written. A lone
// backtick guards nothing, and text inside a ~~~ fence is linked like prose. An address in
// parentheses is kept as is. An unmatched ')' or a trailing ';:' is left outside the link. CRLF
// becomes LF, and a non-ASCII host is linked up to the no-break space.
TEST(MarkdownText, BareAddressesBecomeLinksOutsideCodeAndExistingLinks) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"see https://a.example/x.", "see [https://a.example/x](https://a.example/x)."},
        {"a http://h.example, b", "a [http://h.example](http://h.example), b"},
        {"[docs](https://a.example/d)", "[docs](https://a.example/d)"},
        {"run `curl https://a.example`", "run `curl https://a.example`"},
        {"odd ` https://a.example", "odd ` [https://a.example](https://a.example)"},
        {"```\nhttps://a.example\n```", "```\nhttps://a.example\n```"},
        {"```   \nhttps://a.example\n```", "```   \nhttps://a.example\n```"},
        {"~~~\nhttps://a.example\n~~~", "~~~\n[https://a.example](https://a.example)\n~~~"},
        {"(https://a.example)", "(https://a.example)"},
        {"go https://a.example) now", "go [https://a.example](https://a.example)) now"},
        {"q \"https://a.example\"", "q \"[https://a.example](https://a.example)\""},
        {"end https://a.example;:", "end [https://a.example](https://a.example);:"},
        {"a\r\nb", "a\nb"},
        {"a\n", "a\n"},
        {"a\n\n", "a\n\n"},
        {"", ""},
        {"caf\u00e9 https://\u00e9.example\u00a0x",
         "caf\u00e9 [https://\u00e9.example](https://\u00e9.example)\u00a0x"},
        // An address that is part of a link already, in its text or its
        // target, is left alone: a link inside a link is no Markdown.
        {"[https://example.com](https://example.com)",
         "[https://example.com](https://example.com)"},
        {"[see https://a.example now](https://b.example)",
         "[see https://a.example now](https://b.example)"},
        {"![https://a.example/i.png](https://a.example/i.png)",
         "![https://a.example/i.png](https://a.example/i.png)"},
        {"[x](https://a.example/?u=https://b.example) then https://c.example",
         "[x](https://a.example/?u=https://b.example) then [https://c.example](https://c.example)"},
        {"[a] https://a.example", "[a] [https://a.example](https://a.example)"},
        {"\\[https://a.example", "\\[[https://a.example](https://a.example)"},
    };
    // Each case's input goes into the failure message, so a failing case names itself.
    for (const Case& c : cases) {
        EXPECT_EQ(link_bare_addresses(c.in), c.out) << c.in;
    }
}

// Each case names the one address that should end up linked and exactly what must follow the link
// in the prepared text. Trailing sentence marks are peeled off, while a '?' or '&' followed by
// more of the address stays in. A closing ')' is kept only when it balances a '(' inside the
// address, as in A_(b); a lone ']' or an extra '}' is left outside.
TEST(MarkdownText, SentencePunctuationAfterABareAddressIsNotPartOfIt) {
    struct Case {
        const char* in;
        const char* address;  // the one link the reply shows
        const char* after;    // what the prepared text holds after the link
    };
    const Case cases[] = {
        {"Have you checked https://docs.example.com?", "https://docs.example.com", "?"},
        {"http://.i?", "http://.i", "?"},
        {"It is up at https://a.example/status!", "https://a.example/status", "!"},
        {"Really https://a.example?!", "https://a.example", "?!"},
        {"See https://a.example/q?x=1&y=2.", "https://a.example/q?x=1&y=2", "."},
        {"Read https://en.example/wiki/A_(b), then", "https://en.example/wiki/A_(b)", ", then"},
        {"Read https://en.example/wiki/A_(b)).", "https://en.example/wiki/A_(b)", ")."},
        {"Go https://a.example/x]. Or not", "https://a.example/x", "]. Or not"},
        {"Go https://a.example/{id}}", "https://a.example/{id}", "}"},
        {"Ask https://a.example/?", "https://a.example/", "?"},
        {"Plain https://a.example/path", "https://a.example/path", ""},
    };
    for (const Case& c : cases) {
        const std::string prepared = link_bare_addresses(c.in);
        const std::string link = std::string("[") + c.address + "](" + c.address + ")";
        // find looks for the full [address](address) form, so a link that swallowed punctuation
        // does not match, and the ASSERT stops the case before substr is reached with npos.
        const auto at = prepared.find(link);
        ASSERT_NE(at, std::string::npos) << c.in << " -> " << prepared;
        EXPECT_EQ(prepared.substr(at + link.size()), c.after) << c.in;
        // Parsing the prepared text must give back exactly the one address, so nothing left after
        // the link is read as a second or longer link.
        const MdDoc doc = parse_markdown(prepared);
        EXPECT_EQ(doc.links, (std::vector<std::string>{c.address})) << c.in;
    }
}

// Builds a ```mermaid fence of `lines` lines: the first is `first`, and each line i after it is
// 'A<i>-->B'. The closing fence has no newline after it, so the block ends the text unless the
// caller adds more.
std::string mermaid_block(int lines, const char* first = "graph TD") {
    std::string s = "```mermaid\n";
    for (int i = 0; i < lines; ++i)
        s += (i == 0 ? std::string(first) : "A" + std::to_string(i) + "-->B") + "\n";
    return s + "```";
}

// A block becomes a blockquote: a bold title taken from the first word of the first line, the line
// count, an empty quote line, then each line with two trailing spaces as a hard break. Blank lines
// set it apart from the text around it.
TEST(MarkdownText, MermaidBlocksAreSummarisedAsQuotes) {
    EXPECT_EQ(summarize_mermaid_blocks("x\n" + mermaid_block(3) + "\ny"),
              "x\n\n> **graph** (3 lines)\n>\n> graph TD  \n> A1-->B  \n> A2-->B  \n\n\ny");

    // With 25 lines, 20 are quoted ('graph TD', then A1 to A19), and the remaining 25 - 20 = 5 are
    // counted in the italic note, so A20 never appears.
    const std::string long_summary = summarize_mermaid_blocks(mermaid_block(25));
    EXPECT_NE(long_summary.find("> **graph** (25 lines)"), std::string::npos);
    EXPECT_NE(long_summary.find("> A19-->B  \n> *...5 more lines*\n"), std::string::npos);
    EXPECT_EQ(long_summary.find("A20-->B"), std::string::npos);

    // An empty block has no first word, so it is titled 'diagram' with 0 lines.
    EXPECT_EQ(summarize_mermaid_blocks("```mermaid\n```"), "\n> **diagram** (0 lines)\n>\n\n");
    // No closing fence: left as written.
    EXPECT_EQ(summarize_mermaid_blocks("```mermaid\ngraph TD"), "```mermaid\ngraph TD");

    // Lines over 100 bytes are cut on a character boundary.
    const std::string wide = std::string(99, 'a') + "\u00e9\u00e9";
    // The line is 99 + 2 * 2 = 103 bytes. A cut at 100 would split the first two-byte character,
    // so the cut falls back to 99 bytes and '...' is added.
    const std::string s = summarize_mermaid_blocks("```mermaid\n" + wide + "\n```");
    EXPECT_NE(s.find("> " + std::string(99, 'a') + "...  \n"), std::string::npos);
}

// A bold line set apart by blank lines becomes a Caption. Table rows are kept whatever their cell
// count: '| 3 | 4 | 5 |' keeps three cells and '| 6 |' still counts as a row, giving three rows.
// Each Markdown segment ends with a newline, and the blank lines between segments are dropped.
TEST(MarkdownText, TablesAreCutOutWithTheirCaptions) {
    const auto segs = segment_markdown(
        "Intro line\n\n**Results**\n\n| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 | 5 |\n| 6 "
        "|\nafter");
    ASSERT_EQ(segs.size(), 4u);
    EXPECT_EQ(segs[0], (Segment{Segment::Kind::Markdown, "Intro line\n", {}}));
    EXPECT_EQ(segs[1], (Segment{Segment::Kind::Caption, "Results", {}}));
    EXPECT_EQ(segs[2].kind, Segment::Kind::Table);
    EXPECT_EQ(segs[2].table.header, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(segs[2].table.rows.size(), 3u);
    EXPECT_EQ(segs[2].table.rows[1], (std::vector<std::string>{"3", "4", "5"}));
    EXPECT_EQ(segs[3], (Segment{Segment::Kind::Markdown, "after\n", {}}));

    struct Case {
        const char* above;
        const char* caption;  // nullptr: no caption
    };
    // Here the line sits directly above the table, with no blank line between. Only a line that is
    // wholly bold, wholly underscored or a heading gives a caption, stripped of its marks. Either
    // way the result is two segments: the line, then the table.
    const Case cases[] = {
        {"**Totals**", "Totals"},
        {"## Heading here", "Heading here"},
        {"_Slim_", "Slim"},
        {"- a list item", nullptr},
        {"> a quote", nullptr},
        {"with `code`", nullptr},
        {"a | pipe", nullptr},
        {"a line that is much too long to be the caption of a table", nullptr},
        // A sentence with emphasis or a link in it stays Markdown, shown
        // at body size with its emphasis drawn rather than as raw marks.
        {"**$1,240.00** across 3 orders:", nullptr},
        {"Here is what I found for **acme-prod**:", nullptr},
        {"Totals for *May*", nullptr},
        {"From [the report](https://a.example)", nullptr},
    };
    for (const Case& c : cases) {
        const auto s = segment_markdown(std::string(c.above) + "\n| a | b |\n|---|---|\n| 1 | 2 |");
        ASSERT_FALSE(s.empty());
        if (c.caption) {
            ASSERT_EQ(s.size(), 2u) << c.above;
            EXPECT_EQ(s[0], (Segment{Segment::Kind::Caption, c.caption, {}})) << c.above;
        } else {
            ASSERT_EQ(s.size(), 2u) << c.above;
            EXPECT_EQ(s[0].kind, Segment::Kind::Markdown) << c.above;
        }
    }
}

// A colon on the left alone gives Left, on both sides Center, and on the right alone Right. No
// colon gives Default, and spaces around the dashes are allowed.
TEST(MarkdownText, ColumnAlignmentComesFromTheSeparatorRow) {
    using A = ColumnAlign;
    EXPECT_EQ(column_alignments("|---|:---|:---:|---:| - |"),
              (std::vector<A>{A::Default, A::Left, A::Center, A::Right, A::Default}));
    // Pipe tables cut out before md4c, and tables md4c reads itself (no
    // outer pipes), carry the same alignments.
    const auto segs = segment_markdown("| n | total | mid |\n|---|---:|:-:|\n| a | 1 | x |");
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].table.align, (std::vector<A>{A::Default, A::Right, A::Center}));
    // This table has no outer pipes, the kind md4c reads itself, and its ':--' column comes out
    // Left just as ':---' does above.
    const MdDoc doc = parse_markdown("n | total | mid\n:-- | --: | :-:\na | 1 | x\n");
    ASSERT_EQ(doc.blocks.size(), 1u);
    EXPECT_EQ(doc.blocks[0].table.align, (std::vector<A>{A::Left, A::Right, A::Center}));
}

// Each text breaks one rule of a table that can be cut out, and must come back as a single
// Markdown segment.
TEST(MarkdownText, LinesThatOnlyLookLikeTablesStayText) {
    const char* texts[] = {
        "| only |\n|---|\n| 1 |",             // one header cell
        "| a | b |\n|---|---|\nno rows",      // no row after the separator
        "| a | b |\n|---\t|---|\n| 1 | 2 |",  // a tab in the separator
        "| a | b |\n|---|-x-|\n| 1 | 2 |",    // another character
    };
    for (const char* t : texts) {
        const auto s = segment_markdown(t);
        ASSERT_EQ(s.size(), 1u) << t;
        EXPECT_EQ(s[0].kind, Segment::Kind::Markdown) << t;
    }
    // split_table_row drops the outer pipes and trims each cell, so '||' holds one empty cell.
    EXPECT_EQ(split_table_row("| x | y |"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(split_table_row("||"), (std::vector<std::string>{""}));
}

// The expected widths follow this arithmetic: 7 per character plus 10, at least 56 and at most 460
// per column, and 12 added to the total. The second column's widest cell is 100 characters, which
// gives 710 before the clamp.
TEST(MarkdownText, ColumnWidthsFollowCharacterCountsWithinBounds) {
    TableData t{{"id", "a rather long header"}, {{"1", "x"}, {"2", std::string(100, 'y')}}};
    auto w = table_column_widths(t, 2000);
    EXPECT_FLOAT_EQ(w.columns[0], 56);   // 2 chars * 7 + 10 = 24, raised to 56
    EXPECT_FLOAT_EQ(w.columns[1], 460);  // 710, clamped
    EXPECT_FLOAT_EQ(w.width, 12 + 56 + 460);
    // Narrow: scaled to fit, never below 56.
    w = table_column_widths(t, 300);
    EXPECT_FLOAT_EQ(w.columns[0], 56);
    EXPECT_NEAR(w.columns[1], 460 * 288 / 516.0f, 0.01);
    EXPECT_LE(w.width, 300);
}

TEST(MarkdownText, MermaidWithoutTheRendererKeepsTheSummary) {
    MermaidOptions o;
    o.runner = [](const std::vector<std::string>&, std::chrono::milliseconds, std::stop_token) {
        return std::optional<int>();  // not installed
    };
    MermaidRenderer r(o);
    const std::string text = "see https://a.example\n" + mermaid_block(3);
    (void)prepare_message_markdown(text, r);  // starts the probe
    // The first prepare only starts the probe. Polling for up to about 2000 ms until the renderer
    // is idle lets the runner's empty result land.
    for (int i = 0; i < 2000 && !r.idle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(r.availability(), MermaidRenderer::Availability::No);
    // Once the renderer is known to be absent, prepare links the address and leaves the mermaid
    // block as its quoted summary.
    EXPECT_EQ(prepare_message_markdown(text, r),
              "see [https://a.example](https://a.example)\n\n> **graph** (3 lines)\n>\n"
              "> graph TD  \n> A1-->B  \n> A2-->B  \n\n");
}

}  // namespace
