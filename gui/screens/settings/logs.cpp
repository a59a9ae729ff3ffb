/*
 * Draws the log panel: a header with a filter box, a clear-filter button and a Clear button, then
 * a scrolling list of the newest entries, newest at the bottom. Each frame logs_panel compares the
 * shared log's version with its cached one and takes a new snapshot under the lock only when that
 * version moved. It re-runs the filter only when the snapshot or the filter text changed, and
 * stores the indices of the kept entries in app.logs_view. A list clipper then lays out only the
 * visible kept rows through log_row, which uses log_line to keep every row one line high and shows
 * the full text in a tooltip.
 */
#include "screens/settings/logs.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "components/badges.hpp"
#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

// Only the newest 1000 entries are ever filtered or drawn: with 1500 entries, indices 500 to 1499
// are considered.
constexpr std::size_t kShownEntries = 1000;

// ASCII only: every byte outside A-Z passes through unchanged, including each byte of a multi-byte
// UTF-8 character, so lowering never alters a UTF-8 sequence.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The needle must already be lower-cased, because only the text side is lowered in the comparison.
// A needle longer than the text fails at once, without searching.
bool contains_ignoring_ascii_case(std::string_view text, std::string_view lowered) {
    if (lowered.size() > text.size()) return false;
    const auto it = std::search(text.begin(), text.end(), lowered.begin(), lowered.end(),
                                [](char a, char b) { return lower(a) == b; });
    return it != text.end();
}

// Warn and Error get their own tones; Info and any other level fall through to the Info tone.
kit::BadgeTone level_tone(app::AppLogLevel level) {
    switch (level) {
        case app::AppLogLevel::Warn:
            return kit::BadgeTone::Warning;
        case app::AppLogLevel::Error:
            return kit::BadgeTone::Error;
        default:
            return kit::BadgeTone::Info;
    }
}

