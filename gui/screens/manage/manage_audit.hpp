#pragma once
// The Manage window's Audit tab as one unit: the log's filters, the entries
// read from the server's answer, and its body.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/cached_rows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct AuditRow {
    std::string key;  // "audit_{target, 8 characters}_{created, 20 characters}"
    std::string action;
    std::string target_type;
    std::string target_id;
    std::string created_at;
    std::optional<std::string> changes;  // at most 200 characters
};

std::vector<AuditRow> parse_audit(const nlohmann::json& answer);

// The log's filters, and the log as last read from its cache.
struct AuditTabState {
    std::string target_type;
    std::string action;
    std::string target_id;
    Parsed<std::optional<std::vector<AuditRow>>> rows;
};

// The audit log with its filter form.
void audit_tab(WindowState& app);

}  // namespace ordyn_gui::screens
