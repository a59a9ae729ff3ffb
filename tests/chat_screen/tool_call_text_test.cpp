// What the approval box shows of a call: the text that runs, with what
// would not show (blanks, controls, invisible and reordering characters,
// broken bytes) named by markers, and every parameter whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/chat/tool_call_text.hpp"

namespace {

using namespace ordyn_gui::screens;
using ordyn_gui::app::Json;
using ordyn_gui::app::PendingToolCall;

// A line as one text, markers in brackets of their own.
std::string flat(const std::vector<ShownSpan>& spans) {
    std::string out;
    for (const auto& s : spans)
        out += s.marker ? "\u27e6" + s.text + "\u27e7" : s.text;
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
            labels.push_back(s.label);
        EXPECT_EQ(labels, c.labels) << c.call.tool;
    }
    const auto write = tool_call_sections(cases[3].call);
    EXPECT_EQ(flat(write[0].lines[0]), long_path);
    EXPECT_EQ(write[1].lines.size(), 2u);
    const auto server = tool_call_sections(cases[4].call);
    EXPECT_EQ(server[0].lines.size(), 3u);  // pretty JSON: {, "q": "x", }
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

}  // namespace
