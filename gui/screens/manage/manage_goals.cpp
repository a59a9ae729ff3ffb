// The Manage window's Templates tab.

#include "screens/manage/manage_goals.hpp"
#include "model/commands_goals.hpp"
#include "screens/screen_widgets.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/text_scale.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/deployment_window_frame.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;

namespace {

// A card with a one-line description and its counts, and the space below.
constexpr float kTemplateCardHeight = 100;

// Counts the elements of the array under key, or gives 0 when array_member finds no array there,
// so a template without "variables" counts as having none.
std::size_t array_size(const Json& obj, const char* key) {
    const Json* a = jr::array_member(obj, key);
    return a ? a->size() : 0;
}

// The Use button copies the template's JSON into UseTemplateState. templates_tab draws the list
// before use_template_window, so a click opens the Use Template window on the same frame.
void template_card(WindowState& app, const GoalTemplateRow& tmpl) {
    const kit::Palette& pal = kit::palette();
    const std::string card_id = "tmpl_" + tmpl.key;
    kit::card({.id = card_id, .hoverable = true}, [&] {
        const kit::DataIdScope scope(card_id);
        kit::Row header(card_id + "_header", kit::RowOptions{.wrap = true});
        header.item([&] {
            // Both badges and the title are capped at the wrap line width, so a long category,
            // source or title stays on one line of the wrapping header.
            kit::badge({.text = tmpl.category,
                        .tone = template_category_tone(tmpl.category),
                        .small = true,
                        .max_width = kit::Row::wrap_line_width()});
        });
        header.item([&] {
            kit::badge({.text = tmpl.source,
                        .tone = template_source_tone(tmpl.source),
                        .small = true,
                        .max_width = kit::Row::wrap_line_width()});
        });
        header.item([&] {
            kit::text_elided(tmpl.title, kit::Row::wrap_line_width(), kit::text_scale::label,
                             pal.text, kit::FontFace::Bold);
        });
        header.end();
        if (!tmpl.description.empty())
            kit::text_wrapped(tmpl.description, kit::text_scale::detail, pal.text_muted);
        // Only templates with at least one variable have counts, as parse_goal_templates sets
        // them.
        if (tmpl.counts) {
            kit::text(*tmpl.counts, kit::text_scale::detail, pal.text_dim);
            kit::record_last_item(card_id + "_counts", *tmpl.counts);
        }
        kit::Row actions(card_id + "_actions");
        actions.item([&] {
            // Variables and submission are reset along with the selection. Otherwise values typed
            // for an earlier template under the same variable name would show again, and a refusal
            // or a sending flag would carry over.
            if (kit::button("Use", kit::ButtonVariant::Primary, kit::ButtonSize::Small)) {
                app.tabs.get<UseTemplateState>().tmpl_selected = tmpl.value;
                app.tabs.get<UseTemplateState>().tmpl_variables.clear();
                app.tabs.get<UseTemplateState>().submission = {};
            }
            kit::record_last_item(card_id + "_use", "Use");
        });
        // Built-in templates and templates without an id get no Delete button, as
        // parse_goal_templates decides.
        if (tmpl.deletable) {
            actions.item([&] {
                if (kit::icon_button(kit::icons::kTrash, "Delete template",
                                     kit::ButtonVariant::Destructive)) {
                    // Deletion is not sent here. It is queued as a pending confirmation that
                    // carries the id and the title to show.
                    app.pending_confirm =
                        app::PendingConfirm{app::confirm::DeleteGoalTemplate{tmpl.id, tmpl.title}};
                }
                kit::record_last_item(card_id + "_delete", "Delete template");
            });
        }
        actions.end();
    });
    // The space below each card is counted in kTemplateCardHeight.
    kit::space(2);
}

// Requires tmpl_selected to hold a value. use_template_window returns early otherwise, and it is
// the only caller.
void use_template_body(WindowState& app) {
    const Json& tmpl = *app.tabs.get<UseTemplateState>().tmpl_selected;
    kit::text(jr::string_or(tmpl, "title", "Template"), kit::text_scale::body, kit::palette().text,
              kit::FontFace::Bold);
    const Json* vars = jr::array_member(tmpl, "variables");
    if (vars && !vars->empty()) {
        kit::space(4);
        kit::text("Fill in variables:", kit::text_scale::label, kit::palette().text_muted);
        // Names in one column and their fields in the next, so that every
        // field starts at the same place whatever the names' lengths.
        if (ImGui::BeginTable("tmpl_vars", 2, ImGuiTableFlags_SizingFixedFit)) {
            int index = 0;
            for (const Json& var : *vars) {
                // Variables may share a name (and so one value); their inputs
                // still need distinct toolkit ids.
                ImGui::PushID(index++);
                const std::string name = jr::string_or(var, "name", "?");
                // try_emplace keeps a typed value across frames and fills in the default only the
                // first time a name is seen. With two variables named "x" whose defaults are "a"
                // and "b", the map holds "a" and both fields edit that one string.
                auto [entry, added] =
                    app.tabs.get<UseTemplateState>().tmpl_variables.try_emplace(name);
                if (added) entry->second = jr::string_or(var, "default", "");
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::AlignTextToFramePadding();
                // Names are shown clipped by display_text to 80; the map keys keep the full name.
                kit::text(ordyn_velk::utf8::display_text(name, 80) + ":", kit::text_scale::detail,
                          name_accent());
                ImGui::TableNextColumn();
                // The name is the server's: the input's toolkit id is ours.
                const std::string hint =
                    ordyn_velk::utf8::display_text(jr::string_or(var, "description", ""), 200);
                // A fixed width keeps the second column of fields the same width for every
                // variable.
                ImGui::SetNextItemWidth(200);
                input_with_hint("##tmpl_var", hint.c_str(), entry->second);
                // The record key is built from the name, so variables sharing a name also share
                // this key.
                kit::record_last_item("tmpl_var_" + name, hint);
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
    }
    kit::space(8);
    kit::Row row("tmpl_use_actions");
    bool create = false;
    bool cancel = false;
    row.item([&] {
        create = kit::button("Create Goal", kit::ButtonVariant::Primary, kit::ButtonSize::Small);
    });
    row.item([&] {
        cancel = kit::button("Cancel##tmpl_use", kit::ButtonVariant::Ghost, kit::ButtonSize::Small);
    });
    row.end();
    UseTemplateState& use = app.tabs.get<UseTemplateState>();
    // Any refusal from the last submission shows under the buttons. It stays until the next send
    // or until the window closes.
    refusal_line("tmpl_use_refusal", use.submission.refusal);
    // The window stays until the server has made the goal.
    if (create && !use.submission.sending) {
        // The loop above has made a map entry for every listed variable, so each one is sent,
        // blank or not.
        app.send(cmd::UseGoalTemplate{*use.tmpl_selected, use.tmpl_variables});
        use.submission.sent();
    }
    // Resetting tmpl_selected closes the window, because use_template_window draws nothing while
    // it is empty.
    if (cancel) {
        use.tmpl_selected.reset();
        use.tmpl_variables.clear();
        use.submission = {};
    }
}

void use_template_window(WindowState& app) {
    if (!app.tabs.get<UseTemplateState>().tmpl_selected) return;
    // ImVec2(0, 0) is passed as the size; the content sets the window's extent.
    const bool escape = modal_window("Use Template", "use_template_window", ImVec2(0, 0),
                                     [&] { use_template_body(app); });
    // Escape closes it as its Cancel does.
    if (escape && app.tabs.get<UseTemplateState>().tmpl_selected) {
        app.tabs.get<UseTemplateState>().tmpl_selected.reset();
        app.tabs.get<UseTemplateState>().tmpl_variables.clear();
        app.tabs.get<UseTemplateState>().submission = {};
    }
}

void template_list(WindowState& app) {
    // The cached answer is parsed through parse_goal_templates into the tab's Parsed rows. An
    // empty optional means no answer has arrived yet.
    const auto& templates = read_rows(
        app.shared, app.tabs.get<TemplatesTabState>().rows, &app::SharedState::goal_templates,
        [](const Json& answer) { return parse_goal_templates(answer); });
    if (!templates) {
        for (int i = 0; i < 3; ++i) {
            kit::skeleton_list(2);
            kit::space(4);
        }
        return;
    }
    // An answer without a "templates" array draws nothing, neither placeholders nor the empty
    // state.
    if (!templates->is_list) return;
    if (templates->rows.empty()) {
        kit::empty_state(kit::icons::kCopy, "No goal templates yet.",
                         "Save a goal as a template from the Goals tab.");
        return;
    }
    // The cache version goes in with the rows and the fixed card height. CardList then calls
    // template_card by index for the cards it draws.
    app.tabs.get<TemplatesTabState>().cards.sync(app.tabs.get<TemplatesTabState>().rows.version,
                                                 templates->rows, kTemplateCardHeight);
    app.tabs.get<TemplatesTabState>().cards.list.draw(
        [&](std::size_t i) { template_card(app, templates->rows[i]); });
}

}  // namespace

// Returns is_list false with no rows when the answer has no "templates" array. Otherwise every
// element becomes a row, with defaults for missing members.
GoalTemplateList parse_goal_templates(const Json& answer) {
    GoalTemplateList list;
    const Json* templates = jr::array_member(answer, "templates");
    if (!templates) return list;
    list.is_list = true;
    std::vector<GoalTemplateRow>& rows = list.rows;
    rows.reserve(templates->size());
    RowKeys keys;
    for (const Json& tmpl : *templates) {
        GoalTemplateRow row;
        row.id = jr::string_or(tmpl, "id", "");
        // A single RowKeys serves the whole list; it is given the id and the row's index.
        row.key = keys.key(row.id, rows.size());
        // The title falls back to "name", then to "?".
        const std::string name = jr::string_or(tmpl, "name", "?");
        row.title = row_text(jr::string_or(tmpl, "title", name), 200);
        row.description = row_string(tmpl, "description");
        row.category = row_string(tmpl, "category", "Custom", 40);
        const std::string source = jr::string_or(tmpl, "source", "custom");
        row.source = row_text(source, 40);
        // The raw source is compared before row_text clips it, and exactly: "BuiltIn" blocks
        // deletion but "builtin" does not. An empty id also blocks it, because deletion is
        // addressed by id.
        row.deletable = source != "BuiltIn" && !row.id.empty();
        // With 2 variables and 3 tasks this gives "2 variables, 3 tasks". A template with 0
        // variables and 5 tasks has no counts line.
        if (const std::size_t vars = array_size(tmpl, "variables"); vars > 0)
            row.counts = fmt::format("{} variables, {} tasks", vars, array_size(tmpl, "tasks"));
        // The whole element is kept, because Use sends the template itself back to the server.
        row.value = tmpl;
        rows.push_back(std::move(row));
    }
    return list;
}

// Matching is exact: "data" or "auth" is Muted, while "API" and "Api" are both Info.
kit::BadgeTone template_category_tone(std::string_view category) {
    if (category == "Data") return kit::BadgeTone::Success;
    if (category == "Auth") return kit::BadgeTone::Warning;
    if (category == "API" || category == "Api") return kit::BadgeTone::Info;
    return kit::BadgeTone::Muted;
}

kit::BadgeTone template_source_tone(std::string_view source) {
    return source == "BuiltIn" ? kit::BadgeTone::Info : kit::BadgeTone::Muted;
}

void templates_tab(WindowState& app) {
    // The list is drawn first so that a Use click opens the window on the same frame.
    template_list(app);
    use_template_window(app);
}

}  // namespace ordyn_gui::screens
