/*
 * Renders a message's tool calls as cards. group_tool_calls walks the calls in order. It folds two
 * or more identical failures of a tool, followed by successes of the same tool, into one group
 * when both runs have the same parameter signature; every other call becomes a single entry.
 * tool_calls_view draws groups with tool_group_card and single calls with tool_status_row. A
 * status row shows a header of badges, a key/value grid of the parameters and a summary that can
 * be expanded. The expanded flags live in ImGui's state storage under ids built from the message
 * and call index, so they last across frames.
 */
#include "components/chat/tool_call.hpp"

#include <algorithm>
#include <string>

#include "components/icons.hpp"
#include "components/json_views.hpp"
#include "components/layout.hpp"
#include "components/layout_detail.hpp"
#include "components/theme.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components::chat {

namespace {

// Marks a call the server ran; tool_display_name strips it.
constexpr std::string_view kServerPrefix = "ordyn:";
// Summary characters shown before "show more".
constexpr std::size_t kSummaryChars = 120;
// Characters of a string parameter shown before it is cut.
constexpr std::size_t kStringChars = 40;
// Characters shown for each array item in a preview.
constexpr std::size_t kArrayItemChars = 20;
// Array items shown before a +N count.
constexpr std::size_t kArrayItems = 5;
// The widest a card grows, even in a wider window.
constexpr float kCardMaxWidth = 400.0f;

// Two-space indented JSON; invalid text in strings is replaced, not fatal.
std::string pretty_json(const Json& v) {
    return v.dump(2, ' ', false, Json::error_handler_t::replace);
}

// a's own status is not checked here; group_tool_calls checks it before calling.
bool same_failure(const ToolCallEntry& a, const ToolCallEntry& b) {
    return b.status == ToolCallStatus::Failed && b.summary && b.name == a.name &&
           *b.summary == *a.summary;
}

// A flag of the current window's toolkit memory.
bool stored_flag(const std::string& id) {
    // The key is hashed within the current ID stack, so the PushID calls around each card keep its
    // flags apart from other cards'.
    return ImGui::GetStateStorage()->GetBool(ImGui::GetID(id.c_str()), false);
}
void store_flag(const std::string& id, bool value) {
    ImGui::GetStateStorage()->SetBool(ImGui::GetID(id.c_str()), value);
}

// The small text button of the cards ("show more", "show attempts").
bool small_toggle(std::string_view label, const std::string& id) {
    detail::ButtonShape s;
    const std::string wid = "##" + id;
    s.id = wid;
    s.shown = label;
    s.font_size = 9;
    s.text = tool_call_colors().dim;
    s.rounding = 4;
    s.padding = {2, 1};
    s.expand_on_hover = false;
    s.hover_fill = ImGui::GetColorU32(ImGuiCol_ButtonHovered);
    // The registry gets the bare id and the label, without the ## prefix.
    s.registry_id = id;
    s.registry_label = label;
    return detail::draw_button(s);
}

void source_badge(bool server) {
    // Server calls get a muted badge and client calls an info badge.
    badge({.text = server ? "server" : "client",
           .tone = server ? BadgeTone::Muted : BadgeTone::Info,
           .small = true});
}

FrameStyle card_style() {
    const ToolCallColors c = tool_call_colors();
    FrameStyle s;
    s.fill = c.card_fill;
    s.stroke = {1.0f, c.card_stroke};
    s.rounding = 12;
    s.margin = {16, 16, 12, 12};
    return s;
}

// The card's content width: at most `width`, within what is available.
FrameWidth card_width(float width) {
    // With 300 available and width 400, the content width is min(400, 268) = 268. With 50
    // available it is held at 40.
    const float avail = ImGui::GetContentRegionAvail().x - 32.0f;
    return FrameWidth::exact(std::max(std::min(width, avail), 40.0f));
}

}  // namespace

// Returns the cut text only when something was cut. nullopt means the text already fits, which
// callers use to decide on a cut mark or a toggle.
std::optional<std::string> truncate_chars(std::string_view text, std::size_t n) {
    const std::string_view cut = ordyn_velk::utf8::first_chars(text, n);
    if (cut.size() == text.size()) return std::nullopt;
    return std::string(cut);
}

