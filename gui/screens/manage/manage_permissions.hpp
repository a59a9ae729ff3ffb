#pragma once
// The Manage window's Permissions tab as one unit: the default, per-tool and
// per-collection levels read from the server's answer, the collection form,
// and the tab's body.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/cached_rows.hpp"
#include "screens/form_submission.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

// Levels are kept as the server gave them, for the requests that cycle
// them, and as shown.
struct PermissionToolRow {
    std::string key;
    std::string name;  // whole, for the requests
    std::string shown;
    std::string level;
    std::string level_shown;
};

inline constexpr std::size_t kPermissionOps = 3;  // read, write, delete

struct PermissionCollectionRow {
    std::string key;
    std::string name;  // whole, for the requests
    std::string shown;
    // What the collection sets itself, per operation.
    std::array<std::optional<std::string>, kPermissionOps> explicit_levels;
    // What applies (the resolved level, else the explicit one, else the
    // default), as shown.
    std::array<std::string, kPermissionOps> levels_shown;
};

struct PermissionsView {
    std::string fallback = "allow";  // the default level
    std::string fallback_shown = "allow";
    std::optional<std::vector<PermissionToolRow>> tools;  // none: no tools section
    std::vector<PermissionCollectionRow> collections;
    std::vector<std::string> approvals;  // as shown
};

PermissionsView parse_permissions(const nlohmann::json& answer);

// The level after `level` in the cycle allow -> confirm -> deny -> allow
// (anything else -> allow).
std::string next_level(std::string_view level);

// The collection form, and the levels as last read from their cache.
struct PermissionsTabState {
    std::string collection_name;
    FormSubmission form_submission;
    Parsed<std::optional<PermissionsView>> rows;
};

void permissions_tab(WindowState& app);

}  // namespace ordyn_gui::screens
