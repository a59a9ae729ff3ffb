// The Manage window's automation tabs: scheduled tasks, collection-write
// triggers and cron schedules of stored functions.

#include "screens/manage/manage_automation.hpp"
#include "model/commands_automation.hpp"
#include "model/commands_goals.hpp"
#include "screens/manage/manage.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/icons.hpp"
#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/manage/manage_webhooks.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
namespace utf8 = ordyn_velk::utf8;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Form rows wrap: the window is often narrower than a row of fields.
constexpr kit::RowOptions kForm{.wrap = true};

using ordyn_velk::utf8::trimmed;

// Blank input, as judged by blank, becomes nullopt, so an optional schedule field is left out
// rather than sent as an empty string. Any other input is trimmed, so "  UTC " becomes "UTC".
std::optional<std::string> optional_text(std::string_view s) {
    if (blank(s)) return std::nullopt;
    return trimmed(s);
}

// The "##" prefix hides ImGui's visible label but keeps the id unique. The width is set first
// because it applies to the next item. The id is then recorded with the hint, not the typed value.
void text_field(const std::string& id, const char* hint, float width, std::string& value) {
    fit_next_item_width(width);
    kit::im::input_text_with_hint(("##" + id).c_str(), hint, &value);
    kit::record_last_item(id, hint);
}

// A combo box showing `value`; choosing an item stores its text.
void kind_combo(const std::string& id, float width, std::span<const char* const> items,
                std::string& value) {
    // This sets the width of the combo that begin_combo opens next, so it must come first.
    fit_next_item_width(width);
    // The preview shows the stored text. EndCombo is called only when begin_combo returned true,
    // which is ImGui's rule for combo popups.
    if (kit::im::begin_combo(("##" + id).c_str(), value.c_str())) {
        for (const char* item : items) {
            // The entry equal to the current value is drawn as selected. Clicking an entry copies
            // its text into value, and that takes effect from this frame on.
            if (kit::im::selectable(item, value == item)) value = item;
        }
        ImGui::EndCombo();
    }
    // Unlike text_field, this records the chosen value itself, so the record follows the
    // selection.
    kit::record_last_item(id, value);
}

// What the row of an enabled/paused entry (trigger or schedule) reports.
enum class RowAction { None, Toggle, Delete };

// The state badge of a trigger or schedule.
void state_badge(kit::Row& row, bool enabled) {
    // Enabled entries show a success-toned "active" badge and paused ones a warning-toned "paused"
    // badge.
    row.item([&] {
        kit::badge({.text = enabled ? "active" : "paused",
                    .tone = enabled ? kit::BadgeTone::Success : kit::BadgeTone::Warning});
    });
}

// The right-aligned Delete, then Pause or Resume to its left.
void toggle_row_buttons(kit::Row& row, const std::string& id, bool enabled, RowAction& action) {
    // Delete is placed first so that it ends up rightmost, and the toggle button goes to its left.
    row.item_right([&] {
        // Every card has buttons labelled "Delete", so the card id is pushed to keep their ImGui
        // ids apart. Each push is matched by the PopID in the same lambda.
        ImGui::PushID(id.c_str());
        if (kit::button("Delete", kit::ButtonVariant::Destructive, kit::ButtonSize::Small)) {
            // The click is only noted through the reference. The caller sends the command after
            // the whole card has been drawn.
            action = RowAction::Delete;
        }
        kit::record_last_item(id + "_delete", "Delete");
        ImGui::PopID();
    });
    row.item_right([&] {
        ImGui::PushID(id.c_str());
        // The label names the opposite of the current state, so an enabled entry offers Pause and
        // a paused one offers Resume.
        const char* label = enabled ? "Pause" : "Resume";
        if (kit::button(label, kit::ButtonVariant::Secondary, kit::ButtonSize::Small)) {
            action = RowAction::Toggle;
        }
        kit::record_last_item(id + "_toggle", label);
        ImGui::PopID();
    });
}

