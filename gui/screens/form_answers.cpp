/*
 * Routes the worker's answer to a submitted form to the state of that form. `entry_form_answered`
 * switches on the `EntryForm` kind. When taken (no refusal), it empties the fields or closes the
 * window. When refused, it keeps what was typed and hands the reason to the form's submission
 * through `answered`. The small helpers cover the shared shapes: create forms with `sending`,
 * windows held in an optional, the agent editor, the collections grant that resends the last
 * message, and deployment windows that must still show the same deployment. `refusal_line` then
 * draws any kept reason under its form.
 */
#include "screens/form_answers.hpp"

#include <utility>

#include "components/kit.hpp"
#include "components/secret_field.hpp"
#include "model/commands_chat_turn.hpp"
#include "model/state_helpers.hpp"
#include "screens/agents/agent_editor.hpp"
#include "screens/manage/manage_automation.hpp"
#include "screens/manage/manage_collections.hpp"
#include "screens/manage/manage_config.hpp"
#include "screens/manage/manage_evals.hpp"
#include "screens/manage/manage_goals_state.hpp"
#include "screens/manage/manage_memory.hpp"
#include "screens/manage/manage_migration.hpp"
#include "screens/manage/manage_permissions.hpp"
#include "screens/manage/manage_webhooks.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
using worker::ev::EntryForm;

namespace {

// The create forms that keep `sending` and empty with `clear_entry`.
template <class State>
void answer_entry(State& state, std::optional<std::string> refusal) {
    // Cleared whatever the answer, so the form can be sent again.
    state.sending = false;
    // The refusal is assigned after `clear_entry`, so a taken answer leaves `refusal` empty and a
    // refused one keeps both the typed entry and the reason.
    if (!refusal) state.clear_entry();
    state.refusal = std::move(refusal);
}

// A window open while `window` holds a value: taken, it closes; refused, it
// stays open with the refusal.
template <class Window>
void answer_window(std::optional<Window>& window, std::optional<std::string> refusal) {
    // A window the user closed before the answer came hears nothing.
    if (!window) return;
    if (!refusal) {
        // Resetting drops the whole window state, its submission included, so no `answered` call
        // is needed when taken.
        window.reset();
        return;
    }
    window->submission.answered(std::move(refusal));
}

// Taken, the agent form empties and the list shows, from its top; refused,
// the form stays as it was, edit included.
void answer_agent(WindowState& app, std::optional<std::string> refusal) {
    // Refused, only the submission learns of it; `editing_agent_id` stays, so an edit in progress
    // is still an edit.
    if (refusal) {
        app.agent_form.submission.answered(std::move(refusal));
        return;
    }
    app.agents_screen.editing_agent_id.reset();
    reset_agent_form(app.agent_form);
    // Tab 0 is where the list shows, and the scroll flag puts it at its top.
    app.agents_screen.agents_tab = 0;
    app.agents_screen.scroll_agents_to_top = true;
}

// Taken, the turn that was denied the collections is asked again; refused,
// the dialog stays with the reason and offers Retry. A dialog the user has
// closed meanwhile asks nothing again.
void answer_grant(WindowState& app, std::optional<std::string> refusal) {
    // `pending_confirm` holds one of several confirms; only a `GrantCollections` one can be
    // waiting for this answer.
    auto* grant = app.pending_confirm
                      ? std::get_if<app::confirm::GrantCollections>(&*app.pending_confirm)
                      : nullptr;
    // Null when no confirm is open or another kind replaced it; `granting` unset when the grant is
    // not waiting for an answer. Either way nothing is resent.
    if (grant == nullptr || !grant->granting) return;
    if (refusal) {
        // Clearing `granting` lets the dialog offer Retry with the reason shown.
        grant->granting = false;
        grant->error = std::move(refusal);
        return;
    }
    // The dialog closes before the resend, so it cannot be answered twice.
    app.pending_confirm.reset();
    std::optional<std::string> message, chat_id;
    {
        auto s = app::expect_lock(app.shared);
        message = s->last_user_message;
        chat_id = s->chat_id;
    }
    // With no stored last user message nothing is resent; `chat_id` is passed on as it is, empty
    // or not.
    if (message) app.send(worker::cmd::SendMessage{std::move(*message), std::move(chat_id)});
}

// A deployment window hears the answer to its form only while it still
// shows the deployment the entry was for: the user may have moved it to
// another one, or closed and reopened it, before the answer came.
template <class Window>
void answer_deployment_window(std::optional<Window>& window, std::string_view deployment_id,
                              std::optional<std::string> refusal) {
    // For example, a keys window opened for deployment "a" drops an answer for "b". A match hears
    // the answer whether taken or refused.
    if (window && window->deployment_id == deployment_id)
        window->submission.answered(std::move(refusal));
}

}  // namespace

