// The Manage window's Backends tab: the server's ready-made backend
// templates, previewed, tried without changes, or applied under a prefix.

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/icons.hpp"
#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/commands_automation.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_backends.hpp"
#include "screens/manage/manage_format.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// The Backends tab draws a Category filter with Refresh, an Apply prefix field, the result of the
// last template operation, and one card per template read from the server's answer. backends_tab
// draws the two header rows and, on Refresh, sends a load request and sets the shared
// panel_loading flag. It then reads the parsed templates and the pretty-printed result through
// read_rows into BackendsTabState and draws them. template_card draws one card and sends that
// card's command only after the card has been drawn. The category and prefix strings live in
// BackendsTabState across frames and are trimmed only when a request is sent.
void template_card(WindowState& app, std::size_t i, const BackendTemplateRow& t) {
    BackendsTabState& state = app.tabs.get<BackendsTabState>();
    const kit::Palette& pal = kit::palette();
    // The id comes from the list index, not the template name, so two templates with the same name
    // still get distinct ImGui ids and recorded items; for example, i = 3 gives "backend_card_3".
    const std::string id = fmt::format("backend_card_{}", i);
    const std::string& name = t.name;
    const std::string& category = t.category;
    // The buttons only set these flags inside the card's closure, and the commands go out after
    // kit::card returns. If several are true in one frame, Preview wins, then Dry-run or Apply.
    bool preview = false, dry_run = false, apply = false;
    kit::card({.id = id}, [&] {
        kit::text_elided(t.shown, ImGui::GetContentRegionAvail().x, kit::kDefaultTextSize, pal.text,
                         kit::FontFace::MonoBold);
        kit::record_last_item(id + "_name", t.shown);
        kit::Row row(id + "_row", kit::RowOptions{.wrap = true});
        if (!category.empty()) {
            row.item([&] {
                kit::badge({.text = category,
                            .tone = kit::BadgeTone::Default,
                            .small = true,
                            .max_width = kit::Row::wrap_line_width()});
                kit::record_last_item(id + "_category", category);
            });
        }
        row.item([&] {
            preview =
                kit::button("Preview##" + id, kit::ButtonVariant::Ghost, kit::ButtonSize::Small);
        });
        row.item([&] {
            dry_run =
                kit::button("Dry-run##" + id, kit::ButtonVariant::Ghost, kit::ButtonSize::Small);
        });
        row.item([&] {
            apply =
                kit::button("Apply##" + id, kit::ButtonVariant::Primary, kit::ButtonSize::Small);
        });
        row.end();
        if (!t.description.empty()) {
            kit::text_wrapped(t.description, kit::text_scale::label, pal.text_muted);
            kit::record_last_item(id + "_description", t.description);
        }
    });
    kit::record_last_item(id);
    if (preview) {
        // Preview sends the unshortened `name`, never `shown`, so a name cut for display still
        // matches on the server.
        app.send(cmd::LoadBackendTemplate{name});
    } else if (dry_run || apply) {
        // Dry-run and Apply send the same command and differ only in its last field. The prefix is
        // trimmed at send time, and an empty prefix is sent as an empty string.
        app.send(cmd::ApplyBackendTemplate{name, std::string(trim(state.prefix)), dry_run});
    }
}

}  // namespace

// Keeps the server's order and any duplicates. A missing or non-array "templates" member gives no
// rows. `name` is kept whole for requests, while `shown` and `category` go through row_text with
// limits of 200 and 40. The description is flattened by to_single_line before row_text.
std::vector<BackendTemplateRow> parse_backend_templates(const Json& answer) {
    std::vector<BackendTemplateRow> rows;
    const Json* list = jr::array_member(answer, "templates");
    if (!list) return rows;
    for (const Json& t : *list) {
        BackendTemplateRow row;
        row.name = value_to_text(jr::member(t, "name"));
        row.shown = row_text(row.name, 200);
        row.category = row_text(value_to_text(jr::member(t, "category")), 40);
        row.description = row_text(to_single_line(value_to_text(jr::member(t, "description"))));
        rows.push_back(std::move(row));
    }
    return rows;
}

