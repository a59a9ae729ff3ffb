// The lower half of the Config tab: the runtime configuration as a
// read-only grid (compact forms for nested values and for "k=v, k2=v2"
// strings), and the agent event webhooks with their add row. Values under
// secret-looking keys are never shown, not even on hover: "(set)" stands in
// their place.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/commands_workspace.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/config_keys.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_config.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::config_keys::is_secret_config_key;
using ordyn_velk::utf8::trim;
using Kind = ConfigRow::Kind;

namespace {

// Byte budget for a string value in the grid and in nested entries before it is elided.
constexpr std::size_t kStringBytes = 36;
// The only text shown for a hidden secret, in the grid, in nested entries and in key-value pairs.
constexpr const char* kSecretShown = "(set)";

// Indent -1 dumps on a single line. error_handler_t::replace replaces invalid UTF-8 instead of
// throwing, so a bad string cannot stop the grid from drawing.
std::string compact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A value under a secret-looking key that holds something (not null, not a
// flag, not an empty text) is shown as "(set)".
bool hides_value(std::string_view key, const Json& value) {
    // Example: under a secret-looking key, true stays visible as a bool and "" stays empty text.
    // "abc", 42, or an object all become "(set)".
    if (!is_secret_config_key(key)) return false;
    if (value.is_null() || value.is_boolean()) return false;
    return !(value.is_string() && value.get_ref<const std::string&>().empty());
}

// A nested value as its row shows it.
std::string nested_text(std::string_view key, const Json& value) {
    // The secret check runs first, so a hidden string never reaches elide_bytes or row_text.
    if (hides_value(key, value)) return kSecretShown;
    if (value.is_string()) {
        return row_text(
            ordyn_velk::utf8::elide_bytes(value.get_ref<const std::string&>(), kStringBytes));
    }
    return row_text(compact(value));
}

ConfigRow config_row(const std::string& key, const Json& value) {
    ConfigRow row;
    // The key as shown is cut to 200 by row_text. The untouched key is still used for the secret
    // test and for widget_key.
    row.key = row_text(key, 200);
    // Checked before the type switch, so a hidden value of any JSON type becomes Secret with
    // "(set)" as its only text and no hover.
    if (hides_value(key, value)) {
        row.kind = Kind::Secret;
        row.text = kSecretShown;
        return row;
    }
    switch (value.type()) {
        case Json::value_t::null:
        // Discarded values are drawn exactly like null.
        case Json::value_t::discarded:
            row.kind = Kind::Null;
            break;
        case Json::value_t::boolean:
            row.kind = Kind::Bool;
            row.flag = value.get<bool>();
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
        // Binary values are also dumped through compact and drawn as Number text.
        case Json::value_t::binary:
            row.kind = Kind::Number;
            row.text = compact(value);
            break;
        case Json::value_t::string: {
            const std::string& text = value.get_ref<const std::string&>();
            // Pair parsing comes first, so a string such as "read=allow, write=deny" becomes
            // KeyValues. Anything else falls through to plain Text.
            auto pairs = key_value_pairs(text);
            if (!pairs.empty()) {
                for (auto& [k, v] : pairs) {
                    // Each sub-key is tested for secrecy before it is shortened. A non-empty value
                    // under it becomes "(set)", while an empty one stays visible.
                    v = is_secret_config_key(k) && !v.empty() ? std::string(kSecretShown)
                                                              : row_text(v, 200);
                    k = row_text(k, 200);
                }
                row.kind = Kind::KeyValues;
                // Example: "read=allow, write=deny, exec=confirm" gives "read=allow (+2)".
                // key_value_pairs returns at least two pairs or none, so pairs[0] exists here.
                row.text =
                    fmt::format("{}={} (+{})", pairs[0].first, pairs[0].second, pairs.size() - 1);
                row.entries = std::move(pairs);
            } else {
                row.kind = Kind::Text;
                row.text = row_text(ordyn_velk::utf8::elide_bytes(text, kStringBytes));
                // A hover is kept only when elision or row_text changed the text, and it uses the
                // longer kRowTextChars limit.
                if (row.text != text) row.hover = row_text(text, kRowTextChars, true);
            }
            break;
        }
        case Json::value_t::array:
            // An empty array gets its own kind and is drawn as "[]" rather than as a collapsing
            // section.
            if (value.empty()) {
                row.kind = Kind::EmptyArray;
                break;
            }
            row.kind = Kind::Array;
            row.text = fmt::format("[{} items]", value.size());
            // String elements are shown without JSON quotes. Other elements are shown as
            // single-line JSON.
            for (const Json& element : value)
                row.lines.push_back(row_text(element.is_string()
                                                 ? element.get_ref<const std::string&>()
                                                 : compact(element)));
            break;
        case Json::value_t::object:
            row.kind = Kind::Object;
            // "{{" is fmt's escaped brace, so three keys give "{3 keys}".
            row.text = fmt::format("{{{} keys}}", value.size());
            for (auto it = value.begin(); it != value.end(); ++it)
                row.entries.emplace_back(row_text(it.key(), 200),
                                         nested_text(it.key(), it.value()));
            break;
    }
    return row;
}

void mono(std::string_view text, float size, ImU32 color) {
    kit::text(text, size, color, kit::FontFace::Mono);
}

// One line cut to the cell with an ellipsis; `whole` (the value before
// the row's text shortened it, when it did) shows while the pointer rests on
// it.
void mono_line(std::string_view text, std::string_view whole, float size, ImU32 color) {
    // Elided to the width left at the cursor in this frame, so the cut follows the cell width.
    const std::string shown =
        kit::elide_to_width(text, ImGui::GetContentRegionAvail().x, size, kit::FontFace::Mono);
    mono(shown, size, color);
    // The hover shows `whole` when given. Otherwise it shows the text before width elision.
    kit::whole_on_hover(shown, whole.empty() ? text : whole, kit::FontFace::Mono);
}

// A collapsing section, collapsed at first, whose open state is kept under
// "cfg_{key}". The label is drawn as data.
bool section(const ConfigRow& row, float size, ImU32 color) {
    const std::string id = "cfg_" + row.widget_key;
    // Passing begin and end pointers gives the id its exact length. Every path reaches the PopID
    // below.
    ImGui::PushID(id.data(), id.data() + id.size());
    bool open = false;
    std::string shown;
    {
        // The font scope covers both the measurement and the tree node, so the elided width is
        // measured in the font the label is drawn with.
        kit::FontScope font(size, kit::FontFace::Mono);
        // The arrow and its spacing come before the label.
        shown = kit::elide_to_width(
            row.text, ImGui::GetContentRegionAvail().x - ImGui::GetTreeNodeToLabelSpacing(), size,
            kit::FontFace::Mono);
        ImGui::PushStyleColor(ImGuiCol_Text, color);
        // The tree node's id is the fixed "section" inside the pushed cfg_ scope, so its open
        // state follows widget_key, not the label text.
        open = kit::im::tree_node_ex("section", ImGuiTreeNodeFlags_SpanAvailWidth, shown);
        ImGui::PopStyleColor();
    }
    // The hover and record use the full row.text, while the label shows the elided text.
    kit::whole_on_hover(shown, row.text, kit::FontFace::Mono);
    kit::record_last_item(id, shown);
    ImGui::PopID();
    // When this returns true, the caller must call ImGui::TreePop after drawing the contents.
    return open;
}

void value_cell(const ConfigRow& row) {
    const kit::Palette& pal = kit::palette();
    switch (row.kind) {
        case Kind::Null:
            mono("null", kit::text_scale::label, pal.text_dim);
            break;
        case Kind::Bool:
            kit::badge({.text = row.flag ? "true" : "false",
                        .tone = row.flag ? kit::BadgeTone::Success : kit::BadgeTone::Muted,
                        .small = true});
            break;
        case Kind::Number:
        // Secret rows have "(set)" as their text and no hover, so even the hover shows only
        // "(set)".
        case Kind::Secret:
        case Kind::Text:
            mono_line(row.text, row.hover, kit::text_scale::label, pal.text_muted);
            break;
        case Kind::EmptyArray:
            mono("[]", kit::text_scale::label, pal.text_dim);
            break;
        case Kind::Array:
            // TreePop runs only when the section reported open, matching the node that the tree
            // node call pushed.
            if (section(row, kit::text_scale::label, pal.text_muted)) {
                for (const std::string& line : row.lines)
                    mono_line(line, {}, kit::text_scale::detail, pal.text_muted);
                ImGui::TreePop();
            }
            break;
        case Kind::Object:
            if (section(row, kit::text_scale::label, pal.text_muted)) {
                for (std::size_t i = 0; i < row.entries.size(); ++i) {
                    const std::string& key = row.entries[i].first;
                    const std::string& text = row.entries[i].second;
                    // Each entry's row id comes from its index, so repeated keys still get
                    // distinct rows.
                    kit::Row line(fmt::format("cfg_entry_{}", i),
                                  kit::RowOptions{.spacing = 4, .wrap = true});
                    line.item([&] { mono(key + ":", kit::text_scale::detail, pal.text_dim); });
                    line.item([&] { mono(text, kit::text_scale::detail, pal.text_muted); });
                    line.end();
                }
                ImGui::TreePop();
            }
            break;
        case Kind::KeyValues:
            // KeyValues sections use the smaller detail size for their label, where Array and
            // Object use label size.
            if (section(row, kit::text_scale::detail, pal.text_muted)) {
                // The table id includes widget_key, so sub-grids of different rows do not share
                // ImGui table state.
                const std::string grid_id = "config_sub_" + row.widget_key;
                ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 1));
                if (ImGui::BeginTable(grid_id.c_str(), 2, ImGuiTableFlags_SizingFixedFit)) {
                    for (const auto& [key, value] : row.entries) {
                        ImGui::TableNextRow();
                        ImGui::TableNextColumn();
                        mono(key, kit::text_scale::detail, pal.text_muted);
                        ImGui::TableNextColumn();
                        kit::badge({.text = value, .tone = key_value_tone(value), .small = true});
                    }
                    ImGui::EndTable();
                }
                ImGui::PopStyleVar();
                ImGui::TreePop();
            }
            break;
    }
}

}  // namespace

