/*
 * Turns the confirmation pending in App into a dialog each frame and, once the user answers, into
 * worker commands. confirmation_dialog gives each kind of PendingConfirm its wording and buttons,
 * and confirmed_commands gives the commands a confirm sends. pending_confirmation_step ties them
 * together, drawing the toolkit's shared confirm dialog for every kind but DeleteAgent.
 * DeleteAgent gets its own dialog, with a checkbox for the agent's chats whose tick is written
 * back into the pending value while the dialog stays open. GrantCollections stays pending after
 * confirm, marked as granting, so its dialog can show a refusal and offer Retry.
 */
#include "app/confirmations.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#include <imgui.h>

#include "app/app.hpp"
#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"

namespace ordyn_gui::app {

namespace kit = components;
using kit::ButtonVariant;
using kit::ConfirmDialog;
using kit::ConfirmOutcome;

namespace {

// Wraps the value in double quotes: ("Delete goal ", "Weekly", "?") gives Delete goal "Weekly"?.
// The reserve counts the two quote characters.
std::string quoted(std::string_view before, std::string_view value, std::string_view after) {
    std::string out;
    out.reserve(before.size() + value.size() + after.size() + 2);
    out.append(before).append("\"").append(value).append("\"").append(after);
    return out;
}

// ["a", "b"] gives "a, b"; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

// Only 1 is singular: 0 gives "0 messages".
std::string messages_text(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " message" : " messages");
}

// Every destructive dialog's second button reads "Cancel"; the confirm label is "Delete" unless a
// caller passes another.
ConfirmDialog destructive(std::string id, std::string title, std::string message,
                          std::string confirm = "Delete") {
    return {std::move(id),      std::move(title), std::move(message),
            std::move(confirm), "Cancel",         ButtonVariant::Destructive};
}

}  // namespace

