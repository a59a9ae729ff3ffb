/*
 * Builds the platform-admin section under the agent editor for one agent: cards for daily limits,
 * capabilities, public endpoint settings, today's usage and recent traces. The first three cards
 * edit fields of WindowState's agent_admin and, on Apply, send a worker command built from those
 * fields. The last two send a load command on Refresh and draw values that read_rows takes from
 * SharedState and parses, through agent_usage_line and agent_trace_rows, into the cached
 * AgentAdminRows. The public helpers turn typed text into command values: number parsing,
 * dollar-sign stripping and origin splitting.
 */
#include "screens/agents/agent_admin_cards.hpp"
#include "model/commands_agents.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/agents/agent_editor.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;

namespace {

// At most this many traces become rows; later items of the array are ignored.
constexpr std::size_t kShownTraces = 10;
// The created-at and status texts are cut to this many characters by display_text before they are
// drawn.
constexpr std::size_t kTraceTextChars = 80;

void card_heading(std::string_view text) {
    kit::text(text, kit::kDefaultTextSize, kit::palette().text, kit::FontFace::Bold);
}

// Every admin card is a full-width form card preceded by a small gap; agent_admin_section makes
// each id unique per agent.
void admin_card(const std::string& id, const std::function<void()>& body) {
    kit::space(4);
    form_card(id, kit::FrameWidth::fill(), body);
}

// The "?" fallback goes through the same cleaning and length bound as a real value.
std::string text_or_question(const Json& trace, const char* key) {
    return ordyn_velk::utf8::display_text(jr::string_or(trace, key, "?"), kTraceTextChars);
}

// The three cap fields and the enabled box share one wrapping row; a field left empty, shown as
// "(no cap)", is parsed by agent_limits_command into no value.
void agent_limits_fields(WindowState& app) {
    const ImU32 c = kit::palette().text;
    kit::Row row("agent_limits_fields", kit::RowOptions{.wrap = true});
    row.item([&] { kit::text("max tokens/day", kit::text_scale::label, c); });
    row.item([&] {
        text_edit("agent_limits_tokens", "(no cap)", app.agent_admin.agent_limits_tokens, 120);
    });
    row.item([&] { kit::text("max calls/day", kit::text_scale::label, c); });
    row.item([&] {
        text_edit("agent_limits_calls", "(no cap)", app.agent_admin.agent_limits_calls, 80);
    });
    row.item([&] { kit::text("max cost USD/day", kit::text_scale::label, c); });
    row.item(
        [&] { text_edit("agent_limits_cost", "(no cap)", app.agent_admin.agent_limits_cost, 80); });
    row.item(
        [&] { checkbox("agent_limits_enabled", "enabled", app.agent_admin.agent_limits_enabled); });
}

void agent_limits_card(WindowState& app, const std::string& agent_id) {
    card_heading("Daily limits");
    kit::space(2);
    agent_limits_fields(app);
    // The texts are parsed only when Apply is clicked, so nothing is sent while a value is half
    // typed.
    if (kit::button("Apply limits", kit::ButtonVariant::Primary, kit::ButtonSize::Small)) {
        app.send(agent_limits_command(
            app.agent_admin.agent_limits_tokens, app.agent_admin.agent_limits_calls,
            app.agent_admin.agent_limits_cost, app.agent_admin.agent_limits_enabled, agent_id));
    }
}

void agent_capabilities_card(WindowState& app, const std::string& agent_id) {
    card_heading("Capabilities");
    kit::space(2);
    {
        kit::Row row("agent_capabilities_fields");
        row.item([&] {
            checkbox("agent_caps_grounding", "Gemini grounding",
                     app.agent_admin.agent_caps_grounding);
        });
        row.item([&] {
            checkbox("agent_caps_attachments", "Accept attachments",
                     app.agent_admin.agent_caps_attachments);
        });
    }
    if (kit::button("Apply capabilities", kit::ButtonVariant::Primary, kit::ButtonSize::Small)) {
        // Both checkbox values are sent together, so one Apply sets the pair exactly as shown.
        app.send(worker::cmd::SetAgentCapabilities{agent_id, app.agent_admin.agent_caps_grounding,
                                                   app.agent_admin.agent_caps_attachments});
    }
}

void agent_public_card(WindowState& app, const std::string& agent_id) {
    const kit::Palette& pal = kit::palette();
    card_heading("Public customer endpoint");
    kit::text_wrapped(
        "Mint customer JWTs and expose `/api/agents/{id}/chat` for embedded widgets. CORS is "
        "enforced by the allowed_origins list.",
        kit::text_scale::detail, pal.text_dim);
    kit::space(2);
    {
        kit::Row row("agent_public_flags");
        row.item([&] {
            checkbox("agent_public_enabled", "enabled", app.agent_admin.agent_public_enabled);
        });
        row.item([&] {
            checkbox("agent_public_anonymous", "anonymous customers allowed",
                     app.agent_admin.agent_public_anonymous);
        });
    }
    // The "*" meaning is only stated in this label; split_origins passes "*" through as an
    // ordinary piece.
    kit::text("allowed_origins (comma-separated, or * for any)", kit::text_scale::detail, pal.text);
    text_edit("agent_public_origins", "https://example.com, https://app.example.com",
              app.agent_admin.agent_public_origins, -1);
    if (kit::button("Apply public config", kit::ButtonVariant::Primary, kit::ButtonSize::Small)) {
        // The origins text is split only at send time, so the field keeps exactly what was typed.
        app.send(worker::cmd::SetAgentPublicConfig{
            agent_id, split_origins(app.agent_admin.agent_public_origins),
            app.agent_admin.agent_public_enabled, app.agent_admin.agent_public_anonymous});
    }
}

// Draws a bold heading and a small Refresh button; the button_id after "##" keeps the Usage and
// Traces buttons apart although both read "Refresh".
void refresh_header(const char* row_id, std::string_view heading, const std::string& button_id,
                    const std::function<void()>& on_click) {
    kit::Row row(row_id);
    row.item([&] { card_heading(heading); });
    row.item([&] {
        if (kit::button("Refresh##" + button_id, kit::ButtonVariant::Secondary,
                        kit::ButtonSize::Small)) {
            on_click();
        }
    });
}

void agent_usage_card(WindowState& app, const std::string& agent_id) {
    refresh_header("agent_usage_header", "Usage", "agent_usage",
                   [&] { app.send(worker::cmd::LoadAgentUsage{agent_id}); });
    kit::space(2);
    // No value means the usage has not loaded yet, so a prompt to refresh is drawn instead of the
    // line.
    const std::optional<std::string>& usage =
        read_rows(app.shared, app.agent_admin_rows.usage_line, &app::SharedState::agent_usage,
                  [](const Json& answer) { return agent_usage_line(answer); });
    const kit::Palette& pal = kit::palette();
    if (!usage) {
        label("agent_usage_text", "Click Refresh to load today's totals.", kit::text_scale::label,
              pal.text_dim);
        return;
    }
    label("agent_usage_text", *usage, kit::text_scale::label, pal.text_muted);
}

void agent_traces_card(WindowState& app, const std::string& agent_id) {
    refresh_header("agent_traces_header", "Recent traces", "agent_traces",
                   [&] { app.send(worker::cmd::LoadAgentTraces{agent_id}); });
    kit::space(2);
    const kit::Palette& pal = kit::palette();
    // An empty list covers both "not loaded" and an answer with no items; both show the Refresh
    // prompt.
    const std::vector<AgentTraceRow>& rows =
        read_rows(app.shared, app.agent_admin_rows.traces, &app::SharedState::agent_traces,
                  [](const Json& answer) { return agent_trace_rows(answer); });
    if (rows.empty()) {
        label("agent_traces_text", "Click Refresh to load recent per-turn traces.",
              kit::text_scale::label, pal.text_dim);
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Pushing the index scopes each row's items, so the repeated "agent_trace_row" id does not
        // clash between traces.
        ImGui::PushID(static_cast<int>(i));
        kit::Row row("agent_trace_row");
        row.item([&] {
            label(fmt::format("agent_trace_{}_time", i), rows[i].created_at,
                  kit::text_scale::detail);
        });
        row.item([&] {
            label(fmt::format("agent_trace_{}", i), rows[i].detail, kit::text_scale::detail,
                  pal.text_dim);
        });
        // Ends the row explicitly, before PopID, while the index id is still pushed.
        row.end();
        ImGui::PopID();
    }
}

}  // namespace

