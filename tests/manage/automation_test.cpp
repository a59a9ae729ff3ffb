/*
 * Checks the Manage panel's automation tabs (tasks, schedules, triggers, webhooks and receivers)
 * through FrameTestBase. Tests write list documents into state() and form fields into app->tabs,
 * run frames, find widgets by id, click them, and read the worker commands produced with sent(),
 * which drains them. answer_entry stands for the server's reply to a create, accepting or refusing
 * it. Forms trim their fields, keep Create disabled until required fields are filled and while a
 * create is pending, and clear only once an entry is accepted. List rows fall back to defaults for
 * missing or odd keys.
 */
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_automation.hpp"
#include "screens/manage/manage_webhooks.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;
using Json = nlohmann::json;
using ordyn_gui::worker::ev::EntryForm;

class ManageAutomation : public frame_tests::FrameTestBase {
  protected:
    // The panel is opened on the chosen tab over the chat screen. The final sent() drains whatever
    // opening produced, so each test starts with no commands.
    explicit ManageAutomation(screens::ManageTab tab = screens::ManageTab::Memory) {
        app->manage_open = true;
        app->manage_tab = static_cast<std::uint8_t>(tab);
        show(screen::Chat{});
        sent();
    }
};

// The subclasses only choose the starting tab. The base fixture starts on Memory, and some tests
// switch tabs themselves.
class ManageSchedules : public ManageAutomation {
  protected:
    ManageSchedules() : ManageAutomation(screens::ManageTab::Schedules) {}
};

class ManageTasks : public ManageAutomation {
  protected:
    ManageTasks() : ManageAutomation(screens::ManageTab::Tasks) {}
};

class ManageTriggers : public ManageAutomation {
  protected:
    ManageTriggers() : ManageAutomation(screens::ManageTab::Triggers) {}
};

TEST_F(ManageTasks, CreateJoinsKindsWithTrimmedValuesAndKeepsTheKinds) {
    ui.frames(2);
    // An empty field's found label is its hint. The hints depend on the chosen kind, as the cron
    // and shell hints below show.
    EXPECT_EQ(ui.find("task_form_trigger_value")->label, "30s, 5m, 1h");
    EXPECT_EQ(ui.find("task_form_action_value")->label, "Send the daily briefing");
    // A name of only spaces counts as blank after trimming, so it is listed as required.
    app->tabs.get<screens::TaskFormState>().name = "   ";
    app->tabs.get<screens::TaskFormState>().trigger_kind = "cron";
    app->tabs.get<screens::TaskFormState>().trigger_value = "  0 9 * * *  ";
    app->tabs.get<screens::TaskFormState>().action_kind = "shell";
    app->tabs.get<screens::TaskFormState>().action_value = " ls ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Create##task_form")->enabled);
    EXPECT_EQ(ui.find("task_form_required")->label, "\nRequired: name");
    EXPECT_EQ(ui.find("task_form_trigger_value")->label, "0 9 * * *  (min hour day month dow)");
    EXPECT_EQ(ui.find("task_form_action_value")->label, "ls -la ~/Documents");

    app->tabs.get<screens::TaskFormState>().name = " briefing ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Create##task_form"));
    // Name and values are trimmed, and each of trigger and action is sent as "kind:value".
    const Json task = {{"action", "shell:ls"}, {"name", "briefing"}, {"trigger", "cron:0 9 * * *"}};
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::CreateTask{task}}));
    // An accepted entry empties the typed values but keeps both kind choices for the next task.
    answer_entry(EntryForm::Task, true);
    EXPECT_EQ(app->tabs.get<screens::TaskFormState>().name, "");
    EXPECT_EQ(app->tabs.get<screens::TaskFormState>().trigger_value, "");
    EXPECT_EQ(app->tabs.get<screens::TaskFormState>().action_value, "");
    EXPECT_EQ(app->tabs.get<screens::TaskFormState>().trigger_kind, "cron");
    EXPECT_EQ(app->tabs.get<screens::TaskFormState>().action_kind, "shell");
}

