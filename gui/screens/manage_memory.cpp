// The Manage window's Memory tab: the velk server's chat memory map, and
// the memory kept per (agent, customer) pair.

#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Form rows wrap: the window is often narrower than a row of fields.
constexpr kit::RowOptions kForm{.wrap = true};

// A string value as itself, anything else as compact JSON.
std::string memory_value_text(const Json& v) {
    // Strings are shown without quotes; other values are dumped, e.g. 42 gives "42" and a missing
    // value, held as null, gives "null".
    return v.is_string() ? v.get<std::string>() : v.dump();
}

// One entry: the key, its value, and a trash button; true when clicked.
bool memory_card(const std::string& id, std::string_view key, const std::string& value,
                 bool can_delete) {
    // Set inside the card's lambda and returned once the card and its trailing spacing are drawn.
    bool clicked = false;
    kit::card({.id = id}, [&] {
        kit::Row row(id + "_row");
        row.item([&] { kit::text(key, 11, kit::COLOR_ACCENT, kit::FontFace::MonoBold); });
        row.item([&] { kit::text(value, 11, kit::palette().text_muted); });
        row.item_right([&] {
            // Every card has a trash button with the same label, so the card id is pushed to keep
            // their ImGui ids apart.
            ImGui::PushID(id.c_str());
            clicked = kit::icon_button(kit::icons::kTrash, "Delete",
                                       kit::ButtonVariant::Destructive, can_delete);
            kit::record_last_item(id + "_delete", "Delete", can_delete);
            ImGui::PopID();
        });
    });
    kit::space(4);
    return clicked;
}

void chat_memory(WindowState& app) {
    kit::card({.id = "mem_form"}, [&] {
        bool set = false;
        kit::Row row("mem_form_row", kForm);
        row.item([&] { manage_text_field("##mem_form_key", "key", 100, app.mem_form_key); });
        row.item([&] {
            manage_text_field("##mem_form_value", "value (may be empty)", 120, app.mem_form_value);
        });
        row.item([&] {
            // Set is disabled while the key is blank; the value may be empty.
            set = kit::button("Set##mem_form", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                              !blank(app.mem_form_key));
        });
        row.end();
        const kit::RequiredField fields[] = {{"key", blank(app.mem_form_key)}};
        kit::required_fields_hint(fields);
        // The key is checked again here as well as through the button's enabled flag.
        if (set && !blank(app.mem_form_key)) {
            // The value is always sent as a JSON string, an empty one when the field is blank.
            app.send(cmd::SetMemory{std::string(trim(app.mem_form_key)),
                                    Json(std::string(trim(app.mem_form_value)))});
            app.mem_form_key.clear();
            app.mem_form_value.clear();
        }
    });
    kit::space(8);

    // Copied under the lock; the lock is released before the entries are drawn.
    std::optional<Json> entries;
    {
        auto s = app::expect_lock(app.shared);
        entries = s->memory_entries;
    }
    // Until entries arrive, three groups of skeleton rows stand in for the list.
    if (!entries) {
        for (int i = 0; i < 3; ++i) {
            kit::skeleton_list(2);
            kit::space(4);
        }
        return;
    }
    const Json* memory = nullptr;
    if (entries->is_object()) {
        auto it = entries->find("memory");
        if (it != entries->end() && it->is_object()) memory = &*it;
    }
    // A reply that is not an object with an object under "memory" draws nothing after the form,
    // not even the empty message.
    if (!memory) return;
    if (memory->empty()) {
        kit::text("No memory entries", 11, kit::palette().text_dim);
        return;
    }
    // nlohmann::json keeps object keys in sorted order, so the cards appear sorted by key.
    for (auto it = memory->begin(); it != memory->end(); ++it) {
        if (memory_card("mem_" + it.key(), it.key(), memory_value_text(it.value()), true)) {
            // Chat memory deletion goes through pending_confirm and is not sent here, unlike
            // customer memory deletion below.
            app.pending_confirm = app::PendingConfirm{app::confirm::DeleteMemory{it.key()}};
        }
    }
}