ToolDisplayName tool_display_name(std::string_view name) {
    // For example, "ordyn:search" becomes "search", marked as a server call.
    if (name.starts_with(kServerPrefix)) return {name.substr(kServerPrefix.size()), true};
    return {name, false};
}

// Describes what a run of calls touched. A string "collection" parameter stands for a call by its
// value, so repeated calls on one collection merge into one item. Other objects give their key
// list tagged with the call's position in the run, and anything else gives its position alone.
std::set<std::string> params_signature(std::span<const ToolCallEntry> calls) {
    std::set<std::string> out;
    for (std::size_t j = 0; j < calls.size(); ++j) {
        const auto& p = calls[j].params;
        if (p && p->is_object()) {
            const auto it = p->find("collection");
            if (it != p->end() && it->is_string()) {
                out.insert("collection:" + it->get<std::string>());
                continue;
            }
            std::string keys;
            for (auto k = p->begin(); k != p->end(); ++k) {
                if (!keys.empty()) keys += ',';
                keys += k.key();
            }
            // The position tag means two runs of such calls match only when they have the same
            // length and the same keys at each position.
            out.insert("keys:" + keys + "#" + std::to_string(j));
        } else {
            out.insert("idx:" + std::to_string(j));
        }
    }
    return out;
}

std::vector<ToolViewEntry> group_tool_calls(std::span<const ToolCallEntry> c) {
    std::vector<ToolViewEntry> out;
    const std::size_t n = c.size();
    std::size_t a = 0;
    while (a < n) {
        // Only a failed call that has a summary can start a group.
        if (c[a].status == ToolCallStatus::Failed && c[a].summary) {
            std::size_t j = a + 1;
            // j stops just past the run of failures identical to c[a].
            while (j < n && same_failure(c[a], c[j]))
                ++j;
            const std::size_t attempts = j - a;
            // A group needs at least two failures and at least one call after them.
            if (attempts >= 2 && j < n) {
                std::size_t b = j;
                // b stops just past the successes of the same tool that follow.
                while (b < n && c[b].name == c[a].name && c[b].status == ToolCallStatus::Succeeded)
                    ++b;
                // Both runs must have the same signature. For example, two failures on collection
                // x followed by one success on x give {first a, count 3, attempts 2}; a success on
                // collection y does not group.
                if (b > j && params_signature(c.subspan(a, j - a)) ==
                                 params_signature(c.subspan(j, b - j))) {
                    out.push_back({a, b - a, attempts, true});
                    a = b;
                    continue;
                }
            }
        }
        // Anything else stands alone, with no attempts.
        out.push_back({a, 1, 0, false});
        ++a;
    }
    return out;
}

ParamPreview param_preview(const Json& v) {
    using Kind = ParamPreview::Kind;
    ParamPreview p;
    switch (v.type()) {
        case Json::value_t::null:
        // A discarded value also shows as null.
        case Json::value_t::discarded:
            p.kind = Kind::Null;
            p.text = "null";
            break;
        case Json::value_t::boolean:
            p.kind = Kind::Bool;
            p.text = v.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            p.kind = Kind::Number;
            p.text = compact_json(v);
            break;
        case Json::value_t::string: {
            p.kind = Kind::String;
            const auto& s = v.get_ref<const std::string&>();
            // Strings longer than kStringChars are cut, with a cut mark inside the quotes and the
            // whole string as the tooltip.
            auto cut = truncate_chars(s, kStringChars);
            p.text = "\"" + (cut ? *cut + "\u2026" : s) + "\"";
            if (cut) p.tooltip = s;
            break;
        }
        case Json::value_t::array: {
            p.kind = Kind::Array;
            std::string items;
            // Shows at most kArrayItems items, each elided to kArrayItemChars; strings appear
            // without quotes and other values as compact JSON. Six items give the first five plus
            // ", +1", with the pretty JSON as the tooltip.
            for (std::size_t i = 0; i < v.size() && i < kArrayItems; ++i) {
                if (i > 0) items += ", ";
                const Json& e = v[i];
                items += ordyn_velk::utf8::elide(
                    e.is_string() ? e.get_ref<const std::string&>() : compact_json(e),
                    kArrayItemChars);
            }
            const std::string more =
                v.size() > kArrayItems ? ", +" + std::to_string(v.size() - kArrayItems) : "";
            p.text = "[" + items + more + "]";
            if (v.size() > kArrayItems) p.tooltip = pretty_json(v);
            break;
        }
        // Objects show only their key count, with the full JSON as the tooltip.
        default:  // object, binary
            p.kind = Kind::Object;
            p.text = "{" + std::to_string(v.size()) + " keys}";
            p.tooltip = pretty_json(v);
            break;
    }
    return p;
}

