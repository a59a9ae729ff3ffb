// The Manage window's Collections tab: which collections the agent may use
// for retrieval, and a browser over one collection's schema and records.

#include "screens/manage/manage_collections.hpp"
#include "model/commands_workspace.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage.hpp"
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

// The Collections tab draws a form to add a collection, cards of active and available collections,
// and a browser over the collection picked with Browse. The browser shows its optional schema
// table, a paged record grid, and a detail window for a clicked record. collections_tab runs each
// frame: it reads the lists and the current page from SharedState through read_rows into
// CollectionsTabState. It forces the page to be parsed again whenever the schema changes, then
// draws. Buttons change CollectionsTabState and send worker commands, and the answers arrive back
// in SharedState. The parse functions take JSON and return rows without drawing anything.
constexpr kit::RowOptions kForm{.wrap = true};
constexpr std::size_t kCellBytes = 40;

// The accent colour passed through kit::legible, used for field names in the schema table, the
// grid header and the detail window.
ImU32 name_color() {
    return kit::legible(kit::palette().accent);
}

// Read under the shared lock each frame. It is the limit of every browse request and the test for
// whether a Next button shows.
std::uint64_t page_size(WindowState& app) {
    return app::expect_lock(app.shared)->browse_page_size;
}

// Skip returns to 0 and the old schema is dropped, so a newly browsed collection starts at its
// first page. The previous collection's schema is not used for its columns. Both the page and the
// schema are requested together.
void start_browse(WindowState& app, const std::string& name, std::uint64_t limit) {
    app.tabs.get<CollectionsTabState>().browse_name = name;
    app.tabs.get<CollectionsTabState>().browse_skip = 0;
    app.tabs.get<CollectionsTabState>().collection_schema.reset();
    app.send(cmd::BrowseCollection{name, limit, 0});
    app.send(cmd::LoadCollectionSchema{name});
}

void add_form(WindowState& app) {
    kit::card({.id = "coll_form"}, [&] {
        bool add = false;
        // Computed before drawing, so Add is disabled for an empty or whitespace-only name.
        const bool blank = trim(app.tabs.get<CollectionsTabState>().form_name).empty();
        kit::Row row("coll_form_row", kForm);
        row.item([&] {
            fit_next_item_width(200);
            kit::im::input_text_with_hint("##coll_form_name", "Collection name",
                                          &app.tabs.get<CollectionsTabState>().form_name);
            kit::record_last_item("coll_form_name", "Collection name");
        });
        row.item([&] {
            add =
                kit::button("Add##coll_form", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                            !blank && !app.tabs.get<CollectionsTabState>().form_submission.sending);
        });
        row.end();
        const kit::RequiredField fields[] = {{"name", blank}};
        kit::required_fields_hint(fields);
        CollectionsTabState& tab = app.tabs.get<CollectionsTabState>();
        // sent() marks the submission as sending, which disables Add until the answer comes. The
        // name is trimmed before it is sent.
        if (add && !blank && !tab.form_submission.sending) {
            app.send(cmd::AddCollection{std::string(trim(tab.form_name))});
            tab.form_submission.sent();
        }
        refusal_line("coll_form_refusal", tab.form_submission.refusal);
    });
}

