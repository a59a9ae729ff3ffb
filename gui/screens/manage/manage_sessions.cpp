// The Manage window's Sessions tab: the conversations a published agent's
// customers had with it, one transcript at a time, and their export.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/commands_insights.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/manage/manage_sessions.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

constexpr std::size_t kTranscriptTail = 50;

// Ids come from the server: a separator, a dot or a control character in
// them must not move the file out of the export folder.
std::string file_name_part(std::string_view id) {
    // Keeps at most the first eight characters of the id, so the file name stays short whatever
    // the server sends.
    std::string out(ordyn_velk::utf8::first_chars(id, 8));
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes, DEL, both path separators, ':' and '.' all become '_', so no part can be
        // "..", a drive or a folder. For example "../etc/x" becomes "___etc_x". Bytes of 0x80 and
        // above pass unchanged.
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':' || c == '.') c = '_';
    }
    return out;
}

// `lines` is nullopt while the transcript answer has no messages, so this shows a loading line
// instead.
void transcript(const std::string& id, const std::optional<std::vector<TranscriptLine>>& lines) {
    const kit::Palette& pal = kit::palette();
    if (!lines) {
        kit::text("Loading transcript\u2026", kit::text_scale::detail, pal.text_dim);
        kit::record_last_item(id + "_transcript", "Loading transcript\u2026");
        return;
    }
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const TranscriptLine& m = (*lines)[i];
        // Widgets are scoped by position, so two messages with the same role and text still get
        // distinct ids.
        ImGui::PushID(static_cast<int>(i));
        kit::text(m.role, kit::text_scale::detail,
                  m.role == "user" ? kit::legible(kit::COLOR_ACCENT) : pal.text_muted,
                  kit::FontFace::Bold);
        kit::text_wrapped(m.content, kit::text_scale::label, pal.text);
        // The record key uses the message's index in the whole transcript rather than its position
        // in the tail.
        kit::record_last_item(fmt::format("{}_msg_{}", id, m.index), m.content);
        ImGui::PopID();
    }
}

// The button results are only gathered into flags while the card draws. They are acted on after
// the card closes, so `open` and the state stay the same for the whole of this card's drawing.
void session_card(WindowState& app, const SessionRow& session,
                  const std::optional<std::vector<TranscriptLine>>& lines) {
    SessionsTabState& state = app.tabs.get<SessionsTabState>();
    const kit::Palette& pal = kit::palette();
    const std::string& customer = session.customer_id;
    // The card id comes from the row's RowKeys key, never from the raw customer id. Server text
    // therefore cannot reach a widget id.
    const std::string id = fmt::format("sess_{}", session.key);
    // Compares the whole customer id, not the shortened text shown on the card.
    const bool open = state.open_customer && *state.open_customer == customer;
    // All three buttons are disabled, and nothing is sent, while the agent field is blank or only
    // spaces.
    const bool can_act = !trim(state.agent_id).empty();
    bool toggle = false, export_md = false, export_json = false;
    kit::card({.id = id, .hoverable = true}, [&] {
        // The customer id on a line of its own: ids are often longer than
        // the panel leaves beside three buttons.
        kit::text_elided(session.customer_shown, ImGui::GetContentRegionAvail().x,
                         kit::kDefaultTextSize, pal.text, kit::FontFace::MonoBold);
        {
            kit::Row row(id + "_meta", kit::RowOptions{.wrap = true});
            row.item([&] {
                kit::text(fmt::format("{} messages", session.message_count), kit::text_scale::label,
                          pal.text_muted);
            });
            row.item([&] {
                kit::text_elided(fmt::format("last {}", session.last_activity),
                                 std::max(row.remaining_width(), 40.0f), kit::text_scale::detail,
                                 pal.text_dim);
            });
        }
        {
            kit::Row row(id + "_row", kit::RowOptions{.wrap = true});
            row.item([&] {
                // The text before "##" is the visible label. The card id after it keeps the
                // buttons of different cards apart.
                toggle = kit::button((open ? "Hide##" : "Open##") + id, kit::ButtonVariant::Primary,
                                     kit::ButtonSize::Small, can_act);
            });
            row.item([&] {
                export_json = kit::button("Export JSON##" + id, kit::ButtonVariant::Secondary,
                                          kit::ButtonSize::Small, can_act);
            });
            row.item([&] {
                export_md = kit::button("Export MD##" + id, kit::ButtonVariant::Secondary,
                                        kit::ButtonSize::Small, can_act);
            });
        }
        if (open) {
            kit::space(4);
            transcript(id, lines);
        }
    });
    kit::record_last_item(id);
    if (!can_act) return;
    // The agent is the one in the field now, not the one the list came from.
    const std::string agent(trim(state.agent_id));
    // The else-if chain runs at most one action per frame, checking the toggle first. Hide only
    // clears the open customer, while Open also asks for that customer's transcript.
    if (toggle && open) {
        state.open_customer.reset();
    } else if (toggle) {
        state.open_customer = customer;
        app.send(cmd::LoadCustomerTranscript{agent, customer});
    } else if (export_md) {
        // The format is sent as "markdown" but the file gets the "md" extension. The path is
        // stamped with the current time at the click.
        app.send(cmd::ExportCustomerSession{agent, customer, "markdown",
                                            session_export_path(agent, customer, "md")});
    } else if (export_json) {
        app.send(cmd::ExportCustomerSession{agent, customer, "json",
                                            session_export_path(agent, customer, "json")});
    }
}

}  // namespace

