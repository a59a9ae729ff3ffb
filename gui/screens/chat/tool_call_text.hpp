#pragma once
// What the approval prompt shows of a waiting tool call: every parameter
// whole, as data. Line breaks are kept; what would not show, or would show
// as something else, becomes a marker that names it: a run of spaces or
// tabs, a control character, a zero-width, bidirectional or other invisible
// character, a space that is not the plain one, a byte that is not UTF-8.
// So the text the user reads is the text that runs, and a tail pushed out of
// sight by blanks or hidden by a bidirectional override is seen.
//
// No toolkit here: the prompt measures characters through the function it
// hands to `wrap_rows`, and the tests and the fuzz target through their own.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/shared_records.hpp"

namespace ordyn_gui::screens {

struct ShownSpan {
    std::string text;     // valid UTF-8, free of control characters
    bool marker = false;  // stands for characters that would not show
    bool operator==(const ShownSpan&) const = default;
};

// One line of a text as it was written, before wrapping.
using ShownLine = std::vector<ShownSpan>;

// `text` cut at its line breaks, each line made visible as above. Without
// `keep_lines` a line break is a marker too and there is one line.
std::vector<ShownLine> shown_lines(std::string_view text, bool keep_lines = true);

// The one-line summary of a waiting call's parameters shown above the box.
std::string pending_tool_summary(const app::PendingToolCall& call);

// One part of a call: a parameter's name and its value (a text parameter as
// its text, anything else as pretty JSON), or, for tools whose parameters
// are not read one by one, the whole parameters as pretty JSON without a
// name.
struct ShownSection {
    std::string label;
    std::vector<ShownLine> lines;
};

// The shell command first, or the paths first for the file tools, then
// every other parameter in key order; other tools' parameters as one block
// of JSON.
std::vector<ShownSection> tool_call_sections(const app::PendingToolCall& call);

// One row of the box after wrapping.
struct ShownRow {
    std::vector<ShownSpan> spans;
    bool label = false;  // a section's name
};

// The sections broken into rows no wider than `width` (a character is
// never split, a marker only when it is wider than a row on its own).
// Section names get their own rows when there is more than one section.
using CharWidth = std::function<float(char32_t)>;
std::vector<ShownRow> wrap_rows(const std::vector<ShownSection>& sections, float width,
                                const CharWidth& char_width);

// The approval box of the call shown: what it shows, its rows at the width
// they were wrapped for, and whether its last row has been in view (Allow
// waits for that). Built again when another call, or the same call with
// other parameters, is shown.
struct ToolCallBox {
    std::optional<app::PendingToolCall> call;
    std::vector<ShownSection> sections;
    std::vector<ShownRow> rows;
    float width = -1;
    bool seen_to_end = false;
};

}  // namespace ordyn_gui::screens
