/*
 * Draws the approval prompt for a pending tool call: a heading row with a warning icon, the tool's
 * name and the decision buttons, then an optional message field, a monospace summary and a note
 * for destructive tools. A button clicked this frame becomes a Decision, which is handed to
 * decide_tool_call. decide_tool_call sends a ToolDecision command and clears the typed message.
 * Then, under the shared-state lock, it remembers an Allow Always and moves the next queued call
 * into the pending slot. tool_approval_host wraps the whole prompt in one ImGui group.
 */
#include "screens/tool_approval.hpp"
#include "model/commands_chat_turn.hpp"

#include <optional>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "model/client_tools.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/chat.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

// Used for the heading's warning icon and for the destructive-tool note.
constexpr ImU32 kAmber = kit::rgb(0xfbbf24);

// Allow Always is the only button that sets `allow_always`, and it also sets `approved`.
struct Decision {
    bool approved = false;
    bool allow_always = false;
};

// From the right edge: Deny, Allow Always (not for destructive tools), Allow.
std::optional<Decision> tool_decision_buttons(kit::Row& row, bool destructive) {
    // Stays empty unless one of the buttons was clicked in this frame.
    std::optional<Decision> decision;
    row.item_right([&] {
        if (kit::button("Deny", kit::ButtonVariant::Destructive, kit::ButtonSize::Small)) {
            decision = Decision{false, false};
        }
    });
    if (!destructive) {
        row.item_right([&] {
            if (kit::button("Allow Always", kit::ButtonVariant::Primary, kit::ButtonSize::Small)) {
                decision = Decision{true, true};
            }
        });
    }
    row.item_right([&] {
        if (kit::button("Allow", kit::ButtonVariant::Success, kit::ButtonSize::Small)) {
            decision = Decision{true, false};
        }
    });
    return decision;
}

std::optional<Decision> tool_approval_heading(const app::PendingToolCall& pending,
                                              bool destructive) {
    kit::Row row("tool_approval_heading");
    row.item([] { kit::text(kit::icons::kWarning, kit::text_scale::body, kAmber); });
    row.item([&] {
        kit::text(pending.tool + " requires approval", kit::text_scale::label, kit::palette().text,
                  kit::FontFace::Bold);
    });
    return tool_decision_buttons(row, destructive);
}

void tool_approval_prompt(const app::PendingToolCall& pending, const app::SharedHandle& shared,
                          worker::CommandSink& command_tx, std::string& message,
                          std::string_view summary) {
    // One test decides both things: that Allow Always is hidden and that the warning line is
    // shown.
    const bool destructive = local_tools::is_destructive_tool(pending.tool);
    // Read here but applied only at the end, after the message field has taken this frame's
    // typing, so the sent message includes it.
    const std::optional<Decision> decision = tool_approval_heading(pending, destructive);
    kit::space(2);
    // A width of -FLT_MIN makes the field reach the right edge of the available width.
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##tool_message", "Optional message to the agent\u2026", &message);
    kit::record_last_item("tool_message");
    if (!summary.empty()) {
        kit::space(2);
        kit::text(summary, kit::text_scale::label, kit::palette().text_muted, kit::FontFace::Mono);
    }
    if (destructive) {
        kit::space(2);
        kit::text("Destructive \u2014 re-confirmed every time (no \"Allow Always\").",
                  kit::text_scale::label, kAmber);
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
    // A message of only whitespace trims to empty and is sent as no message.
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
    // The lock is held to the end of the function, so recording the approval and switching the
    // pending call happen together.
    auto s = app::expect_lock(shared);
    // Later calls of the tool are answered from this, for this run and agent.
    if (approved && allow_always) app::remember_tool_approval(*s, call.tool);
    // The queue is first in, first out: with two calls waiting, the older one becomes the pending
    // call and the other stays queued.
    if (s->pending_tool_queue.empty()) {
        s->pending_tool.reset();
    } else {
        s->pending_tool = std::move(s->pending_tool_queue.front());
        s->pending_tool_queue.pop_front();
    }
}

void tool_approval_host(const app::PendingToolCall& pending, const app::SharedHandle& shared,
                        worker::CommandSink& command_tx, std::string& message,
                        std::string_view summary) {
    ImGui::BeginGroup();
    // The group makes the prompt one item for the surrounding layout.
    tool_approval_prompt(pending, shared, command_tx, message, summary);
    ImGui::EndGroup();
}

}  // namespace ordyn_gui::screens
