#pragma once
// The Manage window's Backends tab as one unit: the category listed and the
// key prefix, the templates read from the server's answer, the last
// operation's result, and the tab's body.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/cached_rows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct BackendTemplateRow {
    std::string name;  // as the server gave it (as text), for the requests
    std::string shown;
    std::string category;
    std::string description;  // on one line
};

// The "templates" array; empty when there is none.
std::vector<BackendTemplateRow> parse_backend_templates(const nlohmann::json& answer);

struct BackendsTabState {
    std::string category;
    std::string prefix;
    Parsed<std::optional<std::vector<BackendTemplateRow>>> templates;
    Parsed<std::optional<std::string>> result;  // indented JSON
};

void backends_tab(WindowState& app);

}  // namespace ordyn_gui::screens
