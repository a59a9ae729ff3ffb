// What the approval box shows of a call: the text that runs, with what
// would not show (blanks, controls, invisible and reordering characters,
// broken bytes) named by markers, and every parameter whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ordyn_velk/utf8.hpp"
#include "screens/chat/tool_call_text.hpp"

namespace {

using namespace ordyn_gui::screens;
using ordyn_gui::app::Json;
using ordyn_gui::app::PendingToolCall;

// A line as one text, markers in brackets of their own, flagged characters
// in guillemets.
std::string flat(const std::vector<ShownSpan>& spans) {
    std::string out;
    for (const auto& s : spans)
        out += s.marker    ? "\u27e6" + s.text + "\u27e7"
               : s.flagged ? "\u00ab" + s.text + "\u00bb"
                           : s.text;
    return out;
}

std::vector<std::string> flat_lines(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& line : shown_lines(text))
        out.push_back(flat(line));
    return out;
}

TEST(ToolCallText, WhatWouldNotShowIsNamed) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"ls -la", {"ls -la"}},
        {"ls -la" + std::string(300, ' ') + ";echo TAIL",
         {"ls -la\u27e6<300 spaces>\u27e7;echo TAIL"}},
        {"ls -la\necho x\n", {"ls -la", "echo x", ""}},
        {"a\tb\t\tc", {"a\u27e6<tab>\u27e7b\u27e6<2 tabs>\u27e7c"}},
        {"a\r\nb", {"a\u27e6<CR>\u27e7", "b"}},
        {"a\x1b[2Kb", {"a\u27e6<U+001B>\u27e7[2Kb"}},
        // Zero-width space, right-to-left override, no-break space.
        {"rm\u200b -rf", {"rm\u27e6<U+200B>\u27e7 -rf"}},
        {"echo \u202eexe.txt", {"echo \u27e6<U+202E>\u27e7exe.txt"}},
        {"a\u00a0b", {"a\u27e6<U+00A0>\u27e7b"}},
        {"caf\xc3", {"caf\u27e6<0xC3>\u27e7"}},
        {"h\xc3\xa9llo \xe2\x9c\x93", {"h\xc3\xa9llo \xe2\x9c\x93"}},
        {"", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flat_lines(c.text), c.lines) << c.text;
}

TEST(ToolCallText, EveryParameterIsShownWhole) {
    const std::string long_path = "/tmp/" + std::string(500, 'x') + "/end.txt";
    struct Case {
        PendingToolCall call;
        std::vector<std::string> labels;  // in order
    };
    const Case cases[] = {
        // Names are shown only when there is more than one part.
        {{"shell_exec", "1", "c", Json{{"command", "ls"}}}, {"command"}},
        {{"shell_exec", "1", "c", Json{{"working_dir", "/w"}, {"command", "ls"}}},
         {"command", "working_dir"}},
        {{"file_copy", "1", "c", Json{{"destination", "/b"}, {"source", "/a"}}},
         {"source", "destination"}},
        {{"file_write", "1", "c", Json{{"content", "x\ny"}, {"path", long_path}}},
         {"path", "content"}},
        // Not read one by one: the parameters as JSON.
        {{"web_search", "1", "c", Json{{"q", "x"}}}, {""}},
        {{"file_read", "1", "c", Json(nullptr)}, {""}},
    };
    for (const auto& c : cases) {
        const auto sections = tool_call_sections(c.call);
        std::vector<std::string> labels;
        for (const auto& s : sections)
            labels.push_back(s.label());
        EXPECT_EQ(labels, c.labels) << c.call.tool;
    }
    const auto write = tool_call_sections(cases[3].call);
    EXPECT_EQ(flat(write[0].lines()[0]), long_path);
    EXPECT_EQ(write[1].lines().size(), 2u);
    const auto server = tool_call_sections(cases[4].call);
    EXPECT_EQ(server[0].lines().size(), 3u);  // pretty JSON: {, "q": "x", }
}

TEST(ToolCallText, RowsWrapAtTheWidthAndKeepEveryCharacter) {
    const PendingToolCall call{
        "shell_exec", "1", "c",
        Json{{"command", "ls -la" + std::string(300, ' ') + ";echo SPOOFED_TAIL_RAN\nsecond"}}};
    const auto rows = wrap_rows(tool_call_sections(call), 10.0f, [](char32_t) { return 1.0f; });
    std::string all;
    for (const auto& row : rows) {
        float width = 0;
        for (const auto& span : row.spans)
            width += static_cast<float>(span.text.size());
        // A marker wider than a row stands alone on its row.
        EXPECT_TRUE(width <= 10 || row.spans.size() == 1) << flat(row.spans);
        all += flat(row.spans) + "|";
    }
    EXPECT_EQ(all, "ls -la|\u27e6<300 spaces>\u27e7|;echo SPOO|FED_TAIL_R|AN|second|");
}