// A create form keeps what was typed until the server has taken the entry:
// Create waits for the answer, a refusal leaves every field for the user to
// mend, and only an accepted entry empties the form.
TEST_F(ManageAutomation, CreateFormsKeepTheirEntryUntilTheServerTakesIt) {
    struct Case {
        screens::ManageTab tab;
        EntryForm form;
        const char* submit;
        std::function<void()> fill;
        std::function<std::string()> name;
    };
    const Case cases[] = {
        {screens::ManageTab::Tasks, EntryForm::Task, "Create##task_form",
         [&] {
             app->tabs.get<screens::TaskFormState>().name = "briefing";
             app->tabs.get<screens::TaskFormState>().trigger_value = "5m";
             app->tabs.get<screens::TaskFormState>().action_value = "hello";
         },
         [&] { return app->tabs.get<screens::TaskFormState>().name; }},
        {screens::ManageTab::Triggers, EntryForm::Trigger, "Create trigger",
         [&] {
             app->tabs.get<screens::TriggerFormState>().name = "on-order";
             app->tabs.get<screens::TriggerFormState>().collection = "orders";
             app->tabs.get<screens::TriggerFormState>().agent_id = "agent-1";
         },
         [&] { return app->tabs.get<screens::TriggerFormState>().name; }},
        {screens::ManageTab::Schedules, EntryForm::Schedule, "Create schedule",
         [&] {
             app->tabs.get<screens::ScheduleFormState>().name = "nightly";
             // The cron text is not checked before sending. This case still sends a create and
             // exercises the refusal path.
             app->tabs.get<screens::ScheduleFormState>().cron = "not a cron";
             app->tabs.get<screens::ScheduleFormState>().function_label = "purge";
         },
         [&] { return app->tabs.get<screens::ScheduleFormState>().name; }},
        {screens::ManageTab::Webhooks, EntryForm::Webhook, "Register webhook",
         [&] {
             app->tabs.get<screens::WebhookFormState>().name = "hook";
             app->tabs.get<screens::WebhookFormState>().url = "https://x.test/h";
             app->tabs.get<screens::WebhookFormState>().secret = "s3cret";
         },
         [&] { return app->tabs.get<screens::WebhookFormState>().name; }},
        {screens::ManageTab::Webhooks, EntryForm::Receiver, "Register receiver",
         [&] {
             app->tabs.get<screens::ReceiverFormState>().name = "gh";
             app->tabs.get<screens::ReceiverFormState>().function_label = "on_push";
             app->tabs.get<screens::ReceiverFormState>().secret = "k";
         },
         [&] { return app->tabs.get<screens::ReceiverFormState>().name; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.submit);
        app->manage_tab = static_cast<std::uint8_t>(c.tab);
        state()->panel_loading = false;
        c.fill();
        ui.frames(3);
        // Drains commands from switching tab, so the count after the click covers only the create.
        sent();
        ASSERT_TRUE(ui.click(c.submit));
        EXPECT_EQ(sent().size(), 1u);
        ui.frames(2);
        // On its way: kept, and not sent twice.
        EXPECT_NE(c.name(), "");
        EXPECT_FALSE(ui.find(c.submit)->enabled);

        // A refusal keeps every field, enables Create again and shows the answer's message as a
        // toast.
        answer_entry(c.form, false);
        EXPECT_NE(c.name(), "");
        EXPECT_TRUE(ui.find(c.submit)->enabled);
        EXPECT_EQ(app->toasts.back().message, "bad entry");

        ASSERT_TRUE(ui.click(c.submit));
        // The retried create also sends exactly one command, and only acceptance empties the name.
        EXPECT_EQ(sent().size(), 1u);
        answer_entry(c.form, true);
        EXPECT_EQ(c.name(), "");
        EXPECT_FALSE(ui.find(c.submit)->enabled);  // nothing typed any more
    }
}

TEST_F(ManageTasks, ListActionsFollowTheExactStatus) {
    ui.frames(2);
    EXPECT_FALSE(ui.find("tasks_empty"));  // skeletons while loading
    // An empty tasks array, unlike an absent document, shows the empty marker.
    state()->tasks = Json{{"tasks", Json::array()}};
    ui.frames(2);
    EXPECT_TRUE(ui.find("tasks_empty"));

    // Traced rules: "id" wins over "task_id" (task_b), "task_id" is used when "id" is missing
    // (task_c), and a row with neither becomes "?". Status is matched exactly. "running" and
    // "active" offer Pause, only "paused" offers Resume, and "Paused" offers neither.
    state()->tasks = Json::parse(R"({"tasks": [
        {"id": "a", "name": "Daily", "status": "running"},
        {"id": "b", "task_id": "ignored", "status": "active"},
        {"task_id": "c", "name": "Night", "status": "paused"},
        {"status": "Paused"}]})");
    ui.frames(4);
    struct Case {
        const char* card;
        const char* status;
        bool pause, resume;
    };
    const Case cases[] = {{"task_a", "running", true, false},
                          {"task_b", "active", true, false},
                          {"task_c", "paused", false, true},
                          {"task_?", "Paused", false, false}};
    for (const auto& c : cases) {
        const std::string card = c.card;
        ASSERT_TRUE(ui.find(card)) << card;
        EXPECT_EQ(ui.find(card + "_status")->label, c.status) << card;
        EXPECT_EQ(bool(ui.find(card + "_pause")), c.pause) << card;
        EXPECT_EQ(bool(ui.find(card + "_resume")), c.resume) << card;
        ASSERT_TRUE(ui.find(card + "_delete")) << card;
        // The row's buttons stand on one line: their middles at one height.
        for (const char* action : {"_pause", "_resume"}) {
            if (const auto button = ui.find(card + action)) {
                EXPECT_NEAR(button->center().y, ui.find(card + "_delete")->center().y, 1.0f)
                    << card << action;
            }
        }
    }
    // A task without a name shows "unnamed".
    EXPECT_EQ(ui.find("task_b_name")->label, "unnamed");

    ASSERT_TRUE(ui.click("task_a_pause"));
    ASSERT_TRUE(ui.click("task_c_resume"));
    // Pause and resume go out at once. Delete sends nothing and waits on a confirmation carrying
    // the task's id and name.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::PauseTask{"a"}, cmd::ResumeTask{"c"}}));
    ASSERT_TRUE(ui.click("task_c_delete"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(*app->pending_confirm, (PendingConfirm{confirm::DeleteTask{"c", "Night"}}));
}

// Filling in the last required field takes the hint away; the Create button
// and the rows below must not move under the pointer on the way to them.
TEST_F(ManageTasks, FillingTheFormMovesNothingAroundIt) {
    // A fixed display size keeps positions comparable across the two sets of frames.
    ui.set_display_size({960, 640});
    state()->tasks = Json::parse(R"({"tasks": [
        {"id": "a", "name": "Daily", "status": "running"},
        {"id": "b", "name": "Weekly", "status": "running"}]})");
    ui.frames(6);
    const char* watched[] = {"Create##task_form", "task_a_pause", "task_b_pause"};
    std::vector<ImRect> before;
    for (const char* w : watched) {
        ASSERT_TRUE(ui.rect(w)) << w;
        before.push_back(*ui.rect(w));
    }
    app->tabs.get<screens::TaskFormState>().name = "briefing";
    app->tabs.get<screens::TaskFormState>().trigger_value = "5m";
    app->tabs.get<screens::TaskFormState>().action_value = "Send the daily briefing";
    ui.frames(6);
    // The hint is gone, yet each watched rect stays within half a pixel of its old place.
    ASSERT_FALSE(ui.find("task_form_required"));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto now = ui.rect(watched[i]);
        ASSERT_TRUE(now) << watched[i];
        EXPECT_NEAR(now->Min.x, before[i].Min.x, 0.5f) << watched[i];
        EXPECT_NEAR(now->Min.y, before[i].Min.y, 0.5f) << watched[i];
    }
}

