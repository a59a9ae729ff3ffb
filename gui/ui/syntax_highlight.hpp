#pragma once
// Code highlighting for code blocks in chat messages. The highlighter itself
// (KSyntaxHighlighting) lives behind this Qt-free interface: callers get
// byte ranges of each line tagged with a style class and pick the colours
// themselves.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ordyn_gui::ui {

// The highlighter's text styles, in its own order.
enum class CodeStyle : std::uint8_t {
    Normal,
    Keyword,
    Function,
    Variable,
    ControlFlow,
    Operator,
    BuiltIn,
    Extension,
    Preprocessor,
    Attribute,
    Char,
    SpecialChar,
    String,
    VerbatimString,
    SpecialString,
    Import,
    DataType,
    DecVal,
    BaseN,
    Float,
    Constant,
    Comment,
    Documentation,
    Annotation,
    CommentVar,
    RegionMarker,
    Information,
    Warning,
    Alert,
    Others,
    Error
};

// A run of bytes [begin, begin + length) of one line.
struct CodeRun {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
    CodeStyle style = CodeStyle::Normal;
    bool bold = false;
    bool italic = false;
};

using HighlightedLine = std::vector<CodeRun>;

// Splits `code` into lines at "\n" and returns the styled runs of each line
// (bytes not covered by a run are Normal). `language` is a fence's info word
// ("cpp", "python", "rust", "json"...); an unknown or empty language gives
// one Normal run per line. GUI thread only.
//
// The highlighter is a module next to the executable, loaded on a task of
// its own when code is first highlighted: until it is ready, and for good
// when the module is missing, every line is one Normal run.
std::vector<HighlightedLine> highlight_code(std::string_view code, std::string_view language);

// Counts the highlighter's arrivals (0 before): what was highlighted while
// it was not ready is highlighted again when this changes.
std::uint64_t highlighter_generation();

// Loads the highlighter now and waits for it; false, with the reason on
// standard error once, when the module is missing or does not load.
bool load_highlighter();

// Waits for a load already under way, without starting one. A process that
// ends through exit() calls this first: Qt registers its statics for
// destruction lazily while the module loads, so exit() could otherwise
// destroy them under the loader's feet.
void settle_highlighter();

}  // namespace ordyn_gui::ui
