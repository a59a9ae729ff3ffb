#pragma once
// The cutting of a prepared message into stretches of Markdown, captions
// and pipe tables, before md4c sees the Markdown stretches: a table is
// drawn as a grid of its own, and the short line right above it as its
// caption.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ordyn_gui::components::chat {

// A column's alignment from the separator row: "---", ":---", ":---:", "---:".
enum class ColumnAlign : std::uint8_t { Default, Left, Center, Right };

struct TableData {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<ColumnAlign> align;  // per column; missing ones are Default
    bool operator==(const TableData&) const = default;
};

struct Segment {
    enum class Kind { Markdown, Caption, Table } kind = Kind::Markdown;
    std::string text;  // Markdown and Caption
    TableData table;   // Table
    bool operator==(const Segment&) const = default;
};

std::vector<std::string> split_table_row(std::string_view line);
// The alignments a separator row names, one per cell.
std::vector<ColumnAlign> column_alignments(std::string_view separator_line);
// Segmentation with captions.
std::vector<Segment> segment_markdown(std::string_view text);

}  // namespace ordyn_gui::components::chat