// Tokens and calls go through parse_unsigned_text, so blank or non-digit text becomes no cap. The
// cost is trimmed and stripped of leading dollar signs before parse_number_text, e.g. " $2.5 "
// becomes "2.5" and then 2.5, while "" or "abc" gives no value.
worker::cmd::SetAgentLimits agent_limits_command(std::string_view tokens, std::string_view calls,
                                                 std::string_view cost, bool enabled,
                                                 const std::string& agent_id) {
    worker::cmd::SetAgentLimits c;
    c.max_tokens_per_day = parse_unsigned_text(tokens);
    c.max_calls_per_day = parse_unsigned_text(calls);
    std::string_view cost_text = ordyn_velk::utf8::trim(cost);
    // Every leading '$' is removed, not only the first, so "$$5" also reads as 5.
    while (!cost_text.empty() && cost_text.front() == '$')
        cost_text.remove_prefix(1);
    c.max_cost_usd_per_day = parse_number_text(cost_text);
    c.agent_id = agent_id;
    c.enabled = enabled;
    return c;
}

// Cuts at each comma until none is left; e.g. " a.com, ,b.com," yields "a.com" and "b.com", and an
// empty text yields an empty list.
std::vector<std::string> split_origins(std::string_view text) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = ordyn_velk::utf8::trim(text.substr(0, comma));
        if (!piece.empty()) out.emplace_back(piece);
        // For the last piece substr(0, npos) takes the rest of the text, so that piece is kept
        // before the loop ends.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

