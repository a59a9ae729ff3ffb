// The Goals tab's four windows: Goal Detail (steps, the live output of the
// running goal, Run), Reject Goal, Edit Goal and Edit Plan. Each is open
// while its field of the tab state holds a value and closes only through
// its own buttons.

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "components/kit.hpp"
#include "components/text_scale.hpp"
#include "model/commands_goals.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/deployment_window_frame.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_goals.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Rows in these windows wrap onto further lines when the window is narrow.
constexpr kit::RowOptions kRow{.wrap = true};
// Run-log texts are elided to 80 bytes, and live output keeps only its last 300 bytes.
constexpr std::size_t kRunLogTextBytes = 80;
constexpr std::size_t kLiveOutputBytes = 300;

// The windows of a height of 0 follow their content; the others get a
// first size that holds their usual content (Goal Detail's may still be
// loading).

void step_glyph(std::string_view status) {
    // The lower-case and capitalised spellings of a status get the same glyph; any status not
    // listed, "pending" included, gets the empty circle.
    const kit::Palette& pal = kit::palette();
    if (status == "failed" || status == "Failed") {
        kit::text(kit::icons::kX, kit::text_scale::label, kit::COLOR_ERROR);
    } else if (status == "completed" || status == "Completed") {
        kit::text(kit::icons::kCheck, kit::text_scale::label, kit::COLOR_SUCCESS);
    } else if (status == "running" || status == "InProgress" || status == "in_progress") {
        kit::text(kit::icons::kSpinner, kit::text_scale::label, pal.text_muted);
    } else {
        kit::text(kit::icons::kCircle, kit::text_scale::label, pal.text_muted);
    }
}

void steps_section(const std::vector<GoalStepRow>& steps) {
    // The heading counts the steps in the list, not the steps' own index numbers.
    label("goal_detail_steps", fmt::format("Steps ({} total)", steps.size()),
          kit::text_scale::label, kit::palette().text, kit::FontFace::Bold);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const GoalStepRow& step = steps[i];
        // Every step row uses the same row id, so the index keeps each step's widgets apart.
        ImGui::PushID(static_cast<int>(i));
        kit::Row row("goal_step_row", kRow);
        row.item([&] { step_glyph(step.status); });
        row.item([&] {
            label(fmt::format("goal_step_{}", i),
                  fmt::format("{}. [{}] {}", step.index, step.type, step.description),
                  kit::text_scale::detail);
        });
        row.end();
        // A step's error goes on its own wrapped line under the step.
        if (step.error) {
            label_wrapped(fmt::format("goal_step_{}_error", i), "  Error: " + *step.error, 9,
                          kit::COLOR_ERROR);
        }
        ImGui::PopID();
    }
}

void live_output_section(const GoalRunState& run) {
    const kit::Palette& pal = kit::palette();
    // Nothing is drawn, not even the heading, while there is no log entry and no output.
    if (run.log.empty() && run.live_output.empty()) return;
    kit::space(4);
    kit::text("Live Output", kit::text_scale::label, kRunningColor, kit::FontFace::Bold);
    for (std::size_t i = 0; i < run.log.size(); ++i) {
        const app::GoalRunEntry& entry = run.log[i];
        ImGui::PushID(static_cast<int>(i));
        kit::Row row("goal_run_entry", kRow);
        row.item([&] {
            // An ok entry gets a check, and any other entry gets the muted circle.
            if (entry.ok) {
                kit::text(kit::icons::kCheck, kit::text_scale::detail, kit::COLOR_SUCCESS);
            } else {
                kit::text(kit::icons::kCircle, kit::text_scale::detail, pal.text_muted);
            }
        });
        row.item([&] {
            label(fmt::format("goal_run_{}_tool", i), entry.tool, kit::text_scale::detail,
                  name_accent());
        });
        // The text cell is added only for entries that carry text.
        if (entry.text) {
            row.item([&] {
                label(fmt::format("goal_run_{}_text", i), run_log_text(*entry.text),
                      kit::text_scale::detail, pal.text_dim);
            });
        }
        row.end();
        ImGui::PopID();
    }
    // The output is shown as its tail, cut by live_output_text.
    if (!run.live_output.empty()) {
        label_wrapped("goal_live_output", live_output_text(run.live_output),
                      kit::text_scale::detail, pal.text_dim);
    }
}

