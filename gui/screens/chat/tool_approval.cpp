#include "screens/chat/tool_approval.hpp"
#include "model/commands_chat_turn.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/glyph_fallback.hpp"
#include "components/kit.hpp"
#include "model/client_tools.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/chat/chat.hpp"
#include "screens/chat/tool_call_text.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

// The box shows at most this many rows at once and scrolls the rest; fewer
// in a window too low to give the transcript room besides.
constexpr int kBoxRows = 8;
constexpr int kBoxRowsLowWindow = 3;
constexpr float kLowWindow = 600.0f;

struct Decision {
    bool approved = false;
    bool allow_always = false;
};

// From the right edge: Deny, Allow Always (not for destructive tools), Allow.
// The two that allow wait until the whole call has been in view.
std::optional<Decision> tool_decision_buttons(kit::Row& row, bool destructive, bool may_allow) {
    std::optional<Decision> decision;
    row.item_right([&] {
        if (kit::button("Deny", kit::ButtonVariant::Destructive, kit::ButtonSize::Small)) {
            decision = Decision{false, false};
        }
    });
    if (!destructive) {
        row.item_right([&] {
            if (kit::button("Allow Always", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                            may_allow)) {
                decision = Decision{true, true};
            }
        });
    }
    row.item_right([&] {
        if (kit::button("Allow", kit::ButtonVariant::Success, kit::ButtonSize::Small, may_allow)) {
            decision = Decision{true, false};
        }
    });
    return decision;
}

std::optional<Decision> tool_approval_heading(const app::PendingToolCall& pending, bool destructive,
                                              bool may_allow) {
    kit::Row row("tool_approval_heading");
    row.item([] { kit::text(kit::icons::kWarning, kit::text_scale::body, kit::COLOR_WARNING); });
    row.item([&] {
        kit::text(pending.tool + " requires approval", kit::text_scale::label, kit::palette().text,
                  kit::FontFace::Bold);
    });
    return tool_decision_buttons(row, destructive, may_allow);
}

