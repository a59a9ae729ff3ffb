#pragma once
// Manage window tabs: Sessions, Orchestrations, Backends, Migration.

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
void orchestrations_tab(WindowState& app);
void backends_tab(WindowState& app);
void migration_tab(WindowState& app);

// ---- Orchestrations: one sub-agent turn of a trace tree, as shown ----

struct TraceRow {
    std::string agent_id;
    std::int64_t call_depth = 0;
    std::uint64_t tokens = 0;
    std::uint64_t cost_micros = 0;
    std::string turn_at;
    bool success = false;
    std::string tools;  // empty: no tools line
};

// A decimal integer with an optional sign ("+" only for unsigned); anything
// else, or an overflow, gives 0.
std::int64_t parse_signed(std::string_view text);
std::uint64_t parse_unsigned(std::string_view text);
// A JSON array of names joined with ", "; otherwise the text without its
// surrounding spaces and brackets.
std::string tools_text(std::string_view text);
TraceRow trace_row(const nlohmann::json& element);
// The "traces" of a tree answer as rows fit to draw.
std::vector<TraceRow> parse_traces(const nlohmann::json& tree);
// "tokens=… cost=$0.001500 depth=… @ …".
std::string trace_meta_line(const TraceRow& row);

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