// The colour at a tenth of its opacity. (Scaling every channel of a
// premultiplied colour by 0.1 is this; ImGui colours carry straight alpha,
// so only the alpha is scaled.)
ImU32 tenth(ImU32 c) {
    // Extracts the 8-bit alpha, divides it with integer truncation and puts it back with the
    // colour channels untouched: 255 becomes 25, and any alpha under 10 becomes 0.
    const ImU32 alpha = ((c >> IM_COL32_A_SHIFT) & 0xFF) / 10;
    return (c & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
}

// The whole message while a row is hovered, within reason: an error body
// can be a whole web page.
constexpr std::size_t kTooltipLines = 40;
// Applied after the 40-line cap: the collected lines are then shortened to this length through the
// UTF-8 elide helper.
constexpr std::size_t kTooltipChars = 4000;
constexpr float kTooltipWidth = 640.0f;

void whole_message_tooltip(std::string_view message) {
    std::string shown;
    std::size_t lines = 0, at = 0;
    // Copies whole lines, each with its newline, until 40 are taken; `at` ends at the start of the
    // first line left out, or at the end of the message.
    while (at < message.size() && lines < kTooltipLines) {
        const std::size_t end = message.find('\n', at);
        shown.append(message.substr(at, end == std::string_view::npos ? end : end + 1 - at));
        at = end == std::string_view::npos ? message.size() : end + 1;
        ++lines;
    }
    // Taken before elision because it records whether lines were dropped, not characters; the
    // ellipsis line is appended after elision so that it is not cut away.
    const bool cut_lines = at < message.size();
    shown = ordyn_velk::utf8::elide(shown, kTooltipChars);
    if (cut_lines) shown += "\n\u2026";
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(kTooltipWidth);
    kit::text_wrapped(shown, kit::text_scale::detail, 0, kit::FontFace::Mono);
    kit::record_last_item("log_entry_whole", shown);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// One line per entry, so that every row has the same height and the
// clipper can reach them all; a longer message shows its first line, how
// many more there are, and the whole text on hover.
void log_row(const app::AppLogEntry& entry, std::size_t index) {
    const kit::Palette& pal = kit::palette();
    kit::FrameStyle style;
    // Stripes follow the row's position among the shown rows, not the entry's position in the log,
    // so filtering keeps the alternation even.
    style.fill = log_row_fill(index, pal.outline);
    style.margin = {0, 0, 1, 1};
    const LogLine line = log_line(entry.message);
    // The shown-row index scopes the ImGui ids of the row's widgets, so identical messages on two
    // rows do not clash.
    ImGui::PushID(static_cast<int>(index));
    const ImRect rect = kit::framed(style, kit::FrameWidth::fill(), [&] {
        kit::Row row("log_row");
        row.item([&] {
            kit::text(entry.time, kit::text_scale::detail, pal.text_dim, kit::FontFace::Mono);
        });
        row.item([&] {
            kit::badge({.text = log_level_name(entry.level),
                        .tone = level_tone(entry.level),
                        .small = true});
        });
        row.item([&] {
            label(fmt::format("log_entry_{}", index), line.first, kit::text_scale::detail, 0,
                  kit::FontFace::Mono);
        });
        if (line.more_lines > 0) {
            row.item([&] {
                label(fmt::format("log_more_{}", index),
                      fmt::format("(+{} more {})", line.more_lines,
                                  line.more_lines == 1 ? "line" : "lines"),
                      kit::text_scale::detail, pal.text_dim);
            });
        }
    });
    // The tooltip is offered only for multi-line messages, and only while the mouse is inside this
    // row's framed rectangle in the hovered window.
    if (line.more_lines > 0 && ImGui::IsWindowHovered() &&
        ImGui::IsMouseHoveringRect(rect.Min, rect.Max)) {
        whole_message_tooltip(entry.message);
    }
    ImGui::PopID();
}

}  // namespace

ImU32 log_row_fill(std::size_t index, ImU32 outline) {
    // Even rows get 0, a fully transparent colour; odd rows get the outline at a tenth of its
    // alpha.
    return index % 2 == 0 ? 0 : tenth(outline);
}

std::string_view log_level_name(app::AppLogLevel level) {
    switch (level) {
        case app::AppLogLevel::Warn:
            return "WARN";
        case app::AppLogLevel::Error:
            return "ERROR";
        default:
            return "INFO";
    }
}

LogLine log_line(std::string_view message) {
    LogLine out;
    const std::size_t end = message.find('\n');
    out.first = message.substr(0, end);
    // Drops one trailing carriage return, so CRLF text shows no stray character.
    if (!out.first.empty() && out.first.back() == '\r') out.first.remove_suffix(1);
    if (end == std::string_view::npos) return out;
    // A final line end opens no line of its own.
    std::string_view rest = message.substr(end + 1);
    // Counts the remaining lines: "a\nb\nc" gives first "a" and 2 more, while "a\nb\n" gives 1
    // more, since the loop stops once nothing follows the final newline.
    while (!rest.empty()) {
        ++out.more_lines;
        const std::size_t next = rest.find('\n');
        if (next == std::string_view::npos) break;
        rest.remove_prefix(next + 1);
    }
    return out;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}

// The level name is matched too, so a filter of "warn" keeps every Warn entry whatever its message
// says.
bool log_entry_matches(const app::AppLogEntry& entry, std::string_view lowered_filter) {
    return lowered_filter.empty() || contains_ignoring_ascii_case(entry.message, lowered_filter) ||
           contains_ignoring_ascii_case(log_level_name(entry.level), lowered_filter);
}

void logs_panel(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    {
        kit::Row header("logs_header");
        header.item(
            [&] { kit::text("Logs", kit::kDefaultTextSize, pal.text, kit::FontFace::Bold); });
        header.item([&] { text_edit("logs_filter", "filter…", app.logs_filter, 200); });
        if (!app.logs_filter.empty()) {
            header.item([&] {
                if (kit::button("✕##logs_filter_clear", kit::ButtonVariant::Ghost,
                                kit::ButtonSize::Small)) {
                    app.logs_filter.clear();
                }
            });
        }
        header.item([&] {
            if (kit::button("Clear##logs", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
                app::expect_lock(app.shared)->logs.clear();
            }
        });
    }
    kit::space(2);

    WindowState::LogsView& view = app.logs_view;
    bool changed = false;
    {
        // The lock covers only the version check and the snapshot copy; filtering and drawing
        // below work on the snapshot without holding it.
        auto s = app::expect_lock(app.shared);
        if (view.version != s->logs.version()) {
            view.entries = s->logs.snapshot();
            view.version = s->logs.version();
            changed = true;
        }
    }
    // Re-filters when the snapshot was replaced or the filter text differs from the one last used,
    // so each edit costs one pass and idle frames cost none.
    if (changed || view.filter != app.logs_filter) {
        view.filter = app.logs_filter;
        const std::string lowered = lower_ascii(view.filter);
        const auto& entries = *view.entries;
        const std::size_t from =
            entries.size() > kShownEntries ? entries.size() - kShownEntries : 0;
        // The size of the window searched, which the match line reports as its denominator, e.g.
        // "12 of 1000 entries match".
        view.considered = entries.size() - from;
        view.kept.clear();
        for (std::size_t i = from; i < entries.size(); ++i) {
            // kept holds indices into the snapshot in log order, so the newest match is drawn
            // last.
            if (log_entry_matches(entries[i], lowered)) view.kept.push_back(i);
        }
    }
    const auto& entries = *view.entries;
    if (!view.filter.empty()) {
        label("logs_match_count",
              fmt::format("{} of {} entries match", view.kept.size(), view.considered),
              kit::text_scale::detail, pal.text_dim);
        kit::space(2);
    }

    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild("logs_scroll", ImVec2(0, 0), false);
    // Only the rows in view are laid out; every row is one line high.
    ImGuiListClipper clipper;
    // The clipper counts only kept entries, so filtered-out ones cost nothing; it relies on every
    // row having the same height.
    clipper.Begin(static_cast<int>(view.kept.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto row = static_cast<std::size_t>(i);
            log_row(entries[view.kept[row]], row);
        }
    }
    clipper.End();
    // Stay at the bottom while the user has not scrolled up.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace ordyn_gui::screens