// The call whole, in a monospace box that wraps at its width and scrolls
// past kBoxRows rows, with "N more lines" below it while rows are out of
// view. Markers (blanks, invisible characters) and flagged characters stand
// out from the text; what was flagged is listed under the box. Only the rows
// in view are laid out; the rows are counted again when the width changes
// or glyphs were added to the fonts (a character's advance may change then).
void tool_call_box(ToolCallBox& box) {
    const kit::Palette& pal = kit::palette();
    ImFont* mono = kit::font(kit::text_scale::label, kit::FontFace::Mono);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float pad = 6.0f;
    const float outer_w = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
    // Room for the scroll bar is always kept, so the rows never rewrap
    // whether it is there or not.
    const float text_w = std::max(outer_w - 2 * pad - style.ScrollbarSize, 8.0f);
    const CharWidth advance = [mono](char32_t c) {
        return mono->GetCharAdvance(static_cast<ImWchar>(c));
    };
    const std::uint64_t glyphs = kit::glyph_generation();
    if (box.width != text_w || box.glyphs != glyphs) {
        box.rows = RowIndex(box.sections, text_w, advance);
        box.width = text_w;
        box.glyphs = glyphs;
    }
    const float line_h = mono->FontSize + 2.0f;
    const int count = static_cast<int>(std::min<std::size_t>(box.rows.size(), INT_MAX));
    const int max_rows =
        ImGui::GetMainViewport()->Size.y < kLowWindow ? kBoxRowsLowWindow : kBoxRows;
    const int shown = std::min(count, max_rows);
    const float box_h = shown * line_h + 2 * pad;

    ImGui::PushStyleColor(ImGuiCol_ChildBg, pal.surface);
    ImGui::PushStyleColor(ImGuiCol_Border, pal.outline_stroke.color);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad, pad));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginChild("tool_call_box", ImVec2(outer_w, box_h), true,
                      ImGuiWindowFlags_AlwaysUseWindowPadding |
                          (count > max_rows ? ImGuiWindowFlags_AlwaysVerticalScrollbar
                                            : ImGuiWindowFlags_NoScrollbar));
    kit::record_last_item("tool_call_box");
    ImGui::PushFont(mono);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImGuiListClipper clipper;
    clipper.Begin(count, line_h);
    while (clipper.Step()) {
        const auto first = static_cast<std::size_t>(clipper.DisplayStart);
        const auto n = static_cast<std::size_t>(clipper.DisplayEnd - clipper.DisplayStart);
        for (const ShownRow& row : box.rows.rows(box.sections, first, n)) {
            ImVec2 at = ImGui::GetCursorScreenPos();
            for (const ShownSpan& span : row.spans) {
                const char* begin = span.text.data();
                const char* end = begin + span.text.size();
                // Characters the face lacks are added to it between frames.
                kit::note_glyphs(span.text, mono);
                const ImVec2 size = mono->CalcTextSizeA(mono->FontSize, FLT_MAX, 0, begin, end);
                ImU32 color = row.label ? pal.text_muted : pal.text;
                if (span.marker) {
                    draw->AddRectFilled(at, ImVec2(at.x + size.x, at.y + line_h),
                                        kit::with_alpha(kit::COLOR_WARNING, 46), 3.0f);
                    color = kit::COLOR_WARNING;
                } else if (span.flagged) {
                    draw->AddRectFilled(at, ImVec2(at.x + size.x, at.y + line_h),
                                        kit::with_alpha(pal.error, 70), 2.0f);
                    draw->AddLine(ImVec2(at.x, at.y + line_h - 1),
                                  ImVec2(at.x + size.x, at.y + line_h - 1), pal.error);
                }
                draw->AddText(mono, mono->FontSize, ImVec2(at.x, at.y + 1), color, begin, end);
                at.x += size.x;
            }
            ImGui::Dummy(ImVec2(text_w, line_h));
        }
    }
    ImGui::PopFont();
    // From the rows themselves, not the toolkit's scroll limit: that is
    // only known a frame after the box first appears. A box of millions of
    // pixels is scrolled in steps of more than one: the end is within a few
    // of them.
    const float scroll = ImGui::GetScrollY();
    const float view_h = static_cast<float>(shown) * line_h;
    const float content_h = static_cast<float>(count) * line_h;
    const float slack = std::max(0.5f, content_h * 4e-7f);
    const bool at_end = scroll + view_h >= content_h - slack;
    const int below =
        at_end
            ? 0
            : std::max(0, count - static_cast<int>(std::floor((scroll + view_h + slack) / line_h)));
    if (count <= max_rows || at_end) box.seen_to_end = true;
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    if (below > 0) {
        std::string more =
            below == 1 ? std::string("1 more line") : fmt::format("{} more lines", below);
        if (!box.seen_to_end) more += " (scroll to the end to allow)";
        kit::text(more, kit::text_scale::label, pal.text_muted);
        kit::record_last_item("tool_call_more");
    }
    for (std::size_t k = 0; k < box.flag_text.size(); ++k) {
        ImGui::PushID(static_cast<int>(k));
        kit::text(box.flag_text[k], kit::text_scale::label, pal.error);
        kit::record_last_item("tool_call_flags");
        ImGui::PopID();
    }
}

// The one-line preview, elided to the width, its flagged characters marked
// as in the box: the line is read first, and a look-alike must not pass in
// it unmarked.
void tool_call_preview(const ToolCallBox& box) {
    const kit::Palette& pal = kit::palette();
    const std::string& summary = box.summary;
    const float avail = ImGui::GetContentRegionAvail().x;
    if (!box.summary_flags.empty()) {
        const auto measure = [](std::string_view s) {
            return kit::text_size(s, kit::text_scale::label, kit::FontFace::Mono).x;
        };
        // What the elided line keeps of the summary: a run of it, then "…".
        const std::string shown =
            kit::elide_to_width(summary, avail, kit::text_scale::label, kit::FontFace::Mono);
        std::string_view kept = shown;
        if (kept.size() != summary.size()) kept.remove_suffix(std::string_view("\u2026").size());
        const std::size_t lead = std::string_view(summary).find(kept);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float h = kit::text_size("M", kit::text_scale::label, kit::FontFace::Mono).y;
        ImDrawList* draw = ImGui::GetWindowDrawList();
        for (const auto& [begin, end] : box.summary_flags) {
            if (lead == std::string_view::npos || end <= lead || begin >= lead + kept.size())
                continue;
            const std::size_t b = std::max(begin, lead) - lead;
            const std::size_t e = std::min(end, lead + kept.size()) - lead;
            const float x0 = at.x + measure(kept.substr(0, b));
            const float x1 = at.x + measure(kept.substr(0, e));
            draw->AddRectFilled(ImVec2(x0, at.y), ImVec2(x1, at.y + h),
                                kit::with_alpha(pal.error, 70), 2.0f);
            draw->AddLine(ImVec2(x0, at.y + h - 1), ImVec2(x1, at.y + h - 1), pal.error);
        }
    }
    kit::text_elided(summary, avail, kit::text_scale::label, pal.text_muted, kit::FontFace::Mono);
    kit::record_last_item("tool_summary");
}

