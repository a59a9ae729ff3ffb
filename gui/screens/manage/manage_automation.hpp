#pragma once
// The Manage window's Tasks, Triggers and Schedules tabs as one unit (the
// worker's automation group): what each keeps between frames, the rows it
// reads from the server's answers, and its body.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/worker_events.hpp"
#include "screens/cached_rows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct TaskRow {
    std::string key;
    std::string id;
    std::string name;
    std::string status;
};

struct ToggleRow {  // a trigger or a schedule
    std::string key;
    std::string id;
    std::string name;
    bool enabled = true;
    std::string detail;  // "insert on orders → agent-12…" or "0 9 * * * → fn"
    std::string description;
    std::string timezone;
    std::uint64_t invocations = 0;
};

// Tasks: the "tasks" array; nullopt when the answer has none (nothing to
// show, not even "No scheduled tasks").
std::optional<std::vector<TaskRow>> parse_tasks(const nlohmann::json& answer);
std::vector<ToggleRow> parse_triggers(const nlohmann::json& answer);
std::vector<ToggleRow> parse_schedules(const nlohmann::json& answer);

// The create forms below keep what was typed while their entry is on its
// way (`sending`: Create waits) and after the server refused it; the typed
// values go only once the server has taken the entry (`clear_entry`).

// Tasks tab: the new-task form and the tasks as last read from their cache.
struct TaskFormState {
    std::string name;
    std::string trigger_kind = "interval";
    std::string trigger_value;
    std::string action_kind = "chat";
    std::string action_value;
    bool sending = false;
    std::optional<std::string> refusal;  // the server's last refusal
    void clear_entry() {
        name.clear();
        trigger_value.clear();
        action_value.clear();
    }
    Parsed<std::optional<std::vector<TaskRow>>> rows;
};

// Triggers tab: the new-trigger form and the triggers as last read from
// their cache.
struct TriggerFormState {
    std::string name;
    std::string event = "insert";
    std::string collection;
    std::string agent_id;
    std::string prompt = "New {{event}} on {{collection}}: {{record}}";
    bool sending = false;
    std::optional<std::string> refusal;  // the server's last refusal
    void clear_entry() {
        name.clear();
        collection.clear();
        agent_id.clear();
    }
    Parsed<std::optional<std::vector<ToggleRow>>> rows;
};

// Schedules tab: the new-schedule form and the schedules as last read from
// their cache.
struct ScheduleFormState {
    std::string name;
    std::string cron;
    std::string function_label;
    std::string description;
    std::string timezone;
    bool sending = false;
    std::optional<std::string> refusal;  // the server's last refusal
    void clear_entry() {
        name.clear();
        cron.clear();
        function_label.clear();
        description.clear();
        timezone.clear();
    }
    Parsed<std::optional<std::vector<ToggleRow>>> rows;
};

void tasks_tab(WindowState& app);
void triggers_tab(WindowState& app);
void schedules_tab(WindowState& app);

}  // namespace ordyn_gui::screens