void entry_form_answered(WindowState& app, EntryForm form, std::optional<std::string> refusal,
                         std::string_view deployment_id) {
    // Read before `refusal` is moved away in the cases below.
    const bool taken = !refusal;
    switch (form) {
        case EntryForm::Task:
            answer_entry(app.tabs.get<TaskFormState>(), std::move(refusal));
            break;
        case EntryForm::Trigger:
            answer_entry(app.tabs.get<TriggerFormState>(), std::move(refusal));
            break;
        case EntryForm::Schedule:
            answer_entry(app.tabs.get<ScheduleFormState>(), std::move(refusal));
            break;
        case EntryForm::Webhook:
            answer_entry(app.tabs.get<WebhookFormState>(), std::move(refusal));
            break;
        case EntryForm::Receiver:
            answer_entry(app.tabs.get<ReceiverFormState>(), std::move(refusal));
            break;
        case EntryForm::Agent:
            answer_agent(app, std::move(refusal));
            break;
        // Taken clears key and value; `answered` is called either way, so the submission also
        // learns of a success.
        case EntryForm::Memory: {
            MemoryTabState& tab = app.tabs.get<MemoryTabState>();
            if (taken) {
                tab.key.clear();
                tab.value.clear();
            }
            tab.chat_submission.answered(std::move(refusal));
            break;
        }
        // The customer memory fields have their own submission, so the two memory forms answer
        // independently.
        case EntryForm::CustomerMemory: {
            MemoryTabState& tab = app.tabs.get<MemoryTabState>();
            if (taken) {
                tab.customer_key.clear();
                tab.customer_value.clear();
            }
            tab.customer_submission.answered(std::move(refusal));
            break;
        }
        case EntryForm::Goal: {
            GoalsTabState& tab = app.tabs.get<GoalsTabState>();
            if (taken) {
                tab.goal_form_title.clear();
                tab.goal_form_description.clear();
                tab.goal_form_steps.clear();
            }
            tab.goal_form_submission.answered(std::move(refusal));
            break;
        }
        // Edit and plan windows share `answer_window`: taken closes them, refused keeps them open
        // with the reason.
        case EntryForm::GoalEdit:
            answer_window(app.tabs.get<GoalsTabState>().goal_edit, std::move(refusal));
            break;
        case EntryForm::GoalPlan:
            answer_window(app.tabs.get<GoalsTabState>().goal_plan_edit, std::move(refusal));
            break;
        case EntryForm::GoalReject: {
            GoalsTabState& tab = app.tabs.get<GoalsTabState>();
            // Taken forgets which goal was being rejected and its reason; refused keeps both for
            // another try.
            if (taken) {
                tab.goal_reject_id.reset();
                tab.goal_reject_reason.clear();
            }
            tab.goal_reject_submission.answered(std::move(refusal));
            break;
        }
        case EntryForm::Collection: {
            CollectionsTabState& tab = app.tabs.get<CollectionsTabState>();
            if (taken) tab.form_name.clear();
            tab.form_submission.answered(std::move(refusal));
            break;
        }
        case EntryForm::Eval: {
            EvalsTabState& tab = app.tabs.get<EvalsTabState>();
            if (taken) {
                tab.form_name.clear();
                tab.cases_path.clear();
            }
            tab.form_submission.answered(std::move(refusal));
            break;
        }
        case EntryForm::AgentEventWebhook: {
            ConfigTabState& tab = app.tabs.get<ConfigTabState>();
            if (taken) tab.webhook_url.clear();
            tab.webhook_submission.answered(std::move(refusal));
            break;
        }
        case EntryForm::CollectionGrant:
            answer_grant(app, std::move(refusal));
            break;
        case EntryForm::ChatRename: {
            RenameChatState& rename = app.rename_chat;
            // Taken closes the rename by clearing its chat id and resets the submission. Refused
            // reaches the submission only while a rename is still open.
            if (taken) {
                rename.rename_chat_id.reset();
                rename.submission = {};
            } else if (rename.rename_chat_id) {
                rename.submission.answered(std::move(refusal));
            }
            break;
        }
        case EntryForm::CollectionOverride: {
            PermissionsTabState& tab = app.tabs.get<PermissionsTabState>();
            if (taken) tab.collection_name.clear();
            tab.form_submission.answered(std::move(refusal));
            break;
        }
        case EntryForm::ConfigEntry: {
            ConfigTabState& tab = app.tabs.get<ConfigTabState>();
            if (taken) {
                tab.form_key.clear();
                tab.form_value.clear();
            }
            tab.form_submission.answered(std::move(refusal));
            break;
        }
        case EntryForm::TemplateGoal: {
            UseTemplateState& use = app.tabs.get<UseTemplateState>();
            if (taken) {
                // Like the rename: taken deselects the template and empties its variables, and a
                // refusal is shown only while a template is still selected.
                use.tmpl_selected.reset();
                use.tmpl_variables.clear();
                use.submission = {};
            } else if (use.tmpl_selected) {
                use.submission.answered(std::move(refusal));
            }
            break;
        }
        case EntryForm::EnvVar: {
            // The name stays for List and Delete; the value, a secret as
            // likely as not, goes once the server has it.
            MigrationTabState& tab = app.tabs.get<MigrationTabState>();
            // Wiped with `wipe_secret` rather than cleared.
            if (taken) kit::wipe_secret(tab.env_value);
            tab.env_submission.answered(std::move(refusal));
            break;
        }
        case EntryForm::Deployment: {
            DeployFormState& form = app.deploy_form;
            if (taken) {
                // Taken closes the form and empties only the subdomain. Other choices stay as they
                // were for the next deploy.
                form.open = false;
                form.subdomain.clear();
            }
            form.submission.answered(std::move(refusal));
            break;
        }
        case EntryForm::Key:
            // Taken, KeyCreated has emptied the form and shows the secret.
            answer_deployment_window(app.deploy_windows.deploy_keys, deployment_id,
                                     std::move(refusal));
            break;
        case EntryForm::Cluster:
            answer_deployment_window(app.deploy_windows.deploy_cluster, deployment_id,
                                     std::move(refusal));
            break;
    }
}

// Draws nothing without a refusal; otherwise a small gap and the reason wrapped in the error
// colour, under the widget id `id`.
void refusal_line(std::string_view id, const std::optional<std::string>& refusal) {
    if (!refusal) return;
    kit::space(2);
    label_wrapped(id, *refusal, kit::text_scale::label, kit::COLOR_ERROR);
}

}  // namespace ordyn_gui::screens
