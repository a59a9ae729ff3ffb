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
    std::size_t subtab = 0;
    std::string key;
    std::string value;
    std::string customer_agent_id;
    std::string customer_id;
    std::string customer_key;
    std::string customer_value;
};

// Collections tab: the new-collection form and the collection browser.
struct CollectionsTabState {
    std::string form_name;
    // The collection being browsed; the browser shows while it is non-empty.
    std::string browse_name;
    std::uint64_t browse_skip = 0;
    bool show_schema = false;
    // The record in the Record Detail window; the window is open while set.
    std::optional<nlohmann::json> selected_record;
    std::optional<nlohmann::json> collection_schema;
};

// The create forms below keep what was typed while their entry is on its
// way (`sending`: Create waits) and after the server refused it; the typed
// values go only once the server has taken the entry (`clear_entry`).

// Tasks tab: the new-task form.
struct TaskFormState {
    std::string name;
    std::string trigger_kind = "interval";
    std::string trigger_value;
    std::string action_kind = "chat";
    std::string action_value;
    bool sending = false;
    void clear_entry() {
        name.clear();
        trigger_value.clear();
        action_value.clear();
    }
};

// Triggers tab: the new-trigger form.
struct TriggerFormState {
    std::string name;
    std::string event = "insert";
    std::string collection;
    std::string agent_id;
    std::string prompt = "New {{event}} on {{collection}}: {{record}}";
    bool sending = false;
    void clear_entry() {
        name.clear();
        collection.clear();
        agent_id.clear();
    }
};

// Schedules tab: the new-schedule form.
struct ScheduleFormState {
    std::string name;
    std::string cron;
    std::string function_label;
    std::string description;
    std::string timezone;
    bool sending = false;
    void clear_entry() {
        name.clear();
        cron.clear();
        function_label.clear();
        description.clear();
        timezone.clear();
    }
};

// Webhooks tab: the new-webhook form.
struct WebhookFormState {
    std::string name;
    std::string url;
    std::string secret;
    std::string agent_id;
    std::string event = "trigger.fired";
    bool sending = false;
    void clear_entry() {
        name.clear();
        url.clear();
        secret.clear();
        agent_id.clear();
    }
};

// Webhooks tab: the new-receiver form.
struct ReceiverFormState {
    std::string name;
    std::string function_label;
    std::string secret;
    std::string signature_header;
    bool sending = false;
    void clear_entry() {
        name.clear();
        function_label.clear();
        secret.clear();
        signature_header.clear();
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
    std::string form_name;
    std::string cases_path;
    std::optional<EvalCasesRead> cases_read;  // the cases file being read
    std::optional<std::string> expanded_id;
    std::string run_agent_id;
};

}  // namespace ordyn_gui::screens