// A trigger's or a schedule's card: the name on a line of its own (a long
// one elided), the state with the buttons, then what it runs, wrapped.
void toggle_card_body(const std::string& card_id, const ToggleRow& r, RowAction& action,
                      kit::FontFace detail_face) {
    const kit::Palette& pal = kit::palette();
    // The name is elided to the full available width, since it sits on a line of its own above the
    // state row.
    kit::text_elided(r.name, ImGui::GetContentRegionAvail().x, kit::kDefaultTextSize, 0,
                     kit::FontFace::Bold);
    kit::record_last_item(card_id + "_name", r.name);
    {
        // The row lives in its own block, so it is ended before the wrapped detail text below is
        // laid out.
        kit::Row row(card_id + "_row", kForm);
        state_badge(row, r.enabled);
        toggle_row_buttons(row, card_id, r.enabled, action);
        row.end();
    }
    kit::text_wrapped(r.detail, kit::text_scale::label, pal.text_muted, detail_face);
    // The record key depends on the font face. Schedules pass Mono, so card "schedule_k" records
    // "schedule_k_pattern", while triggers record "trigger_k_detail".
    kit::record_last_item(card_id + (detail_face == kit::FontFace::Mono ? "_pattern" : "_detail"),
                          r.detail);
    // parse_triggers never fills description or timezone, so in practice these extra lines appear
    // only on schedule cards.
    if (!r.description.empty()) {
        kit::text_wrapped(r.description, kit::text_scale::label, pal.text_dim);
        kit::record_last_item(card_id + "_description", r.description);
    }
    // With 3 invocations and timezone "UTC", the line reads "invocations: 3 · tz: UTC". Without a
    // timezone it is just "invocations: 3".
    std::string line = fmt::format("invocations: {}", r.invocations);
    if (!r.timezone.empty()) line += fmt::format(" \u00b7 tz: {}", r.timezone);
    kit::text_wrapped(line, kit::text_scale::detail, pal.text_dim);
    kit::record_last_item(card_id + "_count", line);
}

// This is placeholder text only. The trigger value is never checked against its kind, and an
// unknown kind falls back to the generic hint.
std::string_view trigger_value_hint(std::string_view kind) {
    if (kind == "cron") return "0 9 * * *  (min hour day month dow)";
    if (kind == "interval") return "30s, 5m, 1h";
    if (kind == "once") return "2026-04-20 09:00";
    if (kind == "webhook") return "webhook_name";
    return "trigger value";
}

// This is the placeholder for the action value, chosen by the current action kind. An unknown kind
// gets the generic hint.
std::string_view action_value_hint(std::string_view kind) {
    if (kind == "chat") return "Send the daily briefing";
    if (kind == "shell") return "ls -la ~/Documents";
    if (kind == "tool") return "tool_name";
    return "action value";
}

}  // namespace

// An answer without a "tasks" array gives nullopt, and tasks_tab then draws nothing at all. The id
// is read from "id", then from "task_id", and is "?" if neither is present.
std::optional<std::vector<TaskRow>> parse_tasks(const Json& answer) {
    const Json* tasks = jr::array_member(answer, "tasks");
    if (!tasks) return std::nullopt;
    std::vector<TaskRow> rows;
    rows.reserve(tasks->size());
    RowKeys keys;
    for (const Json& task : *tasks) {
        TaskRow row;
        row.id = jr::string_or(task, "id", jr::string_or(task, "task_id", "?"));
        // Before push_back, rows.size() is this row's index, so the key is built from both the id
        // and the position.
        row.key = keys.key(row.id, rows.size());
        row.name = row_string(task, "name", "unnamed");
        row.status = row_string(task, "status", "unknown", 40);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Unlike parse_tasks, a missing item list gives an empty vector, so the tab shows "No triggers". A
// missing "enabled" counts as enabled.
std::vector<ToggleRow> parse_triggers(const Json& answer) {
    std::vector<ToggleRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& t : *items) {
        ToggleRow row;
        row.id = jr::string_or(t, "id", "?");
        row.key = keys.key(row.id, rows.size());
        row.name = row_string(t, "name", "(unnamed)");
        row.enabled = jr::bool_or(t, "enabled", true);
        // For event "insert", collection "orders" and an agent id "agent-1234567890", the detail
        // is "insert on orders → agent-123456". Only the first 12 characters of the id are kept.
        row.detail =
            fmt::format("{} on {} \u2192 {}", row_string(t, "event_type", "?", 40),
                        row_string(t, "collection", "?", 200),
                        row_text(utf8::first_chars(jr::string_or(t, "agent_id", "?"), 12)));
        // A missing invocation count is shown as 0.
        row.invocations = jr::count_or_zero(t, "invocation_count");
        rows.push_back(std::move(row));
    }
    return rows;
}

// Schedules have the same shape as triggers. They also carry a description, read only when it is a
// string, and a timezone that defaults to empty so the card leaves out its "tz:" part.
std::vector<ToggleRow> parse_schedules(const Json& answer) {
    std::vector<ToggleRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& sch : *items) {
        ToggleRow row;
        row.id = jr::string_or(sch, "id", "?");
        row.key = keys.key(row.id, rows.size());
        row.name = row_string(sch, "name", "(unnamed)");
        row.enabled = jr::bool_or(sch, "enabled", true);
        // For example, "0 9 * * * → nightly_report", with two spaces on each side of the arrow.
        row.detail = fmt::format("{}  \u2192  {}", row_string(sch, "cron_expression", "?", 200),
                                 row_string(sch, "function_label", "?", 200));
        if (const Json* d = jr::string_member(sch, "description"))
            row.description = row_text(d->get_ref<const std::string&>(), kRowTextChars, true);
        row.timezone = row_string(sch, "timezone", {}, 80);
        row.invocations = jr::count_or_zero(sch, "invocation_count");
        rows.push_back(std::move(row));
    }
    return rows;
}