void customer_memory(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::card({.id = "cust_mem_scope"}, [&] {
        kit::text_wrapped(
            "Persistent per-(agent, customer) memory. Survives across chat sessions \u2014 "
            "distinct from the Chat sub-tab which collapses at /new.",
            11, pal.text_muted);
        kit::space(2);
        bool load = false;
        // Loading needs both the agent and customer ids to be non-blank.
        const bool scoped = !blank(app.cust_mem_agent_id) && !blank(app.cust_mem_customer_id);
        kit::Row row("cust_mem_scope_row", kForm);
        row.item(
            [&] { manage_text_field("##cust_mem_agent_id", "agent_id", 220, app.cust_mem_agent_id); });
        row.item([&] {
            manage_text_field("##cust_mem_customer_id", "customer_id", 180, app.cust_mem_customer_id);
        });
        row.item([&] {
            load = kit::button("Load##cust_mem", kit::ButtonVariant::Primary,
                               kit::ButtonSize::Small, scoped);
        });
        row.end();
        if (load && scoped) {
            // Only the trimmed scope is sent; the answer arrives later in customer_memory.
            app.send(cmd::LoadCustomerMemory{std::string(trim(app.cust_mem_agent_id)),
                                             std::string(trim(app.cust_mem_customer_id))});
        }
    });
    kit::space(4);
    kit::card({.id = "cust_mem_form"}, [&] {
        bool set = false;
        // Unlike the chat form, all four fields are required here, value included.
        const kit::RequiredField fields[] = {{"agent_id", blank(app.cust_mem_agent_id)},
                                             {"customer_id", blank(app.cust_mem_customer_id)},
                                             {"key", blank(app.cust_mem_key)},
                                             {"value", blank(app.cust_mem_value)}};
        bool complete = true;
        for (const auto& f : fields)
            complete = complete && !f.missing;
        kit::Row row("cust_mem_form_row", kForm);
        row.item([&] {
            manage_text_field("##cust_mem_key", "key (e.g. preferred_name)", 160, app.cust_mem_key);
        });
        row.item([&] { manage_text_field("##cust_mem_value", "value", 220, app.cust_mem_value); });
        row.item([&] {
            set = kit::button("Set##cust_mem", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                              complete);
        });
        row.end();
        kit::required_fields_hint(fields);
        if (set && complete) {
            app.send(cmd::SetCustomerMemory{std::string(trim(app.cust_mem_agent_id)),
                                            std::string(trim(app.cust_mem_customer_id)),
                                            std::string(trim(app.cust_mem_key)),
                                            Json(std::string(trim(app.cust_mem_value)))});
            // Only the key and value are cleared; the scope ids stay so more entries can be set
            // for the same pair.
            app.cust_mem_key.clear();
            app.cust_mem_value.clear();
        }
    });
    kit::space(8);

    std::optional<Json> cache;
    {
        auto s = app::expect_lock(app.shared);
        cache = s->customer_memory;
    }
    const Json* items = nullptr;
    if (cache && cache->is_object()) {
        auto it = cache->find("memories");
        // Only a non-empty "memories" array counts as loaded; anything else shows the hint below.
        if (it != cache->end() && it->is_array() && !it->empty()) items = &*it;
    }
    if (!items) {
        kit::text_wrapped(
            "No memories loaded. Enter a (agent, customer) scope above and click Load.", 11,
            pal.text_dim);
        return;
    }
    // Delete is enabled only while both scope fields are non-blank, and it uses their current
    // text, which may differ from the scope that was loaded.
    const bool scoped = !blank(app.cust_mem_agent_id) && !blank(app.cust_mem_customer_id);
    for (const Json& item : *items) {
        std::string key = "?";
        Json value;  // missing counts as null
        if (item.is_object()) {
            // An entry with a missing or non-string key is shown, and deleted, as "?".
            if (auto k = item.find("key"); k != item.end() && k->is_string()) key = *k;
            if (auto v = item.find("value"); v != item.end()) value = *v;
        }
        if (memory_card("cust_mem_" + key, key, memory_value_text(value), scoped)) {
            app.send(cmd::DeleteCustomerMemory{std::string(trim(app.cust_mem_agent_id)),
                                               std::string(trim(app.cust_mem_customer_id)), key});
        }
    }
}

}  // namespace

void memory_tab(WindowState& app) {
    if (auto clicked =
            kit::tab_bar("memory_subtabs", {"Chat", "Customer"}, app.memory_subtab == 0 ? 0 : 1)) {
        app.memory_subtab = *clicked;
    }
    kit::space(4);
    if (app.memory_subtab == 0) {
        chat_memory(app);
    } else {
        customer_memory(app);
    }
}

}  // namespace ordyn_gui::screens
