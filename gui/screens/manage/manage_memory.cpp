// The Manage window's Memory tab: the velk server's chat memory map, and
// the memory kept per (agent, customer) pair.

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "model/commands_insights.hpp"
#include "model/commands_workspace.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_format.hpp"
#include "screens/manage/manage_memory.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;
namespace jr = ordyn_velk::json_read;

namespace {

// Strings are shown without JSON quotes, and every other value is shown as its JSON text; both
// then go through row_text.
std::string memory_value_text(const Json& v) {
    return row_text(v.is_string() ? v.get_ref<const std::string&>() : json_text(v));
}

}  // namespace

// A missing or non-object "memory" gives nullopt, while an empty object gives an empty vector,
// which the tab shows as "No memory entries".
std::optional<std::vector<MemoryRow>> parse_chat_memory(const Json& answer) {
    const Json* memory = jr::object_member(answer, "memory");
    if (!memory) return std::nullopt;
    std::vector<MemoryRow> rows;
    RowKeys keys;
    // Each row keeps the raw key as its name for deletion, a clipped copy for display, and a
    // widget key built by RowKeys from the name and the row's position.
    for (auto it = memory->begin(); it != memory->end(); ++it) {
        rows.push_back({keys.key(it.key(), rows.size()), it.key(), row_text(it.key(), 200),
                        memory_value_text(it.value())});
    }
    return rows;
}

// Unlike chat memory, a missing "memories" array gives an empty vector rather than nullopt, so the
// tab shows the same hint for both cases.
std::vector<MemoryRow> parse_customer_memory(const Json& answer) {
    std::vector<MemoryRow> rows;
    const Json* items = jr::array_member(answer, "memories");
    if (!items) return rows;
    RowKeys keys;
    // The static null gives a stable object to refer to when an item has no "value"; such an item
    // shows the null's JSON text.
    static const Json kNull;
    for (const Json& item : *items) {
        // An item without a string "key" is listed under "?".
        const std::string name = jr::string_or(item, "key", "?");
        const Json* value = jr::member(item, "value");
        rows.push_back({keys.key(name, rows.size()), name, row_text(name, 200),
                        memory_value_text(value ? *value : kNull)});
    }
    return rows;
}