// Builds only the wording; the commands come from confirmed_commands. The final branch serves any
// alternative not named before it, with the agent's wording.
ConfirmDialog confirmation_dialog(const PendingConfirm& pending) {
    return std::visit(
        [](const auto& p) -> ConfirmDialog {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, confirm::DeleteMemory>) {
                return destructive(
                    "delete_memory_confirm", "Delete Memory",
                    quoted("Delete memory entry ", p.key, "? This cannot be undone."));
            } else if constexpr (std::is_same_v<T, confirm::RemoveCollection>) {
                return destructive(
                    "remove_collection_confirm", "Remove Collection",
                    quoted("Remove collection ", p.name,
                           " from this agent's access? The underlying data is NOT deleted, but "
                           "this agent will no longer see it in RAG searches or be able to write "
                           "to it."),
                    "Remove");
            } else if constexpr (std::is_same_v<T, confirm::GrantCollections>) {
                // The wording follows the count. With names {"notes"} it reads "...access to
                // notes. ... this collection; deleting from it will still ask you first." Once an
                // error is recorded, the button becomes "Retry".
                ConfirmDialog dialog{
                    "grant_collections_confirm", "Grant collection access",
                    // Says what confirming sets: read and write "allow",
                    // delete "confirm".
                    "The agent was denied access to " + joined(p.names) +
                        ". Grant access and retry? The agent will be able to read and write " +
                        (p.names.size() == 1 ? "this collection" : "these collections") +
                        "; deleting from " + (p.names.size() == 1 ? "it" : "them") +
                        " will still ask you first.",
                    p.error ? "Retry" : "Grant & retry", "Cancel", ButtonVariant::Primary};
                dialog.error = p.error.value_or("");
                // busy follows granting, which pending_confirmation_step sets when the user
                // confirms.
                dialog.busy = p.granting;
                return dialog;
            } else if constexpr (std::is_same_v<T, confirm::DeleteGoal>) {
                return destructive("delete_goal_confirm", "Delete Goal",
                                   quoted("Delete goal ", p.label,
                                          "? All steps and history will be removed. This cannot "
                                          "be undone."));
            } else if constexpr (std::is_same_v<T, confirm::DeleteGoalTemplate>) {
                return destructive("delete_template_confirm", "Delete Template",
                                   quoted("Delete template ", p.label, "? This cannot be undone."));
            } else if constexpr (std::is_same_v<T, confirm::DeleteTask>) {
                return destructive("delete_task_confirm", "Delete Task",
                                   quoted("Delete scheduled task ", p.label,
                                          "? It will stop running immediately. This cannot be "
                                          "undone."));
            } else if constexpr (std::is_same_v<T, confirm::DeleteWebhookConfig>) {
                return destructive("delete_webhook_confirm", "Delete Webhook",
                                   quoted("Delete webhook ", p.label,
                                          "? Future events will no longer be delivered."));
            } else if constexpr (std::is_same_v<T, confirm::DeleteEnvVar>) {
                return destructive(
                    "delete_env_var_confirm", "Delete Environment Variable",
                    quoted("Delete environment variable ", p.name,
                           "? Services relying on it will lose access immediately."));
            } else if constexpr (std::is_same_v<T, confirm::DeleteChat>) {
                // With a count of 3 this reads "its 3 messages"; with no count it reads "all its
                // messages".
                const std::string what =
                    p.message_count ? "its " + messages_text(*p.message_count) : "all its messages";
                return destructive(
                    "delete_chat_confirm", "Delete Chat",
                    quoted("Delete chat ", p.title, " and " + what + "? This cannot be undone."));
            } else if constexpr (std::is_same_v<T, confirm::UndoLastTurn>) {
                // A count of 2 gives "Your last message and the reply to it (2 messages)", and a
                // count of 1 gives "The last message (1 message)".
                return destructive(
                    "undo_turn_confirm", "Undo Last Turn",
                    std::string("Undo the last turn? ") +
                        (p.message_count >= 2 ? "Your last message and the reply to it ("
                                              : "The last message (") +
                        messages_text(p.message_count) +
                        ") will be deleted from this chat. This cannot be undone.",
                    "Undo turn");
            } else if constexpr (std::is_same_v<T, confirm::RevokeKey>) {
                return destructive(
                    "revoke_key_confirm", p.is_admin ? "Revoke Admin Key" : "Revoke Key",
                    quoted(p.is_admin ? "Revoke admin key " : "Revoke key ", p.label,
                           "? Anything using it loses access immediately. This cannot be "
                           "undone."),
                    "Revoke");
            } else {  // DeleteAgent draws its own dialog; this is its wording
                return destructive("delete_agent_confirm", "Delete Agent",
                                   quoted("Delete agent ", p.name, "? This cannot be undone."));
            }
        },
        pending);
}

// Each branch adds exactly one command. An environment variable is deleted through the set_env_var
// tool with a {"delete": name} argument, not through a command of its own.
std::vector<worker::Command> confirmed_commands(const PendingConfirm& pending,
                                                const SharedHandle& shared) {
    namespace cmd = worker::cmd;
    std::vector<worker::Command> out;
    std::visit(
        [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, confirm::DeleteMemory>) {
                out.emplace_back(cmd::DeleteMemory{p.key});
            } else if constexpr (std::is_same_v<T, confirm::RemoveCollection>) {
                out.emplace_back(cmd::RemoveCollection{p.name});
            } else if constexpr (std::is_same_v<T, confirm::GrantCollections>) {
                // The turn that failed on the denied collections is asked
                // again only once the grant is taken (form_answers.cpp): a
                // refused grant must not spend a turn that is denied again.
                out.emplace_back(cmd::GrantCollections{p.names});
            } else if constexpr (std::is_same_v<T, confirm::DeleteGoal>) {
                out.emplace_back(cmd::DeleteGoal{p.goal_id});
            } else if constexpr (std::is_same_v<T, confirm::DeleteGoalTemplate>) {
                out.emplace_back(cmd::DeleteGoalTemplate{p.template_id});
            } else if constexpr (std::is_same_v<T, confirm::DeleteTask>) {
                out.emplace_back(cmd::DeleteTask{p.task_id});
            } else if constexpr (std::is_same_v<T, confirm::DeleteWebhookConfig>) {
                out.emplace_back(cmd::DeleteWebhookConfig{p.index});
            } else if constexpr (std::is_same_v<T, confirm::DeleteEnvVar>) {
                out.emplace_back(cmd::ExecuteTool{"set_env_var", Json{{"delete", p.name}}});
            } else if constexpr (std::is_same_v<T, confirm::DeleteChat>) {
                out.emplace_back(cmd::DeleteChat{p.chat_id});
            } else if constexpr (std::is_same_v<T, confirm::UndoLastTurn>) {
                out.emplace_back(cmd::UndoLastTurn{p.chat_id});
            } else if constexpr (std::is_same_v<T, confirm::RevokeKey>) {
                out.emplace_back(cmd::RevokeKey{p.deployment_id, p.key_id, p.label});
            } else {
                out.emplace_back(cmd::DeleteAgent{p.id, p.name, p.delete_chats});
            }
        },
        pending);
    return out;
}

