#pragma once
// Manage window tabs: Sessions, Backends, Migration.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

void sessions_tab(WindowState& app);
void backends_tab(WindowState& app);
void migration_tab(WindowState& app);

// ---- Sessions: where an exported customer session is written ----

// "ordyn-session-{agent8}-{customer8}-{YYYYmmddTHHMMSS}.{ext}" in local time;
// characters that would leave the folder become "_".
std::string session_export_file_name(std::string_view agent_id, std::string_view customer_id,
                                     std::chrono::system_clock::time_point now,
                                     std::string_view extension);
// That name in ~/Downloads (the temporary folder when there is no home).
std::string session_export_path(
    std::string_view agent_id, std::string_view customer_id, std::string_view extension,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// ---- Migration ----

// The tools the Migration tab runs, in menu order; the last one manages
// environment variables.
extern const std::array<std::string_view, 9> migration_tools;

}  // namespace ordyn_gui::screens
