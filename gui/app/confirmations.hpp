#pragma once
// Pending confirmations: a destructive or consequential action is recorded
// as App.pending_confirm and turned, frame by frame, into a modal dialog.
// Its command is built and sent only when the user confirms; Cancel, Escape
// or a click outside drop it without sending anything. Deleting an agent has
// a dialog of its own with a check box for the agent's chats.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "components/confirm_dialog.hpp"
#include "model/commands.hpp"
#include "model/shared_records.hpp"
#include "model/shared_state.hpp"

namespace ordyn_gui::app {

class App;

// The kit dialog of a confirmation other than DeleteAgent.
components::ConfirmDialog confirmation_dialog(const PendingConfirm& pending);

// What confirming sends, in order. GrantCollections gives the grant of its
// names (the last user message is asked again once the grant is taken);
// DeleteAgent gives DeleteAgent with its payload.
std::vector<worker::Command> confirmed_commands(const PendingConfirm& pending,
                                                const SharedHandle& shared);

// The frame's confirmation step: draws the dialog of App.pending_confirm
// (when there is one) and acts on the answer.
void pending_confirmation_step(App& app);

// ---- The delete-agent dialog ------------------------------------------------

// The chats that are objects whose "agent_id" is this text.
std::size_t count_agent_chats(const std::vector<Json>& chats, std::string_view agent_id);
// The check box's label for that many chats.
std::string delete_agent_chats_label(std::size_t count);

// The check box's registry id, for tests.
inline constexpr std::string_view kDeleteChatsCheckboxId = "delete_agent_chats";

// Title, message and check box; `delete_chats` is the box's value.
void delete_agent_confirm_body(std::string_view name, std::size_t chat_count, bool& delete_chats);
// Delete (right) and Cancel: which was clicked.
struct DeleteAgentButtons {
    bool deleted = false;
    bool cancelled = false;
};
DeleteAgentButtons delete_agent_buttons();

// Draws the whole dialog for one frame and reports the answer; on Open the
// check box's value is in `delete_chats`.
components::ConfirmOutcome delete_agent_dialog(std::string_view name, std::size_t chat_count,
                                               bool& delete_chats);

}  // namespace ordyn_gui::app
