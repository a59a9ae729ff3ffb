// The Manage window's Deployment tab: agents, today's spend, the agents
// that cost the most today and two infrastructure counts.

#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "components/kit.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage.hpp"
#include "screens/manage_format.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
using Json = nlohmann::json;

namespace {

// The member at `key` of `object` (null when either is missing).
const Json& at(const Json& object, const char* key) {
    // A function-local static, so the reference returned for a missing member stays valid after
    // the call and the same null is shared by every lookup.
    static const Json kNull;
    if (!object.is_object()) return kNull;
    auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// Only unsigned JSON integers count: a negative integer, a float, a string or a missing member all
// give 0.
std::uint64_t count(const Json& v) {
    return v.is_number_unsigned() ? v.get<std::uint64_t>() : 0;
}

// Any JSON number, integer or float, is read as a double; anything else, including null from a
// missing member, gives 0.0.
double amount(const Json& v) {
    return v.is_number() ? v.get<double>() : 0.0;
}

std::string text_or(const Json& v, std::string_view fallback) {
    return v.is_string() ? v.get<std::string>() : std::string(fallback);
}

void title(std::string_view text) {
    kit::text(text, 13, kit::palette().text, kit::FontFace::Bold);
}

// Draws the line in the muted colour and hands its text to kit::record_last_item under id.
void muted(const std::string& text, const std::string& id) {
    kit::text(text, 11, kit::palette().text_muted);
    kit::record_last_item(id, text);
}

}  // namespace

// Always six decimal places, e.g. 0.0123 becomes "$0.012300" and 2 becomes "$2.000000".
std::string format_usd(double value) {
    return fmt::format("${:.6f}", value);
}

void deployment_stats_tab(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    // The rollup is copied out under the lock so the rest of the frame draws from the copy without
    // holding the shared state.
    std::optional<Json> stats;
    {
        auto s = app::expect_lock(app.shared);
        stats = s->deployment_stats;
    }
    // An empty optional means no rollup has arrived yet; a rollup with missing sections still
    // renders, with zeros.
    if (!stats) {
        kit::text("Loading deployment rollup\u2026", 11, pal.text_dim);
        return;
    }
    // When "agents" or "spend_today" is absent, at returns the shared null, so every nested lookup
    // below also yields null and its count reads 0.
    const Json& agents = at(*stats, "agents");
    const Json& spend = at(*stats, "spend_today");

    kit::card({.id = "deploy_agents"}, [&] {
        kit::Row row("deploy_agents_row", kit::RowOptions{.wrap = true});
        row.item([&] { title("Agents"); });
        row.item([&] {
            muted(fmt::format("total {}", count(at(agents, "total"))), "deploy_agents_total");
        });
        row.item([&] {
            kit::badge({.text = fmt::format("active {}", count(at(agents, "enabled"))),
                        .tone = kit::BadgeTone::Success});
        });
        row.item([&] {
            kit::badge({.text = fmt::format("paused {}", count(at(agents, "paused"))),
                        .tone = kit::BadgeTone::Warning});
        });
    });
    kit::space(8);

    kit::card({.id = "deploy_spend"}, [&] {
        title("Spend today");
        muted(fmt::format("tokens {} \u00b7 calls {} \u00b7 cost {}",
                          format_thousands(count(at(spend, "total_tokens"))),
                          format_thousands(count(at(spend, "total_calls"))),
                          format_usd(amount(at(spend, "total_cost_usd")))),
              "deploy_spend_line");
    });
    kit::space(8);

    kit::card({.id = "deploy_top"}, [&] {
        title("Top agents by cost today");
        kit::space(2);
        const Json& top = at(*stats, "top_agents_by_cost_today");
        if (!top.is_array() || top.empty()) {
            kit::text("(no spend yet today)", 9, pal.text_dim);
            return;
        }
        for (std::size_t i = 0; i < top.size(); ++i) {
            const Json& a = top[i];
            // A missing or non-boolean "enabled" counts as active, so such agents get the green
            // badge.
            const bool enabled =
                at(a, "enabled").is_boolean() ? at(a, "enabled").get<bool>() : true;
            const std::string name = text_or(at(a, "name"), "?");
            const std::string id = text_or(at(a, "agent_id"), "?");
            // The shown id is the prefix of id up to the offset floor_char_boundary gives for 20;
            // the full id is not drawn.
            const std::string shown_id =
                id.substr(0, ordyn_velk::utf8::floor_char_boundary(id, 20));
            // Every row draws widgets with the same labels, so the index is pushed onto the ImGui
            // id stack; it must be popped after row.end().
            ImGui::PushID(static_cast<int>(i));
            kit::Row row(fmt::format("deploy_top_{}", i));
            row.item([&] {
                kit::badge({.text = enabled ? "active" : "paused",
                            .tone = enabled ? kit::BadgeTone::Success : kit::BadgeTone::Warning});
            });
            row.item([&] { kit::text(name, 11, pal.text, kit::FontFace::Bold); });
            row.item([&] {
                kit::text(shown_id, 9, pal.text_dim);
                kit::record_last_item(fmt::format("deploy_top_id_{}", i), shown_id);
            });
            // Right-aligned items follow the left ones in this row, here the cost and then the
            // token count.
            row.item_right(
                [&] { kit::text(format_usd(amount(at(a, "cost_today_usd"))), 11, pal.text); });
            row.item_right([&] {
                const std::string tokens =
                    fmt::format("{} tokens", format_thousands(count(at(a, "tokens_today"))));
                kit::text(tokens, 9, pal.text_muted);
                kit::record_last_item(fmt::format("deploy_top_tokens_{}", i), tokens);
            });
            row.end();
            ImGui::PopID();
        }
    });
    kit::space(8);

    kit::card({.id = "deploy_infra"}, [&] {
        kit::Row row("deploy_infra_row", kit::RowOptions{.wrap = true});
        row.item([&] { title("Infra"); });
        row.item([&] {
            // Both counts sit one level down, under "schedules" and "gemini_caches"; a missing
            // section or count shows 0.
            muted(fmt::format("schedules {} \u00b7 gemini caches {}",
                              count(at(at(*stats, "schedules"), "count")),
                              count(at(at(*stats, "gemini_caches"), "count"))),
                  "deploy_infra_line");
        });
    });
}

}  // namespace ordyn_gui::screens
