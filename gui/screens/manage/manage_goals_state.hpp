#pragma once
// What the Manage window's Goals and Templates tabs keep between frames:
// the new-goal form, the four goal windows (each open while its field holds
// a value), the running goal's window and the Use Template window, with the
// rows each reads from its cache.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/shared_records.hpp"
#include "screens/cached_rows.hpp"
#include "screens/form_submission.hpp"
#include "screens/manage/manage_rows.hpp"

namespace ordyn_gui::screens {

enum class GoalPlanMode : std::uint8_t { AutoGenerate, ManualSteps, NoPlan };

// The Edit Goal window: what the goal held when the window opened, and the
// edit buffers.
struct GoalEditState {
    std::string goal_id;
    std::string original_title;
    std::string original_description;
    std::string title;
    std::string description;
    FormSubmission submission;
    bool operator==(const GoalEditState&) const = default;
};

// The Edit Plan window: the plan's task list as JSON text.
struct GoalPlanEditState {
    std::string goal_id;
    std::string json_text;
    // The text last checked and what the check found (empty: a JSON array),
    // so the text is parsed again only after an edit.
    std::string checked_text;
    std::optional<std::string> parse_error;
    bool checked = false;
    FormSubmission submission;
};

// One goal of the list, as the row shows it. The shown texts are cleaned
// row text; the edit windows start from the server's own.
struct GoalRow {
    std::string key;     // the widget key
    std::string id;      // as the server gave it, "?" when missing
    std::string title;   // "untitled" when missing
    std::string status;  // "unknown" when missing
    std::string description;
    std::string raw_title;
    std::string raw_description;
    nlohmann::json plan;  // "steps", "tasks" or "plan", else an empty array
};

struct GoalList {
    enum class Shape : std::uint8_t { NotLoaded, NotAList, List } shape = Shape::NotLoaded;
    std::vector<GoalRow> rows;
};

// One step of the goal the Goal Detail window shows.
struct GoalStepRow {
    std::uint64_t index = 0;
    std::string type = "Chat";
    std::string description;
    std::string status = "pending";
    std::optional<std::string> error;
};

struct GoalDetail {
    bool loaded = false;
    std::string id;
    std::string title = "untitled";
    std::string status = "unknown";
    std::string description;
    std::optional<std::vector<GoalStepRow>> steps;  // none: no steps section
};

// One goal template of the Templates tab, as its card shows it.
struct GoalTemplateRow {
    std::string key;  // the widget key
    std::string id;   // as the server gave it; empty when missing
    std::string title;
    std::string description;
    std::string category;               // "Custom" when missing
    std::string source;                 // "custom" when missing
    std::optional<std::string> counts;  // "{} variables, {} tasks" when it has variables
    bool deletable = false;             // not built in, and has an id
    nlohmann::json value;               // the template, for the Use Template window
};

struct GoalTemplateList {
    bool is_list = false;  // the answer holds a "templates" array
    std::vector<GoalTemplateRow> rows;
};

struct GoalsTabState {
    // The new-goal form.
    std::string goal_form_title;
    std::string goal_form_description;
    GoalPlanMode goal_form_plan_mode = GoalPlanMode::AutoGenerate;
    std::vector<std::string> goal_form_steps;
    FormSubmission goal_form_submission;

    // The goal windows.
    std::optional<std::string> goal_detail_id;
    std::optional<std::string> goal_reject_id;
    std::string goal_reject_reason;
    FormSubmission goal_reject_submission;
    std::optional<GoalEditState> goal_edit;
    std::optional<GoalPlanEditState> goal_plan_edit;

    // The goal list and the goal Goal Detail shows, as last read from their
    // caches.
    Parsed<GoalList> rows;
    Parsed<GoalDetail> detail;
};

// The goal run window: the steps and live output of the running goal.
struct GoalRunState {
    std::vector<app::GoalRunEntry> log;
    std::string live_output;
    void clear() {
        log.clear();
        live_output.clear();
    }
};

// The Use Template window: open while a template is selected.
struct UseTemplateState {
    std::optional<nlohmann::json> tmpl_selected;
    std::map<std::string, std::string> tmpl_variables;  // typed value per variable name
    FormSubmission submission;  // the window stays until the server takes the goal
};

// The Templates tab: the templates as last read from their cache, and their
// cards, drawn while in view.
struct TemplatesTabState {
    Parsed<std::optional<GoalTemplateList>> rows;
    CardList cards;
};

}  // namespace ordyn_gui::screens