void goal_detail_window(WindowState& app) {
    GoalsTabState& tab = app.tabs.get<GoalsTabState>();
    // Parsed from the shared goal_detail answer; loaded stays false until an answer is parsed, and
    // the spinner stands in until then.
    const GoalDetail& goal =
        read_rows(app.shared, tab.detail, &app::SharedState::goal_detail,
                  [](const Json& answer) { return parse_goal_detail(answer); });
    // The running goal id is read once from the locked shared state, so the rest of the frame
    // draws from one fixed value.
    const std::optional<std::string> running_goal_id =
        app::expect_lock(app.shared)->running_goal_id;
    const kit::Palette& pal = kit::palette();

    bool close = false;
    // modal_window's result counts the same as Close; both are acted on only after the body is
    // drawn.
    const bool escape = modal_window("Goal Detail", "goal_detail_window", ImVec2(400, 440), [&] {
        if (!goal.loaded) {
            spinner();
        } else {
            label("goal_detail_title", goal.title, kit::text_scale::body, pal.text,
                  kit::FontFace::Bold);
            kit::badge({.text = goal.status, .tone = goal_status_tone(goal.status)});
            kit::record_last_item("goal_detail_status", goal.status);
            if (!goal.description.empty()) {
                label_wrapped("goal_detail_description", goal.description, 11);
            }
            kit::space(8);
            if (goal.steps) steps_section(*goal.steps);
        }
        // Live output is drawn even before the goal has loaded.
        live_output_section(app.tabs.get<GoalRunState>());
        kit::space(8);
        kit::Row footer("goal_detail_footer");
        // Running means this goal is the one the shared state names as running, whatever its
        // status text says.
        const bool running = running_goal_id && *running_goal_id == goal.id;
        // The footer shows a spinner while this goal runs, Run when its status allows a run, and
        // neither otherwise; Close is always there.
        if (goal.loaded && (running || goal_status_runnable(goal.status))) {
            if (running) {
                footer.item([&] { spinner(); });
                footer.item([&] {
                    label("goal_detail_running", "Running...", kit::text_scale::label,
                          kRunningColor);
                });
            } else {
                footer.item([&] {
                    if (kit::button("Run##goal_detail", kit::ButtonVariant::Success,
                                    kit::ButtonSize::Small)) {
                        // Each click sends RunGoal; the spinner replaces the button once the
                        // shared running id names this goal.
                        app.send(cmd::RunGoal{goal.id});
                    }
                });
            }
        }
        footer.item([&] {
            close = kit::button("Close##goal_detail", kit::ButtonVariant::Ghost,
                                kit::ButtonSize::Small);
        });
        footer.end();
    });
    // Clearing the id is what closes the window, because goal_windows draws it only while the id
    // is set.
    if (close || escape) tab.goal_detail_id.reset();
}

void reject_goal_window(WindowState& app) {
    GoalsTabState& tab = app.tabs.get<GoalsTabState>();
    bool reject = false;
    bool cancel = false;
    // Checked before the window draws, so ready reflects the reason as it stood at the start of
    // the frame.
    const kit::RequiredField fields[] = {{"reason", blank(tab.goal_reject_reason)}};
    // Reject needs a non-blank reason and no rejection still awaiting an answer.
    const bool ready = !fields[0].missing && !tab.goal_reject_submission.sending;
    const bool escape = modal_window("Reject Goal", "goal_reject_window", ImVec2(0, 0), [&] {
        kit::text("Reason for rejection:", kit::text_scale::label, kit::palette().text_muted);
        text_edit_multiline("goal_reject_reason", "Why is this goal being rejected?",
                            tab.goal_reject_reason, 300, 3);
        // When the hint reports a missing field, its text is recorded for the item.
        if (!kit::required_fields_hint(fields)) {
            kit::record_last_item("goal_reject_required", *kit::required_fields_text(fields));
        }
        kit::space(4);
        kit::Row row("goal_reject_actions");
        row.item([&] {
            reject = kit::button("Reject##goal_reject", kit::ButtonVariant::Destructive,
                                 kit::ButtonSize::Small, ready);
        });
        row.item([&] {
            cancel = kit::button("Cancel##goal_reject", kit::ButtonVariant::Ghost,
                                 kit::ButtonSize::Small);
        });
        row.end();
        refusal_line("goal_reject_refusal", tab.goal_reject_submission.refusal);
    });
    // The window stays until the server has taken the rejection.
    if (reject && ready) {
        // goal_reject_id holds a value here, since goal_windows calls this only then; the reason
        // is sent trimmed.
        app.send(cmd::RejectGoal{*tab.goal_reject_id, std::string(trim(tab.goal_reject_reason))});
        tab.goal_reject_submission.sent();
    }
    // Cancel drops the reason and any refusal, so the next rejection starts empty.
    if (cancel || escape) {
        tab.goal_reject_id.reset();
        tab.goal_reject_reason.clear();
        tab.goal_reject_submission = {};
    }
}