// Each theme lists seven colors. Only the first four differ between themes; the last three are
// shared.
ToolCallColors tool_call_colors() {
    switch (current_theme()) {
        case ThemeMode::Light:
            return {rgb(0xebe6f5), rgb(0xd2d7e1), rgb(0x8c96a5),
                    rgb(0x646e7d), COLOR_INFO,    from_premultiplied(59, 178, 102, 204),
                    COLOR_ERROR};
        case ThemeMode::Retro:
            return {IM_COL32(0, 40, 0, 180),
                    rgb(0x33ff33),
                    rgb(0x00b400),
                    rgb(0x24b324, 179),
                    COLOR_INFO,
                    from_premultiplied(59, 178, 102, 204),
                    COLOR_ERROR};
        // Any theme other than Light and Retro uses this set.
        default:
            return {rgb(0x231937), rgb(0x4a5568), rgb(0x646e82),
                    rgb(0xa3aab8), COLOR_INFO,    from_premultiplied(59, 178, 102, 204),
                    COLOR_ERROR};
    }
}

ToolStatusLook tool_status_look(ToolCallStatus status) {
    const Palette& pal = palette();
    switch (status) {
        case ToolCallStatus::Failed:
            return {icons::kXCircle, pal.error, BadgeTone::Error};
        case ToolCallStatus::Succeeded:
            return {icons::kCheck, pal.success, BadgeTone::Success};
        // Any status other than Failed and Succeeded shows as running.
        default:
            return {icons::kRunning, pal.warning, BadgeTone::Warning};
    }
}

ToolStatusLook tool_status_look(const ToolCallEntry& call) {
    // A succeeded call that reports a non-zero exit code is shown as a warning rather than a
    // success.
    if (failed_exit_status(call)) return {icons::kWarning, palette().warning, BadgeTone::Warning};
    return tool_status_look(call.status);
}

