#pragma once
// The Manage window's Migration tab as one unit: the tool picked and its
// inputs, the last tool result, and the tab's body.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "components/json_views.hpp"
#include "screens/cached_rows.hpp"
#include "screens/form_submission.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

// The tools the Migration tab runs, in menu order; the last one manages
// environment variables.
extern const std::array<std::string_view, 9> migration_tools;

struct MigrationTabState {
    std::size_t tool = 0;  // index into migration_tools
    std::string path;
    std::string env_name;
    std::string env_value;
    FormSubmission env_submission;
    Parsed<std::optional<std::vector<components::JsonLine>>> result;
};

void migration_tab(WindowState& app);

}  // namespace ordyn_gui::screens
