/*
 * Checks the confirmation step on its own. Each pending confirmation is first turned into a kit
 * dialog whose id, title, message, labels and confirm variant are compared with a table. The
 * dialog is then drawn, dismissed three ways, reopened and confirmed, and the commands queued for
 * the worker are checked after each step. Two further tests cover a grant that the worker reports
 * as taken, which asks the last turn again, and the delete-agent dialog, whose checkbox tick is
 * kept inside `app->pending_confirm` until the dialog is answered. Each test calls `sent()` once
 * before acting, so later comparisons see only what the dialogs sent.
 */
#include <imgui.h>

#include <string>
#include <vector>

#include "app/confirmations.hpp"
#include "app/event_application.hpp"
#include "frame_fixture.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace kit = ordyn_gui::components;
using frame_tests::Command;

// Only the confirmation step is drawn: it is what the frame runs last.
class Confirmations : public frame_tests::FrameTestBase {
  protected:
    // Each frame draws only the confirmation step, so `find` and `click` can only reach the
    // dialog's own items.
    Confirmations() {
        ui.set_draw([this] { pending_confirmation_step(*app); });
    }
};

// One pending confirmation, the dialog it must map to, and the exact commands that confirming it
// must queue.
struct KitCase {
    PendingConfirm pending;
    const char* id;
    const char* title;
    const char* message;
    const char* confirm;
    // Destructive for every delete, remove, undo and revoke case, and Primary for both grant
    // cases.
    kit::ButtonVariant style;
    // Compared with `sent()` by equality, so both the number and the order of commands matter.
    std::vector<Command> commands;
};

// Some kinds appear twice to pin down wording that depends on their data. Several granted names
// read "these collections", while one reads "this collection". A known message count reads "its 12
// messages", and no count reads "all its messages". Undoing two messages names the reply, while
// undoing one says "The last message". The admin flag changes the revoke title. A webhook dialog
// shows the name but its command carries only the number, and an environment variable is deleted
// through `ExecuteTool` "set_env_var" rather than a command of its own.
std::vector<KitCase> kit_cases() {
    return {
        {confirm::DeleteMemory{"user:tz"},
         "delete_memory_confirm",
         "Delete Memory",
         "Delete memory entry \"user:tz\"? This cannot be undone.",
         "Delete",
         kit::ButtonVariant::Destructive,
         {cmd::DeleteMemory{"user:tz"}}},
        {confirm::RemoveCollection{"orders"},
         "remove_collection_confirm",
         "Remove Collection",
         "Remove collection \"orders\" from this agent's access? The underlying data is NOT "
         "deleted, but this agent will no longer see it in RAG searches or be able to write to it.",
         "Remove",
         kit::ButtonVariant::Destructive,
         {cmd::RemoveCollection{"orders"}}},
        {confirm::DeleteGoal{"g-1", "Ship v2"},
         "delete_goal_confirm",
         "Delete Goal",
         "Delete goal \"Ship v2\"? All steps and history will be removed. This cannot be undone.",
         "Delete",
         kit::ButtonVariant::Destructive,
         {cmd::DeleteGoal{"g-1"}}},
        {confirm::DeleteGoalTemplate{"t-1", "Weekly"},
         "delete_template_confirm",
         "Delete Template",
         "Delete template \"Weekly\"? This cannot be undone.",
         "Delete",
         kit::ButtonVariant::Destructive,
         {cmd::DeleteGoalTemplate{"t-1"}}},
        {confirm::DeleteTask{"k-1", "Nightly"},
         "delete_task_confirm",
         "Delete Task",
         "Delete scheduled task \"Nightly\"? It will stop running immediately. This cannot be "
         "undone.",
         "Delete",
         kit::ButtonVariant::Destructive,
         {cmd::DeleteTask{"k-1"}}},
        {confirm::DeleteWebhookConfig{"Slack", 3},
         "delete_webhook_confirm",
         "Delete Webhook",
         "Delete webhook \"Slack\"? Future events will no longer be delivered.",
         "Delete",
         kit::ButtonVariant::Destructive,
         {cmd::DeleteWebhookConfig{3}}},
        {confirm::DeleteEnvVar{"API_KEY"},
         "delete_env_var_confirm",
         "Delete Environment Variable",
         "Delete environment variable \"API_KEY\"? Services relying on it will lose access "
         "immediately.",
         "Delete",
         kit::ButtonVariant::Destructive,
         {cmd::ExecuteTool{"set_env_var", Json{{"delete", "API_KEY"}}}}},
        {confirm::GrantCollections{{"a", "b", "c"}},
         "grant_collections_confirm",
         "Grant collection access",
         "The agent was denied access to a, b, c. Grant access and retry? The agent will be able "
         "to read and write these collections; deleting from them will still ask you first.",
         "Grant & retry",
         kit::ButtonVariant::Primary,
         {cmd::GrantCollections{{"a", "b", "c"}}}},
        {confirm::GrantCollections{{"orders"}},
         "grant_collections_confirm",
         "Grant collection access",
         "The agent was denied access to orders. Grant access and retry? The agent will be able "
         "to read and write this collection; deleting from it will still ask you first.",
         "Grant & retry",
         kit::ButtonVariant::Primary,
         {cmd::GrantCollections{{"orders"}}}},
        {confirm::DeleteChat{"c-1", "Trip plans", 12},
         "delete_chat_confirm",
         "Delete Chat",
         "Delete chat \"Trip plans\" and its 12 messages? This cannot be undone.",
         "Delete",
         kit::ButtonVariant::Destructive,
         {cmd::DeleteChat{"c-1"}}},
        {confirm::DeleteChat{"c-2", "untitled", std::nullopt},
         "delete_chat_confirm",
         "Delete Chat",
         "Delete chat \"untitled\" and all its messages? This cannot be undone.",
         "Delete",
         kit::ButtonVariant::Destructive,
         {cmd::DeleteChat{"c-2"}}},
        {confirm::UndoLastTurn{"c-1", 2},
         "undo_turn_confirm",
         "Undo Last Turn",
         "Undo the last turn? Your last message and the reply to it (2 messages) will be deleted "
         "from this chat. This cannot be undone.",
         "Undo turn",
         kit::ButtonVariant::Destructive,
         {cmd::UndoLastTurn{"c-1"}}},
        {confirm::UndoLastTurn{"c-1", 1},
         "undo_turn_confirm",
         "Undo Last Turn",
         "Undo the last turn? The last message (1 message) will be deleted from this chat. This "
         "cannot be undone.",
         "Undo turn",
         kit::ButtonVariant::Destructive,
         {cmd::UndoLastTurn{"c-1"}}},
        {confirm::RevokeKey{"d-1", "k-1", "ci", false},
         "revoke_key_confirm",
         "Revoke Key",
         "Revoke key \"ci\"? Anything using it loses access immediately. This cannot be undone.",
         "Revoke",
         kit::ButtonVariant::Destructive,
         {cmd::RevokeKey{"d-1", "k-1", "ci"}}},
        {confirm::RevokeKey{"d-1", "k-0", "root", true},
         "revoke_key_confirm",
         "Revoke Admin Key",
         "Revoke admin key \"root\"? Anything using it loses access immediately. This cannot be "
         "undone.",
         "Revoke",
         kit::ButtonVariant::Destructive,
         {cmd::RevokeKey{"d-1", "k-0", "root"}}},
    };
}