// Searches the raw summary text for the key instead of parsing JSON, so a summary that is not
// valid JSON can still be read. Only a succeeded shell_exec call with a summary is looked at.
std::optional<std::int64_t> failed_exit_status(const ToolCallEntry& call) {
    if (call.status != ToolCallStatus::Succeeded || !call.summary ||
        tool_display_name(call.name).name != "shell_exec")
        return std::nullopt;
    constexpr std::string_view kKey = "\"exit_code\"";
    const std::string_view s = *call.summary;
    for (std::size_t at = s.find(kKey); at != std::string_view::npos; at = s.find(kKey, at + 1)) {
        // A key quoted inside a string of the output is escaped: not this one.
        if (at > 0 && s[at - 1] == '\\') continue;
        std::size_t i = at + kKey.size();
        auto skip_space = [&] {
            while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
                ++i;
        };
        skip_space();
        // A match not followed by a colon (after any spaces) is plain text, so the search moves to
        // the next match.
        if (i >= s.size() || s[i] != ':') continue;
        ++i;
        skip_space();
        const bool negative = i < s.size() && s[i] == '-';
        if (negative) ++i;
        std::int64_t value = 0;
        std::size_t digits = 0;
        // Reads at most 12 digits, which keeps value within int64. For example, "exit_code": -2
        // gives -2. The first match with a colon decides the result; later matches are not looked
        // at.
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 12; ++i, ++digits)
            value = value * 10 + (s[i] - '0');
        if (digits == 0) return std::nullopt;  // null: a signal ended it
        if (negative) value = -value;
        // Exit code 0 is a real success, so no warning is shown.
        if (value == 0) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// Keys for the expanded flags in state storage and for the toggle's registry entry.
std::string expand_id(std::uint64_t message_index, std::size_t call_index) {
    return "tc_expand/" + std::to_string(message_index) + "/" + std::to_string(call_index);
}

// A group's key uses its first call's index.
std::string group_expand_id(std::uint64_t message_index, std::size_t first_call_index) {
    return "tc_collapse_expand/" + std::to_string(message_index) + "/" +
           std::to_string(first_call_index);
}

void tool_call_header(const char* glyph, ImU32 glyph_color, const ToolCallEntry& call,
                      BadgeTone tone) {
    const ToolDisplayName shown = tool_display_name(call.name);
    Row row("tc_header", RowOptions{.spacing = 6});
    row.item([&] { text(glyph, text_scale::label, glyph_color); });
    row.item([&] { badge({.text = shown.name, .tone = tone, .small = true}); });
    row.item([&] { source_badge(shown.server); });
    // The exit badge appears only when failed_exit_status finds a non-zero code.
    if (const auto exit = failed_exit_status(call)) {
        row.item([&] {
            badge({.text = "exit " + std::to_string(*exit),
                   .tone = BadgeTone::Warning,
                   .small = true});
        });
    }
}

void tool_params_grid(const Json& params, std::uint64_t message_index, std::size_t call_index) {
    const ToolCallColors colors = tool_call_colors();
    const std::string grid_id =
        "tc_params/" + std::to_string(message_index) + "/" + std::to_string(call_index);
    ImGui::PushID(grid_id.c_str());
    // First pass: finds the widest key in the mono font, so every value starts in one column.
    float key_w = 0;
    for (auto it = params.begin(); it != params.end(); ++it) {
        key_w = std::max(key_w, text_size(it.key(), text_scale::detail, FontFace::Mono).x);
    }
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    // Rows are packed 1 pixel apart vertically, and the spacing is restored after the group.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, 1.0f));
    ImGui::BeginGroup();
    for (auto it = params.begin(); it != params.end(); ++it) {
        const float x = ImGui::GetCursorPosX();
        text(it.key(), text_scale::detail, colors.dim, FontFace::Mono);
        // Values start 8 pixels past the widest key, measured from the row's starting x.
        ImGui::SameLine(x + key_w + 8.0f, 0.0f);
        const ParamPreview p = param_preview(*it);
        switch (p.kind) {
            case ParamPreview::Kind::Bool:
                // true gets a success badge and false a muted one.
                badge({.text = p.text,
                       .tone = p.text == "true" ? BadgeTone::Success : BadgeTone::Muted,
                       .small = true});
                break;
            case ParamPreview::Kind::Number:
                text(p.text, text_scale::detail, colors.numbers, FontFace::Mono);
                break;
            case ParamPreview::Kind::String:
                text(p.text, text_scale::detail, colors.strings, FontFace::Mono);
                break;
            case ParamPreview::Kind::Null:
                text(p.text, text_scale::detail, colors.dim, FontFace::Mono);
                break;
            // Arrays and objects use the muted color.
            default:
                text(p.text, text_scale::detail, colors.muted, FontFace::Mono);
                break;
        }
        // IsItemHovered refers to the value just drawn, so the tooltip appears over the value, not
        // over the key.
        if (p.tooltip && ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 35.0f);
            text(*p.tooltip);
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void tool_status_row(const ToolCallEntry& call, std::uint64_t message_index, std::size_t call_index,
                     float width) {
    const ToolStatusLook look = tool_status_look(call);
    const ToolCallColors colors = tool_call_colors();
    ImGui::PushID(static_cast<int>(call_index));
    begin_frame(card_style(), card_width(width));
    tool_call_header(look.glyph, look.color, call, look.tone);
    // Params that are empty or not an object draw no grid.
    if (call.params && call.params->is_object() && !call.params->empty()) {
        space(2);
        tool_params_grid(*call.params, message_index, call_index);
    }
    if (call.summary) {
        space(2);
        const std::string id = expand_id(message_index, call_index);
        // Collapsed by default, because the flag reads false until it is toggled.
        const bool expanded = stored_flag(id);
        const auto short_text = truncate_chars(*call.summary, kSummaryChars);
        const ImU32 color =
            call.status == ToolCallStatus::Failed ? colors.failed_summary : colors.dim;
        // The full summary shows when nothing was cut or when expanded. Otherwise the first
        // kSummaryChars characters show with a cut mark.
        if (!short_text || expanded) {
            text_wrapped(*call.summary, text_scale::detail, color, FontFace::Mono);
        } else {
            text_wrapped(*short_text + "\u2026", text_scale::detail, color, FontFace::Mono);
        }
        // The toggle appears only when the summary was cut. Clicking flips the stored flag, which
        // takes effect in the next frame.
        if (short_text && small_toggle(expanded ? "show less" : "show more", id)) {
            store_flag(id, !expanded);
        }
    }
    end_frame();
    space(2);
    ImGui::PopID();
}

void tool_group_card(std::span<const ToolCallEntry> group, std::size_t attempts,
                     std::uint64_t message_index, std::size_t first_call_index, float width) {
    const ToolCallColors colors = tool_call_colors();
    const ToolDisplayName shown = tool_display_name(group.front().name);
    // batch counts the succeeded calls after the failures; 5 calls with 2 attempts gives 3.
    const std::size_t batch = group.size() - attempts;
    // The first index plus "group" keeps the group's ids apart from a single row drawn at the same
    // index.
    ImGui::PushID(static_cast<int>(first_call_index));
    ImGui::PushID("group");
    begin_frame(card_style(), card_width(width));
    {
        Row row("tc_group_header", RowOptions{.spacing = 6});
        row.item([&] {
            text(icons::kCheck, text_scale::label,
                 tool_status_look(ToolCallStatus::Succeeded).color);
        });
        row.item([&] {
            const std::string label = std::string(shown.name) + " \u00d7 " + std::to_string(batch);
            badge({.text = label, .tone = BadgeTone::Success, .small = true});
        });
        row.item([&] { source_badge(shown.server); });
        row.item([&] {
            const std::string retries = std::to_string(attempts) + " retries";
            badge({.text = retries, .tone = BadgeTone::Warning, .small = true});
        });
    }
    space(2);
    text_wrapped("Self-corrected after " + std::to_string(attempts) +
                     " failed attempt(s) \u2014 final batch succeeded.",
                 text_scale::detail, colors.dim, FontFace::Mono);
    const std::string id = group_expand_id(message_index, first_call_index);
    const bool expanded = stored_flag(id);
    if (small_toggle(expanded ? "hide attempts" : "show attempts", id)) store_flag(id, !expanded);
    if (expanded) {
        space(2);
        // When expanded, every call of the group, failures included, is drawn as its own row with
        // its real index, nested inside the group card.
        for (std::size_t i = 0; i < group.size(); ++i) {
            tool_status_row(group[i], message_index, first_call_index + i, width);
        }
    }
    end_frame();
    space(2);
    ImGui::PopID();
    ImGui::PopID();
}

void tool_calls_view(std::span<const ToolCallEntry> calls, std::uint64_t message_index) {
    // The card width is fixed once for all cards of the message, at most kCardMaxWidth.
    const float width = std::min(ImGui::GetContentRegionAvail().x, kCardMaxWidth);
    ImGui::PushID("tool_calls");
    for (const ToolViewEntry& e : group_tool_calls(calls)) {
        if (e.group) {
            tool_group_card(calls.subspan(e.first, e.count), e.attempts, message_index, e.first,
                            width);
        } else {
            tool_status_row(calls[e.first], message_index, e.first, width);
        }
    }
    ImGui::PopID();
}

}  // namespace ordyn_gui::components::chat