void collection_lists(WindowState& app, const CollectionLists& lists, std::uint64_t limit) {
    if (!lists.active.empty()) {
        kit::card({.id = "coll_active", .title = "Active"}, [&] {
            for (const CollectionName& c : lists.active) {
                // Ids use `c.key` from RowKeys in parse_collection_lists, not the name, so each
                // row's ImGui scope and recorded items are distinct.
                const std::string id = "coll_active_" + c.key;
                kit::Row row(id);
                row.item_right([&] {
                    ImGui::PushID(id.c_str());
                    if (kit::icon_button(kit::icons::kX, "Remove",
                                         kit::ButtonVariant::Destructive)) {
                        // Nothing is sent here. Removal waits for the confirmation held in
                        // `pending_confirm`.
                        app.pending_confirm =
                            app::PendingConfirm{app::confirm::RemoveCollection{c.name}};
                    }
                    kit::record_last_item(id + "_remove", "Remove");
                    ImGui::PopID();
                });
                row.item_right([&] {
                    ImGui::PushID(id.c_str());
                    if (kit::button("Browse", kit::ButtonVariant::Secondary,
                                    kit::ButtonSize::Small)) {
                        start_browse(app, c.name, limit);
                    }
                    kit::record_last_item(id + "_browse", "Browse");
                    ImGui::PopID();
                });
                row.item([&] {
                    // The badge takes what is left of the row after the right-hand buttons, less 4
                    // px, but never less than 52 px.
                    kit::badge({.text = c.shown,
                                .tone = kit::BadgeTone::Success,
                                .max_width = std::max(row.remaining_width() - 4, 52.0f)});
                });
            }
        });
        kit::space(8);
    }
    if (!lists.available.empty()) {
        kit::card({.id = "coll_available", .title = "Available"}, [&] {
            for (const CollectionName& c : lists.available) {
                const std::string id = "coll_available_" + c.key;
                kit::Row row(id);
                row.item_right([&] {
                    ImGui::PushID(id.c_str());
                    if (kit::button("Browse", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
                        start_browse(app, c.name, limit);
                    }
                    kit::record_last_item(id + "_browse", "Browse");
                    ImGui::PopID();
                });
                row.item([&] {
                    kit::text_elided(c.shown, std::max(row.remaining_width(), 40.0f),
                                     kit::text_scale::label, kit::palette().text_dim,
                                     kit::FontFace::Mono);
                });
            }
        });
    }
}

// Draws a three-column table of field name, type and flags. A schema without a usable fields
// object shows a placeholder line instead.
void schema_view(const Json& schema) {
    kit::card({.id = "schema_view"}, [&] {
        const Json* fields = schema_fields(schema);
        if (!fields) {
            kit::text("No schema available", kit::text_scale::detail, kit::palette().text_dim);
            kit::record_last_item("schema_none", "No schema available");
            return;
        }
        // When BeginTable returns false, EndTable must not be called, so the function returns
        // straight away.
        if (!ImGui::BeginTable("coll_schema_grid", 3, ImGuiTableFlags_RowBg)) return;
        for (const char* head : {"Field", "Type", "Flag"}) {
            ImGui::TableNextColumn();
            kit::text(head, kit::text_scale::detail, 0, kit::FontFace::Bold);
        }
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            const Json& def = it.value();
            // "?" stands for a definition that is not an object or whose "type" is missing or not
            // a string.
            std::string type = "?";
            if (def.is_object())
                if (auto t = def.find("type"); t != def.end() && t->is_string()) type = *t;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            kit::text_elided(row_text(it.key(), 80), ImGui::GetContentRegionAvail().x,
                             kit::text_scale::detail, name_color(), kit::FontFace::Mono);
            ImGui::TableNextColumn();
            kit::text_elided(row_text(type, 40), ImGui::GetContentRegionAvail().x,
                             kit::text_scale::detail, 0, kit::FontFace::Mono);
            ImGui::TableNextColumn();
            const std::string flags = schema_field_flags(def);
            kit::text(flags, kit::text_scale::detail, kit::palette().text_dim);
            kit::record_last_item("schema_flags_" + it.key(), flags);
        }
        ImGui::EndTable();
    });
    kit::space(4);
}

