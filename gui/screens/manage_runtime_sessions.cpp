// The Manage window's Sessions tab: the conversations a published agent's
// customers had with it, one transcript at a time, and their export.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage_runtime.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Only this many of the latest messages in a transcript are drawn.
constexpr std::size_t kTranscriptTail = 50;

// The first `n` characters of `text`, never splitting one.
std::string_view first_chars(std::string_view text, std::size_t n) {
    // Counts lead bytes (those whose top two bits are not 10) and cuts before the (n+1)-th one.
    // For "héllo" with n = 2, the cut lands at byte 3 and gives "hé". A text with n or fewer
    // characters comes back whole.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == n) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

// Ids come from the server: a separator, a dot or a control character in
// them must not move the file out of the export folder.
std::string file_name_part(std::string_view id) {
    // Bytes of multi-byte characters are all 0x80 or above, so they pass through unchanged. For
    // example, "ab/../c" becomes "ab____c".
    std::string out(first_chars(id, 8));
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':' || c == '.') c = '_';
    }
    return out;
}

// The fallback is returned for a non-object, a missing key, or a value that is not a string; a
// numeric customer_id gives "?".
std::string string_or(const Json& j, const char* key, std::string_view fallback) {
    if (j.is_object()) {
        if (auto it = j.find(key); it != j.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(fallback);
}

// Only unsigned integers count; a negative number, a float or a string all give 0.
std::uint64_t count_of(const Json& j, const char* key) {
    if (j.is_object()) {
        if (auto it = j.find(key); it != j.end() && it->is_number_unsigned())
            return it->get<std::uint64_t>();
    }
    return 0;
}

// An empty array is returned as null too, so callers treat an empty list the same as one not yet
// loaded.
const Json* array_member(const std::optional<Json>& j, const char* key) {
    if (!j || !j->is_object()) return nullptr;
    auto it = j->find(key);
    if (it == j->end() || !it->is_array() || it->empty()) return nullptr;
    return &*it;
}

void transcript(const std::string& id, const std::optional<Json>& cache) {
    const kit::Palette& pal = kit::palette();
    const Json* messages = array_member(cache, "messages");
    // This also covers a loaded transcript whose messages array is empty.
    if (!messages) {
        kit::text("Loading transcript\u2026", 9, pal.text_dim);
        kit::record_last_item(id + "_transcript", "Loading transcript\u2026");
        return;
    }
    // With 120 messages, first is 70 and messages 70 to 119 are drawn; with 30 messages, all of
    // them are drawn. Row ids use the absolute index.
    const std::size_t first =
        messages->size() > kTranscriptTail ? messages->size() - kTranscriptTail : 0;
    for (std::size_t i = first; i < messages->size(); ++i) {
        const Json& m = (*messages)[i];
        const std::string role = string_or(m, "role", "?");
        const std::string content = string_or(m, "content", "");
        kit::Row row(fmt::format("{}_msg_{}", id, i), kit::RowOptions{.wrap = true});
        row.item([&] {
            // Only the "user" role gets the accent colour; every other role is muted.
            kit::text(role, 9, role == "user" ? kit::COLOR_ACCENT : pal.text_muted,
                      kit::FontFace::Bold);
        });
        row.item([&] {
            kit::text_wrapped(content, 11, pal.text);
            kit::record_last_item(fmt::format("{}_msg_{}", id, i), content);
        });
        row.end();
    }
}

void session_card(WindowState& app, const Json& session, const std::optional<Json>& cache) {
    const kit::Palette& pal = kit::palette();
    const std::string customer = string_or(session, "customer_id", "?");
    const std::string id = fmt::format("sess_{}", customer);
    // A card is open when the remembered customer equals this one, so at most one customer's
    // transcript is shown at a time.
    const bool open = app.sessions_open_customer && *app.sessions_open_customer == customer;
    // A blank agent field disables all three buttons, and the same check below stops any action.
    const bool can_act = !trim(app.sessions_agent_id).empty();
    bool toggle = false, export_md = false, export_json = false;
    kit::card({.id = id, .hoverable = true}, [&] {
        kit::Row row(id + "_row", kit::RowOptions{.wrap = true});
        row.item(
            [&] { kit::text(customer, kit::kDefaultTextSize, pal.text, kit::FontFace::MonoBold); });
        row.item([&] {
            kit::text(fmt::format("{} messages", count_of(session, "message_count")), 11,
                      pal.text_muted);
        });
        row.item([&] {
            kit::text(fmt::format("last {}", string_or(session, "last_activity", "?")), 9,
                      pal.text_dim);
        });
        row.item_right([&] {
            export_md = kit::button("Export MD##" + id, kit::ButtonVariant::Secondary,
                                    kit::ButtonSize::Small, can_act);
        });
        row.item_right([&] {
            export_json = kit::button("Export JSON##" + id, kit::ButtonVariant::Secondary,
                                      kit::ButtonSize::Small, can_act);
        });
        row.item_right([&] {
            toggle = kit::button((open ? "Hide##" : "Open##") + id, kit::ButtonVariant::Primary,
                                 kit::ButtonSize::Small, can_act);
        });
        row.end();
        if (open) {
            kit::space(4);
            // The transcript drawn is whatever the shared state holds under customer_transcript,
            // which the caller copies only while a customer is open.
            transcript(id, cache);
        }
    });
    kit::record_last_item(id);
    if (!can_act) return;
    // The agent is the one in the field now, not the one the list came from.
    const std::string agent(trim(app.sessions_agent_id));
    // Hide only forgets the selection and sends nothing. Open replaces any earlier selection and
    // asks for this customer's transcript.
    if (toggle && open) {
        app.sessions_open_customer.reset();
    } else if (toggle) {
        app.sessions_open_customer = customer;
        app.send(cmd::LoadCustomerTranscript{agent, customer});
    } else if (export_md) {
        app.send(cmd::ExportCustomerSession{agent, customer, "markdown",
                                            session_export_path(agent, customer, "md")});
    } else if (export_json) {
        app.send(cmd::ExportCustomerSession{agent, customer, "json",
                                            session_export_path(agent, customer, "json")});
    }
}

}  // namespace

std::string session_export_file_name(std::string_view agent_id, std::string_view customer_id,
                                     std::chrono::system_clock::time_point now,
                                     std::string_view extension) {
    // The stamp uses local time as YYYYMMDDTHHMMSS, giving names like
    // ordyn-session-<agent>-<customer>-<stamp>.md. Each id is cut to 8 characters, with unsafe
    // bytes turned into underscores.
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r writes into the local tm instead of a shared static buffer.
    localtime_r(&t, &tm);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
    return fmt::format("ordyn-session-{}-{}-{}.{}", file_name_part(agent_id),
                       file_name_part(customer_id), stamp, extension);
}

std::string session_export_path(std::string_view agent_id, std::string_view customer_id,
                                std::string_view extension,
                                std::chrono::system_clock::time_point now) {
    const auto home = ordyn_velk::platform::home_dir();
    // Files go to Downloads under the home folder when one is found, and to the temp folder
    // otherwise.
    const std::filesystem::path folder =
        home ? *home / "Downloads" : ordyn_velk::platform::temp_dir();
    const std::filesystem::path path =
        folder / session_export_file_name(agent_id, customer_id, now, extension);
    // Invalid UTF-8 in the path is replaced, so the command carries valid text.
    return ordyn_velk::utf8::to_valid_lossy(path.string());
}

void sessions_tab(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    // The field is filled from the shared agent id only while it is blank, so typed text is never
    // overwritten. Clearing the field refills it on the next frame.
    if (trim(app.sessions_agent_id).empty()) {
        auto s = app::expect_lock(app.shared);
        if (s->agent_id && !s->agent_id->empty()) app.sessions_agent_id = *s->agent_id;
    }

    kit::card({.id = "sessions_scope"}, [&] {
        kit::text_wrapped(
            "Pick a published agent to browse the conversations its customers have had.", 11,
            pal.text_muted);
        kit::space(2);
        bool load = false;
        kit::Row row("sessions_scope_row", kit::RowOptions{.wrap = true});
        row.item([&] {
            ImGui::SetNextItemWidth(280);
            ImGui::InputTextWithHint("##sessions_agent_id", "agent_id", &app.sessions_agent_id);
            kit::record_last_item("sessions_agent_id", app.sessions_agent_id);
        });
        row.item([&] {
            load = kit::button("Load sessions", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                               !trim(app.sessions_agent_id).empty());
        });
        row.end();
        if (load && !trim(app.sessions_agent_id).empty()) {
            app.send(cmd::LoadCustomerSessions{std::string(trim(app.sessions_agent_id))});
            // The open customer is cleared when new sessions are loaded, so no card of the new
            // list starts open.
            app.sessions_open_customer.reset();
        }
    });
    kit::space(8);

    std::optional<Json> sessions, cache;
    {
        auto s = app::expect_lock(app.shared);
        sessions = s->customer_sessions;
        // The transcript is copied only while a customer is open; otherwise the cache stays empty.
        if (app.sessions_open_customer) cache = s->customer_transcript;
    }
    const Json* items = array_member(sessions, "items");
    // A list that was never loaded and an empty list both show this hint.
    if (!items) {
        kit::text("No sessions loaded. Enter an agent_id above and click Load.", 11, pal.text_dim);
        kit::record_last_item("sessions_status", "No sessions loaded.");
        return;
    }
    for (const Json& session : *items) {
        session_card(app, session, cache);
        kit::space(4);
    }
}

}  // namespace ordyn_gui::screens
