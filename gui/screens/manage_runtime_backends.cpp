// The Manage window's Backends tab: the server's ready-made backend
// templates, previewed, tried without changes, or applied under a prefix.

#include <cfloat>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage_format.hpp"
#include "screens/manage_runtime.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Returns the member converted by value_to_text. It returns an empty string when `t` is not an
// object or lacks `key`, so a template without a "name" gets an empty name.
std::string member_text(const Json& t, const char* key) {
    if (!t.is_object()) return {};
    auto it = t.find(key);
    return it == t.end() ? std::string() : value_to_text(&*it);
}

// A scroll area as tall as its content, at most `max_height`.
template <class Body>
void capped_scroll(const char* id, float max_height, Body&& body) {
    // Only the height is capped. Together with AlwaysAutoResize, the child grows with its content
    // up to max_height and scrolls past it.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, max_height));
    // The transparent child background is pushed before BeginChild and popped after EndChild, so
    // the area blends into the surface behind it.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysAutoResize);
    body();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Button presses are only noted inside the card callback and acted on once the card is finished.
// If several are pressed in one frame, Preview wins over Dry-run and Apply.
void template_card(WindowState& app, std::size_t i, const Json& t) {
    const kit::Palette& pal = kit::palette();
    // Ids come from the list index, not the name, so two templates with the same name still get
    // distinct widget ids.
    const std::string id = fmt::format("backend_card_{}", i);
    const std::string name = member_text(t, "name");
    const std::string category = member_text(t, "category");
    const std::string description = member_text(t, "description");
    bool preview = false, dry_run = false, apply = false;
    kit::card({.id = id}, [&] {
        kit::Row row(id + "_row", kit::RowOptions{.wrap = true});
        row.item([&] {
            kit::text(name, kit::kDefaultTextSize, pal.text, kit::FontFace::MonoBold);
            kit::record_last_item(id + "_name", name);
        });
        if (!category.empty()) {
            row.item([&] {
                kit::badge({.text = category, .tone = kit::BadgeTone::Default, .small = true});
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
        if (!description.empty()) {
            const std::string line = to_single_line(description);
            kit::text_wrapped(line, 11, pal.text_muted);
            kit::record_last_item(id + "_description", line);
        }
    });
    // The whole card is recorded under the card id once drawing has closed it, after the name,
    // category and description recorded inside.
    kit::record_last_item(id);
    if (preview) {
        app.send(cmd::LoadBackendTemplate{name});
    } else if (dry_run || apply) {
        // Dry-run and Apply send the same command and differ only in the final flag. The prefix is
        // trimmed first, so "  acme_ " is sent as "acme_".
        app.send(cmd::ApplyBackendTemplate{name, std::string(trim(app.backends_prefix)), dry_run});
    }
}

// dump throws on a string that is not valid UTF-8. The fallback writes compact JSON with the bad
// bytes replaced, so the result panel still shows something.
std::string pretty(const Json& value) {
    try {
        return value.dump(2);
    } catch (const Json::exception&) {
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

}  // namespace

void backends_tab(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::text_wrapped(
        "Pre-built backend templates (collections + functions + schedules) for common patterns: "
        "auth, billing, CRM, e-commerce, support, content, analytics. Apply with a `prefix` "
        "variable to scope every resource under your namespace.",
        11, pal.text_muted);
    kit::space(4);

    // The press is only noted inside the row and acted on after row.end(), like the card buttons.
    bool refresh = false;
    {
        kit::Row row("backends_header", kit::RowOptions{.wrap = true});
        row.item([&] { kit::text("Category:", 11, pal.text_muted); });
        row.item([&] {
            ImGui::SetNextItemWidth(200);
            ImGui::InputTextWithHint("##backends_category",
                                     "optional \u2014 auth / billing / crm / ...",
                                     &app.backends_category);
            kit::record_last_item("backends_category", app.backends_category);
        });
        row.item([&] {
            refresh =
                kit::button("Refresh##backends", kit::ButtonVariant::Ghost, kit::ButtonSize::Small);
        });
        row.item([&] { kit::text("Apply prefix:", 11, pal.text_muted); });
        row.item([&] {
            ImGui::SetNextItemWidth(160);
            ImGui::InputTextWithHint("##backends_prefix", "e.g. acme_", &app.backends_prefix);
            kit::record_last_item("backends_prefix", app.backends_prefix);
        });
        row.end();
    }
    if (refresh) {
        const std::string_view category = trim(app.backends_category);
        // A blank or whitespace-only category sends no filter; "  crm " is sent as "crm".
        app.send(cmd::LoadBackendTemplates{
            category.empty() ? std::nullopt : std::optional<std::string>(category)});
        // panel_loading is set right after the request is sent; the read block below then shows
        // the loading text while no templates are cached.
        app::expect_lock(app.shared)->panel_loading = true;
    }
    kit::space(8);

    std::optional<Json> templates, result;
    bool loading = false;
    {
        // The three values are copied under one lock, and the drawing below runs without holding
        // it.
        auto s = app::expect_lock(app.shared);
        templates = s->backend_templates;
        result = s->backend_template_result;
        loading = s->panel_loading;
    }
    // Loading text replaces the list only while nothing is cached. A refresh with a list already
    // present keeps showing the old list.
    if (loading && !templates) {
        kit::text("Loading\u2026", 11, pal.text_muted);
        kit::record_last_item("backends_status", "Loading\u2026");
        return;
    }
    // The list stays null for a non-object reply, a missing key, a non-array or an empty array;
    // all of these show "No templates available."
    const Json* list = nullptr;
    if (templates && templates->is_object()) {
        if (auto it = templates->find("templates");
            it != templates->end() && it->is_array() && !it->empty()) {
            list = &*it;
        }
    }
    if (list) {
        capped_scroll("##backends_list", 420, [&] {
            for (std::size_t i = 0; i < list->size(); ++i) {
                template_card(app, i, (*list)[i]);
                kit::space(2);
            }
        });
    } else {
        kit::text("No templates available.", 11, pal.text_dim);
        kit::record_last_item("backends_status", "No templates available.");
    }
    // The last result is shown whether or not the list exists.
    if (result) {
        kit::space(8);
        kit::text("Last op result", kit::kDefaultTextSize, pal.text, kit::FontFace::Bold);
        // The pretty text is a local copy because the read-only multiline widget needs a mutable
        // string; edits never reach the shared state.
        std::string text = pretty(*result);
        capped_scroll("##backends_result", 360, [&] {
            kit::FontScope f(kit::kDefaultTextSize, kit::FontFace::Mono);
            // The box is 20 lines of the mono font plus frame padding, and the 360 px cap of the
            // surrounding area limits the whole panel.
            const float rows =
                20 * ImGui::GetTextLineHeight() + ImGui::GetStyle().FramePadding.y * 2;
            ImGui::InputTextMultiline("##backends_result_text", &text, ImVec2(-FLT_MIN, rows),
                                      ImGuiInputTextFlags_ReadOnly);
            kit::record_last_item("backends_result", text);
        });
    }
}

}  // namespace ordyn_gui::screens