// A form field that does not fit beside the ones before it moves to a line
// of its own at its width, rather than shrinking to a sliver that cuts its
// text at the panel's edge.
TEST_F(ManageAutomation, FormFieldsKeepTheirWidthInTheNarrowPanel) {
    struct Case {
        screens::ManageTab tab;
        const char* field;
        float width;  // what the form asks for
    };
    const Case cases[] = {
        {screens::ManageTab::Tasks, "task_form_trigger_value", 80},
        {screens::ManageTab::Webhooks, "webhook_form_agent_id", 180},
        {screens::ManageTab::Webhooks, "receiver_form_function_label", 220},
        {screens::ManageTab::Webhooks, "receiver_form_signature_header", 280},
        {screens::ManageTab::Evals, "eval_form_cases_path", 280},
        {screens::ManageTab::Orchestrations, "orch_chat_id", 420},
    };
    // At this size the lines are about 200 wide, so a field may be capped there but must not
    // shrink below it.
    ui.set_display_size({960, 640});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        app->manage_tab = static_cast<std::uint8_t>(c.tab);
        ui.frames(6);
        const auto r = ui.rect(c.field);
        ASSERT_TRUE(r);
        // The panel's lines are a little over 200 wide here.
        EXPECT_GE(r->GetWidth(), std::min(c.width, 200.0f));
    }
}

