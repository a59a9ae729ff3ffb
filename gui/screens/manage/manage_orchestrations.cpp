// The Manage window's Orchestrations tab: the agent-to-agent fan-out of one
// root chat, every sub-agent turn under it in execution order.

#include "screens/manage/manage_orchestrations.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/selectable.hpp"
#include "components/text_scale.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/commands_chats.hpp"
#include "model/commands_insights.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/json_strict.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_format.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Row options shared by the tab's form rows, with wrapping turned on.
constexpr kit::RowOptions kForm{.wrap = true};

using ordyn_velk::utf8::first_chars;
namespace jr = ordyn_velk::json_read;

void muted(std::string_view text) {
    kit::text(text, kit::text_scale::label, kit::palette().text_muted);
}

// A missing key gives an empty string; any present value is turned into text by value_to_text. The
// number fields are then parsed from that text.
std::string field_text(const Json& entry, const char* key) {
    const Json* v = jr::member(entry, key);
    return v ? value_to_text(v) : std::string();
}

}  // namespace

// A leading '+' is dropped, and from_chars handles '-' itself, so "+7" gives 7 and "-3" gives -3.
// Without the check on the next lines, "+-5" would parse as -5. Empty text, trailing characters
// such as "12a", or a value outside int64 all give 0.
std::int64_t parse_signed(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return 0;  // "+-5" is no number
    }
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return v;
}

// A '-' is refused outright, since from_chars would reject it anyway. "+42" gives 42, while "",
// "-1" and any value above the uint64 maximum give 0.
std::uint64_t parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return 0;
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return 0;
    return v;
}