void record_grid(WindowState& app, const RecordPage& page, std::uint64_t limit) {
    const kit::Palette& pal = kit::palette();
    const std::size_t columns = page.columns.size();
    if (columns > 0) {
        // The grid scrolls inside itself both ways: the panel is narrow and
        // a page may be long. Only the rows in view are drawn.
        const float row_height = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y;
        // The count includes one row for the header and is capped at 12. For example, 5 records
        // give 6 rows of height, and 50 records give 12 rows with a scrollbar.
        const float rows_shown =
            static_cast<float>(std::min<std::size_t>(page.cells.size() + 1, 12));
        const float height = rows_shown * row_height + ImGui::GetStyle().ScrollbarSize + 4;
        const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollX |
                                      ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingFixedFit;
        if (ImGui::BeginTable("coll_records_grid", static_cast<int>(columns), flags,
                              ImVec2(0, height))) {
            // Freezes the header row so it stays visible while the rows scroll.
            ImGui::TableSetupScrollFreeze(0, 1);
            ImGui::TableNextRow();
            for (const auto& c : page.columns) {
                ImGui::TableNextColumn();
                kit::text(c, kit::text_scale::detail, name_color(), kit::FontFace::Bold);
            }
            ImGuiListClipper clipper;
            // The clipper is given every record and the fixed row height, and yields only the
            // index range in view, so long pages cost only the visible rows.
            clipper.Begin(static_cast<int>(page.cells.size()), row_height);
            while (clipper.Step()) {
                for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
                    const auto row = static_cast<std::size_t>(r);
                    ImGui::TableNextRow();
                    // Each row gets its own id scope because the cells of different rows can hold
                    // the same text.
                    ImGui::PushID(r);
                    for (std::size_t col = 0; col < columns; ++col) {
                        ImGui::TableNextColumn();
                        const std::string& text = page.cells[row][col];
                        kit::text(text, kit::text_scale::detail, pal.text_muted,
                                  kit::FontFace::Mono);
                        if (ImGui::IsItemClicked())
                            app.tabs.get<CollectionsTabState>().selected_record = page.records[row];
                        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                        kit::record_last_item(fmt::format("coll_cell_{}_{}", row, col), text);
                    }
                    ImGui::PopID();
                }
            }
            ImGui::EndTable();
        }
        if (page.hidden_columns > 0) {
            const std::string more =
                fmt::format("{} more fields are not shown here; click a row to see every field.",
                            page.hidden_columns);
            kit::text_wrapped(more, kit::text_scale::detail, pal.text_dim);
            kit::record_last_item("coll_hidden_columns", more);
        }
    }

    kit::Row pager("coll_pager");
    if (app.tabs.get<CollectionsTabState>().browse_skip > 0) {
        pager.item([&] {
            if (kit::button("Prev##coll", kit::ButtonVariant::Outline, kit::ButtonSize::Small)) {
                // Steps back one page, stopping at 0 so the unsigned skip cannot wrap. For
                // example, with limit 20, a skip of 30 becomes 10 and a skip of 10 becomes 0.
                app.tabs.get<CollectionsTabState>().browse_skip =
                    limit > app.tabs.get<CollectionsTabState>().browse_skip
                        ? 0
                        : app.tabs.get<CollectionsTabState>().browse_skip - limit;
                app.send(cmd::BrowseCollection{app.tabs.get<CollectionsTabState>().browse_name,
                                               limit,
                                               app.tabs.get<CollectionsTabState>().browse_skip});
            }
        });
    }
    // Next shows only for a full page. For example, with limit 20, a page of 20 records offers
    // Next and a page of 7 does not.
    if (page.size == limit) {
        pager.item([&] {
            if (kit::button("Next##coll", kit::ButtonVariant::Outline, kit::ButtonSize::Small)) {
                const std::uint64_t n = page.size;
                app.tabs.get<CollectionsTabState>().browse_skip += n;
                app.send(cmd::BrowseCollection{app.tabs.get<CollectionsTabState>().browse_name, n,
                                               app.tabs.get<CollectionsTabState>().browse_skip});
            }
        });
    }
}

// Draws the browse header with its title, Schema toggle and close button, then the schema table
// and the record grid.
void browser(WindowState& app, const std::optional<RecordPage>& page, std::uint64_t limit) {
    kit::space(12);
    {
        kit::Row row("coll_browse_head", kForm);
        row.item([&] {
            const std::string title = fmt::format(
                "Browse: {}", row_text(app.tabs.get<CollectionsTabState>().browse_name, 200));
            kit::text_elided(title, std::max(ImGui::GetContentRegionAvail().x - 80, 40.0f),
                             kit::text_scale::body, 0, kit::FontFace::Bold);
            kit::record_last_item("coll_browse_title", title);
        });
        row.item([&] {
            const auto variant = app.tabs.get<CollectionsTabState>().show_schema
                                     ? kit::ButtonVariant::Primary
                                     : kit::ButtonVariant::Outline;
            if (kit::button("Schema##coll", variant, kit::ButtonSize::Small)) {
                app.tabs.get<CollectionsTabState>().show_schema =
                    !app.tabs.get<CollectionsTabState>().show_schema;
                // Turning the schema on requests it only when none is cached; turning it off keeps
                // the cached schema.
                if (app.tabs.get<CollectionsTabState>().show_schema &&
                    !app.tabs.get<CollectionsTabState>().collection_schema)
                    app.send(
                        cmd::LoadCollectionSchema{app.tabs.get<CollectionsTabState>().browse_name});
            }
        });
        row.item([&] {
            if (kit::icon_button(kit::icons::kX, "Close browse", kit::ButtonVariant::Ghost)) {
                // Clearing the name hides the browser from the check just below, in the same
                // frame. Dropping the schema stops it from applying to the next collection
                // browsed.
                app.tabs.get<CollectionsTabState>().browse_name.clear();
                app.tabs.get<CollectionsTabState>().collection_schema.reset();
                app.tabs.get<CollectionsTabState>().show_schema = false;
            }
        });
    }
    if (app.tabs.get<CollectionsTabState>().browse_name.empty()) return;  // closed in this frame
    if (app.tabs.get<CollectionsTabState>().show_schema &&
        app.tabs.get<CollectionsTabState>().collection_schema)
        schema_view(*app.tabs.get<CollectionsTabState>().collection_schema);
    if (page) record_grid(app, *page, limit);
}

