/*
 * Keeps the signed-in session as a small JSON file in the settings directory, with one
 * string-or-null member for each entry of kMembers. Every public function takes one mutex, so
 * loads, saves, deletion and the generation counter never interleave. delete_session bumps the
 * generation, and refresh_session_file writes only while its caller's generation is still current,
 * so a refresh begun before a deletion cannot bring the session back. Reads refuse links and files
 * over the size limit, and a bad file is remembered as broken.
 */
#include "client/session_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/small_file.hpp"

namespace ordyn_gui::app {
namespace {

using Member = std::optional<std::string> SessionState::*;

// The one table that drives writing, parsing and merging; its order is the order of members in the
// file.
constexpr std::array<std::pair<const char*, Member>, 10> kMembers = {{
    {"velk_server_url", &SessionState::velk_server_url},
    {"velk_server_subdomain", &SessionState::velk_server_subdomain},
    {"session_token", &SessionState::session_token},
    {"deployment_id", &SessionState::deployment_id},
    {"deployment_subdomain", &SessionState::deployment_subdomain},
    {"agent_id", &SessionState::agent_id},
    {"agent_name", &SessionState::agent_name},
    {"chat_id", &SessionState::chat_id},
    {"user_name", &SessionState::user_name},
    {"auth0_refresh_token", &SessionState::auth0_refresh_token},
}};

// Guards the file, the generation and the test fault together.
std::mutex g_mutex;
// Only delete_session bumps it; callers read it before slow work and pass it back to
// refresh_session_file.
std::uint64_t g_generation = 0;
// A byte count handed to write_atomically so tests can make writes fail; empty otherwise.
std::optional<std::size_t> g_fail_after;

// Ten short members; tokens are a few kilobytes at most.
constexpr std::size_t kMaxFileBytes = 1 << 20;

SessionState load_locked() {
    namespace sf = ordyn_velk::small_file;
    const auto path = session_path();
    // With no settings directory, the session is empty rather than an error.
    if (!path) return {};
    // The program only ever writes a regular file here; a link in its place
    // was not put there by it, and the tokens are not read through one.
    auto text = sf::read(*path, kMaxFileBytes, sf::Links::Refuse);
    if (!text) {
        // A missing file is an ordinary empty session and clears any earlier broken note; any
        // other read error is remembered with its description.
        if (text.error().kind == sf::ReadError::Kind::Missing) {
            sf::forget_broken(*path);
        } else {
            sf::remember_broken(*path, text.error().describe(kMaxFileBytes));
        }
        return {};
    }
    auto state = parse_session(*text);
    if (!state) {
        sf::remember_broken(*path, "not a saved session");
        return {};
    }
    sf::forget_broken(*path);
    return *state;
}

void save_locked(const SessionState& state) {
    const auto path = session_path();
    // When prepare_write fails, the save is dropped without a word.
    if (!path || !ordyn_velk::small_file::prepare_write(*path)) return;
    ordyn_velk::small_file::write_atomically(*path, serialize_session(state), true, g_fail_after);
}

}  // namespace

std::optional<std::filesystem::path> session_path() {
    auto dir = ordyn_velk::platform::settings_dir();
    if (!dir) return std::nullopt;
    return *dir / "session.json";
}

std::string serialize_session(const SessionState& state) {
    std::string out = "{\n";
    for (std::size_t i = 0; i < kMembers.size(); ++i) {
        const auto& [name, member] = kMembers[i];
        const auto& value = state.*member;
        out += "  \"";
        out += name;
        out += "\": ";
        // Dumped by the JSON library so quotes and control characters are escaped; invalid UTF-8
        // is replaced rather than throwing.
        out += value ? nlohmann::json(*value).dump(-1, ' ', false,
                                                   nlohmann::json::error_handler_t::replace)
                     : "null";
        // No comma after the last member, so the output stays strict JSON.
        if (i + 1 < kMembers.size()) out += ',';
        out += '\n';
    }
    out += '}';
    return out;
}

std::optional<SessionState> parse_session(std::string_view text) {
    auto value = ordyn_velk::json_strict::parse(text);
    if (!value || !value->is_object()) return std::nullopt;
    SessionState state;
    for (const auto& [name, member] : kMembers) {
        auto it = value->find(name);
        // Absent and null members stay unset and unknown keys are ignored, but a non-string value
        // rejects the whole file.
        if (it == value->end() || it->is_null()) continue;
        if (!it->is_string()) return std::nullopt;
        state.*member = it->get<std::string>();
    }
    return state;
}

SessionState load_session() {
    std::lock_guard lock(g_mutex);
    return load_locked();
}

void save_session(const SessionState& state) {
    std::lock_guard lock(g_mutex);
    save_locked(state);
}

void delete_session() {
    std::lock_guard lock(g_mutex);
    // Bumped before the removal, and even when there is no path, so every refresh still pending is
    // voided.
    ++g_generation;
    const auto path = session_path();
    if (!path || !ordyn_velk::small_file::prepare_write(*path)) return;
    std::error_code ec;
    std::filesystem::remove(*path, ec);
}

std::uint64_t session_generation() {
    std::lock_guard lock(g_mutex);
    return g_generation;
}

std::optional<std::string> server_url_for(
    const std::optional<std::string>& subdomain,
    const std::vector<ordyn_velk::api::DiscoveredDatabase>& servers) {
    // No subdomain gives no URL; when several servers share a subdomain, the first one wins.
    if (!subdomain) return std::nullopt;
    for (const auto& s : servers) {
        if (s.subdomain == *subdomain) return s.full_path;
    }
    return std::nullopt;
}

std::optional<std::string> deployment_id_for(
    const std::optional<std::string>& subdomain,
    const std::vector<ordyn_velk::api::DeploymentRecord>& deployments) {
    if (!subdomain) return std::nullopt;
    for (const auto& d : deployments) {
        if (d.subdomain == *subdomain) return d.id;
    }
    return std::nullopt;
}

SessionState merge_selection(SessionState saved, const SessionState& selection) {
    for (const auto& [name, member] : kMembers) {
        // The saved token is never taken from the selection; every other member is replaced only
        // where the selection has a value.
        if (member == &SessionState::session_token) continue;
        if (selection.*member) saved.*member = selection.*member;
    }
    return saved;
}

void refresh_session_file(const SessionState& selection, std::uint64_t generation) {
    std::lock_guard lock(g_mutex);
    // An older generation means the session was deleted after the caller read it, so nothing is
    // written.
    if (generation != g_generation) return;
    // Load, merge and save all run under one lock, so no other save can land between them.
    save_locked(merge_selection(load_locked(), selection));
}

namespace session_file_testing {
void fail_writes_after(std::optional<std::size_t> bytes) {
    std::lock_guard lock(g_mutex);
    g_fail_after = bytes;
}
}  // namespace session_file_testing

}  // namespace ordyn_gui::app
