#pragma once
// The Manage window's Sessions tab as one unit: the agent whose customers
// are listed, the rows read from the server's answers, the file an export
// goes to, and the tab's body.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/cached_rows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct SessionRow {
    std::string key;
    std::string customer_id;  // whole, for the requests; draw `customer_shown`
    std::string customer_shown;
    std::uint64_t message_count = 0;
    std::string last_activity;
};

struct TranscriptLine {
    std::size_t index = 0;  // in the whole transcript
    std::string role;
    std::string content;
};

std::vector<SessionRow> parse_sessions(const nlohmann::json& answer);
// The last `tail` messages; nullopt while there are none (still loading).
std::optional<std::vector<TranscriptLine>> parse_transcript(const nlohmann::json& answer,
                                                            std::size_t tail);

// The agent filter, the customer whose transcript is open, and the lists as
// last read from their caches.
struct SessionsTabState {
    std::string agent_id;
    std::optional<std::string> open_customer;
    Parsed<std::optional<std::vector<SessionRow>>> sessions;
    Parsed<std::optional<std::vector<TranscriptLine>>> transcript;
};

void sessions_tab(WindowState& app);

// ---- Where an exported customer session is written ----

// "ordyn-session-{agent8}-{customer8}-{YYYYmmddTHHMMSS}.{ext}" in local time;
// characters that would leave the folder become "_".
std::string session_export_file_name(std::string_view agent_id, std::string_view customer_id,
                                     std::chrono::system_clock::time_point now,
                                     std::string_view extension);
// That name in ~/Downloads (the temporary folder when there is no home).
std::string session_export_path(
    std::string_view agent_id, std::string_view customer_id, std::string_view extension,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace ordyn_gui::screens