TEST_F(Confirmations, KitDialogsSendTheirCommandsOnlyOnConfirm) {
    {
        auto s = state();
        // A user message and a chat are set so a confirmed grant has a turn it could ask again.
        // The expected grant commands still hold only `GrantCollections`, because the turn is
        // asked again only after the server's answer.
        s->last_user_message = "show my orders";
        s->chat_id = "chat-1";
    }
    sent();
    for (const KitCase& c : kit_cases()) {
        SCOPED_TRACE(c.id);
        // The mapping is checked before anything is drawn, so a wrong field is reported apart from
        // any drawing problem.
        const kit::ConfirmDialog d = confirmation_dialog(c.pending);
        EXPECT_EQ(d.id, c.id);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.message, c.message);
        EXPECT_EQ(d.confirm_label, c.confirm);
        EXPECT_EQ(d.cancel_label, "Cancel");
        EXPECT_EQ(d.confirm_variant, c.style);

        // Cancel, Escape and a click on the backdrop drop it and send nothing.
        for (int way = 0; way < 3; ++way) {
            // Set again on every pass, because each dismissal clears it.
            app->pending_confirm = c.pending;
            ui.frames(2);
            ASSERT_TRUE(ui.find(c.id));
            EXPECT_TRUE(app->pending_confirm);  // still open while drawn
            if (way == 0) ASSERT_TRUE(ui.click("Cancel"));
            if (way == 1) ui.press_key(ImGuiKey_Escape);
            if (way == 2) ui.click_at(ImVec2(5, 795));
            EXPECT_FALSE(app->pending_confirm) << "way " << way;
            EXPECT_TRUE(sent().empty()) << "way " << way;
        }

        app->pending_confirm = c.pending;
        ui.frames(2);
        // The confirm button is found by its label, so the table's `confirm` text must match what
        // is drawn.
        ASSERT_TRUE(ui.click(c.confirm));
        // A grant's dialog waits for the server's answer (the turn is asked
        // again only once the grant is taken); the others are done.
        const bool grant = std::holds_alternative<confirm::GrantCollections>(c.pending);
        EXPECT_EQ(app->pending_confirm.has_value(), grant);
        EXPECT_EQ(sent(), c.commands);
        // A grant's dialog is still open here. Clearing it keeps it from leaking into the next
        // case.
        app->pending_confirm.reset();
    }
}

