#pragma once
// Message Markdown: the rewriting of a reply before it is shown (bare web
// addresses become links, Mermaid blocks become pictures or quoted
// summaries), the cutting of the prepared text into Markdown stretches,
// captions and pipe tables, and the viewer that lays all of it out (md4c,
// GitHub dialect; code blocks highlighted) and draws it.
//
// Layout is the expensive part: it is kept in `MarkdownCache` per prepared
// text and body width, and a frame only draws what is cached.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "ui/syntax_highlight.hpp"
#include "ui/texture.hpp"

namespace ordyn_gui::components::chat {

class MermaidRenderer;

// ---- Rewriting ------------------------------------------------------------

// Both passes, with the process-wide Mermaid renderer.
std::string prepare_message_markdown(std::string_view text);
std::string prepare_message_markdown(std::string_view text, MermaidRenderer& mermaid);
// The first pass alone: line endings, and bare addresses made links.
std::string link_bare_addresses(std::string_view text);
// Every complete Mermaid block replaced by its quoted summary.
std::string summarize_mermaid_blocks(std::string_view text);

// ---- Segments and tables --------------------------------------------------

struct TableData {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    bool operator==(const TableData&) const = default;
};

struct Segment {
    enum class Kind { Markdown, Caption, Table } kind = Kind::Markdown;
    std::string text;  // Markdown and Caption
    TableData table;   // Table
    bool operator==(const Segment&) const = default;
};

std::vector<std::string> split_table_row(std::string_view line);
// Segmentation with captions.
std::vector<Segment> segment_markdown(std::string_view text);

struct TableWidths {
    std::vector<float> columns;
    float width = 0;  // the table's width
};
TableWidths table_column_widths(const TableData& table, float max_width);

// ---- The viewer's model ---------------------------------------------------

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

// ---- Layout and cache -----------------------------------------------------

// Colour roles, resolved when drawing so that a theme change needs no new
// layout.
enum class Role : std::uint8_t {
    Body,
    Strong,
    Dim,
    Link,
    Code,
    Caption,
    AlertNote,
    AlertTip,
    AlertImportant,
    AlertWarning,
    AlertCaution,
    CodeToken
};

struct Piece {
    ImVec2 pos;  // relative to the layout's origin
    float width = 0, height = 0;
    std::string text;
    ImFont* font = nullptr;
    float size = 13;
    Role role = Role::Body;
    ui::CodeStyle code_style = ui::CodeStyle::Normal;
    int link = -1;
    bool strike = false;
};

struct Deco {
    enum class Kind { CodeBackground, InlineCode, QuoteBar, Rule, RowStripe } kind;
    ImVec2 min, max;
    Role role = Role::Dim;  // QuoteBar colour
};

struct ImageSlot {
    ImVec2 pos, size;
    std::string src, alt;
    bool ready = false;
};

// A named rectangle kept for the item registry (tables, links).
struct LayoutItem {
    std::string id, label;
    ImVec2 min, max;
};

struct MdLayout {
    float width = 0;
    ImVec2 size;
    std::vector<Piece> pieces;
    std::vector<Deco> decos;
    std::vector<ImageSlot> images;
    std::vector<LayoutItem> items;
    std::vector<std::string> links;
    bool images_pending = false;  // a picture may arrive: lay out again then
};

class MarkdownCache {
  public:
    struct Stats {
        std::uint64_t parses = 0;    // texts segmented and parsed
        std::uint64_t layouts = 0;   // layouts computed (new text or new width)
        std::uint64_t prepares = 0;  // texts rewritten
        std::uint64_t plain = 0;     // texts laid out as plain text after a failure
    };
    // How wide a text is in a font.
    using MeasureText = std::function<float(ImFont*, std::string_view)>;

    // The mermaid renderer the cache reads pictures from (the process-wide
    // one unless a test hands its own).
    explicit MarkdownCache(MermaidRenderer* mermaid = nullptr);
    ~MarkdownCache();
    MarkdownCache(const MarkdownCache&) = delete;
    MarkdownCache& operator=(const MarkdownCache&) = delete;

    // The prepared form of a message's text, rewritten only when the text or
    // a diagram's state changed.
    const std::string& prepared(std::string_view content);
    // The same for a message whose text never changes under its key (a
    // stored message): found by the key, the text is neither hashed nor
    // compared. `version` names this preparation; it changes when a diagram
    // brings a new one.
    struct Prepared {
        const std::string& text;
        std::uint64_t version;
    };
    Prepared prepared(std::uint64_t message_key, std::string_view content);
    // The layout of a prepared text at a width (message index names tables).
    // With a `version` from `prepared`, the text is taken as unchanged while
    // the version is, without comparing it.
    const MdLayout& layout(std::string_view prepared, std::uint64_t message_index, float width,
                           std::uint64_t version = 0);

    const Stats& stats() const { return stats_; }
    // Messages with a layout.
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty() && prepared_.empty(); }
    MermaidRenderer& mermaid();
    // Drops every layout, prepared text and picture.
    void clear();
    // Called once per frame by render_markdown's caller: forgets what was
    // not used for a while.
    void end_frame(int frame);

    // Texture of a rendered diagram, uploaded on first use (GUI thread).
    const ui::Texture* texture(const std::string& src);
    // Off on the headless harness, which has no GL.
    bool upload_textures = true;

    // The font's own measure unless a test hands one (that counts its calls,
    // say); setting it drops every layout.
    void set_measure(MeasureText measure);
    float measure_text(ImFont* font, std::string_view text) const;

  private:
    struct Entry;
    struct PreparedEntry {
        std::string source, prepared;
        std::uint64_t generation = 0;
        std::uint64_t version = 0;
        int used = 0;
        bool diagrams = false;  // holds Mermaid blocks: a new picture, a new text
    };
    PreparedEntry prepare(std::string_view content, std::uint64_t generation);
    MermaidRenderer* mermaid_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> entries_;
    std::unordered_map<std::uint64_t, PreparedEntry> prepared_;
    std::unordered_map<std::uint64_t, PreparedEntry> keyed_prepared_;  // by message key
    std::uint64_t next_version_ = 1;
    std::unordered_map<std::string, ui::Texture> textures_;
    MeasureText measure_;
    Stats stats_;
    int frame_ = 0;
    int last_sweep_ = 0;
};

// Draws a prepared text at the cursor, at most `max_width` wide (code
// blocks and tables may be wider), as one item.
void render_markdown(MarkdownCache& cache, std::string_view prepared, std::uint64_t message_index,
                     float max_width, std::uint64_t version = 0);

// The registry ids of a message's table grids, links and pictures.
std::string table_header_id(std::uint64_t message_index, std::size_t table_index);
std::string table_body_id(std::uint64_t message_index, std::size_t table_index);
std::string link_id(std::uint64_t message_index, std::size_t link_index);
std::string image_id(std::uint64_t message_index, std::size_t image_index);

// The code colours of the current theme (base16 Ocean dark and light, and
// Greenscreen for Retro).
ImU32 code_color(ui::CodeStyle style);
ImU32 code_background();

}  // namespace ordyn_gui::components::chat
