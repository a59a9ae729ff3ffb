/*
 * Draws the settings panel as a column of cards covering theme, chat toggles, remembered picture
 * hosts, connection, session token usage, server status, the last captured turn and the version.
 * Shared state is read in two ways: the connection fields are copied under one short lock, while
 * token usage and status are parsed from shared JSON by read_rows and kept in app.settings_rows.
 * Buttons either change local settings or send worker commands (CompactChat, LoadStatus,
 * LoadMetrics). settings_screen returns whether the theme or the reasoning toggle changed in this
 * frame, so that the caller can store them.
 */
#include "screens/settings/settings.hpp"
#include "model/commands_chats.hpp"
#include "model/commands_workspace.hpp"

#include <algorithm>
#include <set>
#include <span>

#include <fmt/format.h>
#include <imgui.h>

#include "components/badges.hpp"
#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/small_widgets.hpp"
#include "components/theme.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "ordyn_velk/version_check.hpp"
#include "screens/manage/manage_format.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/settings/last_turn_inspector.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;

namespace {

// These ten keys are shown first, in this order, with the accent key colour; any other key the
// server reports follows them.
constexpr std::string_view kKnownStatusKeys[] = {"status",          "uptime",
                                                 "version",         "tools_loaded",
                                                 "daemon_enabled",  "daemon_tick_secs",
                                                 "max_tool_rounds", "max_context_messages",
                                                 "provider",        "model"};
// Row bounds: compound values of unknown keys are cut to 80 bytes, and keys are passed to row_text
// with a bound of 80.
constexpr std::size_t kExtraValueLimit = 80;
constexpr std::size_t kStatusKeyChars = 80;

// Wraps a body in a full-width form card under a bold title, with 4 of space between title and
// body.
void settings_card(std::string_view id, std::string_view title, const std::function<void()>& body) {
    form_card(id, kit::FrameWidth::fill(), [&] {
        kit::text(title, kit::text_scale::body, kit::palette().text, kit::FontFace::Bold);
        kit::space(4);
        body();
    });
}

// accent picks the key colour: the accent for connection, usage and known status rows, the dim
// text colour for unknown status keys. The value label carries the row's id.
void row(std::string_view id, std::string_view key, std::string_view value, bool accent = true) {
    kit::Row r(id);
    r.item([&] {
        kit::text(fmt::format("{}:", key), kit::text_scale::detail,
                  accent ? kit::legible(kit::COLOR_ACCENT) : kit::palette().text_dim,
                  kit::FontFace::Mono);
    });
    r.item([&] {
        label(id, value, kit::text_scale::detail, kit::palette().text_muted, kit::FontFace::Mono);
    });
}

// True when the theme changed.
bool theme_card(WindowState& app) {
    bool changed = false;
    settings_card("settings_theme", "Theme", [&] {
        // Captured before any click, so clicking the current theme again reports no change and
        // does not apply the theme again.
        const kit::ThemeMode at_start = app.theme;
        struct Choice {
            const char* label;
            kit::ThemeMode mode;
        };
        const Choice choices[] = {{"Dark", kit::ThemeMode::Dark},
                                  {"Light", kit::ThemeMode::Light},
                                  {"Retro", kit::ThemeMode::Retro}};
        kit::Row r("settings_theme_row");
        for (const Choice& c : choices) {
            r.item([&] {
                const auto variant =
                    app.theme == c.mode ? kit::ButtonVariant::Primary : kit::ButtonVariant::Outline;
                // The clicked mode is stored at once; the palette is applied only when the mode
                // differs from the one at frame start.
                if (kit::button(c.label, variant, kit::ButtonSize::Small)) {
                    app.theme = c.mode;
                    if (app.theme != at_start) {
                        kit::apply_theme(app.theme);
                        changed = true;
                    }
                }
            });
        }
    });
    return changed;
}

// True when the reasoning toggle changed.
bool chat_card(WindowState& app) {
    bool changed = false;
    settings_card("settings_chat", "Chat", [&] {
        // Only the reasoning toggle's result is returned; the logs-panel checkbox changes
        // app.show_logs_panel without being reported.
        changed = checkbox("settings_show_thinking", "Show thinking/reasoning", app.show_thinking);
        checkbox("settings_show_logs", "Show logs panel", app.show_logs_panel);
    });
    return changed;
}

// The hosts whose pictures load without asking, each with its Remove. A
// removal reaches the settings file through the picture store.
void pictures_card(WindowState& app) {
    // remembered_hosts is read into a local set, so forget_host inside the loop below does not
    // disturb the hosts being iterated, and the hosts come out sorted.
    auto& store = app.transcript_layout_cache.pictures();
    const kit::Palette& pal = kit::palette();
    settings_card("settings_pictures", "Pictures", [&] {
        kit::text_wrapped(
            "Pictures from web addresses load only when you click \"Load picture\". Pictures "
            "from these hosts load without asking:",
            kit::text_scale::label, pal.text_muted);
        kit::space(4);
        const std::set<std::string> hosts = store.remembered_hosts();
        if (hosts.empty()) {
            label("settings_no_picture_hosts", "No hosts.", kit::text_scale::label, pal.text_dim);
        }
        for (const std::string& host : hosts) {
            // Each host gets its own row, label and button id, so two hosts never share an ImGui
            // id.
            kit::Row r("settings_picture_host/" + host);
            r.item([&] {
                label("settings_picture_host/" + host, host, kit::text_scale::label, pal.text_muted,
                      kit::FontFace::Mono);
            });
            r.item_right([&] {
                if (kit::data_button("Remove", "settings_forget_picture_host/" + host,
                                     kit::ButtonVariant::Outline, kit::ButtonSize::Small)) {
                    store.forget_host(host);
                }
            });
        }
    });
}

// Copies of the shared fields that the Connection card shows, so that drawing does not hold the
// lock.
struct ConnectionCopy {
    std::optional<std::string> server, deployment, agent, model, chat_id;
    std::size_t messages = 0;
};

void connection_card(const ConnectionCopy& c) {
    settings_card("settings_connection", "Connection", [&] {
        {
            kit::Row r("settings_connection_pill");
            r.item([&] {
                // Connected depends only on whether a server subdomain is present.
                if (c.server) {
                    kit::badge({.text = "Connected", .tone = kit::BadgeTone::Success});
                } else {
                    kit::badge({.text = "Disconnected", .tone = kit::BadgeTone::Error});
                }
            });
        }
        // Each missing field shows as "-".
        row("settings_row_server", "Server", c.server.value_or("-"));
        row("settings_row_deployment", "Deployment", c.deployment.value_or("-"));
        row("settings_row_agent", "Agent", c.agent.value_or("-"));
        row("settings_row_model", "Model", c.model.value_or("-"));
        row("settings_row_chat", "Chat", chat_row_value(c.chat_id, c.messages));
    });
}

void session_usage_card(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    // read_rows turns server_metrics into totals through session_token_totals and keeps the result
    // in app.settings_rows.usage.
    const TokenTotals& totals =
        read_rows(app.shared, app.settings_rows.usage, &app::SharedState::server_metrics,
                  [](const Json& metrics) { return session_token_totals(metrics); });
    settings_card("settings_session_usage", "Session Usage", [&] {
        // The token rows appear only when the total is above zero; metrics without usage, or with
        // a zero total, show the empty text instead.
        if (totals.total > 0) {
            row("settings_prompt_tokens", "Prompt tokens", std::to_string(totals.prompt));
            row("settings_completion_tokens", "Completion tokens",
                std::to_string(totals.completion));
            row("settings_total_tokens", "Total tokens", std::to_string(totals.total));
            kit::space(2);
            kit::text_wrapped(
                "Server auto-compacts: last 20 messages sent verbatim, older summarized; tool "
                "loop compacts when >70% of the model context is used.",
                kit::text_scale::detail, pal.text_dim);
            kit::text_wrapped("To start fresh with a clean context, open a new chat.",
                              kit::text_scale::detail, pal.text_dim);
        } else {
            label("settings_no_usage", "No messages in this session yet.", kit::text_scale::label,
                  pal.text_dim);
        }
        kit::space(4);
        kit::text_wrapped(
            "Compact now folds older messages of the active chat into a summary and forgets "
            "them, reclaiming context budget right away instead of waiting for the auto-compact "
            "threshold.",
            kit::text_scale::detail, pal.text_dim);
        kit::space(2);
        if (kit::button("Compact now", kit::ButtonVariant::Outline, kit::ButtonSize::Small)) {
            // The compaction itself happens in the worker; the card only sends the command.
            app.send(worker::cmd::CompactChat{});
        }
    });
}

void status_row(const StatusRow& r) {
    row(r.id, r.key, r.value, r.known);
}

void server_status_card(WindowState& app) {
    const auto& status =
        read_rows(app.shared, app.settings_rows.status, &app::SharedState::server_status,
                  [](const Json& answer) { return server_status_rows(answer); });
    settings_card("settings_server_status", "Server Status", [&] {
        // With no status value yet, the hint replaces the rows.
        if (!status) {
            label("settings_no_status", "No status data - click refresh in the manage panel",
                  kit::text_scale::label, kit::palette().text_dim);
        } else {
            // server_status_rows puts every known key before any unknown one, so the first unknown
            // row splits the list into known rows, which are always drawn, and the extras, which
            // are clipped.
            const auto first_extra = std::find_if(status->begin(), status->end(),
                                                  [](const StatusRow& r) { return !r.known; });
            std::for_each(status->begin(), first_extra, status_row);
            if (first_extra != status->end()) {
                kit::space(2);
                // A server may report any number of keys of its own: only the
                // rows in view are drawn.
                const auto extras = std::span(first_extra, status->end());
                // The clipper indexes only the span of extras, so its index 0 is the first unknown
                // row.
                ImGuiListClipper clipper;
                clipper.Begin(static_cast<int>(extras.size()));
                while (clipper.Step()) {
                    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                        status_row(extras[static_cast<std::size_t>(i)]);
                }
            }
        }
        // The toolkit's own button, as the panel's plain refresh control.
        if (kit::im::button("Refresh##settings_status_refresh")) {
            // Both status and metrics are requested, so the Server Status and Session Usage cards
            // both refresh.
            app.send(worker::cmd::LoadStatus{});
            app.send(worker::cmd::LoadMetrics{});
        }
        kit::record_last_item("settings_status_refresh", "Refresh");
    });
}

// Strings come out without JSON quotes; numbers, booleans and everything else go through
// json_text.
std::string scalar_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return json_text(v);
}

