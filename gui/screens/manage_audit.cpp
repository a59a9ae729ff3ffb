// The Manage window's Audit tab: who changed which agent, trigger or
// webhook, filtered by target type, action and target id.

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

// Returns the member only when `entry` is an object and the member is a string. Any other type
// falls back, so a numeric target_id of 42 shows as "?".
std::string text_or(const Json& entry, const char* key, std::string_view fallback) {
    if (entry.is_object()) {
        if (auto it = entry.find(key); it != entry.end() && it->is_string()) return *it;
    }
    return std::string(fallback);
}

// The byte length of the first `n` characters of `text`.
std::size_t char_prefix_bytes(std::string_view text, std::size_t n) {
    // Counts UTF-8 lead bytes (those not of the form 10xxxxxx) and returns the index where
    // character number `n` starts. For "héllo" with n = 2, 'h' and the 'é' lead byte are counted,
    // the continuation byte is skipped, and 3 is returned. Shorter text gives its full size.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == n) return i;
            ++chars;
        }
    }
    return text.size();
}

// Exact, case-sensitive matches; any other action gets the muted tone.
kit::BadgeTone action_tone(std::string_view action) {
    if (action == "create") return kit::BadgeTone::Success;
    if (action == "delete") return kit::BadgeTone::Error;
    if (action == "update") return kit::BadgeTone::Info;
    return kit::BadgeTone::Muted;
}

// A blank or all-space filter field becomes no value, which makes the load match any value for it.
std::optional<std::string> filter_value(const std::string& buffer) {
    const std::string_view v = trim(buffer);
    return v.empty() ? std::nullopt : std::optional<std::string>(v);
}

// `id + 2` skips the leading "##", so the item is recorded as, for example, "audit_filter_action";
// every id passed in must start with those two characters.
void filter_field(const char* id, const char* hint, float width, std::string& value) {
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint(id, hint, &value);
    kit::record_last_item(id + 2, hint);
}

// The card id joins the first 8 characters of the target and the first 20 of the timestamp, cut on
// character boundaries so that no UTF-8 sequence is split. The caller's PushID(i) tells apart
// entries whose ids collide.
void audit_card(const Json& entry) {
    const kit::Palette& pal = kit::palette();
    const std::string action = text_or(entry, "action", "?");
    const std::string type = text_or(entry, "target_type", "?");
    const std::string target = text_or(entry, "target_id", "?");
    const std::string created = text_or(entry, "created_at", "?");
    const std::string id =
        fmt::format("audit_{}_{}", target.substr(0, char_prefix_bytes(target, 8)),
                    created.substr(0, char_prefix_bytes(created, 20)));
    kit::card({.id = id, .hoverable = true}, [&] {
        kit::Row row(id + "_row", kit::RowOptions{.wrap = true});
        row.item([&] { kit::badge({.text = action, .tone = action_tone(action)}); });
        row.item([&] { kit::text(type, kit::kDefaultTextSize, pal.text, kit::FontFace::Bold); });
        row.item([&] { kit::text(target, 11, pal.text_muted); });
        row.item_right([&] { kit::text(created, 9, pal.text_dim); });
        row.end();
        // Changes are shown only when they are a string, shortened to 200 characters.
        if (entry.is_object()) {
            if (auto it = entry.find("changes"); it != entry.end() && it->is_string()) {
                const std::string line = cut_chars(it->get<std::string>(), 200);
                kit::text_wrapped(line, 9, pal.text_dim);
                kit::record_last_item(id + "_changes", line);
            }
        }
    });
}

}  // namespace

// Text of at most `max_chars` characters comes back whole; longer text is cut and gets "…", so
// "abcd" with 2 gives "ab…".
std::string cut_chars(std::string_view text, std::size_t max_chars) {
    const std::size_t bytes = char_prefix_bytes(text, max_chars);
    if (bytes >= text.size()) return std::string(text);
    return std::string(text.substr(0, bytes)) + "\u2026";
}

void audit_tab(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::card({.id = "audit_filter"}, [&] {
        kit::text_wrapped("Filter the audit log. Empty fields mean \"any\".", 11, pal.text_muted);
        kit::space(2);
        bool apply = false, clear = false;
        // Wraps: the window is narrower than the three fields and buttons.
        kit::Row row("audit_filter_row", kit::RowOptions{.wrap = true});
        row.item([&] {
            filter_field("##audit_filter_target_type", "target_type (agent, trigger, webhook, ...)",
                         220, app.audit_filter_target_type);
        });
        row.item([&] {
            filter_field("##audit_filter_action", "action (create, update, delete, ...)", 180,
                         app.audit_filter_action);
        });
        row.item([&] {
            filter_field("##audit_filter_target_id", "target_id", 160, app.audit_filter_target_id);
        });
        row.item([&] {
            apply =
                kit::button("Apply##audit", kit::ButtonVariant::Primary, kit::ButtonSize::Small);
        });
        row.item([&] {
            clear =
                kit::button("Clear##audit", kit::ButtonVariant::Secondary, kit::ButtonSize::Small);
        });
        row.end();
        if (apply) {
            // The command takes target_type, target_id and action in that order, which is not the
            // order of the fields on screen.
            app.send(cmd::LoadAuditLogFiltered{filter_value(app.audit_filter_target_type),
                                               filter_value(app.audit_filter_target_id),
                                               filter_value(app.audit_filter_action)});
        } else if (clear) {
            app.audit_filter_target_type.clear();
            app.audit_filter_action.clear();
            app.audit_filter_target_id.clear();
            app.send(cmd::LoadAuditLog{});
        }
    });
    kit::space(8);

    std::optional<Json> log;
    {
        // The log is copied while the lock is held, so the cards below are drawn without holding
        // it.
        auto s = app::expect_lock(app.shared);
        log = s->audit_log;
    }
    const Json* items = nullptr;
    if (log && log->is_object()) {
        // Only a non-empty "items" array counts as entries; anything else shows the no-match line.
        if (auto it = log->find("items"); it != log->end() && it->is_array() && !it->empty()) {
            items = &*it;
        }
    }
    if (!items) {
        kit::text("No audit entries match the current filter.", 11, pal.text_dim);
        return;
    }
    for (std::size_t i = 0; i < items->size(); ++i) {
        // The index scopes each card's ImGui ids, so entries with the same id prefix do not clash.
        ImGui::PushID(static_cast<int>(i));
        audit_card((*items)[i]);
        ImGui::PopID();
    }
}

}  // namespace ordyn_gui::screens
