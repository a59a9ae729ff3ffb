// The Manage window's Evals tab: eval datasets created from a local cases
// file, their runs against an agent, and the pass rates of those runs.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "model/commands_insights.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/channel.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/runtime.hpp"
#include "ordyn_velk/small_file.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_evals.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace utf8 = ordyn_velk::utf8;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::json_read::count_or_zero;
using ordyn_velk::json_read::member;
using ordyn_velk::json_read::string_or;
using ordyn_velk::utf8::first_chars;
using ordyn_velk::utf8::trim;

namespace {

// Only the first 20 runs of an answer become rows; parse_eval_runs drops the rest.
constexpr std::size_t kMaxRuns = 20;

// A cases file is a list of prompts; anything past this is not one.
constexpr std::size_t kMaxCasesFileBytes = 8u << 20;

}  // namespace

// Rows keep answer order, and an answer with no item list gives none. A missing id becomes "?",
// and RowKeys gets the id with the row's position, so the key can name widgets even when ids
// repeat.
std::vector<EvalRow> parse_evals(const Json& answer) {
    std::vector<EvalRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& item : *items) {
        EvalRow row;
        row.id = jr::string_or(item, "id", "?");
        row.key = keys.key(row.id, rows.size());
        row.name = row_string(item, "name", "(unnamed)");
        row.case_count = jr::count_or_zero(item, "case_count");
        rows.push_back(std::move(row));
    }
    return rows;
}

