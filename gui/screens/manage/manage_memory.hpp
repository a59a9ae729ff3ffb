#pragma once
// The Manage window's Memory tab as one unit: what it keeps between frames,
// the rows it reads from the server's answers, and its body.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/cached_rows.hpp"
#include "screens/form_submission.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct MemoryRow {
    std::string key;    // the widget key
    std::string name;   // the memory key as the server gave it, for deletion
    std::string shown;  // the memory key as drawn
    std::string value;  // a string as itself, anything else as compact JSON
};

// Chat memory: the "memory" object's members; nullopt when there is none.
std::optional<std::vector<MemoryRow>> parse_chat_memory(const nlohmann::json& answer);
// Customer memory: the "memories" array of {key, value}.
std::vector<MemoryRow> parse_customer_memory(const nlohmann::json& answer);

// The sub-tab shown, the forms of plain and customer memory, and both lists
// as last read from their caches.
struct MemoryTabState {
    std::size_t subtab = 0;
    std::string key;
    std::string value;
    std::string customer_agent_id;
    std::string customer_id;
    std::string customer_key;
    std::string customer_value;
    FormSubmission chat_submission;
    FormSubmission customer_submission;
    Parsed<std::optional<std::vector<MemoryRow>>> chat_rows;
    Parsed<std::optional<std::vector<MemoryRow>>> customer_rows;
};

// The Memory tab: chat memory and per-(agent, customer) memory.
void memory_tab(WindowState& app);

}  // namespace ordyn_gui::screens
