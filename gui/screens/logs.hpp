#pragma once
// The body of the bottom logs panel: a filter, "Clear", and the newest
// entries of the interface's log, newest at the bottom.

#include <string>
#include <string_view>

#include "app/shared_records.hpp"

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void logs_panel(app::App& app);

// "INFO", "WARN" or "ERROR".
std::string_view log_level_name(app::AppLogLevel level);

// The filter with A-Z turned into a-z, nothing else changed.
std::string lower_ascii(std::string_view text);

// An entry is kept when the filter is empty, or its message or its level
// name contains the (already lower-cased) filter, ASCII case ignored.
bool log_entry_matches(const app::AppLogEntry& entry, std::string_view lowered_filter);

}  // namespace ordyn_gui::screens