// Every form value lives in app.tabs.get<TaskFormState>(), so typed text survives between frames
// and when switching tabs.
void tasks_tab(WindowState& app) {
    kit::card({.id = "task_form"}, [&] {
        {
            kit::Row row("task_form_row1", kForm);
            row.item([&] {
                text_field("task_form_name", "Task name", 100, app.tabs.get<TaskFormState>().name);
            });
            row.item([&] {
                // The array order is the order the combo shows. The starting value "interval"
                // comes from TaskFormState.
                static constexpr const char* kKinds[] = {"cron", "interval", "once", "webhook"};
                kind_combo("task_form_trigger_kind", 80, kKinds,
                           app.tabs.get<TaskFormState>().trigger_kind);
            });
            row.item([&] {
                // The hint is recomputed every frame, so changing the trigger kind changes the
                // placeholder at once. It is copied into a std::string so that c_str stays valid
                // during the call.
                const std::string hint(
                    trigger_value_hint(app.tabs.get<TaskFormState>().trigger_kind));
                text_field("task_form_trigger_value", hint.c_str(), 80,
                           app.tabs.get<TaskFormState>().trigger_value);
            });
            row.end();
        }
        // These checks run before the action-value field below is drawn, so an edit to that field
        // counts toward Create only from the next frame.
        const kit::RequiredField fields[] = {
            {"name", blank(app.tabs.get<TaskFormState>().name)},
            {"trigger value", blank(app.tabs.get<TaskFormState>().trigger_value)},
            {"action value", blank(app.tabs.get<TaskFormState>().action_value)}};
        // While sending is set, Create stays disabled, so one form cannot send two requests at
        // once.
        const bool ready = !fields[0].missing && !fields[1].missing && !fields[2].missing &&
                           !app.tabs.get<TaskFormState>().sending;
        bool create = false;
        {
            kit::Row row("task_form_row2", kForm);
            row.item([&] {
                static constexpr const char* kKinds[] = {"chat", "shell", "tool"};
                kind_combo("task_form_action_kind", 60, kKinds,
                           app.tabs.get<TaskFormState>().action_kind);
            });
            row.item([&] {
                const std::string hint(
                    action_value_hint(app.tabs.get<TaskFormState>().action_kind));
                text_field("task_form_action_value", hint.c_str(), 160,
                           app.tabs.get<TaskFormState>().action_value);
            });
            row.item([&] {
                create = kit::button("Create##task_form", kit::ButtonVariant::Primary,
                                     kit::ButtonSize::Small, ready);
            });
            row.end();
        }
        // The text is dereferenced only on this branch. This relies on required_fields_text having
        // a value whenever required_fields_hint returns false.
        if (!kit::required_fields_hint(fields)) {
            kit::record_last_item("task_form_required", *kit::required_fields_text(fields));
        }
        // The server receives "kind:value" strings, for example action "chat:Send the daily
        // briefing" and trigger "interval:5m". The values are trimmed, but the kinds are sent
        // exactly as chosen in the combos.
        if (create && ready) {
            Json task = {
                {"action", fmt::format("{}:{}", app.tabs.get<TaskFormState>().action_kind,
                                       trim(app.tabs.get<TaskFormState>().action_value))},
                {"name", trimmed(app.tabs.get<TaskFormState>().name)},
                {"trigger", fmt::format("{}:{}", app.tabs.get<TaskFormState>().trigger_kind,
                                        trim(app.tabs.get<TaskFormState>().trigger_value))},
            };
            app.send(cmd::CreateTask{std::move(task)});
            // The typed values stay in the form here. Per the header, only clear_entry removes
            // them, once the server has taken the entry.
            app.tabs.get<TaskFormState>().sending = true;
            // An earlier refusal is cleared so it is not shown against the new attempt.
            app.tabs.get<TaskFormState>().refusal.reset();
        }
        refusal_line("task_form_refusal", app.tabs.get<TaskFormState>().refusal);
    });
    kit::space(8);

    // read_rows is given the shared cache member, this tab's Parsed slot and the parser, and
    // returns the task rows as an optional.
    const auto& tasks =
        read_rows(app.shared, app.tabs.get<TaskFormState>().rows, &app::SharedState::tasks,
                  [](const Json& answer) { return parse_tasks(answer); });
    // A separate lock tells "not fetched yet", which shows skeletons, apart from "fetched but
    // without a tasks array", which shows nothing. The lock is held only inside this block.
    bool loaded = false;
    {
        auto s = app::expect_lock(app.shared);
        loaded = s->tasks.has_value();
    }
    if (!loaded) {
        // The placeholder is three groups of two skeleton lines while no answer has arrived.
        for (int i = 0; i < 3; ++i) {
            kit::skeleton_list(2);
            kit::space(4);
        }
        return;
    }
    if (!tasks) return;
    const kit::Palette& pal = kit::palette();
    if (tasks->empty()) {
        kit::text("No scheduled tasks", kit::text_scale::label, pal.text_dim);
        kit::record_last_item("tasks_empty", "No scheduled tasks");
        return;
    }
    for (const TaskRow& task : *tasks) {
        const std::string card_id = "task_" + task.key;
        // Only "running" and "active" count as running, and only "paused" counts as paused. Any
        // other status gets a muted badge and neither a Pause nor a Resume button.
        const bool running = task.status == "running" || task.status == "active";
        const bool paused = task.status == "paused";
        const kit::BadgeTone tone = running  ? kit::BadgeTone::Success
                                    : paused ? kit::BadgeTone::Warning
                                             : kit::BadgeTone::Muted;
        kit::card({.id = card_id, .hoverable = true}, [&] {
            {
                kit::Row row(card_id + "_head", kForm);
                row.item([&] {
                    // max_width keeps a long status badge within the width of one wrapped line.
                    kit::badge({.text = task.status,
                                .tone = tone,
                                .small = true,
                                .max_width = kit::Row::wrap_line_width()});
                    kit::record_last_item(card_id + "_status", task.status);
                });
                row.item([&] {
                    // The name gets whatever room is left on the row, but never less than 40
                    // pixels.
                    kit::text_elided(task.name, std::max(row.remaining_width(), 40.0f),
                                     kit::text_scale::label, pal.text, kit::FontFace::Bold);
                    kit::record_last_item(card_id + "_name", task.name);
                });
                row.end();
            }
            // Not a wrapping row: its buttons of two heights are centred on
            // one line.
            kit::Row row(card_id + "_actions");
            if (running) {
                row.item_right([&] {
                    if (kit::button("Pause", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
                        app.send(cmd::PauseTask{task.id});
                    }
                    kit::record_last_item(card_id + "_pause", "Pause");
                });
            } else if (paused) {
                row.item_right([&] {
                    if (kit::button("Resume", kit::ButtonVariant::Success,
                                    kit::ButtonSize::Small)) {
                        app.send(cmd::ResumeTask{task.id});
                    }
                    kit::record_last_item(card_id + "_resume", "Resume");
                });
            }
            row.item_right([&] {
                if (kit::icon_button(kit::icons::kTrash, "Delete task",
                                     kit::ButtonVariant::Destructive)) {
                    // Deleting a task goes through a confirmation first. Trigger and schedule
                    // deletes are sent at once.
                    app.pending_confirm =
                        app::PendingConfirm{app::confirm::DeleteTask{task.id, task.name}};
                }
                kit::record_last_item(card_id + "_delete", "Delete task");
            });
            row.end();
        });
        kit::space(2);
    }
}

// This has the same layout as the Tasks tab: a create form card, a gap, then one card per trigger.
void triggers_tab(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::card({.id = "trigger_form"}, [&] {
        kit::text_wrapped(
            "Bind a collection write to an agent. The agent runs once per matching event.",
            kit::text_scale::label, pal.text_muted);
        kit::space(2);
        {
            kit::Row row("trigger_form_row", kForm);
            row.item([&] {
                text_field("trigger_form_name", "Trigger name", 140,
                           app.tabs.get<TriggerFormState>().name);
            });
            row.item([&] {
                text_field("trigger_form_collection", "collection", 120,
                           app.tabs.get<TriggerFormState>().collection);
            });
            row.item([&] {
                static constexpr const char* kEvents[] = {"insert", "update", "delete"};
                kind_combo("trigger_form_event", 80, kEvents,
                           app.tabs.get<TriggerFormState>().event);
            });
            row.end();
        }
        // The agent id field sits outside the wrapping row, on its own line, with a wider field.
        text_field("trigger_form_agent_id", "agent_id (the agent to invoke)", 280,
                   app.tabs.get<TriggerFormState>().agent_id);
        {
            const char* hint =
                "Prompt template \u2014 supports {{record}}, {{id}}, {{event}}, {{collection}}";
            // The prompt box is three text lines tall plus top and bottom frame padding.
            kit::im::input_text_multiline(
                "##trigger_form_prompt", &app.tabs.get<TriggerFormState>().prompt,
                ImVec2(-1, ImGui::GetTextLineHeight() * 3 + ImGui::GetStyle().FramePadding.y * 2));
            kit::record_last_item("trigger_form_prompt", hint);
            // ImGui's multiline input has no hint, so the hint is drawn over the empty box at the
            // text's inset while the box is not focused. The prompt starts with a template, so the
            // hint shows only after it is cleared.
            if (app.tabs.get<TriggerFormState>().prompt.empty() && !ImGui::IsItemActive()) {
                const ImVec2 at = ImGui::GetItemRectMin();
                const ImVec2 pad = ImGui::GetStyle().FramePadding;
                ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + pad.x, at.y + pad.y),
                                                    ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                                    hint);
            }
        }
        const kit::RequiredField fields[] = {
            {"name", blank(app.tabs.get<TriggerFormState>().name)},
            {"collection", blank(app.tabs.get<TriggerFormState>().collection)},
            {"agent_id", blank(app.tabs.get<TriggerFormState>().agent_id)},
            {"prompt", blank(app.tabs.get<TriggerFormState>().prompt)}};
        // Create is enabled only when nothing is sending and none of the four required fields is
        // blank.
        bool ready = !app.tabs.get<TriggerFormState>().sending;
        for (const auto& f : fields)
            ready = ready && !f.missing;
        bool create = false;
        {
            kit::Row row("trigger_form_submit", kForm);
            row.item([&] {
                create = kit::button("Create trigger", kit::ButtonVariant::Primary,
                                     kit::ButtonSize::Small, ready);
            });
            row.end();
        }
        if (!kit::required_fields_hint(fields)) {
            kit::record_last_item("trigger_form_required", *kit::required_fields_text(fields));
        }
        if (create && ready) {
            // The event comes from the combo and is sent untrimmed. clear_entry keeps both the
            // event and the prompt for the next trigger.
            app.send(cmd::CreateTrigger{trimmed(app.tabs.get<TriggerFormState>().name),
                                        trimmed(app.tabs.get<TriggerFormState>().collection),
                                        app.tabs.get<TriggerFormState>().event,
                                        trimmed(app.tabs.get<TriggerFormState>().agent_id),
                                        trimmed(app.tabs.get<TriggerFormState>().prompt)});
            app.tabs.get<TriggerFormState>().sending = true;
            app.tabs.get<TriggerFormState>().refusal.reset();
        }
        refusal_line("trigger_form_refusal", app.tabs.get<TriggerFormState>().refusal);
    });
    kit::space(8);

    const auto& triggers =
        read_rows(app.shared, app.tabs.get<TriggerFormState>().rows, &app::SharedState::triggers,
                  [](const Json& answer) { return parse_triggers(answer); });
    // A missing list and an empty list both show "No triggers".
    if (!triggers || triggers->empty()) {
        kit::text("No triggers", kit::text_scale::label, pal.text_dim);
        kit::record_last_item("triggers_empty", "No triggers");
        return;
    }
    for (const ToggleRow& t : *triggers) {
        const std::string card_id = "trigger_" + t.key;
        // The action is reset for each card and read after its closure returns. A toggle sends the
        // inverse of the current state, so an enabled trigger gets UpdateTrigger{id, false}.
        RowAction action = RowAction::None;
        kit::card({.id = card_id, .hoverable = true},
                  [&] { toggle_card_body(card_id, t, action, kit::FontFace::Regular); });
        if (action == RowAction::Delete) app.send(cmd::DeleteTrigger{t.id});
        if (action == RowAction::Toggle) app.send(cmd::UpdateTrigger{t.id, !t.enabled});
    }
}