namespace {

// Form rows wrap: the window is often narrower than a row of fields.
constexpr kit::RowOptions kForm{.wrap = true};

// One entry: the key with a trash button, then its value; true when the
// button was clicked.
bool memory_card(const std::string& id, const MemoryRow& row, bool can_delete) {
    bool clicked = false;
    kit::card({.id = id}, [&] {
        {
            kit::Row head(id + "_row");
            head.item_right([&] {
                ImGui::PushID(id.c_str());
                clicked = kit::icon_button(kit::icons::kTrash, "Delete",
                                           kit::ButtonVariant::Destructive, can_delete);
                kit::record_last_item(id + "_delete", "Delete", can_delete);
                ImGui::PopID();
            });
            head.item([&] {
                // The key is elided to fit the width left in the row, but never to less than 40.
                kit::text_elided(row.shown, std::max(head.remaining_width(), 40.0f),
                                 kit::text_scale::label, kit::legible(kit::COLOR_ACCENT),
                                 kit::FontFace::MonoBold);
            });
        }
        // An empty value draws no second line, so the card holds only the key row.
        if (!row.value.empty())
            kit::text_wrapped(row.value, kit::text_scale::label, kit::palette().text_muted);
    });
    kit::space(4);
    return clicked;
}

void chat_memory(WindowState& app) {
    kit::card({.id = "mem_form"}, [&] {
        bool set = false;
        kit::Row row("mem_form_row", kForm);
        row.item([&] {
            manage_text_field("##mem_form_key", "key", 100, app.tabs.get<MemoryTabState>().key);
        });
        row.item([&] {
            manage_text_field("##mem_form_value", "value (may be empty)", 120,
                              app.tabs.get<MemoryTabState>().value);
        });
        row.item([&] {
            // Set is disabled while the key is blank or an earlier submission is still being sent.
            set = kit::button("Set##mem_form", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                              !blank(app.tabs.get<MemoryTabState>().key) &&
                                  !app.tabs.get<MemoryTabState>().chat_submission.sending);
        });
        row.end();
        const kit::RequiredField fields[] = {{"key", blank(app.tabs.get<MemoryTabState>().key)}};
        kit::required_fields_hint(fields);
        MemoryTabState& tab = app.tabs.get<MemoryTabState>();
        // The key and value are trimmed, and the value is always sent as a JSON string, even text
        // such as "42".
        if (set && !blank(tab.key) && !tab.chat_submission.sending) {
            // The entry stays in the form until the server has taken it.
            app.send(
                cmd::SetMemory{std::string(trim(tab.key)), Json(std::string(trim(tab.value)))});
            tab.chat_submission.sent();
        }
        refusal_line("mem_form_refusal", tab.chat_submission.refusal);
    });
    kit::space(8);

    // loaded is read before read_rows so the skeleton shows until the shared state holds any
    // answer at all.
    bool loaded = false;
    {
        auto s = app::expect_lock(app.shared);
        loaded = s->memory_entries.has_value();
    }
    const auto& entries = read_rows(app.shared, app.tabs.get<MemoryTabState>().chat_rows,
                                    &app::SharedState::memory_entries,
                                    [](const Json& answer) { return parse_chat_memory(answer); });
    if (!loaded) {
        // The placeholder is three groups of two skeleton lines.
        for (int i = 0; i < 3; ++i) {
            kit::skeleton_list(2);
            kit::space(4);
        }
        return;
    }
    // An answer with no "memory" object counts as loaded but draws nothing below the form.
    if (!entries) return;
    if (entries->empty()) {
        kit::text("No memory entries", kit::text_scale::label, kit::palette().text_dim);
        return;
    }
    for (const MemoryRow& row : *entries) {
        // Chat deletions are only queued for confirmation, using the server's key name; customer
        // deletions below are sent at once.
        if (memory_card("mem_" + row.key, row, true)) {
            app.pending_confirm = app::PendingConfirm{app::confirm::DeleteMemory{row.name}};
        }
    }
}

void customer_memory(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::card({.id = "cust_mem_scope"}, [&] {
        kit::text_wrapped(
            "Persistent per-(agent, customer) memory. Survives across chat sessions \u2014 "
            "distinct from the Chat sub-tab which collapses at /new.",
            kit::text_scale::label, pal.text_muted);
        kit::space(2);
        bool load = false;
        // Load needs both ids to be non-blank after trimming.
        const bool scoped = !blank(app.tabs.get<MemoryTabState>().customer_agent_id) &&
                            !blank(app.tabs.get<MemoryTabState>().customer_id);
        kit::Row row("cust_mem_scope_row", kForm);
        row.item([&] {
            manage_text_field("##cust_mem_agent_id", "agent_id", 220,
                              app.tabs.get<MemoryTabState>().customer_agent_id);
        });
        row.item([&] {
            manage_text_field("##cust_mem_customer_id", "customer_id", 180,
                              app.tabs.get<MemoryTabState>().customer_id);
        });
        row.item([&] {
            load = kit::button("Load##cust_mem", kit::ButtonVariant::Primary,
                               kit::ButtonSize::Small, scoped);
        });
        row.end();
        if (load && scoped) {
            app.send(cmd::LoadCustomerMemory{
                std::string(trim(app.tabs.get<MemoryTabState>().customer_agent_id)),
                std::string(trim(app.tabs.get<MemoryTabState>().customer_id))});
        }
    });
    kit::space(4);
    kit::card({.id = "cust_mem_form"}, [&] {
        bool set = false;
        // All four fields are required here, whereas the chat form accepts an empty value.
        const kit::RequiredField fields[] = {
            {"agent_id", blank(app.tabs.get<MemoryTabState>().customer_agent_id)},
            {"customer_id", blank(app.tabs.get<MemoryTabState>().customer_id)},
            {"key", blank(app.tabs.get<MemoryTabState>().customer_key)},
            {"value", blank(app.tabs.get<MemoryTabState>().customer_value)}};
        // complete is true only when none of the four fields is missing, and it gates both the
        // button and the send.
        bool complete = true;
        for (const auto& f : fields)
            complete = complete && !f.missing;
        kit::Row row("cust_mem_form_row", kForm);
        row.item([&] {
            manage_text_field("##cust_mem_key", "key (e.g. preferred_name)", 160,
                              app.tabs.get<MemoryTabState>().customer_key);
        });
        row.item([&] {
            manage_text_field("##cust_mem_value", "value", 220,
                              app.tabs.get<MemoryTabState>().customer_value);
        });
        row.item([&] {
            set = kit::button(
                "Set##cust_mem", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                complete && !app.tabs.get<MemoryTabState>().customer_submission.sending);
        });
        row.end();
        kit::required_fields_hint(fields);
        MemoryTabState& tab = app.tabs.get<MemoryTabState>();
        if (set && complete && !tab.customer_submission.sending) {
            app.send(cmd::SetCustomerMemory{
                std::string(trim(tab.customer_agent_id)), std::string(trim(tab.customer_id)),
                std::string(trim(tab.customer_key)), Json(std::string(trim(tab.customer_value)))});
            tab.customer_submission.sent();
        }
        refusal_line("cust_mem_form_refusal", tab.customer_submission.refusal);
    });
    kit::space(8);

    const auto& items = read_rows(app.shared, app.tabs.get<MemoryTabState>().customer_rows,
                                  &app::SharedState::customer_memory,
                                  [](const Json& answer) { return parse_customer_memory(answer); });
    if (!items || items->empty()) {
        kit::text_wrapped(
            "No memories loaded. Enter a (agent, customer) scope above and click Load.",
            kit::text_scale::label, pal.text_dim);
        return;
    }
    // The trash buttons use the ids now in the form, not the ones the list was loaded with, and
    // they are disabled when either id is blank.
    const bool scoped = !blank(app.tabs.get<MemoryTabState>().customer_agent_id) &&
                        !blank(app.tabs.get<MemoryTabState>().customer_id);
    for (const MemoryRow& row : *items) {
        if (memory_card("cust_mem_" + row.key, row, scoped)) {
            app.send(cmd::DeleteCustomerMemory{
                std::string(trim(app.tabs.get<MemoryTabState>().customer_agent_id)),
                std::string(trim(app.tabs.get<MemoryTabState>().customer_id)), row.name});
        }
    }
}

}  // namespace

void memory_tab(WindowState& app) {
    // Any subtab value other than 0 is drawn and handled as the Customer sub-tab.
    if (auto clicked = kit::tab_bar("memory_subtabs", {"Chat", "Customer"},
                                    app.tabs.get<MemoryTabState>().subtab == 0 ? 0 : 1)) {
        app.tabs.get<MemoryTabState>().subtab = *clicked;
    }
    kit::space(4);
    if (app.tabs.get<MemoryTabState>().subtab == 0) {
        chat_memory(app);
    } else {
        customer_memory(app);
    }
}

}  // namespace ordyn_gui::screens
