// The Manage window's Deployment tab: agents, today's spend, the agents
// that cost the most today and two infrastructure counts.

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "components/kit.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_format.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
using Json = nlohmann::json;

namespace {

// Draws a card heading in the body size and bold face; unlike muted it records nothing.
void title(std::string_view text) {
    kit::text(text, kit::text_scale::body, kit::palette().text, kit::FontFace::Bold);
}

// Label-sized muted text; it also records the drawn text under the given id.
void muted(const std::string& text, const std::string& id) {
    kit::text(text, kit::text_scale::label, kit::palette().text_muted);
    kit::record_last_item(id, text);
}

}  // namespace

// Always six decimals through fmt: 0.0123 gives "$0.012300" and 2.5 gives "$2.500000".
std::string format_usd(double value) {
    return fmt::format("${:.6f}", value);
}

void deployment_stats_tab(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    // read_rows hands back the roll-up kept in manage_rows, with parse_deployment_stats as the
    // parser of the server's answer; it holds no value until an answer has been parsed.
    const auto& stats =
        read_rows(app.shared, app.manage_rows.deployment_stats, &app::SharedState::deployment_stats,
                  [](const Json& answer) { return parse_deployment_stats(answer); });
    // No roll-up yet: only the loading line is drawn, and every card is skipped for this frame.
    if (!stats) {
        kit::text("Loading deployment rollup\u2026", kit::text_scale::label, pal.text_dim);
        return;
    }

    kit::card({.id = "deploy_agents"}, [&] {
        // A wrapping row, so the heading, total and both badges flow onto another line when the
        // card is narrow.
        kit::Row row("deploy_agents_row", kit::RowOptions{.wrap = true});
        row.item([&] { title("Agents"); });
        row.item(
            [&] { muted(fmt::format("total {}", stats->agents_total), "deploy_agents_total"); });
        row.item([&] {
            kit::badge({.text = fmt::format("active {}", stats->agents_enabled),
                        .tone = kit::BadgeTone::Success});
        });
        row.item([&] {
            kit::badge({.text = fmt::format("paused {}", stats->agents_paused),
                        .tone = kit::BadgeTone::Warning});
        });
    });
    kit::space(8);

    kit::card({.id = "deploy_spend"}, [&] {
        title("Spend today");
        // One line joined by middle dots, with counts given thousands separators: 1234567 tokens
        // reads "tokens 1,234,567".
        const std::string line = fmt::format(
            "tokens {} \u00b7 calls {} \u00b7 cost {}", format_thousands(stats->total_tokens),
            format_thousands(stats->total_calls), format_usd(stats->total_cost_usd));
        kit::text_wrapped(line, kit::text_scale::label, pal.text_muted);
        kit::record_last_item("deploy_spend_line", line);
    });
    kit::space(8);

    kit::card({.id = "deploy_top"}, [&] {
        title("Top agents by cost today");
        kit::space(2);
        const auto& top = stats->top_agents;
        // An empty list draws a placeholder and returns before BeginTable, so no empty table is
        // made.
        if (top.empty()) {
            kit::text("(no spend yet today)", kit::text_scale::detail, pal.text_dim);
            return;
        }
        const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
        // EndTable may only follow a BeginTable that returned true, which is why this returns
        // early.
        if (!ImGui::BeginTable("deploy_top_grid", 2, flags)) return;
        ImGui::TableSetupColumn("agent", ImGuiTableColumnFlags_WidthStretch, 3.0f);
        ImGui::TableSetupColumn("spend", ImGuiTableColumnFlags_WidthStretch, 2.0f);
        // Two lines a row: the agent and its id, then the cost and tokens.
        const float row_height = 2 * ImGui::GetTextLineHeightWithSpacing();
        // The clipper visits only the rows in view and assumes each row is exactly row_height
        // tall, so the two lines drawn per row must stay two or the scroll position drifts.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(top.size()), row_height);
        while (clipper.Step()) {
            for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
                const auto i = static_cast<std::size_t>(r);
                const TopAgentRow& a = top[i];
                ImGui::TableNextRow();
                // Every row draws widgets with the same ids (the deploy_top_name row), so the row
                // index keeps them apart.
                ImGui::PushID(r);
                ImGui::TableNextColumn();
                // The width is taken before the name row uses the cell, so the id line below can
                // span the whole agent column.
                const float width = ImGui::GetContentRegionAvail().x;
                {
                    kit::Row row("deploy_top_name");
                    row.item([&] {
                        kit::badge(
                            {.text = a.enabled ? "active" : "paused",
                             .tone = a.enabled ? kit::BadgeTone::Success : kit::BadgeTone::Warning,
                             .small = true});
                    });
                    row.item([&] {
                        // The name gets whatever the badge leaves, but never less than 20, so a
                        // narrow column still shows an elided name.
                        kit::text_elided(a.name, std::max(row.remaining_width(), 20.0f),
                                         kit::text_scale::label, pal.text, kit::FontFace::Bold);
                    });
                }
                kit::text_elided(a.agent_id, width, kit::text_scale::detail, pal.text_dim);
                // Recorded ids carry the row index, so each visible row's id and tokens texts can
                // be told apart.
                kit::record_last_item(fmt::format("deploy_top_id_{}", i), a.agent_id);
                ImGui::TableNextColumn();
                kit::text(format_usd(a.cost_today_usd), kit::text_scale::label, pal.text);
                const std::string tokens =
                    fmt::format("{} tokens", format_thousands(a.tokens_today));
                kit::text_elided(tokens, ImGui::GetContentRegionAvail().x, kit::text_scale::detail,
                                 pal.text_muted);
                kit::record_last_item(fmt::format("deploy_top_tokens_{}", i), tokens);
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    });
    kit::space(8);

    kit::card({.id = "deploy_infra"}, [&] {
        kit::Row row("deploy_infra_row", kit::RowOptions{.wrap = true});
        row.item([&] { title("Infra"); });
        // Both infra counts share one muted line, recorded as deploy_infra_line.
        row.item([&] {
            muted(fmt::format("schedules {} \u00b7 gemini caches {}", stats->schedules,
                              stats->gemini_caches),
                  "deploy_infra_line");
        });
    });
}

}  // namespace ordyn_gui::screens