// One RowKeys serves each answer, so keys are unique within this list. Two rows without a
// customer_id both read "?": the first keeps "?" as its key and the second gets "row1".
std::vector<SessionRow> parse_sessions(const Json& answer) {
    std::vector<SessionRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& session : *items) {
        SessionRow row;
        row.customer_id = jr::string_or(session, "customer_id", "?");
        row.key = keys.key(row.customer_id, rows.size());
        // The shown id is cut to 200 characters, while `customer_id` stays whole for the requests.
        row.customer_shown = row_text(row.customer_id, 200);
        row.message_count = jr::count_or_zero(session, "message_count");
        row.last_activity = row_string(session, "last_activity", "?", 80);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Gives nullopt when "messages" is missing or empty. `first` skips all but the tail: 120 messages
// with a tail of 50 start at 70, and 30 messages start at 0.
std::optional<std::vector<TranscriptLine>> parse_transcript(const Json& answer, std::size_t tail) {
    const Json* messages = jr::array_member(answer, "messages");
    if (!messages || messages->empty()) return std::nullopt;
    std::vector<TranscriptLine> lines;
    const std::size_t first = messages->size() > tail ? messages->size() - tail : 0;
    for (std::size_t i = first; i < messages->size(); ++i) {
        const Json& m = (*messages)[i];
        const Json* content = jr::string_member(m, "content");
        // The role is capped at 40 characters. The content keeps its line breaks, up to 20000
        // characters. A message without string content still gives a line with empty text, so the
        // indices stay in step.
        lines.push_back({i, row_string(m, "role", "?", 40),
                         content ? row_text(content->get_ref<const std::string&>(), 20000, true)
                                 : std::string()});
    }
    return lines;
}

std::string session_export_file_name(std::string_view agent_id, std::string_view customer_id,
                                     std::chrono::system_clock::time_point now,
                                     std::string_view extension) {
    // localtime_r fills a caller-owned std::tm, so no shared static buffer is used. The stamp is
    // 15 characters, well within the 32-byte buffer.
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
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
    // Uses ~/Downloads when a home folder is known, else the temporary folder.
    const std::filesystem::path folder =
        home ? *home / "Downloads" : ordyn_velk::platform::temp_dir();
    const std::filesystem::path path =
        folder / session_export_file_name(agent_id, customer_id, now, extension);
    // The path string is made valid UTF-8 so it can be drawn and sent like any other text.
    return ordyn_velk::utf8::to_valid_lossy(path.string());
}

void sessions_tab(WindowState& app) {
    SessionsTabState& state = app.tabs.get<SessionsTabState>();
    const kit::Palette& pal = kit::palette();
    // An empty field is filled from the shared agent id. The lock from expect_lock lasts only
    // until the end of this block, before any drawing.
    if (trim(state.agent_id).empty()) {
        auto s = app::expect_lock(app.shared);
        if (s->agent_id && !s->agent_id->empty()) state.agent_id = *s->agent_id;
    }

    kit::card({.id = "sessions_scope"}, [&] {
        kit::text_wrapped(
            "Pick a published agent to browse the conversations its customers have had.",
            kit::text_scale::label, pal.text_muted);
        kit::space(2);
        bool load = false;
        kit::Row row("sessions_scope_row", kit::RowOptions{.wrap = true});
        row.item([&] {
            fit_next_item_width(280);
            kit::im::input_text_with_hint("##sessions_agent_id", "agent_id", &state.agent_id);
            kit::record_last_item("sessions_agent_id", state.agent_id);
        });
        row.item([&] {
            load = kit::button("Load sessions", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                               !trim(state.agent_id).empty());
        });
        row.end();
        // `load` is checked against the trimmed field again. Clearing the open customer stops a
        // transcript from the earlier agent from showing as open.
        if (load && !trim(state.agent_id).empty()) {
            app.send(cmd::LoadCustomerSessions{std::string(trim(state.agent_id))});
            state.open_customer.reset();
        }
    });
    kit::space(8);

    // read_rows parses an answer only when its cache has changed, and keeps the result in the tab
    // state between frames.
    const auto& sessions =
        read_rows(app.shared, state.sessions, &app::SharedState::customer_sessions,
                  [](const Json& answer) { return parse_sessions(answer); });
    const auto& lines =
        read_rows(app.shared, state.transcript, &app::SharedState::customer_transcript,
                  [](const Json& answer) { return parse_transcript(answer, kTranscriptTail); });
    // An empty list is treated the same as a list not yet loaded.
    if (!sessions || sessions->empty()) {
        kit::text_wrapped("No sessions loaded. Enter an agent_id above and click Load.",
                          kit::text_scale::label, pal.text_dim);
        kit::record_last_item("sessions_status", "No sessions loaded.");
        return;
    }
    // Every card gets the same transcript lines, but only the card whose customer is open draws
    // them.
    for (const SessionRow& session : *sessions) {
        session_card(app, session, lines);
        kit::space(4);
    }
}

}  // namespace ordyn_gui::screens
