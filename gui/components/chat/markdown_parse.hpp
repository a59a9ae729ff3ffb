#pragma once
// The viewer's model of a Markdown stretch, read with md4c (GitHub dialect)
// plus GitHub's alert quotes: blocks of styled runs, code, rules, pictures
// and tables, and the addresses the runs link to.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/chat/markdown_segments.hpp"
#include "ui/syntax_highlight.hpp"

namespace ordyn_gui::components::chat {

enum InlineFlag : std::uint8_t {
    kBold = 1,
    kItalic = 2,
    kCode = 4,
    kStrike = 8,
};

struct Inline {
    std::string text;
    std::uint8_t flags = 0;
    int link = -1;  // index into MdDoc::links
    bool operator==(const Inline&) const = default;
};

enum class AlertKind : std::uint8_t { None, Note, Tip, Important, Warning, Caution };

struct MdBlock {
    enum class Kind {
        Paragraph,
        Heading,
        Code,
        Rule,
        Image,
        Table,
        AlertTitle
    } kind = Kind::Paragraph;
    int level = 0;        // heading level
    int list_depth = 0;   // nesting of lists around the block
    int quote_depth = 0;  // nesting of quotes around the block
    AlertKind alert = AlertKind::None;
    std::string bullet;  // "•" or "3." on the first block of a list item
    std::vector<Inline> inlines;
    std::string code;                              // Code
    std::string language;                          // Code
    std::vector<ui::HighlightedLine> highlighted;  // Code, filled once per text
    std::string src;                               // Image
    std::string alt;                               // Image
    TableData table;                               // Table
};

struct MdDoc {
    std::vector<MdBlock> blocks;
    std::vector<std::string> links;  // addresses, "https://" added where none was named
};

// md4c with the GitHub dialect, plus GitHub's alert quotes.
MdDoc parse_markdown(std::string_view text);

// An address that names no scheme gets "https://".
std::string with_scheme(std::string href);

}  // namespace ordyn_gui::components::chat