TEST_F(Confirmations, AGrantTakenAsksTheTurnAgainOnlyWhenThereIsOne) {
    namespace ev = ordyn_gui::worker::ev;
    // Stands in for a grant the server accepted. The `CollectionGrant` notice, applied through
    // `apply_worker_events`, is what closes the dialog and triggers the re-ask.
    auto granted = [&] {
        app->pending_confirm = confirm::GrantCollections{{"x", "y"}, true, std::nullopt};
        ordyn_gui::app::push_ui_event(*state(), ev::Notice{"Collection access granted: x, y",
                                                           ev::EntryForm::CollectionGrant});
        apply_worker_events(*app);
        EXPECT_FALSE(app->pending_confirm);
    };
    sent();
    granted();
    // No last user message has been set yet, so there is no turn to ask again and nothing is
    // queued.
    EXPECT_TRUE(sent().empty());
    // A message without an open chat is asked again without a chat id.
    state()->last_user_message = "again";
    granted();
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::SendMessage{"again", std::nullopt}}));
}

TEST_F(Confirmations, DeleteAgentCountsTheAgentsChatsAndKeepsTheTickUntilAnswered) {
    struct LabelCase {
        std::size_t count;
        const char* label;
    };
    for (const LabelCase& c : {LabelCase{0, "Also delete this agent's chat sessions"},
                               LabelCase{1, "Also delete this agent's 1 chat session"},
                               LabelCase{4, "Also delete this agent's 4 chat sessions"}}) {
        // A count of zero keeps the plural and drops the number, one uses the singular, and any
        // larger count uses the plural with the number.
        EXPECT_EQ(delete_agent_chats_label(c.count), c.label);
    }

    // Only "c1" belongs to "a-1". "c2" belongs to another agent, "c3" has a numeric agent id, the
    // bare string is not an object, and "c4" has no agent id, so the label must read 1.
    state()->chats = {Json{{"id", "c1"}, {"agent_id", "a-1"}},
                      Json{{"id", "c2"}, {"agent_id", "a-2"}}, Json{{"id", "c3"}, {"agent_id", 1}},
                      Json("a-1"), Json{{"id", "c4"}}};
    sent();

    // Tick, then Escape: nothing sent, the tick forgotten.
    app->pending_confirm = confirm::DeleteAgent{"a-1", "Helper", false};
    ui.frames(2);
    const auto box = ui.find(std::string(kDeleteChatsCheckboxId));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->label, "Also delete this agent's 1 chat session");
    ASSERT_TRUE(ui.click(std::string(kDeleteChatsCheckboxId)));
    ui.frames(2);
    // Ticking the box rewrites the pending confirm's flag to true, so the tick lives in
    // `app->pending_confirm` and not in widget state.
    EXPECT_EQ(app->pending_confirm, PendingConfirm(confirm::DeleteAgent{"a-1", "Helper", true}));
    ui.press_key(ImGuiKey_Escape);
    // Escape drops the whole pending confirm, and the tick goes with it.
    EXPECT_FALSE(app->pending_confirm);
    EXPECT_TRUE(sent().empty());

    // A click inside the window but off the buttons keeps it open.
    app->pending_confirm = confirm::DeleteAgent{"a-1", "Helper", false};
    ui.frames(2);
    const auto window = ui.find("delete_agent_confirm");
    ASSERT_TRUE(window);
    // The point 10 pixels inside the window's top-left corner is off every button. Unlike the
    // backdrop click above, it must leave the dialog open.
    ui.click_at(ImVec2(window->min.x + 10, window->min.y + 10));
    EXPECT_TRUE(app->pending_confirm);

    // Tick, then Delete: sent with the tick.
    ASSERT_TRUE(ui.click(std::string(kDeleteChatsCheckboxId)));
    ASSERT_TRUE(ui.click("Delete"));
    EXPECT_FALSE(app->pending_confirm);
    // The command carries the tick set two lines earlier, so the flag travels from the checkbox to
    // the worker.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::DeleteAgent{"a-1", "Helper", true}}));

    // Cancel sends nothing.
    app->pending_confirm = confirm::DeleteAgent{"a-2", "Other", false};
    ui.frames(2);
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_FALSE(app->pending_confirm);
    EXPECT_TRUE(sent().empty());
}

}  // namespace