TEST_F(ManageSchedules, CreateSendsTrimmedFieldsAndLeavesBlankOptionalsOut) {
    ui.frames(2);
    EXPECT_FALSE(ui.find("Create schedule")->enabled);
    app->tabs.get<screens::ScheduleFormState>().name = " nightly ";
    app->tabs.get<screens::ScheduleFormState>().cron = "  0 */15 * * * *  ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Create schedule")->enabled);  // function label still blank
    EXPECT_EQ(ui.find("sched_form_required")->label, "\nRequired: function_label");

    struct Case {
        const char* description;
        const char* timezone;
        std::optional<std::string> sent_description;
        std::optional<std::string> sent_timezone;
    };
    // Optional fields blank after trimming are left out as nullopt. Others are sent trimmed.
    const Case cases[] = {
        {"   ", " ", std::nullopt, std::nullopt},
        {" purge old rows ", " UTC ", "purge old rows", "UTC"},
    };
    for (const auto& c : cases) {
        // All five fields are refilled each round, because an accepted schedule empties every one
        // of them.
        app->tabs.get<screens::ScheduleFormState>().name = " nightly ";
        app->tabs.get<screens::ScheduleFormState>().cron = "  0 */15 * * * *  ";
        app->tabs.get<screens::ScheduleFormState>().function_label = " purge ";
        app->tabs.get<screens::ScheduleFormState>().description = c.description;
        app->tabs.get<screens::ScheduleFormState>().timezone = c.timezone;
        ui.frames(3);
        ASSERT_TRUE(ui.click("Create schedule"));
        EXPECT_EQ(sent(),
                  (std::vector<Command>{cmd::CreateSchedule{"nightly", "0 */15 * * * *", "purge",
                                                            c.sent_description, c.sent_timezone}}));
        answer_entry(EntryForm::Schedule, true);
        for (const std::string* field :
             {&app->tabs.get<screens::ScheduleFormState>().name,
              &app->tabs.get<screens::ScheduleFormState>().cron,
              &app->tabs.get<screens::ScheduleFormState>().function_label,
              &app->tabs.get<screens::ScheduleFormState>().description,
              &app->tabs.get<screens::ScheduleFormState>().timezone}) {
            EXPECT_EQ(*field, "");
        }
    }
}

TEST_F(ManageSchedules, ListFallsBackOnMissingKeysAndTogglesEachRow) {
    // The empty marker shows when the document is absent, lacks "items", has an empty array, or is
    // not an object at all.
    for (const std::optional<Json>& doc :
         {std::optional<Json>{}, std::optional<Json>{Json{{"other", 1}}},
          std::optional<Json>{Json{{"items", Json::array()}}}, std::optional<Json>{Json("text")}}) {
        state()->schedules = doc;
        ui.frames(2);
        EXPECT_TRUE(ui.find("schedules_empty"));
    }

    // Traced rules: s1 has enabled false, so it shows Resume and its toggle sends true. s2 has no
    // enabled key, so it is treated as running, shows Pause and sends false. Missing cron and
    // function show "?", an empty timezone and description are dropped, and -1 invocations show as
    // 0. The bare 42 becomes row "?" with every default.
    state()->schedules = Json::parse(R"({"items": [
        {"id": "s1", "name": "Nightly", "cron_expression": "0 0 * * * *",
         "function_label": "purge", "timezone": "UTC", "description": "line one\nline two",
         "enabled": false, "invocation_count": 1234567},
        {"id": "s2", "timezone": "", "description": "", "invocation_count": -1},
        42]})");
    ui.frames(4);
    EXPECT_FALSE(ui.find("schedules_empty"));
    EXPECT_EQ(ui.find("schedule_s1_pattern")->label, "0 0 * * * *  \u2192  purge");
    EXPECT_EQ(ui.find("schedule_s1_count")->label, "invocations: 1234567 \u00b7 tz: UTC");
    EXPECT_EQ(ui.find("schedule_s1_description")->label, "line one\nline two");
    EXPECT_EQ(ui.find("schedule_s1_toggle")->label, "Resume");

    EXPECT_EQ(ui.find("schedule_s2_pattern")->label, "?  \u2192  ?");
    EXPECT_EQ(ui.find("schedule_s2_count")->label, "invocations: 0");
    EXPECT_FALSE(ui.find("schedule_s2_description"));
    EXPECT_EQ(ui.find("schedule_s2_toggle")->label, "Pause");
    EXPECT_EQ(ui.find("schedule_s2_name")->label, "(unnamed)");
    EXPECT_TRUE(ui.find("schedule_?"));  // not an object: every default

    for (const char* id :
         {"schedule_s1_toggle", "schedule_s2_toggle", "schedule_s1_delete", "schedule_?_delete"}) {
        ASSERT_TRUE(ui.click(id)) << id;
    }
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::UpdateSchedule{"s1", true},
                                            cmd::UpdateSchedule{"s2", false},
                                            cmd::DeleteSchedule{"s1"}, cmd::DeleteSchedule{"?"}}));
    // Unlike task deletes, schedule deletes send their command with no confirmation.
    EXPECT_FALSE(app->pending_confirm);  // deletes go out at once
}

