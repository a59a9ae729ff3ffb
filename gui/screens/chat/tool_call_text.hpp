#pragma once
// What the approval prompt shows of a waiting tool call: every parameter
// whole, as data. Line breaks are kept; what would not show, or would show
// as something else, becomes a marker that names it: a run of spaces or
// tabs, a control character, a zero-width, bidirectional or other invisible
// character, a space that is not the plain one, a byte that is not UTF-8.
// So the text the user reads is the text that runs, and a tail pushed out of
// sight by blanks or hidden by a bidirectional override is seen.
//
// What shows but could pass for something else is flagged: every character
// past printable ASCII in what the call runs or touches (a command, a path),
// and, anywhere, the letters of a word that mixes scripts (a Cyrillic "а" in
// "bаnk"), the way browsers mark mixed-script addresses. Flagged characters
// are drawn as they are, highlighted, and listed with their code points and
// scripts under the box.
//
// A call may be tens of megabytes: the box knows its rows' count and where
// every 64th row starts, and lays out only the rows it draws.
//
// No toolkit here: the prompt measures characters through the function it
// hands to the layout, and the tests and the fuzz target through their own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/shared_records.hpp"
#include "ordyn_velk/unicode_script.hpp"

namespace ordyn_gui::screens {

struct ShownSpan {
    std::string text;      // valid UTF-8, free of control characters
    bool marker = false;   // stands for characters that would not show
    bool flagged = false;  // characters that could pass for others, as they are
    bool operator==(const ShownSpan&) const = default;
};

// One line of a text as it was written, before wrapping.
using ShownLine = std::vector<ShownSpan>;

// `text` cut at its line breaks, each line made visible as above. Without
// `keep_lines` a line break is a marker too and there is one line. With
// `checked`, every character past printable ASCII is flagged; letters of
// words that mix scripts always are.
std::vector<ShownLine> shown_lines(std::string_view text, bool keep_lines = true,
                                   bool checked = false);

// The one-line summary of a waiting call's parameters shown above the box.
std::string pending_tool_summary(const app::PendingToolCall& call);

// The byte ranges of `text` the box would flag, in order: the letters of
// words that mix scripts and, when `checked`, every character past
// printable ASCII (the preview line is marked as the box is).
std::vector<std::pair<std::size_t, std::size_t>> flagged_ranges(std::string_view text,
                                                                bool checked);

struct CallFlags;

// One part of a call: a parameter's name and its value (a text parameter as
// its text, anything else as pretty JSON), or, for tools whose parameters
// are not read one by one, the whole parameters as pretty JSON without a
// name. A text parameter's text is read from the call itself, which must
// outlive the section.
class ShownSection {
  public:
    // A text made for the box (JSON), held by the section.
    static ShownSection made(std::string label, std::string text, bool checked);
    // A parameter's own text, read where it is.
    static ShownSection of_param(std::string label, const std::string& text, bool checked);

    const std::string& label() const { return label_; }
    std::string_view text() const { return param_ ? std::string_view(*param_) : made_; }
    // What the call runs or touches: every character past printable ASCII
    // is flagged.
    bool checked() const { return checked_; }
    // The bytes of the text in words that mix scripts (after
    // flag_sections), or none when no word does.
    const std::vector<bool>* flag_bits() const { return flags_.empty() ? nullptr : &flags_; }

    // The lines of the text, as `shown_lines` (tests, small texts).
    std::vector<ShownLine> lines() const;

  private:
    friend struct FlagScan;
    friend CallFlags flag_sections(std::vector<ShownSection>& sections);
    ShownSection() = default;
    std::string label_;
    std::string made_;
    const std::string* param_ = nullptr;
    bool checked_ = false;
    std::vector<bool> flags_;  // by byte; empty when none is
};

// The shell command first, or the paths first for the file tools, then
// every other parameter in key order; other tools' parameters as one block
// of JSON. The sections read the call's texts: keep it while they are used.
std::vector<ShownSection> tool_call_sections(const app::PendingToolCall& call);

// What was flagged in a call, for the lines under the box: the first few
// words that mix scripts and the first distinct characters, each list
// counted whole.
struct CallFlags {
    struct MixedWord {
        std::string word;  // elided when long
        ordyn_velk::script::ScriptSet scripts;
    };
    std::vector<MixedWord> mixed_words;
    std::size_t mixed_word_count = 0;
    std::vector<char32_t> chars;  // in order of first appearance
    std::size_t char_count = 0;   // distinct
    bool empty() const { return mixed_word_count == 0 && char_count == 0; }
};

// Flags the sections' characters (above) and says what was flagged.
CallFlags flag_sections(std::vector<ShownSection>& sections);

// The lines drawn under the box: one per mixed word shown, then the
// characters with their code points and scripts; none when nothing was
// flagged.
std::vector<std::string> flag_lines(const CallFlags& flags);

// One row of the box after wrapping.
struct ShownRow {
    std::vector<ShownSpan> spans;
    bool label = false;  // a section's name
};

using CharWidth = std::function<float(char32_t)>;

// The sections broken into rows no wider than `width` (a character is
// never split, a marker only when it is wider than a row on its own).
// Section names get their own rows when there is more than one section.
// Where rows start, and how many there are, is known without making them.
class RowIndex {
  public:
    // Every 64th row's start is kept.
    static constexpr std::size_t kStride = 64;

    RowIndex() = default;
    RowIndex(const std::vector<ShownSection>& sections, float width, const CharWidth& char_width);

    std::size_t size() const { return count_; }
    // Row `r` laid out again, and each row after it up to `n` rows, with
    // the widths the index was made with: the cost follows the rows asked
    // for, not the call's length.
    std::vector<ShownRow> rows(const std::vector<ShownSection>& sections, std::size_t r,
                               std::size_t n) const;
    // Characters and markers laid out so far, counting included (tests).
    std::uint64_t work() const { return work_; }

    // Where a row starts: the part (each section's name rows, when shown,
    // then its text rows, in turn) and the byte in it.
    struct Start {
        std::size_t block = 0;
        std::size_t offset = 0;
    };

  private:
    std::vector<Start> starts_;
    std::size_t count_ = 0;
    float width_ = 0;
    CharWidth char_width_;
    mutable std::uint64_t work_ = 0;
};

// Every row at once (tests, the fuzz target).
std::vector<ShownRow> wrap_rows(const std::vector<ShownSection>& sections, float width,
                                const CharWidth& char_width);

// The approval box of the call shown: the call and what it shows (made
// when another call, or the same call with other parameters, is shown),
// its row index at the width and glyphs it was made for, and whether its
// last row has been in view (Allow waits for that).
struct ToolCallBox {
    std::optional<app::PendingToolCall> call;
    std::string summary;  // the preview line, fit to draw
    std::vector<std::pair<std::size_t, std::size_t>> summary_flags;  // flagged_ranges
    std::vector<ShownSection> sections;                              // read `call`
    CallFlags flags;
    std::vector<std::string> flag_text;
    RowIndex rows;
    float width = -1;
    std::uint64_t glyphs = 0;
    std::uint64_t version = 0;  // of the shared state's waiting call, when last compared
    bool seen_to_end = false;

    ToolCallBox() = default;
    // The sections read the call this box holds: a copy would read another's.
    ToolCallBox(const ToolCallBox&) = delete;
    ToolCallBox& operator=(const ToolCallBox&) = delete;
    ToolCallBox(ToolCallBox&&) = default;
    ToolCallBox& operator=(ToolCallBox&&) = default;

    // Takes `call` and makes what it shows.
    void show(app::PendingToolCall call);
};

}  // namespace ordyn_gui::screens