void edit_goal_window(WindowState& app) {
    // goal_windows calls this only while goal_edit holds a value.
    GoalEditState& edit = *app.tabs.get<GoalsTabState>().goal_edit;
    const kit::Palette& pal = kit::palette();
    bool save = false;
    bool cancel = false;
    const bool escape = modal_window("Edit Goal", "goal_edit_window", ImVec2(0, 0), [&] {
        kit::text("Title:", kit::text_scale::detail, pal.text_muted);
        text_edit("goal_edit_title", "", edit.title, 300);
        kit::space(2);
        kit::text("Description:", kit::text_scale::detail, pal.text_muted);
        text_edit_multiline("goal_edit_description", "", edit.description, 300, 3);
        // Only the title is required; the description may be empty.
        const kit::RequiredField fields[] = {{"title", blank(edit.title)}};
        const bool filled = kit::required_fields_hint(fields);
        if (!filled)
            kit::record_last_item("goal_edit_required", *kit::required_fields_text(fields));
        const bool ready = filled && !edit.submission.sending;
        kit::space(4);
        kit::Row row("goal_edit_actions");
        row.item([&] {
            // Save counts only when the form is ready.
            save = kit::button("Save##goal_edit", kit::ButtonVariant::Primary,
                               kit::ButtonSize::Small, ready) &&
                   ready;
        });
        row.item([&] {
            cancel =
                kit::button("Cancel##goal_edit", kit::ButtonVariant::Ghost, kit::ButtonSize::Small);
        });
        row.end();
        refusal_line("goal_edit_refusal", edit.submission.refusal);
    });
    bool close = cancel || escape;
    if (save) {
        std::optional<std::string> title;
        std::optional<std::string> description;
        // Only changed fields are sent: with a new title and the same description, UpdateGoal
        // carries the title and no description.
        if (edit.title != edit.original_title) title = edit.title;
        if (edit.description != edit.original_description) description = edit.description;
        if (title || description) {
            // The window stays until the server has taken the change.
            app.send(cmd::UpdateGoal{edit.goal_id, std::move(title), std::move(description)});
            edit.submission.sent();
        } else {
            close = true;
        }
    }
    if (close) app.tabs.get<GoalsTabState>().goal_edit.reset();
}

void edit_plan_window(WindowState& app) {
    GoalPlanEditState& edit = *app.tabs.get<GoalsTabState>().goal_plan_edit;
    const kit::Palette& pal = kit::palette();
    bool save = false;
    bool cancel = false;
    const bool escape = modal_window("Edit Plan", "goal_plan_window", ImVec2(580, 420), [&] {
        kit::text_wrapped(
            "Edit the task list as JSON. Each task: "
            "{\"description\":\"\u2026\",\"action\":{\u2026},\"status\":\"Pending\",\u2026}.",
            9, pal.text_muted);
        kit::space(2);
        {
            kit::FontScope mono(11, kit::FontFace::Mono);
            text_edit_multiline("goal_plan_text", "", edit.json_text, 540, 18,
                                ImGuiInputTextFlags_AllowTabInput);
        }
        // The plan is parsed again only when the text differs from the last text checked, not on
        // every frame.
        if (!edit.checked || edit.checked_text != edit.json_text) {
            auto parsed = parse_plan_text(edit.json_text);
            edit.parse_error =
                parsed ? std::nullopt : std::optional<std::string>(std::move(parsed.error()));
            edit.checked_text = edit.json_text;
            edit.checked = true;
        }
        if (edit.parse_error) {
            kit::space(2);
            label_wrapped("goal_plan_error", "Invalid JSON: " + *edit.parse_error, 9,
                          kit::COLOR_ERROR);
        }
        kit::space(4);
        // Save needs text that parses as an array and no plan still awaiting an answer.
        const bool valid = !edit.parse_error && !edit.submission.sending;
        kit::Row row("goal_plan_actions");
        row.item([&] {
            save = kit::button("Save##goal_plan", kit::ButtonVariant::Primary,
                               kit::ButtonSize::Small, valid) &&
                   valid;
        });
        row.item([&] {
            cancel =
                kit::button("Cancel##goal_plan", kit::ButtonVariant::Ghost, kit::ButtonSize::Small);
        });
        row.end();
        refusal_line("goal_plan_refusal", edit.submission.refusal);
    });
    if (save) {
        // The window and its text stay until the server has taken the plan.
        if (auto tasks = parse_plan_text(edit.json_text)) {
            app.send(cmd::UpdateGoalPlan{edit.goal_id, std::move(*tasks)});
            edit.submission.sent();
        }
    }
    // Cancel drops the typed JSON along with the window.
    if (cancel || escape) app.tabs.get<GoalsTabState>().goal_plan_edit.reset();
}

}  // namespace