std::string agent_usage_line(const Json& usage) {
    // A static empty value stands in when "today" is missing, so all three counts are read from it
    // and the line still draws.
    static const Json kNone;
    const Json* today = jr::member(usage, "today");
    if (!today) today = &kNone;
    const std::uint64_t micros = jr::count_or_zero(*today, "cost_usd_micros");
    // Micro-dollars are divided by one million and shown with six decimals, e.g. 1234567 micros
    // prints "cost $1.234567".
    return fmt::format("today  ·  tokens {}  ·  calls {}  ·  cost ${:.6f}",
                       jr::count_or_zero(*today, "token_count"),
                       jr::count_or_zero(*today, "call_count"),
                       static_cast<double>(micros) / 1'000'000.0);
}

std::vector<AgentTraceRow> agent_trace_rows(const std::optional<Json>& traces) {
    std::vector<AgentTraceRow> rows;
    // A missing answer, or one without an "items" array, gives an empty list, which the card shows
    // like not loaded.
    const Json* items = traces ? jr::array_member(*traces, "items") : nullptr;
    if (!items) return rows;
    for (const Json& trace : *items) {
        // The check runs before each new row, so the loop stops once kShownTraces rows exist.
        if (rows.size() == kShownTraces) break;
        AgentTraceRow row;
        row.created_at = text_or_question(trace, "created_at");
        row.status = text_or_question(trace, "status");
        // Only an integer token_count replaces the "0" default; dump() writes it as plain digits,
        // e.g. 42 gives "42" and a detail of "· done · 42 tokens".
        if (const Json* t = jr::member(trace, "token_count"); t && t->is_number_integer())
            row.token_count = t->dump();
        row.detail = fmt::format("· {} · {} tokens", row.status, row.token_count);
        rows.push_back(std::move(row));
    }
    return rows;
}

void agent_admin_section(WindowState& app, const std::string& agent_id) {
    const kit::Palette& pal = kit::palette();
    kit::space(12);
    kit::separator(6);
    kit::space(4);
    label("agent_admin_heading", "Platform admin", kit::text_scale::body, pal.text,
          kit::FontFace::Bold);
    kit::text_wrapped(
        "Daily caps, capability toggles, public-endpoint settings, and observability for this "
        "agent. Writes through to Ordyn live.",
        kit::text_scale::label, pal.text_muted);
    // Each card id carries the agent id, so the cards of different agents keep separate ids.
    admin_card("agent_limits_" + agent_id, [&] { agent_limits_card(app, agent_id); });
    admin_card("agent_caps_" + agent_id, [&] { agent_capabilities_card(app, agent_id); });
    admin_card("agent_public_" + agent_id, [&] { agent_public_card(app, agent_id); });
    admin_card("agent_usage_" + agent_id, [&] { agent_usage_card(app, agent_id); });
    admin_card("agent_traces_" + agent_id, [&] { agent_traces_card(app, agent_id); });
}

}  // namespace ordyn_gui::screens