// Chats that are not objects, or whose agent_id is missing or not a string, are not counted.
std::size_t count_agent_chats(const std::vector<Json>& chats, std::string_view agent_id) {
    return static_cast<std::size_t>(std::count_if(chats.begin(), chats.end(), [&](const Json& c) {
        if (!c.is_object()) return false;
        const auto it = c.find("agent_id");
        return it != c.end() && it->is_string() && it->get_ref<const std::string&>() == agent_id;
    }));
}

// A count of 0 gives the label with no number; 1 gives "1 chat session", and 3 gives "3 chat
// sessions".
std::string delete_agent_chats_label(std::size_t count) {
    if (count == 0) return "Also delete this agent's chat sessions";
    return "Also delete this agent's " + std::to_string(count) + " chat session" +
           (count == 1 ? "" : "s");
}

void delete_agent_confirm_body(std::string_view name, std::size_t chat_count, bool& delete_chats) {
    const kit::Palette& pal = kit::palette();
    kit::text_wrapped("Delete Agent", kit::text_scale::title, pal.text, kit::FontFace::Bold);
    kit::space(12);
    kit::text_wrapped(quoted("Delete agent ", name, "? This cannot be undone."),
                      kit::text_scale::body, pal.text_muted);
    kit::space(8);
    const std::string label = delete_agent_chats_label(chat_count);
    // Dear ImGui takes the part after "###" as the ID, so the checkbox keeps its identity, and its
    // state, when the count in the label changes.
    const std::string widget = label + "###" + std::string(kDeleteChatsCheckboxId);
    {
        kit::FontScope f(13);
        kit::im::checkbox(widget.c_str(), &delete_chats);
    }
    kit::record_last_item(kDeleteChatsCheckboxId, label);
    kit::space(16);
}

// Each flag is this frame's click result; both stay false while neither button is pressed.
DeleteAgentButtons delete_agent_buttons() {
    DeleteAgentButtons out;
    kit::Row row("delete_agent_buttons");
    row.item_right([&] {
        out.deleted = kit::button("Delete", ButtonVariant::Destructive, kit::ButtonSize::Medium);
    });
    row.space_right(8);
    row.item_right([&] {
        out.cancelled = kit::button("Cancel", ButtonVariant::Ghost, kit::ButtonSize::Medium);
    });
    return out;
}

