/*
 * Draws the body of the bottom logs panel. The header has a filter field, a button that clears the
 * filter and Clear, which empties the shared log. At most the newest 1000 entries are copied out
 * under the lock. These are matched against the lower-cased filter, and only the rows in view are
 * laid out through ImGuiListClipper, with every other row tinted. The same filter helpers are
 * exported, so the matching can be used outside the panel.
 */
#include "screens/logs.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "components/badges.hpp"
#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

// For example, with 2500 entries in the log, copying starts at index 1500.
constexpr std::size_t kShownEntries = 1000;

// Only A-Z change; every other byte, including each byte of a multibyte UTF-8 character, is kept.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is lowered while it is searched; `lowered` must already be lower case. An empty
// needle on empty text returns false, which is why log_entry_matches tests for an empty filter
// first.
bool contains_ignoring_ascii_case(std::string_view text, std::string_view lowered) {
    if (lowered.size() > text.size()) return false;
    const auto it = std::search(text.begin(), text.end(), lowered.begin(), lowered.end(),
                                [](char a, char b) { return lower(a) == b; });
    return it != text.end();
}

// Any level other than Warn and Error gets the Info tone.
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
    // With the alpha at 0xFF, this gives 255/10 = 25; the RGB bits stay as they are.
    const ImU32 alpha = ((c >> IM_COL32_A_SHIFT) & 0xFF) / 10;
    return (c & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
}

void log_row(const app::AppLogEntry& entry, std::size_t index) {
    const kit::Palette& pal = kit::palette();
    kit::FrameStyle style;
    // `index` is the row's position among the kept entries, not in the log, so the stripes still
    // alternate after filtering.
    style.fill = log_row_fill(index, pal.outline);
    style.margin = {0, 0, 1, 1};
    // The index scopes the row's widget ids, so rows with the same content do not share ids.
    ImGui::PushID(static_cast<int>(index));
    kit::framed(style, kit::FrameWidth::fill(), [&] {
        kit::Row row("log_row");
        row.item([&] { kit::text(entry.time, 9, pal.text_dim, kit::FontFace::Mono); });
        row.item([&] {
            kit::badge({.text = log_level_name(entry.level),
                        .tone = level_tone(entry.level),
                        .small = true});
        });
        row.item([&] {
            label(fmt::format("log_entry_{}", index), entry.message, 9, 0, kit::FontFace::Mono);
        });
    });
    ImGui::PopID();
}

}  // namespace

ImU32 log_row_fill(std::size_t index, ImU32 outline) {
    // Even rows get no fill (0); odd rows get the outline colour at a tenth of its alpha.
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

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}

// Level names are upper case, so a filter "warn" matches "WARN" because the text side is lowered
// during the search.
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
        // The clear-filter button shows only while the filter holds text.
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
                // The log is emptied under the lock before the copy below is taken, so the same
                // frame already draws no rows.
                app::expect_lock(app.shared)->logs.clear();
            }
        });
    }
    kit::space(2);

    // The lock is released before layout. `kept` points into this vector, so the vector must not
    // grow or be reassigned after the pointers are taken.
    std::vector<app::AppLogEntry> entries;
    {
        auto s = app::expect_lock(app.shared);
        const std::size_t from =
            s->logs.size() > kShownEntries ? s->logs.size() - kShownEntries : 0;
        entries.assign(s->logs.begin() + static_cast<std::ptrdiff_t>(from), s->logs.end());
    }
    const std::string lowered = lower_ascii(app.logs_filter);
    std::vector<const app::AppLogEntry*> kept;
    kept.reserve(entries.size());
    for (const auto& e : entries) {
        if (log_entry_matches(e, lowered)) kept.push_back(&e);
    }
    // The count is shown only while a filter is set. It counts against the shown entries, for
    // example "3 of 1000 entries match", not against the whole log.
    if (!lowered.empty()) {
        label("logs_match_count",
              fmt::format("{} of {} entries match", kept.size(), entries.size()), 9, pal.text_dim);
        kit::space(2);
    }

    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild("logs_scroll", ImVec2(0, 0), false);
    // Only the rows in view are laid out; all rows are one line high.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(kept.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
            log_row(*kept[static_cast<std::size_t>(i)], static_cast<std::size_t>(i));
    }
    clipper.End();
    // Stay at the bottom while the user has not scrolled up.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace ordyn_gui::screens
