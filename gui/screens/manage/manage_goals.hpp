#pragma once
// Manage window tabs: Goals (with its four goal windows), Templates.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ordyn_velk/expected.hpp"

#include "components/badges.hpp"
#include "components/theme.hpp"
#include "screens/manage/manage_goals_state.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

void goals_tab(WindowState& app);
void templates_tab(WindowState& app);

// Goal Detail, Reject Goal, Edit Goal and Edit Plan, each drawn while its
// field of the Goals tab state is set. Drawn by the Goals tab.
void goal_windows(WindowState& app);

// The tone of "Running..." and of a running goal's live output.
inline constexpr ImU32 kRunningColor = components::COLOR_WARNING;

// The badge tone of a goal status (exact text; both spellings the server
// uses).
components::BadgeTone goal_status_tone(std::string_view status);
// A goal in this status can be run (or run again).
bool goal_status_runnable(std::string_view status);

// The goal list of a GoalsLoaded answer ({"goals": [...]}).
GoalList parse_goal_list(const nlohmann::json& answer);
// The goal a GoalDetailLoaded answer or a goal-run event holds (its "goal"
// member, or the value itself).
GoalDetail parse_goal_detail(const nlohmann::json& answer);

// A run-log entry's text as Goal Detail shows it: at most 80 bytes, then "…".
std::string run_log_text(std::string_view text);
// The live output as Goal Detail shows it: whole up to 300 bytes, else the
// last 300 (whole characters) followed by "…".
std::string live_output_text(std::string_view output);

// The Edit Plan text as the list of tasks it holds; the parser's message
// when it is not a JSON array.
ordyn_velk::Expected<std::vector<nlohmann::json>, std::string> parse_plan_text(
    std::string_view text);

// The "templates" array of a GoalTemplatesLoaded answer, one row per
// element.
GoalTemplateList parse_goal_templates(const nlohmann::json& answer);

// Badge tones of a goal template's category and source (exact text).
components::BadgeTone template_category_tone(std::string_view category);
components::BadgeTone template_source_tone(std::string_view source);

}  // namespace ordyn_gui::screens
