#pragma once
// The Manage window's Collections tab as one unit: what it keeps between
// frames, the rows it reads from the server's answers (the collection lists
// and one page of records), and its body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/cached_rows.hpp"
#include "screens/form_submission.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct CollectionName {
    std::string key;
    std::string name;  // whole, for the requests
    std::string shown;
};
struct CollectionLists {
    std::vector<CollectionName> active;
    std::vector<CollectionName> available;  // not active
};

// The records grid of one page. Columns past `kGridColumns` are left out of
// the grid (the toolkit's tables take at most 64) and counted in
// `hidden_columns`; every field stays in the record's detail window.
inline constexpr std::size_t kGridColumns = 16;
struct RecordPage {
    std::vector<std::string> columns;  // row text of the keys
    std::size_t hidden_columns = 0;
    std::vector<std::vector<std::string>> cells;  // per record, per column
    std::vector<nlohmann::json> records;          // for the detail window
    std::size_t size = 0;                         // records in the answer
};

CollectionLists parse_collection_lists(const nlohmann::json& info);
RecordPage parse_record_page(const std::optional<nlohmann::json>& schema,
                             const nlohmann::json& page);

// The new-collection form, the collection browser, and the lists as last
// read from their caches.
struct CollectionsTabState {
    std::string form_name;
    FormSubmission form_submission;
    // The collection being browsed; the browser shows while it is non-empty.
    std::string browse_name;
    std::uint64_t browse_skip = 0;
    bool show_schema = false;
    // The record in the Record Detail window; the window is open while set.
    std::optional<nlohmann::json> selected_record;
    std::optional<nlohmann::json> collection_schema;
    Parsed<std::optional<CollectionLists>> lists;
    Parsed<std::optional<RecordPage>> record_page;
    std::optional<nlohmann::json> record_page_schema;  // the schema its columns came from
};

void collections_tab(WindowState& app);

// A grid cell: the value's text, cut to at most 40 bytes on a character
// boundary and followed by "…" when longer.
std::string collection_cell_text(const nlohmann::json* value);

// "required", "unique", "indexed" for the flags of a field definition that
// are the boolean true, in this order, joined by ", ".
std::string schema_field_flags(const nlohmann::json& definition);

// The field map of a schema answer: its "schema" member's "fields" object
// when there is a "schema" member, else its own "fields" object.
const nlohmann::json* schema_fields(const nlohmann::json& schema);

// The grid's columns, in byte order: the schema's fields when a schema is
// known, else the keys of the page's first record.
std::vector<std::string> browse_columns(const std::optional<nlohmann::json>& schema,
                                        const nlohmann::json& page);

}  // namespace ordyn_gui::screens