// Example: "x = 1 , y=2" gives (x,1),(y,2). "a=1,b" skips "b", leaves one pair and so returns
// empty. "a=1" has no comma and returns empty at once.
std::vector<std::pair<std::string, std::string>> key_value_pairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (text.find('=') == std::string_view::npos || text.find(',') == std::string_view::npos) {
        return pairs;
    }
    std::size_t start = 0;
    // `<=` lets a trailing empty piece after a final comma be looked at. The loop ends through the
    // break once no further comma is found.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        const std::string_view piece = trim(text.substr(start, end - start));
        if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
            // Splits at the first '=', so "k=a=b" gives ("k", "a=b").
            pairs.emplace_back(trim(piece.substr(0, eq)), trim(piece.substr(eq + 1)));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (pairs.size() < 2) pairs.clear();
    return pairs;
}

kit::BadgeTone key_value_tone(std::string_view value) {
    // Exact, case-sensitive matches only. Any other value, such as "True" or "yes", falls to
    // Muted.
    if (value == "true" || value == "allow" || value == "enabled") return kit::BadgeTone::Success;
    if (value == "warn" || value == "confirm") return kit::BadgeTone::Warning;
    if (value == "deny" || value == "false" || value == "disabled") return kit::BadgeTone::Error;
    return kit::BadgeTone::Muted;
}