void backends_tab(WindowState& app) {
    BackendsTabState& state = app.tabs.get<BackendsTabState>();
    const kit::Palette& pal = kit::palette();
    kit::text_wrapped(
        "Pre-built backend templates (collections + functions + schedules) for common patterns: "
        "auth, billing, CRM, e-commerce, support, content, analytics. Apply with a `prefix` "
        "variable to scope every resource under your namespace.",
        kit::text_scale::label, pal.text_muted);
    kit::space(4);

    // Refresh is only recorded here and acted on after both header rows are drawn, so a click
    // still draws the whole header in that frame.
    bool refresh = false;
    // Two rows, each centred on its field: a wrapping row tops its items,
    // and the labels sat above their fields.
    {
        kit::Row row("backends_header");
        row.item_right([&] {
            refresh =
                kit::button("Refresh##backends", kit::ButtonVariant::Ghost, kit::ButtonSize::Small);
        });
        row.item([&] { kit::text("Category:", kit::text_scale::label, pal.text_muted); });
        // The field gives way to the button on its right.
        const float room = row.remaining_width() - 8.0f;
        row.item([&] {
            // For example, 300 px of room gives a 200 px field, and 25 px gives 40 px, so the
            // field stays usable in a narrow panel.
            ImGui::SetNextItemWidth(std::clamp(room, 40.0f, 200.0f));
            kit::im::input_text_with_hint("##backends_category",
                                          "optional \u2014 auth / billing / crm / ...",
                                          &state.category);
            kit::record_last_item("backends_category", state.category);
        });
        row.end();
    }
    kit::space(4);
    {
        kit::Row row("backends_prefix_row");
        row.item([&] { kit::text("Apply prefix:", kit::text_scale::label, pal.text_muted); });
        row.item([&] {
            fit_next_item_width(160);
            kit::im::input_text_with_hint("##backends_prefix", "e.g. acme_", &state.prefix);
            kit::record_last_item("backends_prefix", state.prefix);
        });
        row.end();
    }
    if (refresh) {
        // A blank or space-only category is sent as no category at all, rather than as an empty
        // filter string.
        const std::string_view category = trim(state.category);
        app.send(cmd::LoadBackendTemplates{
            category.empty() ? std::nullopt : std::optional<std::string>(category)});
        // Set under the shared lock; the tab below shows "Loading…" only while no templates have
        // been read yet.
        app::expect_lock(app.shared)->panel_loading = true;
    }
    kit::space(8);

    // Fills the tab's cached template rows from SharedState::backend_templates using
    // parse_backend_templates.
    const auto& templates =
        read_rows(app.shared, state.templates, &app::SharedState::backend_templates,
                  [](const Json& answer) { return parse_backend_templates(answer); });
    // The last operation's answer is kept as indented JSON text, the string the read-only box
    // below displays.
    const auto& result =
        read_rows(app.shared, state.result, &app::SharedState::backend_template_result,
                  [](const Json& answer) { return json_pretty(answer); });
    bool loading = false;
    {
        // The lock is held only in this block, so it is released before any drawing.
        auto s = app::expect_lock(app.shared);
        loading = s->panel_loading;
    }
    // Returning here also hides any earlier result. Once a list exists, a later refresh leaves it
    // on screen instead of the loading line.
    if (loading && !templates) {
        kit::text("Loading\u2026", kit::text_scale::label, pal.text_muted);
        kit::record_last_item("backends_status", "Loading\u2026");
        return;
    }
    // The result of the last Preview, Dry-run or Apply comes first, where it
    // is seen without scrolling; the panel scrolls the list below it.
    if (result) {
        {
            kit::Row row("backends_result_head");
            row.item([&] {
                kit::text("Last op result", kit::kDefaultTextSize, pal.text, kit::FontFace::Bold);
            });
            row.item_right([&] {
                if (kit::icon_button(kit::icons::kX, "Close result", kit::ButtonVariant::Ghost))
                    state.result.rows.reset();
                kit::record_last_item("backends_result_close", "Close result");
            });
        }
        kit::FontScope f(kit::kDefaultTextSize, kit::FontFace::Mono);
        // The box is sized to the text's line count, newlines plus one, capped at 16. For example,
        // a 3-line answer gives 3 lines and a 40-line answer gives 16 lines that scroll.
        const auto lines = static_cast<float>(
            std::min<std::size_t>(std::count(result->begin(), result->end(), '\n') + 1, 16));
        const float height =
            lines * ImGui::GetTextLineHeight() + ImGui::GetStyle().FramePadding.y * 2 + 4;
        // The widget is given the tab's own string with the read-only flag. -FLT_MIN makes it fill
        // the available width.
        kit::im::input_text_multiline("##backends_result_text", &*state.result.rows,
                                      ImVec2(-FLT_MIN, height), ImGuiInputTextFlags_ReadOnly);
        kit::record_last_item("backends_result", *result);
        kit::space(8);
    }
    if (templates && !templates->empty()) {
        for (std::size_t i = 0; i < templates->size(); ++i) {
            // The index is passed so each card's ids differ.
            template_card(app, i, (*templates)[i]);
            kit::space(2);
        }
    } else {
        // Shown both when nothing has been read and when the server returned an empty list.
        kit::text("No templates available.", kit::text_scale::label, pal.text_dim);
        kit::record_last_item("backends_status", "No templates available.");
    }
}

}  // namespace ordyn_gui::screens