TEST_F(ManageTriggers, CreateKeepsEventAndPromptAndNamesMissingFields) {
    ui.frames(2);
    EXPECT_FALSE(ui.find("Create trigger")->enabled);
    // A prompt of only spaces is as missing as an empty one. Required names are listed in the
    // order name, collection, agent_id, prompt.
    app->tabs.get<screens::TriggerFormState>().prompt = "   ";
    app->tabs.get<screens::TriggerFormState>().name = "   ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Create trigger")->enabled);
    EXPECT_EQ(ui.find("trigger_form_required")->label,
              "\nRequired: name, collection, agent_id, prompt");

    app->tabs.get<screens::TriggerFormState>().event = "delete";
    app->tabs.get<screens::TriggerFormState>().prompt = " Removed {{id}} ";
    // Two rounds show that event and prompt survive an accepted create. The prompt is sent trimmed
    // but left untrimmed in the form.
    for (int round = 0; round < 2; ++round) {
        app->tabs.get<screens::TriggerFormState>().name = " on-order ";
        app->tabs.get<screens::TriggerFormState>().collection = " orders ";
        app->tabs.get<screens::TriggerFormState>().agent_id = " agent-1 ";
        ui.frames(3);
        ASSERT_TRUE(ui.click("Create trigger"));
        EXPECT_EQ(sent(), (std::vector<Command>{cmd::CreateTrigger{"on-order", "orders", "delete",
                                                                   "agent-1", "Removed {{id}}"}}));
        answer_entry(EntryForm::Trigger, true);
        EXPECT_EQ(app->tabs.get<screens::TriggerFormState>().name, "");
        EXPECT_EQ(app->tabs.get<screens::TriggerFormState>().collection, "");
        EXPECT_EQ(app->tabs.get<screens::TriggerFormState>().agent_id, "");
        EXPECT_EQ(app->tabs.get<screens::TriggerFormState>().event, "delete");
        EXPECT_EQ(app->tabs.get<screens::TriggerFormState>().prompt, " Removed {{id}} ");
    }
}

TEST_F(ManageTriggers, ListFallsBackOnMissingKeysAndTogglesEachRow) {
    for (const std::optional<Json>& doc :
         {std::optional<Json>{}, std::optional<Json>{Json{{"other", 1}}},
          std::optional<Json>{Json{{"items", Json::array()}}}}) {
        state()->triggers = doc;
        ui.frames(2);
        EXPECT_TRUE(ui.find("triggers_empty"));
    }

    // Traced rules: agent_id is shown cut to 12 characters, so both long ids read "agent-012345"
    // and "short" stays whole. A non-integer or negative count shows 0, missing event and
    // collection show "?", and a row without id is "?".
    state()->triggers = Json::parse(R"({"items": [
        {"id": "t1", "name": "On order", "collection": "orders", "event_type": "insert",
         "agent_id": "agent-0123456789abc", "enabled": false, "invocation_count": 1234567},
        {"id": "t2", "agent_id": "short", "invocation_count": 2.5},
        {"agent_id": "agent-01234567", "invocation_count": -1}]})");
    ui.frames(4);
    EXPECT_EQ(ui.find("trigger_t1_detail")->label, "insert on orders \u2192 agent-012345");
    EXPECT_EQ(ui.find("trigger_t1_count")->label, "invocations: 1234567");
    EXPECT_EQ(ui.find("trigger_t1_toggle")->label, "Resume");
    // t1's enabled false also draws a "paused" marker.
    EXPECT_TRUE(ui.find("paused"));
    EXPECT_EQ(ui.find("trigger_t2_detail")->label, "? on ? \u2192 short");
    EXPECT_EQ(ui.find("trigger_t2_count")->label, "invocations: 0");
    EXPECT_EQ(ui.find("trigger_t2_toggle")->label, "Pause");
    EXPECT_EQ(ui.find("trigger_?_detail")->label, "? on ? \u2192 agent-012345");
    EXPECT_EQ(ui.find("trigger_?_count")->label, "invocations: 0");

    for (const char* id : {"trigger_t1_toggle", "trigger_t2_toggle", "trigger_?_delete"})
        ASSERT_TRUE(ui.click(id)) << id;
    EXPECT_EQ(sent(),
              (std::vector<Command>{cmd::UpdateTrigger{"t1", true}, cmd::UpdateTrigger{"t2", false},
                                    cmd::DeleteTrigger{"?"}}));
    // Trigger deletes, like schedule deletes, go out without a confirmation.
    EXPECT_FALSE(app->pending_confirm);
}

}  // namespace