GoalDetail parse_goal_detail(const Json& answer) {
    GoalDetail detail;
    // Marked loaded even when the answer has none of the fields, so the window stops showing the
    // spinner.
    detail.loaded = true;
    const Json* goal = jr::member(answer, "goal");
    // The goal may come wrapped under "goal" or as the answer itself.
    if (!goal) goal = &answer;
    detail.id = jr::string_or(*goal, "id", "");
    detail.title = row_string(*goal, "title", "untitled");
    detail.status = row_string(*goal, "status", "unknown", 40);
    if (const Json* d = jr::string_member(*goal, "description"))
        detail.description = row_text(d->get_ref<const std::string&>(), kRowTextChars, true);
    if (const Json* steps = jr::array_member(*goal, "steps")) {
        std::vector<GoalStepRow> rows;
        rows.reserve(steps->size());
        for (const Json& step : *steps) {
            GoalStepRow row;
            // An index is taken only when it is an unsigned number; anything else leaves the row's
            // default.
            if (const Json* index = jr::member(step, "index");
                index && index->is_number_unsigned()) {
                row.index = index->get<std::uint64_t>();
            }
            row.description = row_string(step, "description");
            row.status = row_string(step, "status", "pending", 40);
            // The step type comes from action.type, and is "Chat" when action has no type.
            if (const Json* action = jr::object_member(step, "action")) {
                row.type = row_string(*action, "type", "Chat", 40);
            }
            if (const Json* error = jr::string_member(step, "error"))
                row.error = row_text(error->get_ref<const std::string&>(), kRowTextChars, true);
            rows.push_back(std::move(row));
        }
        // steps stays empty when the answer has no steps array, and the steps section is then not
        // drawn.
        detail.steps = std::move(rows);
    }
    return detail;
}

std::string run_log_text(std::string_view text) {
    return ordyn_velk::utf8::elide_bytes(text, kRunLogTextBytes);
}

std::string live_output_text(std::string_view output) {
    // Short output is returned whole; longer output keeps its last 300 bytes with "…" appended.
    if (output.size() <= kLiveOutputBytes) return std::string(output);
    std::string out(ordyn_velk::utf8::suffix_bytes(output, kLiveOutputBytes));
    out += "\u2026";
    return out;
}

ordyn_velk::Expected<std::vector<Json>, std::string> parse_plan_text(std::string_view text) {
    // Strict parse first, and its error text becomes the message shown.
    auto value = ordyn_velk::json_strict::parse_outside(text);
    if (!value) return ordyn_velk::unexpected(std::move(value).error());
    if (!value->is_array())
        return ordyn_velk::unexpected(std::string("expected an array of tasks"));
    // The top-level array's elements, each task left as JSON.
    return value->get<std::vector<Json>>();
}

void goal_windows(WindowState& app) {
    GoalsTabState& tab = app.tabs.get<GoalsTabState>();
    // Each window is drawn while its field holds a value, so several may be open in the same
    // frame.
    if (tab.goal_detail_id) goal_detail_window(app);
    if (tab.goal_reject_id) reject_goal_window(app);
    if (tab.goal_edit) edit_goal_window(app);
    if (tab.goal_plan_edit) edit_plan_window(app);
}

}  // namespace ordyn_gui::screens
