#pragma once
// The body of the bottom logs panel: a filter, "Clear", and the newest
// entries of the interface's log, newest at the bottom.

#include <cstddef>
#include <string>
#include <string_view>

#include <imgui.h>

#include "model/shared_records.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

void logs_panel(WindowState& app);

// The fill of the row at `index` among the shown rows: none for even
// rows, the outline colour at 10 % opacity for odd ones.
ImU32 log_row_fill(std::size_t index, ImU32 outline);

// How a message shows in its one-line row: its first line (without a
// carriage return) and the number of lines after it.
struct LogLine {
    std::string_view first;
    std::size_t more_lines = 0;
};
LogLine log_line(std::string_view message);

// "INFO", "WARN" or "ERROR".
std::string_view log_level_name(app::AppLogLevel level);

// The filter with A-Z turned into a-z, nothing else changed.
std::string lower_ascii(std::string_view text);

// An entry is kept when the filter is empty, or its message or its level
// name contains the (already lower-cased) filter, ASCII case ignored.
bool log_entry_matches(const app::AppLogEntry& entry, std::string_view lowered_filter);

}  // namespace ordyn_gui::screens