std::vector<ConfigRow> config_rows(const Json& config) {
    std::vector<ConfigRow> rows;
    // A non-object answer yields no rows.
    if (!config.is_object()) return rows;
    rows.reserve(config.size());
    RowKeys keys;
    for (auto it = config.begin(); it != config.end(); ++it) {
        rows.push_back(config_row(it.key(), it.value()));
        // Set after the push so the index passed is this row's own index, rows.size() - 1.
        rows.back().widget_key = keys.key(it.key(), rows.size() - 1);
    }
    return rows;
}

WebhookConfigList parse_webhook_configs(const Json& answer) {
    WebhookConfigList list;
    // Accepts either a bare array or an object with a "webhooks" array. Anything else is NotAList,
    // and the section then shows no list.
    const Json* items = answer.is_array() ? &answer : jr::array_member(answer, "webhooks");
    if (!items) {
        list.shape = WebhookConfigList::Shape::NotAList;
        return list;
    }
    list.shape = WebhookConfigList::Shape::List;
    for (const Json& item : *items) {
        WebhookConfigRow row;
        // url keeps the full text for the deletion, while url_shown is the row_text form that is
        // drawn.
        row.url = jr::string_or(item, "url", "?");
        row.url_shown = row_text(row.url);
        if (const Json* events = jr::array_member(item, "events")) {
            for (const Json& event : *events) {
                // Non-string events are skipped, and each kept event is cut to 80 by row_text.
                if (event.is_string())
                    row.events.push_back(row_text(event.get_ref<const std::string&>(), 80));
            }
        }
        list.rows.push_back(std::move(row));
    }
    return list;
}