// Draws nothing unless a record is selected. There is no title-bar close button, so the Close
// button is the only way this window resets the selection.
void record_detail(WindowState& app) {
    if (!app.tabs.get<CollectionsTabState>().selected_record) return;
    ImGui::SetNextWindowSize(ImVec2(400, 420), ImGuiCond_FirstUseEver);
    if (kit::im::begin("Record Detail", nullptr, ImGuiWindowFlags_NoCollapse)) {
        const Json& record = *app.tabs.get<CollectionsTabState>().selected_record;
        // Room is kept below the scrolling child so the Close button stays visible however many
        // fields the record has.
        const float footer = ImGui::GetFrameHeightWithSpacing() + 8;
        ImGui::BeginChild("record_detail_scroll", ImVec2(0, -footer));
        if (record.is_object()) {
            int index = 0;
            for (auto it = record.begin(); it != record.end(); ++it) {
                const std::string key = row_text(fmt::format("{}:", it.key()), 200);
                // Every field row uses the same Row id, so a per-field index scope keeps their
                // widgets apart.
                ImGui::PushID(index++);
                kit::Row row("record_field", kForm);
                row.item([&] {
                    kit::text(key, kit::text_scale::detail, name_color(), kit::FontFace::MonoBold);
                });
                row.item([&] {
                    const std::string value = row_text(value_to_text(&it.value()));
                    kit::text_wrapped(value, kit::text_scale::detail, kit::palette().text_muted,
                                      kit::FontFace::Mono);
                    kit::record_last_item("record_value_" + it.key(), value);
                });
                row.end();
                ImGui::PopID();
            }
        }
        ImGui::EndChild();
        if (kit::button("Close##record_detail", kit::ButtonVariant::Ghost, kit::ButtonSize::Small))
            app.tabs.get<CollectionsTabState>().selected_record.reset();
    }
    // ImGui requires End after every Begin, whatever Begin returned, so this sits outside the if.
    ImGui::End();
}

}  // namespace

// Non-string entries are skipped. Available names that are also active are dropped, so each name
// appears in at most one list.
CollectionLists parse_collection_lists(const Json& info) {
    auto names = [&](std::string_view key) {
        std::vector<std::string> out;
        if (const Json* list = jr::array_member(info, key)) {
            for (const Json& v : *list)
                if (v.is_string()) out.push_back(v.get<std::string>());
        }
        return out;
    };
    CollectionLists lists;
    RowKeys keys;
    auto row = [&](std::string name) {
        // The index counts the rows made so far across both lists. For example, with 2 active
        // rows, the first available row gets index 2.
        const std::size_t index = lists.active.size() + lists.available.size();
        return CollectionName{keys.key(name, index), name, row_text(name, 200)};
    };
    const std::vector<std::string> active = names("active");
    for (const auto& name : active)
        lists.active.push_back(row(name));
    for (auto& name : names("available")) {
        if (std::find(active.begin(), active.end(), name) == active.end())
            lists.available.push_back(row(std::move(name)));
    }
    return lists;
}

RecordPage parse_record_page(const std::optional<Json>& schema, const Json& page) {
    RecordPage out;
    // A non-array answer gives an empty page, with no columns, so no grid is drawn.
    if (!page.is_array()) return out;
    out.size = page.size();
    std::vector<std::string> keys = browse_columns(schema, page);
    // For example, 20 sorted keys keep the first 16 as columns and count 4 as hidden.
    if (keys.size() > kGridColumns) {
        out.hidden_columns = keys.size() - kGridColumns;
        keys.resize(kGridColumns);
    }
    for (const auto& k : keys)
        out.columns.push_back(row_text(k, 40));
    out.records.reserve(page.size());
    out.cells.reserve(page.size());
    for (const Json& record : page) {
        std::vector<std::string> cells;
        cells.reserve(keys.size());
        for (const auto& k : keys)
            cells.push_back(row_text(collection_cell_text(jr::member(record, k)), 80));
        out.cells.push_back(std::move(cells));
        out.records.push_back(record);
    }
    return out;
}