void tool_approval_prompt(const app::SharedHandle& shared, worker::CommandSink& command_tx,
                          ToolPromptState& prompt) {
    const app::PendingToolCall& pending = *prompt.box.call;
    std::string& message = prompt.tool_prompt_message;
    const bool destructive = local_tools::is_destructive_tool(pending.tool);
    // What the box showed in the frames before: this call, to its end.
    const bool may_allow = prompt.box.seen_to_end;
    const std::optional<Decision> decision = tool_approval_heading(pending, destructive, may_allow);
    kit::space(2);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##tool_message", "Optional message to the agent\u2026", &message);
    kit::record_last_item("tool_message");
    // The one-line preview, made once per call; a window too low to spare
    // its row has the box's first rows instead.
    if (!prompt.box.summary.empty() && ImGui::GetMainViewport()->Size.y >= kLowWindow) {
        kit::space(2);
        tool_call_preview(prompt.box);
    }
    kit::space(2);
    tool_call_box(prompt.box);
    if (destructive) {
        kit::space(2);
        kit::text("Destructive \u2014 re-confirmed every time (no \"Allow Always\").",
                  kit::text_scale::label, kit::COLOR_WARNING);
    }
    if (decision) {
        decide_tool_call(pending, decision->approved, decision->allow_always, shared, command_tx,
                         message);
    }
}

}  // namespace

void decide_tool_call(const app::PendingToolCall& call, bool approved, bool allow_always,
                      const app::SharedHandle& shared, worker::CommandSink& command_tx,
                      std::string& message) {
    // Allow Always is never sent for a tool that must be confirmed each time.
    allow_always = allow_always && !local_tools::is_destructive_tool(call.tool);
    const std::string_view text = ordyn_velk::utf8::trim(message);
    worker::cmd::ToolDecision decision;
    decision.call_id = call.call_id;
    decision.chat_id = call.chat_id;
    decision.tool_name = call.tool;
    if (!text.empty()) decision.message = std::string(text);
    decision.params = call.params;
    decision.approved = approved;
    decision.allow_always = allow_always;
    (void)command_tx.send(std::move(decision));
    message.clear();
    auto s = app::expect_lock(shared);
    // Later calls of the tool are answered from this, for this run and agent.
    if (approved && allow_always) app::remember_tool_approval(*s, call.tool);
    if (s->pending_tool_queue.empty()) {
        s->pending_tool.reset();
    } else {
        s->pending_tool = std::move(s->pending_tool_queue.front());
        s->pending_tool_queue.pop_front();
    }
    ++s->pending_tool_version;
}

bool take_waiting_tool_call(const app::SharedHandle& shared, ToolPromptState& prompt) {
    std::optional<app::PendingToolCall> changed;
    std::optional<std::string> id;
    std::uint64_t version = 0;
    {
        auto s = app::expect_lock(shared);
        if (s->pending_tool) {
            const app::PendingToolCall& now = *s->pending_tool;
            id = now.call_id;
            // A call may be megabytes: it is compared whole only when it may
            // have changed, and copied only when it did.
            const std::optional<app::PendingToolCall>& shown = prompt.box.call;
            const bool moved = !shown || s->pending_tool_version != prompt.box.version ||
                               shown->call_id != now.call_id || shown->tool != now.tool ||
                               shown->chat_id != now.chat_id;
            if (moved && (!shown || *shown != now)) changed = now;
            version = s->pending_tool_version;
        }
    }
    if (id != prompt.tool_prompt_call_id) {
        prompt.tool_prompt_message.clear();
        prompt.tool_prompt_call_id = id;
        prompt.box = {};
    }
    if (changed) prompt.box.show(std::move(*changed));
    prompt.box.version = version;
    return id.has_value();
}

void tool_approval_host(const app::SharedHandle& shared, worker::CommandSink& command_tx,
                        ToolPromptState& prompt) {
    if (!prompt.box.call) return;
    ImGui::BeginGroup();
    tool_approval_prompt(shared, command_tx, prompt);
    ImGui::EndGroup();
}

}  // namespace ordyn_gui::screens
