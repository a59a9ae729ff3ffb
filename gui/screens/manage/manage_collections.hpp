#pragma once
// Manage window tabs: Collections.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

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