// A character with no advance (a combining mark, once the fonts have its
// glyph) fits anywhere, but a row it starts still takes nothing after it
// that is wider than the row: only a character or a marker alone may be.
TEST(ToolCallText, ARowStartedByACharacterWithoutAdvanceTakesNothingTooWide) {
    struct Case {
        const char* name;
        std::string command;
        float width;
        const char* rows;
    };
    // A mark has no advance, an ideograph two cells, the rest one.
    const CharWidth widths = [](char32_t c) {
        return c == U'\u06E8' ? 0.0f : c >= 0x3000 ? 2.0f : 1.0f;
    };
    const Case cases[] = {
        {"a marker after a mark at the start", "\u06E8\u200Bab", 3,
         "\u00ab\u06E8\u00bb|\u27e6<U+200B>\u27e7|ab|"},
        {"a mark after a marker too wide", "\u200B\u06E8\u200B", 3,
         "\u27e6<U+200B>\u27e7|\u00ab\u06E8\u00bb|\u27e6<U+200B>\u27e7|"},
        {"a wide letter after a mark", "\u06E8\u4e0b\u06E8", 1,
         "\u00ab\u06E8\u00bb|\u00ab\u4e0b\u00bb|\u00ab\u06E8\u00bb|"},
        {"a letter after a mark in a row too narrow", "\u06E8ab", 0.5f, "\u00ab\u06E8\u00bb|a|b|"},
        {"a mark after a letter stays with it", "a\u06E8b", 1.5f, "a\u00ab\u06E8\u00bb|b|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PendingToolCall call{"shell_exec", "1", "c", Json{{"command", c.command}}};
        std::string all;
        for (const auto& row : wrap_rows(tool_call_sections(call), c.width, widths))
            all += flat(row.spans) + "|";
        EXPECT_EQ(all, c.rows);
    }
}

// Look-alikes: a word that mixes scripts is flagged wherever it is; in what
// the call runs or touches (a command, a path) every character past
// printable ASCII is. Words written the way a language writes them are not.
TEST(ToolCallText, LookAlikesAreFlaggedAndListed) {
    struct Case {
        const char* tool;
        Json params;
        std::vector<std::string> lines;  // of every section, in turn
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"shell_exec",
         Json{{"command", "curl https://b\u0430nk.example"}},
         {"curl https://\u00abb\u0430nk\u00bb.example"},
         {"Mixed scripts in one word: \"b\u0430nk\" (Latin, Cyrillic)",
          "Not plain ASCII: U+0430 \u0430 Cyrillic"}},
        {"shell_exec",
         Json{{"command", "curl https://b\u03b1nk.example"}},
         {"curl https://\u00abb\u03b1nk\u00bb.example"},
         {"Mixed scripts in one word: \"b\u03b1nk\" (Latin, Greek)",
          "Not plain ASCII: U+03B1 \u03b1 Greek"}},
        {"shell_exec",
         Json{{"command", "rm -rf ~/\u6587\u6863"}},
         {"rm -rf ~/\u00ab\u6587\u6863\u00bb"},
         {"Not plain ASCII: U+6587 \u6587 Han, U+6863 \u6863 Han"}},
        // A combining accent is listed on a dotted circle; it mixes nothing.
        {"file_read",
         Json{{"path", "/tmp/cafe\u0301 1"}},
         {"/tmp/cafe\u00ab\u0301\u00bb 1"},
         {"Not plain ASCII: U+0301 \u25cc\u0301 Inherited"}},
        // A file's text is data: only words that mix scripts are flagged.
        {"file_write",
         Json{{"path", "a.txt"},
              {"content",
               "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 "
               "\u041f\u0440\u0438\u0432\u0435\u0442 "
               "p\u0430yp\u0430l 42\u0433"}},
         {"path:", "a.txt", "content:",
          "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 \u041f\u0440\u0438\u0432\u0435\u0442 "
          "\u00abp\u0430yp\u0430l\u00bb 42\u0433"},
         {"Mixed scripts in one word: \"p\u0430yp\u0430l\" (Latin, Cyrillic)",
          "Not plain ASCII: U+0430 \u0430 Cyrillic"}},
        // A parameter's name is read like a path.
        {"file_read",
         Json{{"path", "a"}, {"p\u0430th", "b"}},
         {"path:", "a", "p\u00ab\u0430\u00bbth:", "b"},
         {"Mixed scripts in one word: \"p\u0430th\" (Latin, Cyrillic)",
          "Not plain ASCII: U+0430 \u0430 Cyrillic"}},
        {"web_search",
         Json{{"q", "plain words"}},
         {"{", "\u27e6<2 spaces>\u27e7\"q\": \"plain words\"", "}"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump());
        const PendingToolCall call{c.tool, "1", "c", c.params};
        auto sections = tool_call_sections(call);
        const CallFlags flags = flag_sections(sections);
        std::vector<std::string> lines;
        for (const auto& row : wrap_rows(sections, 1000.0f, [](char32_t) { return 1.0f; }))
            lines.push_back(flat(row.spans));
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(flag_lines(flags), c.listed);
    }
}

// The lines under the box stay a few however much is flagged, and say how
// much more there is.
TEST(ToolCallText, TheListIsShortAndCountsTheRest) {
    std::string command = "echo";
    for (char32_t c = 0x4E00; c < 0x4E00 + 20; ++c)
        command += " x" + ordyn_velk::utf8::encode(c);
    const PendingToolCall call{"shell_exec", "1", "c", Json{{"command", command}}};
    auto sections = tool_call_sections(call);
    const auto listed = flag_lines(flag_sections(sections));
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[0], "Mixed scripts in one word: \"x\u4e00\" (Latin, Han)");
    EXPECT_EQ(listed[2], "and 18 more words mixing scripts");
    EXPECT_EQ(listed[4].substr(listed[4].size() - 12), " and 12 more");
}

}  // namespace
