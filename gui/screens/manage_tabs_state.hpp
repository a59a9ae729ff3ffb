#pragma once
// What the Manage window's smaller tabs keep between frames: their form
// texts, filters and selections, with the values a form starts with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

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

}  // namespace ordyn_gui::screens