bool settings_content(WindowState& app);

}  // namespace

std::string chat_row_value(const std::optional<std::string>& chat_id, std::size_t messages) {
    if (!chat_id) return "-";
    // prefix_bytes keeps at most 8 bytes of whole characters: id "3f9a2c7b11" with 14 messages
    // gives "3f9a2c7b... (14 msgs)". The dots are added even when the id is 8 bytes or shorter.
    return fmt::format("{}... ({} msgs)", ordyn_velk::utf8::prefix_bytes(*chat_id, 8), messages);
}

TokenTotals session_token_totals(const std::optional<Json>& metrics) {
    // Each lookup yields null when its member is absent, so a missing metrics value, session
    // object or token_usage object all end in zero totals.
    const Json* session = metrics ? jr::object_member(*metrics, "session") : nullptr;
    const Json* usage = session ? jr::object_member(*session, "token_usage") : nullptr;
    if (!usage) return {};
    return {jr::count_or_zero(*usage, "prompt_tokens"),
            jr::count_or_zero(*usage, "completion_tokens"),
            jr::count_or_zero(*usage, "total_tokens")};
}

std::vector<StatusRow> server_status_rows(const Json& status) {
    std::vector<StatusRow> rows;
    // Anything but a JSON object, null included, gives no rows.
    if (!status.is_object()) return rows;
    RowKeys ids;
    // The id comes from RowKeys, given the key and the row's position, which is rows.size() before
    // the push.
    auto add = [&](std::string_view key, std::string_view value, bool known) {
        rows.push_back({row_text(key, kStatusKeyChars), row_text(value), known,
                        "settings_status_" + ids.key(key, rows.size())});
    };
    // Known keys follow the table's order, not the object's, and only those present are added.
    for (std::string_view key : kKnownStatusKeys) {
        if (const Json* v = jr::member(status, key)) add(key, scalar_text(*v), true);
    }
    // Iterating a nlohmann object visits keys in sorted order, so the unknown keys follow in key
    // order.
    for (auto it = status.begin(); it != status.end(); ++it) {
        if (std::find(std::begin(kKnownStatusKeys), std::end(kKnownStatusKeys), it.key()) !=
            std::end(kKnownStatusKeys))
            continue;
        const Json& v = it.value();
        std::string value;
        // Scalars are shown whole; arrays, objects and null become compact JSON, and a 100-byte
        // result becomes its first 80 bytes of whole characters plus "...".
        if (v.is_boolean() || v.is_number() || v.is_string()) {
            value = scalar_text(v);
        } else {
            value = json_text(v);
            if (value.size() > kExtraValueLimit)
                value =
                    std::string(ordyn_velk::utf8::prefix_bytes(value, kExtraValueLimit)) + "...";
        }
        add(it.key(), value, false);
    }
    return rows;
}

