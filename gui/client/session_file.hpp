#pragma once
// The saved session: what the application needs to reconnect at start-up
// without a new sign-in, in session.json beside the GUI settings.
//
// Every load and save goes through one process-wide lock, and each write
// replaces the file atomically (a temporary file in the same folder, then a
// rename), so a crash mid-write never leaves a torn file. A logout bumps the
// session generation: a merge prepared before the logout is dropped, so it
// cannot bring the signed-out session back.
//
// The file holds tokens; nothing here logs, and the file and its folder are
// readable by the user alone.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ordyn_velk/api/discovery_records.hpp"

namespace ordyn_gui::app {

// Member order is the file's member order.
struct SessionState {
    std::optional<std::string> velk_server_url;
    std::optional<std::string> velk_server_subdomain;
    std::optional<std::string> session_token;
    std::optional<std::string> deployment_id;
    std::optional<std::string> deployment_subdomain;
    std::optional<std::string> agent_id;
    std::optional<std::string> agent_name;
    std::optional<std::string> chat_id;
    std::optional<std::string> user_name;
    std::optional<std::string> auth0_refresh_token;
    bool operator==(const SessionState&) const = default;
};

// session.json in the settings folder; nothing without a home directory.
std::optional<std::filesystem::path> session_path();

// Pretty JSON, two-space indent, all ten members in order (absent as null),
// no line end after the closing brace.
std::string serialize_session(const SessionState& state);

// Nothing unless the text is one JSON object whose ten members are each a
// string, null or absent (unknown members ignored, none twice, only white
// space after the object).
std::optional<SessionState> parse_session(std::string_view text);

// The saved state; the default state when there is no readable, valid file.
SessionState load_session();

// Replaces the file (folder 0700, file 0600); failures are ignored.
void save_session(const SessionState& state);

// Removes the file and ends the current session generation; failures
// (a missing file included) are ignored. A logout calls it after the
// shared state has been reset, so a selection read after the new
// generation began is already the signed-out one.
void delete_session();

// The current session generation. Read it before taking the snapshot of
// the selections that refresh_session_file gets.
std::uint64_t session_generation();

// What the application's selections mean in the file: the URL of the
// selected server is the full_path of the first discovered server with that
// subdomain, the deployment id the id of the first deployment with that
// subdomain (exact text comparison); nothing when there is no match.
std::optional<std::string> server_url_for(
    const std::optional<std::string>& subdomain,
    const std::vector<ordyn_velk::api::DiscoveredDatabase>& servers);
std::optional<std::string> deployment_id_for(
    const std::optional<std::string>& subdomain,
    const std::vector<ordyn_velk::api::DeploymentRecord>& deployments);

// Every present member of `selection` overwrites the saved one; absent
// members keep the saved value, and the session token is never touched.
SessionState merge_selection(SessionState saved, const SessionState& selection);

// load_session, merge_selection and save_session in one locked step; does
// nothing when the session generation is no longer `generation` (a logout
// happened after the selections were read).
void refresh_session_file(const SessionState& selection, std::uint64_t generation);

namespace session_file_testing {
// Makes every write stop after `bytes` bytes as if the process died there
// (the temporary file is left behind, the rename never happens); nullopt
// restores normal writes.
void fail_writes_after(std::optional<std::size_t> bytes);
}  // namespace session_file_testing

}  // namespace ordyn_gui::app
