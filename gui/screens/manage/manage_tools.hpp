#pragma once
// The Manage window's Tools tab as one unit: the tools the velk server
// offers, read from its answer into cards drawn while in view. The
// Migration tab reads the same rows for its tools' descriptions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/cached_rows.hpp"
#include "screens/manage/manage_rows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct ToolParamRow {
    std::string key;  // the widget key, among the tool's parameters
    std::string name;
    std::string type;         // "?" when missing
    std::string description;  // "  {description}"; empty: no line
    bool required = false;
};

struct ToolRow {
    std::string key;  // the widget key: the name when plain
    // The name as the server gave it; none when the element has no string
    // name (the card then reads "?").
    std::optional<std::string> name;
    std::string shown;   // the name as drawn
    std::string source;  // empty or "unknown": no badge
    std::string description;
    // The "Parameters (n)" section; none without a `properties` object.
    std::optional<std::vector<ToolParamRow>> params;
    std::string params_label;  // "Parameters (n)"
    // The section's toolkit label: the text above, then an id of our own,
    // under which the toolkit keeps the section open across reloads.
    std::string params_node;
};

// The "tools" array, one row per element in order; empty when there is
// none.
std::vector<ToolRow> parse_tools(const nlohmann::json& answer);
// The description of the first tool named `name` (as the server gave it);
// empty when there is none.
std::string tool_description(const std::vector<ToolRow>& tools, std::string_view name);

// The list as last read from its cache, and its cards' heights.
struct ToolsTabState {
    Parsed<std::optional<std::vector<ToolRow>>> rows;
    CardList cards;
};

void tools_tab(WindowState& app);

}  // namespace ordyn_gui::screens