bool settings_screen(WindowState& app) {
    // The group makes the whole panel one item, so the record below covers everything drawn inside
    // it.
    ImGui::BeginGroup();
    const bool appearance_changed = settings_content(app);
    ImGui::EndGroup();
    kit::record_last_item("settings_screen", "Settings");
    return appearance_changed;
}

namespace {

bool settings_content(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::section_header("Settings");
    kit::text_wrapped(
        "Appearance, chat display toggles, and a read-only view of what the deployment reports "
        "about itself - token usage, provider, server status. To edit deployment config, use the "
        "Manage panel.",
        kit::text_scale::label, pal.text_muted);
    kit::space(4);
    bool appearance_changed = theme_card(app);
    kit::space(8);
    // |= rather than || so the chat card is still drawn in frames where the theme already changed.
    appearance_changed |= chat_card(app);
    kit::space(8);
    pictures_card(app);
    kit::space(8);

    ConnectionCopy connection;
    {
        // One short lock for all the connection fields, so they come from the same moment of the
        // shared state.
        auto s = app::expect_lock(app.shared);
        connection = {
            s->velk_server_subdomain, s->deployment_subdomain, s->agent_name, s->model, s->chat_id,
            s->messages.size()};
    }
    connection_card(connection);
    kit::space(4);
    session_usage_card(app);
    kit::space(4);
    server_status_card(app);
    kit::space(8);
    // The last-turn body is drawn inside the same card frame and title style as the other cards.
    settings_card("settings_last_turn", "Last Turn (raw)", [] { last_turn_card(); });
    kit::space(12);
    // The version label is centred across the whole available width.
    center_in_column("settings_version", ImGui::GetContentRegionAvail().x, [&] {
        label("settings_version", fmt::format("v{}", ordyn_velk::version_check::kCurrentVersion),
              kit::text_scale::label, pal.text_dim);
    });
    return appearance_changed;
}

}  // namespace

}  // namespace ordyn_gui::screens