ConfirmOutcome delete_agent_dialog(std::string_view name, std::size_t chat_count,
                                   bool& delete_chats) {
    // Read before the layers are drawn. The false turns off key repeat, so a held Escape counts
    // once.
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const kit::Palette& pal = kit::palette();

    // A full-viewport layer under the dialog dims the window, and its invisible button records
    // where a click landed. That click only cancels when it falls outside the dialog box, checked
    // below.
    std::optional<ImVec2> backdrop_click;
    kit::begin_layer("##delete_agent_backdrop", vp->Pos, 1.0f, false, vp->Size);
    ImGui::GetWindowDrawList()->AddRectFilled(
        vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y), kit::COLOR_SCRIM);
    if (ImGui::InvisibleButton("##backdrop", vp->Size)) backdrop_click = ImGui::GetIO().MousePos;
    kit::record_last_item("delete_agent_confirm/backdrop");
    kit::end_layer();

    const float w = kit::confirm_dialog_width(vp->Size.x);
    const ImVec2 center(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f);
    // Centred horizontally; the top is placed 150 points above the viewport's centre.
    kit::begin_layer("##delete_agent_dialog", ImVec2(center.x - w * 0.5f, center.y - 150.0f));
    kit::FrameStyle style;
    style.fill = pal.surface;
    style.stroke = pal.outline_stroke;
    style.rounding = 16;
    style.margin = {24, 24, 16, 16};
    style.shadow = kit::Shadow{{0, 8}, 24, 4, pal.dialog_shadow};
    DeleteAgentButtons buttons;
    const ImRect box = kit::framed(style, kit::FrameWidth::exact(w), [&] {
        delete_agent_confirm_body(name, chat_count, delete_chats);
        buttons = delete_agent_buttons();
    });
    kit::record_item("delete_agent_confirm", "Delete Agent", box.Min, box.Max);
    kit::end_layer();

    // Order decides ties: Delete wins over Cancel, and both win over Escape or a click outside the
    // box.
    if (buttons.deleted) return ConfirmOutcome::Confirmed;
    if (buttons.cancelled) return ConfirmOutcome::Cancelled;
    if (escape || (backdrop_click && !box.Contains(*backdrop_click)))
        return ConfirmOutcome::Cancelled;
    return ConfirmOutcome::Open;
}

void pending_confirmation_step(App& app) {
    if (!app.pending_confirm) return;
    // A copy is taken because the branches below may reset app.pending_confirm, and the copy is
    // still read afterwards, through agent and through confirmed_commands.
    const PendingConfirm pending = *app.pending_confirm;

    if (const auto* agent = std::get_if<confirm::DeleteAgent>(&pending)) {
        std::size_t chats = 0;
        {
            auto s = expect_lock(app.shared);
            chats = count_agent_chats(s->chats, agent->id);
        }
        // The tick starts from the pending value. The dialog edits a local copy, so it must be
        // written back at the Open branch to last into the next frame.
        bool delete_chats = agent->delete_chats;
        switch (delete_agent_dialog(agent->name, chats, delete_chats)) {
            case ConfirmOutcome::Confirmed:
                app.pending_confirm.reset();
                // Sends this frame's tick, not the stored one, so a tick changed on the confirming
                // frame still counts.
                app.send(worker::cmd::DeleteAgent{agent->id, agent->name, delete_chats});
                break;
            case ConfirmOutcome::Cancelled:
                app.pending_confirm.reset();
                break;
            case ConfirmOutcome::Open:
                // The tick survives to the next frame.
                std::get<confirm::DeleteAgent>(*app.pending_confirm).delete_chats = delete_chats;
                break;
        }
        return;
    }

    switch (kit::confirm_dialog(confirmation_dialog(pending))) {
        case ConfirmOutcome::Confirmed:
            // This works on app.pending_confirm, not the copy, so granting and the cleared error
            // persist into the next frames.
            if (auto* grant = std::get_if<confirm::GrantCollections>(&*app.pending_confirm)) {
                // The dialog stays while the grant is on its way, to say a
                // refusal and offer Retry.
                grant->granting = true;
                grant->error.reset();
            } else {
                app.pending_confirm.reset();
            }
            // The commands are built from the copy, so they still go out after pending_confirm has
            // been reset.
            for (auto& command : confirmed_commands(pending, app.shared))
                worker::send_command(app.command_tx, std::move(command));
            break;
        case ConfirmOutcome::Cancelled:
            app.pending_confirm.reset();
            break;
        case ConfirmOutcome::Open:
            break;
    }
}

}  // namespace ordyn_gui::app