// Stops at whichever comes first, the answer's end or limit: with 30 runs and a limit of 20, runs
// 0 to 19 are kept. A missing pass_rate or count reads as 0.
std::vector<EvalRunRow> parse_eval_runs(const Json& answer, std::size_t limit) {
    std::vector<EvalRunRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    for (std::size_t i = 0; i < items->size() && i < limit; ++i) {
        const Json& run = (*items)[i];
        EvalRunRow row;
        row.pass_rate = jr::number_or(run, "pass_rate", 0.0);
        row.passed = jr::count_or_zero(run, "passed");
        row.total_cases = jr::count_or_zero(run, "total_cases");
        // started_at (or "?"), then the agent id cut to its first 12 characters, joined by a
        // middle dot.
        row.when =
            fmt::format("{} \u00b7 {}", row_string(run, "started_at", "?", 80),
                        row_text(utf8::first_chars(jr::string_or(run, "agent_id", "?"), 12), 12));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Three checks in order, each ending the read with its own message. The file is read with a size
// cap and links followed, its bytes must be valid UTF-8, and then they must parse as one strict
// JSON value. A file over 8 MiB fails at the first step, before any parsing.
ordyn_velk::Expected<Json, std::string> read_eval_cases(const std::string& path) {
    namespace small_file = ordyn_velk::small_file;
    auto text = small_file::read(path, kMaxCasesFileBytes, small_file::Links::Follow);
    if (!text) {
        return ordyn_velk::unexpected(fmt::format("cases file read failed: {}: {}", path,
                                                  text.error().describe(kMaxCasesFileBytes)));
    }
    if (!ordyn_velk::utf8::is_valid(*text)) {
        return ordyn_velk::unexpected(
            std::string("cases file read failed: stream did not contain valid UTF-8"));
    }
    auto cases = ordyn_velk::json_strict::parse_outside(*text);
    if (!cases) {
        return ordyn_velk::unexpected(fmt::format("cases JSON parse failed: {}", cases.error()));
    }
    // No check of the value's shape is made here: any JSON value is returned.
    return std::move(*cases);
}

// 0.95 gives Success, 0.8 gives Warning and 0.5 gives Error; NaN fails both comparisons and also
// gives Error.
kit::BadgeTone pass_rate_tone(double rate) {
    if (rate >= 0.9) return kit::BadgeTone::Success;
    if (rate >= 0.7) return kit::BadgeTone::Warning;
    return kit::BadgeTone::Error;
}

namespace {

// The cases file may be large, slow or not a file at all (a FIFO, a
// device): it is read on a task of its own, and the form waits for it.
void start_cases_read(WindowState& app) {
    // The sender moves into the task and the receiver into the tab state, where take_cases_read
    // polls it each frame.
    auto [tx, rx] = ordyn_velk::channel<ordyn_velk::Expected<Json, std::string>>();
    // The dataset name is taken, trimmed, now, so edits to the field while the file is read do not
    // change what gets created.
    app.tabs.get<EvalsTabState>().cases_read =
        EvalCasesRead{std::string(trim(app.tabs.get<EvalsTabState>().form_name)), std::move(rx)};
    // The path is copied into the task, so the task never touches the form. A failed send is
    // ignored.
    ordyn_velk::runtime::spawn(
        "eval cases file",
        [tx = std::move(tx), path = std::string(trim(app.tabs.get<EvalsTabState>().cases_path))](
            std::stop_token) mutable { (void)tx.send(read_eval_cases(path)); });
}

// The finished read: the dataset is created and the form emptied, or the
// reason is logged and the form kept as typed.
void take_cases_read(WindowState& app) {
    // No read is pending, so there is nothing to take.
    if (!app.tabs.get<EvalsTabState>().cases_read) return;
    // A non-blocking poll, so the frame never waits for the file.
    auto got = app.tabs.get<EvalsTabState>().cases_read->result.try_recv();
    if (!got) {
        // Empty while the sender still exists means the read is still running, so it is tried
        // again next frame. Empty with the sender gone means the task ended without a result, and
        // that becomes an error.
        if (!app.tabs.get<EvalsTabState>().cases_read->result.senders_gone()) return;
        got = ordyn_velk::unexpected(std::string("cases file read failed: the read stopped"));
    }
    std::string name = std::move(app.tabs.get<EvalsTabState>().cases_read->name);
    // Clearing the pending read before acting on it lets Create be enabled again on the next
    // frame.
    app.tabs.get<EvalsTabState>().cases_read.reset();
    if (!*got) {
        // A failed read shows as the form's refusal and goes to the app log, while the typed name
        // and path stay.
        app.tabs.get<EvalsTabState>().form_submission.answered(got->error());
        app::push_log(*app::expect_lock(app.shared), app::AppLogLevel::Error,
                      std::move(got->error()));
        return;
    }
    // The form keeps the dataset until the server has taken it.
    app.send(cmd::CreateEval{std::move(name), std::move(**got)});
    app.tabs.get<EvalsTabState>().form_submission.sent();
}

void create_form(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::card({.id = "eval_create_form"}, [&] {
        kit::text_wrapped(
            "Create a dataset of `{prompt, expected_contains}` cases. Paste a path to a JSON "
            "array file.",
            kit::text_scale::label, pal.text_muted);
        kit::space(2);
        // Both fields need non-blank text before Create is enabled.
        const bool complete = !blank(app.tabs.get<EvalsTabState>().form_name) &&
                              !blank(app.tabs.get<EvalsTabState>().cases_path);
        bool create = false;
        kit::Row row("eval_create_form_row", kit::RowOptions{.wrap = true});
        row.item([&] {
            manage_text_field("##eval_form_name", "Dataset name", 180,
                              app.tabs.get<EvalsTabState>().form_name);
        });
        row.item([&] {
            manage_text_field("##eval_form_cases_path", "/path/to/cases.json", 280,
                              app.tabs.get<EvalsTabState>().cases_path);
        });
        // Busy while a file read is pending or the sent dataset has not been answered; either
        // keeps Create disabled.
        const bool reading = app.tabs.get<EvalsTabState>().cases_read.has_value() ||
                             app.tabs.get<EvalsTabState>().form_submission.sending;
        row.item([&] {
            create = kit::button("Create dataset", kit::ButtonVariant::Primary,
                                 kit::ButtonSize::Small, complete && !reading);
        });
        row.end();
        // Checked again after the row, so a click cannot start a second read while one is pending.
        if (create && complete && !reading) start_cases_read(app);
        // Polled every frame after the button, so a finished read is taken whether or not the
        // button was clicked.
        take_cases_read(app);
        refusal_line("eval_form_refusal", app.tabs.get<EvalsTabState>().form_submission.refusal);
    });
}

void run_lines(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    // The tab's single runs list, parsed with the 20-run cap and drawn under the open dataset.
    const auto& runs =
        read_rows(app.shared, app.tabs.get<EvalsTabState>().runs, &app::SharedState::eval_runs,
                  [](const Json& answer) { return parse_eval_runs(answer, kMaxRuns); });
    if (!runs || runs->empty()) {
        kit::text("No runs yet.", kit::text_scale::detail, pal.text_dim);
        kit::record_last_item("eval_runs_none", "No runs yet.");
        return;
    }
    for (std::size_t i = 0; i < runs->size(); ++i) {
        const EvalRunRow& run = (*runs)[i];
        // A non-finite rate shows as 0% with the Error tone.
        const double rate = std::isfinite(run.pass_rate) ? run.pass_rate : 0.0;
        const std::string percent =
            fmt::format("{}%", std::llround(std::clamp(rate, -1e6, 1e6) * 100.0));
        const std::string score = fmt::format("{}/{}", run.passed, run.total_cases);
        // A per-run id prefix keeps each run's recorded items apart.
        const std::string id = fmt::format("eval_run_{}", i);
        kit::Row row(id, kit::RowOptions{.wrap = true});
        row.item([&] {
            kit::badge({.text = percent, .tone = pass_rate_tone(rate)});
            kit::record_last_item(id + "_rate", percent);
        });
        row.item([&] { kit::text(score, kit::text_scale::detail, pal.text); });
        row.item([&] {
            kit::text(run.when, kit::text_scale::detail, pal.text_dim);
            kit::record_last_item(id + "_when", run.when);
        });
    }
}

// `may_expand`: no earlier card of the list is expanded (ids may repeat).
bool dataset_card(WindowState& app, const EvalRow& item, bool may_expand) {
    const kit::Palette& pal = kit::palette();
    const std::string& eid = item.id;
    const std::string& name = item.name;
    const std::string cases = fmt::format("{} cases", item.case_count);
    // Open only if no earlier card is open and the open id matches, so two datasets sharing an id
    // cannot both open.
    const bool expanded = may_expand && app.tabs.get<EvalsTabState>().expanded_id &&
                          *app.tabs.get<EvalsTabState>().expanded_id == eid;
    // Widget ids come from the row key, not the dataset id, because dataset ids may repeat.
    const std::string id = "eval_" + item.key;
    bool del = false, toggle = false, run = false;
    kit::card({.id = id, .hoverable = true}, [&] {
        {
            kit::text_elided(name, ImGui::GetContentRegionAvail().x, kit::kDefaultTextSize,
                             pal.text, kit::FontFace::Bold);
            kit::Row row(id + "_row", kit::RowOptions{.wrap = true});
            row.item([&] {
                kit::text(cases, kit::text_scale::label, pal.text_muted);
                kit::record_last_item(id + "_cases", cases);
            });
            // The buttons are scoped by the card id, so each card's Delete and Show runs stay
            // distinct.
            ImGui::PushID(id.c_str());
            row.item_right([&] {
                del =
                    kit::button("Delete", kit::ButtonVariant::Destructive, kit::ButtonSize::Small);
                kit::record_last_item(id + "_delete", "Delete");
            });
            row.item_right([&] {
                const char* label = expanded ? "Hide runs" : "Show runs";
                toggle = kit::button(label, kit::ButtonVariant::Secondary, kit::ButtonSize::Small);
                kit::record_last_item(id + "_runs", label);
            });
            row.end();
            ImGui::PopID();
        }
        if (!expanded) return;
        kit::space(4);
        // Run stays disabled until an agent id is typed; one field is shared by every dataset.
        const bool has_agent = !blank(app.tabs.get<EvalsTabState>().run_agent_id);
        {
            kit::Row row(id + "_run_row", kit::RowOptions{.wrap = true});
            row.item([&] {
                manage_text_field("##eval_run_agent_id", "agent_id to run against", 280,
                                  app.tabs.get<EvalsTabState>().run_agent_id);
            });
            row.item([&] {
                ImGui::PushID(id.c_str());
                run = kit::button("Run", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                                  has_agent);
                kit::record_last_item(id + "_run", "Run", has_agent);
                ImGui::PopID();
            });
        }
        kit::space(4);
        // The runs listed here come from the tab's runs cache.
        run_lines(app);
        // Sent with the agent id trimmed.
        if (run && has_agent) {
            app.send(
                cmd::RunEval{eid, std::string(trim(app.tabs.get<EvalsTabState>().run_agent_id))});
        }
    });
    // Clicks are acted on after the card is drawn, and Delete wins over a toggle in the same
    // frame.
    if (del) {
        app.send(cmd::DeleteEval{eid});
    } else if (toggle) {
        if (expanded) {
            app.tabs.get<EvalsTabState>().expanded_id.reset();
        } else {
            // Opening asks the server for this dataset's runs; closing only forgets the open id.
            app.tabs.get<EvalsTabState>().expanded_id = eid;
            app.send(cmd::LoadEvalRuns{eid, std::nullopt});
        }
    }
    // Returned so that evals_tab can stop later cards from opening.
    return expanded;
}

}  // namespace

void evals_tab(WindowState& app) {
    create_form(app);
    kit::space(8);
    const auto& evals =
        read_rows(app.shared, app.tabs.get<EvalsTabState>().rows, &app::SharedState::evals,
                  [](const Json& answer) { return parse_evals(answer); });
    // No answer yet and an empty list draw the same placeholder.
    if (!evals || evals->empty()) {
        kit::text("No eval datasets yet.", kit::text_scale::label, kit::palette().text_dim);
        kit::record_last_item("evals_none", "No eval datasets yet.");
        return;
    }
    bool expanded = false;
    for (const EvalRow& item : *evals)
        expanded = dataset_card(app, item, !expanded) || expanded;
}

}  // namespace ordyn_gui::screens
