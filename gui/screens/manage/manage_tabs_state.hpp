#pragma once
// What the Manage window's smaller tabs keep between frames: their form
// texts, filters and selections, with the values a form starts with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::screens {

// Memory tab: the sub-tab shown and the forms of plain and customer memory.
struct MemoryTabState {
    std::size_t memory_subtab = 0;
    std::string mem_form_key;
    std::string mem_form_value;
    std::string cust_mem_agent_id;
    std::string cust_mem_customer_id;
    std::string cust_mem_key;
    std::string cust_mem_value;
};

// Collections tab: the new-collection form and the collection browser.
struct CollectionsTabState {
    std::string coll_form_name;
    // The collection being browsed; the browser shows while it is non-empty.
    std::string coll_browse_name;
    std::uint64_t coll_browse_skip = 0;
    bool coll_show_schema = false;
    // The record in the Record Detail window; the window is open while set.
    std::optional<nlohmann::json> coll_selected_record;
    std::optional<nlohmann::json> collection_schema;
};

// The create forms below keep what was typed while their entry is on its
// way (`sending`: Create waits) and after the server refused it; the typed
// values go only once the server has taken the entry (`clear_entry`).

// Tasks tab: the new-task form.
struct TaskFormState {
    std::string task_form_name;
    std::string task_form_trigger_kind = "interval";
    std::string task_form_trigger_value;
    std::string task_form_action_kind = "chat";
    std::string task_form_action_value;
    bool sending = false;
    void clear_entry() {
        task_form_name.clear();
        task_form_trigger_value.clear();
        task_form_action_value.clear();
    }
};

// Triggers tab: the new-trigger form.
struct TriggerFormState {
    std::string trigger_form_name;
    std::string trigger_form_event = "insert";
    std::string trigger_form_collection;
    std::string trigger_form_agent_id;
    std::string trigger_form_prompt = "New {{event}} on {{collection}}: {{record}}";
    bool sending = false;
    void clear_entry() {
        trigger_form_name.clear();
        trigger_form_collection.clear();
        trigger_form_agent_id.clear();
    }
};

// Schedules tab: the new-schedule form.
struct ScheduleFormState {
    std::string sched_form_name;
    std::string sched_form_cron;
    std::string sched_form_function_label;
    std::string sched_form_description;
    std::string sched_form_timezone;
    bool sending = false;
    void clear_entry() {
        sched_form_name.clear();
        sched_form_cron.clear();
        sched_form_function_label.clear();
        sched_form_description.clear();
        sched_form_timezone.clear();
    }
};

// Webhooks tab: the new-webhook form.
struct WebhookFormState {
    std::string webhook_form_name;
    std::string webhook_form_url;
    std::string webhook_form_secret;
    std::string webhook_form_agent_id;
    std::string webhook_form_event = "trigger.fired";
    bool sending = false;
    void clear_entry() {
        webhook_form_name.clear();
        webhook_form_url.clear();
        webhook_form_secret.clear();
        webhook_form_agent_id.clear();
    }
};

// Webhooks tab: the new-receiver form.
struct ReceiverFormState {
    std::string receiver_form_name;
    std::string receiver_form_function_label;
    std::string receiver_form_secret;
    std::string receiver_form_signature_header;
    bool sending = false;
    void clear_entry() {
        receiver_form_name.clear();
        receiver_form_function_label.clear();
        receiver_form_secret.clear();
        receiver_form_signature_header.clear();
    }
};

// A dataset's cases file being read off the GUI thread.
struct EvalCasesRead {
    std::string name;  // of the dataset to create
    ordyn_velk::Receiver<ordyn_velk::Expected<nlohmann::json, std::string>> result;
};

// Evals tab: the new-dataset form, the dataset shown open and the agent a
// run uses.
struct EvalsTabState {
    std::string eval_form_name;
    std::string eval_form_cases_path;
    std::optional<EvalCasesRead> eval_cases_read;  // the cases file being read
    std::optional<std::string> eval_expanded_id;
    std::string eval_run_agent_id;
};

// Orchestrations tab: the chat whose orchestration tree is shown.
struct OrchestrationsTabState {
    std::string orch_chat_id;
};

// Audit tab: the log's filters.
struct AuditTabState {
    std::string audit_filter_target_type;
    std::string audit_filter_action;
    std::string audit_filter_target_id;
};

// Sessions tab: the agent filter and the customer whose sessions are open.
struct SessionsTabState {
    std::string sessions_agent_id;
    std::optional<std::string> sessions_open_customer;
};

// Backends tab: the category listed and the key prefix.
struct BackendsTabState {
    std::string backends_category;
    std::string backends_prefix;
};

// Migration tab: the tool picked and its inputs.
struct MigrationTabState {
    std::size_t migration_tool = 0;  // index into screens::migration_tools
    std::string migration_path;
    std::string migration_env_name;
    std::string migration_env_value;
};

// The Permissions tab's collection form.
struct PermissionsTabState {
    std::string perm_collection_name;
};

}  // namespace ordyn_gui::screens