// For example, a 50-byte ASCII value becomes its first 40 bytes plus "…". floor_char_boundary
// moves the cut back, so a multi-byte character is not split.
std::string collection_cell_text(const Json* value) {
    std::string text = value_to_text(value);
    if (text.size() <= kCellBytes) return text;
    text.resize(ordyn_velk::utf8::floor_char_boundary(text, kCellBytes));
    return text + "\u2026";
}

std::string schema_field_flags(const Json& definition) {
    std::string out;
    if (!definition.is_object()) return out;
    // Each entry pairs a definition key with the word shown for it. Only a boolean true counts, so
    // {"required": true, "unique": "yes", "index": true} gives "required, indexed".
    const std::pair<const char*, const char*> flags[] = {
        {"required", "required"}, {"unique", "unique"}, {"index", "indexed"}};
    for (const auto& [key, word] : flags) {
        auto it = definition.find(key);
        if (it == definition.end() || !it->is_boolean() || !it->get<bool>()) continue;
        if (!out.empty()) out += ", ";
        out += word;
    }
    return out;
}

const Json* schema_fields(const Json& schema) {
    const Json* root = &schema;
    if (schema.is_object())
        if (auto it = schema.find("schema"); it != schema.end()) root = &*it;
    if (!root->is_object()) return nullptr;
    auto it = root->find("fields");
    if (it == root->end() || !it->is_object()) return nullptr;
    return &*it;
}

std::vector<std::string> browse_columns(const std::optional<Json>& schema, const Json& page) {
    std::vector<std::string> out;
    const Json* source = nullptr;
    // Once any schema is known, it decides the columns alone. A schema with no fields gives no
    // columns, even when the records have keys.
    if (schema) {
        source = schema_fields(*schema);
    } else if (page.is_array() && !page.empty() && page.front().is_object()) {
        // Without a schema only the first record's keys are used, so keys that appear only in
        // later records get no column.
        source = &page.front();
    }
    if (source)
        for (auto it = source->begin(); it != source->end(); ++it)
            out.push_back(it.key());
    // Sorted so the columns come in byte order, whichever source they came from.
    std::sort(out.begin(), out.end());
    return out;
}

void collections_tab(WindowState& app) {
    const std::uint64_t limit = page_size(app);
    add_form(app);
    kit::space(8);

    const auto& lists = read_rows(app.shared, app.tabs.get<CollectionsTabState>().lists,
                                  &app::SharedState::collections_info,
                                  [](const Json& info) { return parse_collection_lists(info); });
    // The schema arrives apart from the page and may replace its columns.
    if (app.tabs.get<CollectionsTabState>().record_page_schema !=
        app.tabs.get<CollectionsTabState>().collection_schema) {
        app.tabs.get<CollectionsTabState>().record_page_schema =
            app.tabs.get<CollectionsTabState>().collection_schema;
        // Giving the cached page a version the shared answer will not match makes read_rows parse
        // the page again, this time with the newly arrived schema.
        app.tabs.get<CollectionsTabState>().record_page.version =
            std::numeric_limits<std::uint64_t>::max();
    }
    const auto& page = read_rows(
        app.shared, app.tabs.get<CollectionsTabState>().record_page,
        &app::SharedState::collection_page, [&](const Json& answer) {
            // The parser reads the current schema, so a page that arrives before its schema gets
            // columns from its first record.
            return parse_record_page(app.tabs.get<CollectionsTabState>().collection_schema, answer);
        });
    // The panel already scrolls: the lists and the browser take their own
    // id scope rather than a nested scroll area.
    ImGui::PushID("coll_body");
    if (lists) collection_lists(app, *lists, limit);
    if (!app.tabs.get<CollectionsTabState>().browse_name.empty()) browser(app, page, limit);
    ImGui::PopID();
    // Drawn outside the "coll_body" id scope because it is a separate window, not part of the
    // tab's body.
    record_detail(app);
}

}  // namespace ordyn_gui::screens