// This has the same layout as the other tabs. Description and timezone are optional and left out
// of the required-field check.
void schedules_tab(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::card({.id = "schedule_form"}, [&] {
        kit::text_wrapped(
            "Run a stored function on a cron schedule. The function itself is defined elsewhere "
            "(Templates / stored function catalog); the schedule just binds it to a time "
            "pattern.",
            kit::text_scale::label, pal.text_muted);
        kit::space(2);
        {
            kit::Row row("sched_form_row1", kForm);
            row.item([&] {
                text_field("sched_form_name", "Schedule name", 160,
                           app.tabs.get<ScheduleFormState>().name);
            });
            row.item([&] {
                text_field("sched_form_cron", "cron, e.g. 0 */15 * * * *", 180,
                           app.tabs.get<ScheduleFormState>().cron);
            });
            row.item([&] {
                text_field("sched_form_function_label", "function_label", 180,
                           app.tabs.get<ScheduleFormState>().function_label);
            });
            row.end();
        }
        {
            kit::Row row("sched_form_row2", kForm);
            row.item([&] {
                text_field("sched_form_description", "Description (optional)", 280,
                           app.tabs.get<ScheduleFormState>().description);
            });
            row.item([&] {
                text_field("sched_form_timezone", "Timezone, e.g. UTC (optional)", 180,
                           app.tabs.get<ScheduleFormState>().timezone);
            });
            row.end();
        }
        const kit::RequiredField fields[] = {
            {"name", blank(app.tabs.get<ScheduleFormState>().name)},
            {"cron", blank(app.tabs.get<ScheduleFormState>().cron)},
            {"function_label", blank(app.tabs.get<ScheduleFormState>().function_label)}};
        const bool ready = !fields[0].missing && !fields[1].missing && !fields[2].missing &&
                           !app.tabs.get<ScheduleFormState>().sending;
        bool create = false;
        {
            kit::Row row("sched_form_submit", kForm);
            row.item([&] {
                create = kit::button("Create schedule", kit::ButtonVariant::Primary,
                                     kit::ButtonSize::Small, ready);
            });
            row.end();
        }
        if (!kit::required_fields_hint(fields)) {
            kit::record_last_item("sched_form_required", *kit::required_fields_text(fields));
        }
        if (create && ready) {
            // The description and timezone go through optional_text, so blank fields are sent as
            // nullopt instead of empty strings.
            app.send(
                cmd::CreateSchedule{trimmed(app.tabs.get<ScheduleFormState>().name),
                                    trimmed(app.tabs.get<ScheduleFormState>().cron),
                                    trimmed(app.tabs.get<ScheduleFormState>().function_label),
                                    optional_text(app.tabs.get<ScheduleFormState>().description),
                                    optional_text(app.tabs.get<ScheduleFormState>().timezone)});
            app.tabs.get<ScheduleFormState>().sending = true;
            app.tabs.get<ScheduleFormState>().refusal.reset();
        }
        refusal_line("sched_form_refusal", app.tabs.get<ScheduleFormState>().refusal);
    });
    kit::space(8);

    const auto& schedules =
        read_rows(app.shared, app.tabs.get<ScheduleFormState>().rows, &app::SharedState::schedules,
                  [](const Json& answer) { return parse_schedules(answer); });
    if (!schedules || schedules->empty()) {
        kit::text("No schedules", kit::text_scale::label, pal.text_dim);
        kit::record_last_item("schedules_empty", "No schedules");
        return;
    }
    for (const ToggleRow& sch : *schedules) {
        const std::string card_id = "schedule_" + sch.key;
        RowAction action = RowAction::None;
        // The Mono face sets the cron pattern in monospace and makes its record key end in
        // "_pattern".
        kit::card({.id = card_id, .hoverable = true},
                  [&] { toggle_card_body(card_id, sch, action, kit::FontFace::Mono); });
        // As with triggers, Delete is sent without confirmation, and Toggle sends the opposite of
        // sch.enabled.
        if (action == RowAction::Delete) app.send(cmd::DeleteSchedule{sch.id});
        if (action == RowAction::Toggle) app.send(cmd::UpdateSchedule{sch.id, !sch.enabled});
    }
}

}  // namespace ordyn_gui::screens