// Text that strictly parses as an array of strings is joined: ["search","fetch"] becomes "search,
// fetch", and "[]" becomes "", which means no tools line. Anything else keeps its raw text with
// spaces and brackets trimmed from both ends, so the unquoted "[search, fetch]" also becomes
// "search, fetch". Brackets inside the text stay.
std::string tools_text(std::string_view text) {
    const Json parsed = ordyn_velk::json_strict::parse_outside(text).value_or(Json());
    if (parsed.is_array()) {
        bool strings = true;
        for (const auto& item : parsed)
            strings = strings && item.is_string();
        if (strings) {
            std::string out;
            for (const auto& item : parsed) {
                if (!out.empty()) out += ", ";
                out += item.get<std::string>();
            }
            return out;
        }
    }
    auto strip = [](char c) { return c == ' ' || c == '[' || c == ']'; };
    while (!text.empty() && strip(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && strip(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// A missing or non-array "traces" gives no rows. Otherwise each element becomes one row in the
// answer's own order. The agent id is capped by row_text at 200, the time at 80, and the tools at
// row_text's default.
std::vector<TraceRow> parse_traces(const Json& tree) {
    std::vector<TraceRow> rows;
    const Json* traces = jr::array_member(tree, "traces");
    if (!traces) return rows;
    rows.reserve(traces->size());
    for (const Json& element : *traces) {
        TraceRow row = trace_row(element);
        row.agent_id = row_text(row.agent_id, 200);
        row.turn_at = row_text(row.turn_at, 80);
        row.tools = row_text(row.tools);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Each field is read as text and then parsed, so a missing field gives an empty string or 0.
// success is true only when its text is exactly "true".
TraceRow trace_row(const Json& element) {
    TraceRow row;
    row.agent_id = field_text(element, "agent_id");
    row.call_depth = parse_signed(field_text(element, "call_depth"));
    row.tokens = parse_unsigned(field_text(element, "tokens"));
    row.cost_micros = parse_unsigned(field_text(element, "cost_usd_micros"));
    row.turn_at = field_text(element, "turn_at");
    row.success = field_text(element, "success") == "true";
    row.tools = tools_text(field_text(element, "tools_used"));
    return row;
}

// The cost is held in millionths of a dollar and split into whole dollars and a six-digit
// fraction: 1500 prints "$0.001500", and 2345678 prints "$2.345678".
std::string trace_meta_line(const TraceRow& row) {
    return fmt::format("tokens={} cost=${}.{:06} depth={} @ {}", row.tokens,
                       row.cost_micros / 1'000'000, row.cost_micros % 1'000'000, row.call_depth,
                       row.turn_at);
}

namespace {

struct RecentChat {
    std::string id;
    std::string label;  // "{title}  ({id, 8 characters})"
};

// The first twenty chats with an id, read under the caller's lock.
std::vector<RecentChat> recent_chats(const std::vector<Json>& chats) {
    std::vector<RecentChat> out;
    const std::size_t n = std::min<std::size_t>(chats.size(), 20);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string id = jr::string_or(chats[i], "chat_id", "");
        if (id.empty()) continue;
        const std::string title = row_string(chats[i], "title", "(untitled)", 200);
        // The label shows the title and at most the first eight characters of the id, for example
        // "Budget plan  (3fa9c21b)".
        out.push_back({id, fmt::format("{}  ({})", title, row_text(first_chars(id, 8), 8))});
    }
    return out;
}

// Picking a chat only writes its id into the tab's chat_id, the same string the Chat ID field
// edits. Loading still waits for the Load tree button. The preview cuts the current id to twelve
// characters and always adds an ellipsis.
void recent_chats_row(WindowState& app, const std::vector<RecentChat>& chats) {
    kit::Row row("orch_recent_row", kForm);
    row.item([&] { muted("Recent chats:"); });
    row.item([&] {
        const std::string preview =
            app.tabs.get<OrchestrationsTabState>().chat_id.empty()
                ? std::string("(pick one)")
                : row_text(first_chars(app.tabs.get<OrchestrationsTabState>().chat_id, 12), 12) +
                      "\u2026";
        fit_next_item_width(360);
        if (kit::im::begin_combo("##orch_recent_chats", preview.c_str())) {
            for (std::size_t i = 0; i < chats.size(); ++i) {
                const RecentChat& chat = chats[i];
                if (kit::selectable_label(chat.label,
                                          chat.id == app.tabs.get<OrchestrationsTabState>().chat_id,
                                          kit::kDefaultTextSize, fmt::format("orch_chat_{}", i))) {
                    app.tabs.get<OrchestrationsTabState>().chat_id = chat.id;
                }
                kit::record_last_item(fmt::format("orch_chat_{}", i), chat.label);
            }
            ImGui::EndCombo();
        }
        kit::record_last_item("orch_recent_chats", preview);
    });
    row.item([&] {
        // Refresh only asks for the chat list. The combo fills from SharedState::chats on a later
        // frame.
        if (kit::button("Refresh chats", kit::ButtonVariant::Ghost, kit::ButtonSize::Small))
            app.send(cmd::LoadChats{});
    });
    row.end();
}

void trace_card(std::size_t i, const TraceRow& row) {
    const kit::Palette& pal = kit::palette();
    const std::string id = fmt::format("orch_row_{}", i);
    kit::Row outer(id + "_indent");
    // Deeper calls indent no further than the panel can show.
    const std::int64_t depth = std::clamp<std::int64_t>(row.call_depth, 0, 6);
    if (depth > 0) {
        outer.item([&] { ImGui::Dummy(ImVec2(24.0f * static_cast<float>(depth), 1)); });
    }
    outer.item([&] {
        kit::card({.id = id}, [&] {
            kit::text_elided(row.agent_id, ImGui::GetContentRegionAvail().x, kit::kDefaultTextSize,
                             pal.text, kit::FontFace::MonoBold);
            kit::Row top(id + "_top", kForm);
            top.item([&] {
                kit::badge({.text = row.success ? "ok" : "FAIL",
                            .tone = row.success ? kit::BadgeTone::Success : kit::BadgeTone::Error,
                            .small = true});
                kit::record_last_item(id + "_status", row.success ? "ok" : "FAIL");
            });
            if (!row.tools.empty()) {
            }
            top.end();
            if (!row.tools.empty()) {
                const std::string tools = fmt::format("tools: {}", row.tools);
                kit::text_wrapped(tools, kit::text_scale::label, kit::palette().text_muted);
                kit::record_last_item(id + "_tools", tools);
            }
            const std::string meta = trace_meta_line(row);
            kit::text_wrapped(meta, kit::text_scale::detail, pal.text_dim);
            kit::record_last_item(id + "_meta", meta);
        });
        kit::record_last_item(id);
    });
    outer.end();
}

}  // namespace

// Takes a root chat id, from the recent-chats combo or typed in, and sends LoadOrchestrationTree
// for it. The answer is then read from SharedState::orchestration_tree, through the tab's parse
// cache, as one card per sub-agent turn. panel_loading decides whether "Loading…" replaces the
// result. That text is followed by an empty-tree message or by the not-loaded card.
void orchestrations_tab(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::text_wrapped(
        "Visualize an in-process A2A orchestration: pick a recent chat or paste a chat_id, click "
        "Load, see every sub-agent turn invoked under it sorted by execution order. Each row "
        "shows the agent, the tools it used, token / cost rollup, and success/failure status. "
        "Backed by `get_agent_trace(parent_chat_id=...)`.",
        11, pal.text_muted);
    kit::space(4);

    std::vector<RecentChat> chats;
    {
        auto s = app::expect_lock(app.shared);
        chats = recent_chats(s->chats);
    }
    // The combo row is hidden when none of the first twenty chats has an id.
    if (!chats.empty()) {
        recent_chats_row(app, chats);
        kit::space(2);
    }

    bool load = false;
    {
        kit::Row row("orch_load_row", kForm);
        row.item([&] { muted("Chat ID:"); });
        row.item([&] {
            kit::FontScope f(kit::kDefaultTextSize, kit::FontFace::Mono);
            fit_next_item_width(420);
            kit::im::input_text_with_hint("##orch_chat_id",
                                          "paste the root chat_id (or pick from recent above)",
                                          &app.tabs.get<OrchestrationsTabState>().chat_id);
            kit::record_last_item("orch_chat_id", app.tabs.get<OrchestrationsTabState>().chat_id);
        });
        row.item([&] {
            load = kit::button("Load tree", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                               !blank(app.tabs.get<OrchestrationsTabState>().chat_id));
        });
        row.end();
    }
    if (load && !blank(app.tabs.get<OrchestrationsTabState>().chat_id)) {
        // The flag goes up before the request leaves, so the worker's
        // clearing of it always comes after.
        app::expect_lock(app.shared)->panel_loading = true;
        app.send(cmd::LoadOrchestrationTree{
            std::string(trim(app.tabs.get<OrchestrationsTabState>().chat_id))});
    }
    kit::space(8);

    // The tree is parsed into the tab's cached rows. traces stays empty until any tree answer has
    // arrived.
    const auto& traces = read_rows(app.shared, app.tabs.get<OrchestrationsTabState>().rows,
                                   &app::SharedState::orchestration_tree,
                                   [](const Json& answer) { return parse_traces(answer); });
    bool loading = false;
    {
        auto s = app::expect_lock(app.shared);
        loading = s->panel_loading;
    }
    // While a load is pending, "Loading…" is shown even when an older tree is cached.
    if (loading) {
        muted("Loading\u2026");
        kit::record_last_item("orch_result", "Loading\u2026");
        return;
    }
    if (traces) {
        // An answer with an empty traces list reaches the second branch, which echoes the trimmed
        // id in its message.
        if (!traces->empty()) {
            const std::string count = fmt::format("{} turns in execution order", traces->size());
            muted(count);
            kit::record_last_item("orch_result", count);
            kit::space(4);
            // The Manage window scrolls already: the rows take the height they need.
            for (std::size_t i = 0; i < traces->size(); ++i) {
                trace_card(i, (*traces)[i]);
                kit::space(2);
            }
        } else {
            const std::string none = fmt::format(
                "No A2A traces found for chat_id '{}'. The chat may not have fanned out via "
                "call_agent, or the trace records may have been pruned.",
                trim(app.tabs.get<OrchestrationsTabState>().chat_id));
            kit::text_wrapped(none, kit::text_scale::label, pal.text_muted);
            kit::record_last_item("orch_result", none);
        }
        return;
    }
    // No tree answer has been read yet.
    kit::card({.id = "orch_empty"}, [&] {
        kit::text("No orchestration loaded.", kit::kDefaultTextSize, pal.text, kit::FontFace::Bold);
        kit::text_wrapped(
            "Enter a root chat_id and click Load tree. If the chat had no fan-out (no specialists "
            "invoked via call_agent), the tree will be empty \u2014 A2A traces are only stamped "
            "for turns that ran inside an `execute_call_agent` scope.",
            11, pal.text_muted);
    });
    kit::record_last_item("orch_empty");
}

}  // namespace ordyn_gui::screens
