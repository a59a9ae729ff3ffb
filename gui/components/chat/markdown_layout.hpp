#pragma once
// The layout of a parsed message at a width: where every run of text,
// every background, bar and rule, every picture and every named rectangle
// goes, relative to the message's origin. Colours are roles resolved when
// drawing, so that a theme change needs no new layout.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "components/chat/markdown_parse.hpp"
#include "components/chat/markdown_segments.hpp"
#include "ordyn_velk/web_address.hpp"
#include "ui/syntax_highlight.hpp"

namespace ordyn_gui::components::chat {

class MarkdownCache;

// The point size of body text.
inline constexpr float kMarkdownBodySize = 13.0f;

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
    bool italic = false;  // drawn slanted
    int scroll_box = -1;  // index into MdLayout::scroll_boxes when it scrolls inside one
};

struct Deco {
    enum class Kind { CodeBackground, InlineCode, QuoteBar, Rule, RowStripe } kind;
    ImVec2 min, max;
    Role role = Role::Dim;  // QuoteBar colour
    int scroll_box = -1;    // as Piece::scroll_box
};

struct ImageSlot {
    ImVec2 pos, size;
    std::string src, alt;
    bool ready = false;
    bool web = false;  // from a web address: loaded on the user's word
    ordyn_velk::web_address::PictureAddress address;  // of a web picture
};

// A code block with a line wider than the message, or a table with more
// columns than fit: its content scrolls sideways inside the block while the
// block keeps the message's width. The block grows by the height of its
// scroll bar.
inline constexpr float kScrollBarHeight = 10.0f;
struct ScrollBox {
    ImVec2 min, max;
    float content_width = 0;  // from the block's left edge, padding included
};

// A named rectangle kept for the item registry (tables, links).
struct LayoutItem {
    std::string id, label;
    ImVec2 min, max;
    int scroll_box = -1;  // registered as much as the block shows
};

struct MdLayout {
    float width = 0;
    ImVec2 size;
    std::vector<Piece> pieces;
    std::vector<Deco> decos;
    std::vector<ImageSlot> images;
    std::vector<LayoutItem> items;
    std::vector<ScrollBox> scroll_boxes;
    std::vector<std::string> links;
    bool images_pending = false;  // a picture may arrive: lay out again then
};

struct TableWidths {
    std::vector<float> columns;
    float width = 0;  // the table's width
};
TableWidths table_column_widths(const TableData& table, float max_width);

// Lays out a message's segments (with one parsed document per Markdown
// segment, in order) into an empty layout; the cache measures text and
// holds the diagrams' pictures. Throws what md4c's model cannot carry.
void lay_out_segments(MdLayout& layout, MarkdownCache& cache, std::uint64_t message_index,
                      const std::vector<Segment>& segments, const std::vector<MdDoc>& docs,
                      float width);
// Lays out a text as plain wrapped body text into an empty layout.
void lay_out_plain(MdLayout& layout, MarkdownCache& cache, std::uint64_t message_index,
                   std::string_view text, float width);
// Adds a named rectangle for each link piece and each picture shown.
void add_link_and_image_items(MdLayout& layout, std::uint64_t message_index);

// The registry id of the `index`th item of a kind ("md_link", ...) in a
// message: "kind/message/index".
std::string markdown_item_id(std::string_view kind, std::uint64_t message_index, std::size_t index);
// The registry ids of a message's table grids, links and pictures.
std::string table_header_id(std::uint64_t message_index, std::size_t table_index);
std::string table_body_id(std::uint64_t message_index, std::size_t table_index);
std::string link_id(std::uint64_t message_index, std::size_t link_index);
std::string image_id(std::uint64_t message_index, std::size_t image_index);

}  // namespace ordyn_gui::components::chat