void config_view_section(WindowState& app) {
    const ConfigView& view = app.tabs.get<ConfigTabState>().view.rows;
    // Until the first parse, three groups of two skeleton lines hold the grid's place.
    if (!view.loaded) {
        for (int i = 0; i < 3; ++i) {
            kit::skeleton_list(2);
            kit::space(4);
        }
        return;
    }
    // A loaded answer that is not an object draws nothing here.
    if (!view.is_object) return;
    kit::card({.id = "config_card"}, [&] {
        // A long key gives way before it pushes its value out of sight.
        const float key_room = ImGui::GetContentRegionAvail().x * 0.4f;
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 2));
        if (ImGui::BeginTable("config_grid", 2,
                              ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
            ImGui::TableSetupColumn("key", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
            for (const ConfigRow& row : view.rows) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                kit::text_elided(row.key, key_room, kit::text_scale::label,
                                 kit::legible(kit::COLOR_ACCENT), kit::FontFace::MonoBold);
                ImGui::TableNextColumn();
                // The scope keeps each row's value widgets, such as tree nodes and sub-grids,
                // apart from those of other rows.
                const kit::DataIdScope scope(row.widget_key);
                value_cell(row);
                kit::record_last_item("cfg_value_" + row.widget_key, row.text);
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    });
}

void agent_webhooks_section(WindowState& app) {
    ConfigTabState& tab = app.tabs.get<ConfigTabState>();
    const kit::Palette& pal = kit::palette();
    // read_rows refreshes the tab's Parsed list from the shared webhook-config answer and returns
    // the parsed rows.
    const WebhookConfigList& list =
        read_rows(app.shared, tab.webhook_list, &app::SharedState::webhook_configs,
                  [](const Json& answer) { return parse_webhook_configs(answer); });

    kit::space(12);
    kit::text("Agent event webhooks", kit::text_scale::body, pal.text, kit::FontFace::Bold);
    kit::text_wrapped(
        "Per-agent URL-only POST on chat-done / task / goal events. For HMAC-signed "
        "platform-event deliveries (trigger.fired, agent.tool.failed, customer.session.*) use the "
        "Webhooks tab.",
        kit::text_scale::detail, pal.text_dim);
    kit::space(4);

    // A failed load leaves the list absent; ask once per opening of the tab.
    if (list.shape == WebhookConfigList::Shape::NotLoaded && !tab.webhook_configs_asked) {
        tab.webhook_configs_asked = true;
        app.send(cmd::LoadWebhookConfigs{});
    }

    kit::card({.id = "webhook_add"}, [&] {
        const kit::RequiredField fields[] = {{"url", blank(tab.webhook_url)}};
        const bool ready = !fields[0].missing;
        bool add = false;
        kit::Row row("webhook_add_row", kit::RowOptions{.wrap = true});
        row.item([&] {
            manage_text_field("##webhook_config_url", "https://example.com/hook", 200,
                              tab.webhook_url);
        });
        row.item([&] {
            add = kit::button("Add##webhook_config", kit::ButtonVariant::Primary,
                              kit::ButtonSize::Small, ready && !tab.webhook_submission.sending);
        });
        row.end();
        if (!kit::required_fields_hint(fields)) {
            kit::record_last_item("webhook_config_required", *kit::required_fields_text(fields));
        }
        // The button's own enabled test is repeated here alongside the click.
        if (add && ready && !tab.webhook_submission.sending) {
            // Every webhook added from this row subscribes to the single event "all", with the
            // trimmed URL.
            app.send(cmd::AddWebhookConfig{Json{{"events", Json::array({"all"})},
                                                {"url", std::string(trim(tab.webhook_url))}}});
            tab.webhook_submission.sent();
        }
        refusal_line("webhook_config_refusal", tab.webhook_submission.refusal);
    });
    kit::space(4);

    // NotLoaded and NotAList both stop here, leaving only the add row.
    if (list.shape != WebhookConfigList::Shape::List) return;
    if (list.rows.empty()) {
        label("webhook_configs_empty", "No webhooks configured", kit::text_scale::label,
              pal.text_dim);
        return;
    }
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        const WebhookConfigRow& hook = list.rows[i];
        // Card ids come from the list index, so two hooks with the same URL still get separate
        // cards.
        const std::string card_id = fmt::format("webhook_{}", i);
        kit::card({.id = card_id}, [&] {
            kit::Row row(card_id + "_row", kit::RowOptions{.wrap = true});
            row.item([&] {
                kit::text_elided(hook.url_shown, kit::Row::wrap_line_width(),
                                 kit::text_scale::label, pal.text, kit::FontFace::Mono);
                kit::record_last_item(card_id + "_url", hook.url_shown);
            });
            for (const std::string& event : hook.events) {
                row.item([&] {
                    kit::badge({.text = event,
                                .tone = kit::BadgeTone::Muted,
                                .small = true,
                                .max_width = kit::Row::wrap_line_width()});
                });
            }
            row.item([&] {
                // Gives each card's trash button its own id, since the icon and label are the same
                // on every card.
                ImGui::PushID(card_id.c_str());
                if (kit::icon_button(kit::icons::kTrash, "Delete webhook",
                                     kit::ButtonVariant::Destructive)) {
                    // No command is sent here. The full URL and the index are stored in
                    // app.pending_confirm instead.
                    app.pending_confirm =
                        app::PendingConfirm{app::confirm::DeleteWebhookConfig{hook.url, i}};
                }
                kit::record_last_item(card_id + "_delete", "Delete webhook");
                ImGui::PopID();
            });
        });
        kit::space(2);
    }
}

}  // namespace ordyn_gui::screens
