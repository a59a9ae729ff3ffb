/*
 * Tests the Lessons, Webhooks and Evals tabs of the Manage panel. Most tests set tab form state
 * and cached JSON directly, run UI frames, click widgets by name, and compare the commands that
 * sent() returns. Each fixture opens the panel on its tab over the Chat screen, clears
 * panel_loading and calls sent() once. Each sent() call returns only the commands queued since the
 * previous call, so every test starts from an empty queue. The free functions webhook_health,
 * read_eval_cases and pass_rate_tone are checked separately as tables of cases. Form clearing is
 * checked after answer_entry reports a successful entry for that form.
 */
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "odd_files.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_evals.hpp"
#include "screens/manage/manage_lessons.hpp"
#include "screens/manage/manage_webhooks.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;
using Json = nlohmann::json;

class ManageLessons : public frame_tests::FrameTestBase {
  protected:
    // Calling sent() here throws away anything that opening the panel queued, so a test's first
    // sent() holds only what that test caused.
    ManageLessons() {
        app->manage_open = true;
        app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Lessons);
        show(screen::Chat{});
        state()->panel_loading = false;
        sent();
    }
};

// The Load button stays disabled until the agent field holds something besides spaces. Once
// clicked, it sends the trimmed id and the include_retired flag and sets panel_loading.
TEST_F(ManageLessons, LoadNeedsAnAgentAndSendsItTrimmedWithTheFlag) {
    ui.frames(2);
    EXPECT_TRUE(ui.find("lessons_empty"));
    EXPECT_FALSE(ui.find("Load lessons")->enabled);
    // A field of only spaces trims to empty, so it counts as no agent.
    app->tabs.get<screens::LessonsTabState>().agent_id = "   ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Load lessons")->enabled);

    app->tabs.get<screens::LessonsTabState>().agent_id = " agent-1 ";
    app->tabs.get<screens::LessonsTabState>().include_retired = true;
    ui.frames(2);
    ASSERT_TRUE(ui.click("Load lessons"));
    // " agent-1 " is trimmed to "agent-1" before it goes into the command; the field itself is
    // left alone.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::LoadLessons{"agent-1", true}}));
    EXPECT_TRUE(state()->panel_loading);
    ui.frames(2);
    EXPECT_TRUE(ui.find("lessons_loading"));
    EXPECT_FALSE(ui.find("lessons_empty"));

    // Another tab's outstanding request hides even a loaded list.
    state()->lessons = Json{{"count", 1}, {"active", 1}, {"items", Json::array({Json::object()})}};
    // While panel_loading is still true, the rows stay hidden even though lessons already holds an
    // item.
    ui.frames(2);
    EXPECT_FALSE(ui.find("lesson_row_0"));
    state()->panel_loading = false;
    ui.frames(2);
    EXPECT_TRUE(ui.find("lesson_row_0"));
    EXPECT_FALSE(ui.find("lessons_loading"));
}

// The summary uses the cache's count and active fields rather than the number of items: three are
// claimed but only two are listed.
TEST_F(ManageLessons, CardsShowTheListAndDismissUsesTheCurrentAgentField) {
    state()->lessons = Json{
        {"count", 3},
        {"active", 1},
        {"items",
         Json::array(
             {Json{{"eval_id", "ev-1"}, {"case_index", "7"}, {"prompt", "first line\nsecond line"}},
              Json{{"eval_id", "ev-2"},
                   {"case_index", 2},
                   {"dismissed", {{"type", "bool"}, {"value", true}}}}})}};
    app->tabs.get<screens::LessonsTabState>().agent_id = " agent-9 ";
    ui.frames(4);
    EXPECT_EQ(ui.find("lessons_summary")->label, "3 lesson(s) \u2014 1 active");
    // case_index given as the string "7" is parsed, so the title reads "ev-1#7" just as the
    // integer 2 gives "ev-2#2".
    EXPECT_EQ(ui.find("lesson_row_0_title")->label, "ev-1#7");
    // The newline inside the prompt becomes a single space, so the prompt fits on one label.
    EXPECT_EQ(ui.find("lesson_row_0_prompt")->label, "first line second line");
    EXPECT_EQ(ui.find("lesson_row_1_title")->label, "ev-2#2");
    // The second item has no prompt key, so no prompt label is drawn for that row.
    EXPECT_FALSE(ui.find("lesson_row_1_prompt"));

    // Dismiss sends straight away with no confirmation step. It takes the agent from the tab's
    // current field, trimmed, not from anything stored on the lesson.
    ASSERT_TRUE(ui.click("lesson_row_1_dismiss"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::DismissLesson{"ev-2", "agent-9", 2, false}}));
    EXPECT_FALSE(app->pending_confirm);
    ASSERT_TRUE(ui.click("lesson_row_0_dismiss"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::DismissLesson{"ev-1", "agent-9", 7, false}}));
}

// Each item is drawn alone as row 0, and its title must fall back to a sane value when keys are
// missing or have odd types.
TEST_F(ManageLessons, MissingOrOddKeysFallBack) {
    struct Case {
        Json item;
        const char* title;
    };
    // Strings that parse as integers are used, including "-3". Non-numeric strings, a value past
    // the range of a 64-bit integer, and a non-integer number all give 0. A {"type","value"}
    // wrapper around eval_id is unwrapped, a number eval_id is printed, and an item that is not an
    // object gives "#0".
    const Case cases[] = {
        {Json{{"eval_id", "e"}, {"case_index", 7}}, "e#7"},
        {Json{{"eval_id", "e"}, {"case_index", "x"}}, "e#0"},
        {Json{{"eval_id", "e"}, {"case_index", "-3"}}, "e#-3"},
        {Json{{"eval_id", "e"}, {"case_index", "99999999999999999999"}}, "e#0"},
        {Json{{"eval_id", "e"}, {"case_index", 1.5}}, "e#0"},
        {Json{{"eval_id", {{"type", "s"}, {"value", "typed"}}}}, "typed#0"},
        {Json{{"eval_id", 12}}, "12#0"},
        {Json::object(), "#0"},
        {Json("not an object"), "#0"},
    };
    for (const auto& c : cases) {
        state()->lessons = Json{{"items", Json::array({c.item})}};
        ui.frames(2);
        ASSERT_TRUE(ui.find("lesson_row_0_title")) << c.item.dump();
        EXPECT_EQ(ui.find("lesson_row_0_title")->label, c.title) << c.item.dump();
        // None of these caches has count or active, so both parts of the summary fall back to 0.
        EXPECT_EQ(ui.find("lessons_summary")->label, "0 lesson(s) \u2014 0 active");
    }

    // An empty cache, an empty items array, items that is not an array, and a cache that is itself
    // an array all count as "no lessons". A string count does not change that.
    for (const Json& cache : {Json::object(), Json{{"items", Json::array()}},
                              Json{{"items", "x"}, {"count", "3"}}, Json::array()}) {
        state()->lessons = cache;
        ui.frames(2);
        EXPECT_TRUE(ui.find("lessons_none")) << cache.dump();
        EXPECT_FALSE(ui.find("lesson_row_0")) << cache.dump();
    }

    // A 300-character prompt is cut to its first 240 characters plus one ellipsis character.
    std::string long_prompt(300, 'p');
    state()->lessons = Json{{"items", Json::array({Json{{"prompt", long_prompt}}})}};
    ui.frames(2);
    EXPECT_EQ(ui.find("lesson_row_0_prompt")->label, std::string(240, 'p') + "\u2026");
}

// The label and the tone are decided separately. A disabled hook always reads "paused" but keeps
// the tone its failure share earns. One failure in 20 deliveries (5%) is a Warning, while one in
// 19 (about 5.3%) is already an Error. Failures with zero deliveries count as failing, and no
// failures at all is Success.
TEST(ManageWebhookHealth, HealthFollowsTheFailureShare) {
    using ordyn_gui::components::BadgeTone;
    struct Case {
        std::uint64_t deliveries, failures;
        bool enabled;
        screens::WebhookHealth health;
    };
    const Case cases[] = {
        {0, 0, true, {"healthy", BadgeTone::Success}},
        {0, 0, false, {"paused", BadgeTone::Success}},
        {19, 1, true, {"failing", BadgeTone::Error}},
        {20, 1, true, {"degraded", BadgeTone::Warning}},
        {20, 1, false, {"paused", BadgeTone::Warning}},
        {19, 1, false, {"paused", BadgeTone::Error}},
        {0, 3, true, {"failing", BadgeTone::Error}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screens::webhook_health(c.deliveries, c.failures, c.enabled), c.health)
            << c.deliveries << "/" << c.failures << "/" << c.enabled;
    }
}

// The fixture is the same as for Lessons, except the tall display keeps every row clickable
// without scrolling.
class ManageWebhooks : public frame_tests::FrameTestBase {
  protected:
    ManageWebhooks() {
        ui.set_display_size({1280, 4000});  // the whole tab without scrolling
        app->manage_open = true;
        app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Webhooks);
        show(screen::Chat{});
        state()->panel_loading = false;
        sent();
    }
};

// Both register buttons start disabled. Each form trims every field before sending and empties its
// fields only after the worker reports that the entry succeeded.
TEST_F(ManageWebhooks, RegisterFormsSendTrimmedFieldsAndEmptyThemselves) {
    ui.frames(2);
    EXPECT_FALSE(ui.find("Register webhook")->enabled);
    EXPECT_FALSE(ui.find("Register receiver")->enabled);
    EXPECT_TRUE(ui.find("webhooks_none"));
    EXPECT_TRUE(ui.find("webhook_receivers_none"));

    app->tabs.get<screens::WebhookFormState>().name = " hook ";
    app->tabs.get<screens::WebhookFormState>().url = " https://x.test/hooks/ordyn ";
    app->tabs.get<screens::WebhookFormState>().secret = "   ";
    app->tabs.get<screens::WebhookFormState>().agent_id = "   ";
    ui.frames(2);
    // Name and URL alone are not enough: a secret of only spaces still keeps the webhook button
    // disabled.
    EXPECT_FALSE(ui.find("Register webhook")->enabled);
    app->tabs.get<screens::WebhookFormState>().secret = " s3cret ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Register webhook"));
    EXPECT_EQ(sent(),
              (std::vector<Command>{cmd::RegisterWebhook{
                  "hook", "trigger.fired", "https://x.test/hooks/ordyn", "s3cret", std::nullopt}}));
    // This reports success for the webhook form. Name, URL and secret are cleared, while the event
    // choice is kept for the next entry.
    answer_entry(ordyn_gui::worker::ev::EntryForm::Webhook, true);
    EXPECT_EQ(app->tabs.get<screens::WebhookFormState>().name, "");
    EXPECT_EQ(app->tabs.get<screens::WebhookFormState>().url, "");
    EXPECT_EQ(app->tabs.get<screens::WebhookFormState>().secret, "");
    EXPECT_EQ(app->tabs.get<screens::WebhookFormState>().event, "trigger.fired");

    app->tabs.get<screens::ReceiverFormState>().name = " gh ";
    app->tabs.get<screens::ReceiverFormState>().function_label = " on_push ";
    app->tabs.get<screens::ReceiverFormState>().secret = " k ";
    app->tabs.get<screens::ReceiverFormState>().signature_header = " X-Sig ";
    ui.frames(3);
    ASSERT_TRUE(ui.click("Register receiver"));
    EXPECT_EQ(sent(),
              (std::vector<Command>{cmd::RegisterWebhookReceiver{"gh", "on_push", "k", "X-Sig"}}));
    // After this success report the secret and signature header are empty again, which the second
    // registration below relies on.
    answer_entry(ordyn_gui::worker::ev::EntryForm::Receiver, true);
    EXPECT_EQ(app->tabs.get<screens::ReceiverFormState>().signature_header, "");
    EXPECT_EQ(app->tabs.get<screens::ReceiverFormState>().secret, "");
    app->tabs.get<screens::ReceiverFormState>().name = "gh";
    app->tabs.get<screens::ReceiverFormState>().function_label = "f";
    app->tabs.get<screens::ReceiverFormState>().secret = "k";
    ui.frames(3);
    ASSERT_TRUE(ui.click("Register receiver"));
    EXPECT_EQ(sent(),
              (std::vector<Command>{cmd::RegisterWebhookReceiver{"gh", "f", "k", std::nullopt}}));
}

// The rows must tolerate missing, mistyped and non-object entries. Toggle, test and delete buttons
// send their commands at once, without any confirmation.
TEST_F(ManageWebhooks, ListsDrawFallbacksAndRowActionsSendAtOnce) {
    state()->webhooks = Json{
        {"items", Json::array({Json{{"id", "w1"},
                                    {"name", "n"},
                                    {"event_type", "agent.paused"},
                                    {"url", "https://a"},
                                    {"enabled", false},
                                    {"delivery_count", 20},
                                    {"failure_count", 1}},
                               Json{{"id", "w2"}, {"delivery_count", -4}, {"failure_count", 2.5}},
                               Json(5)})}};
    state()->webhook_receivers =
        Json{{"items", Json::array({Json{{"id", 42},
                                         {"name", "gh"},
                                         {"function_label", "on_push"},
                                         {"enabled", {{"type", "bool"}, {"value", false}}}},
                                    Json{{"id", "r2"}, {"enabled", "no"}},
                                    Json{{"id", "r3"}, {"enabled", {{"type", "bool"}}}}})}};
    ui.frames(4);
    // w1 is disabled, so its badge reads "paused" and its toggle offers "Resume". The test button
    // is disabled while paused.
    EXPECT_EQ(ui.find("webhook_w1_health")->label, "paused");
    EXPECT_EQ(ui.find("webhook_w1_counts")->label, "deliveries: 20 \u00b7 failures: 1");
    EXPECT_EQ(ui.find("webhook_w1_toggle")->label, "Resume");
    EXPECT_FALSE(ui.find("webhook_w1_test")->enabled);
    EXPECT_EQ(ui.find("webhook_w2_counts")->label, "deliveries: 0 \u00b7 failures: 0");
    EXPECT_EQ(ui.find("webhook_w2_health")->label, "healthy");
    EXPECT_EQ(ui.find("webhook_?_health")->label, "healthy");

    EXPECT_EQ(ui.find("webhook_receiver_42_state")->label, "disabled");
    // The detail's URL is built from the receiver's name, and the header slot stays blank when
    // none is given.
    EXPECT_EQ(ui.find("webhook_receiver_42_detail")->label,
              "fn: on_push  \u2022  header:   \u2022  url: /api/webhook/gh");
    EXPECT_EQ(ui.find("webhook_receiver_r2_state")->label, "enabled");
    EXPECT_EQ(ui.find("webhook_receiver_r3_state")->label, "enabled");
    EXPECT_EQ(ui.find("webhook_receiver_r2_detail")->label,
              "fn:   \u2022  header:   \u2022  url: /api/webhook/");

    ASSERT_TRUE(ui.click("webhook_w1_toggle"));
    // The toggle sends the opposite of the shown state. w1 is disabled, so it sends true. w2 has
    // no enabled key and reads as enabled, so it sends false.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::UpdateWebhook{"w1", true}}));
    ASSERT_TRUE(ui.click("webhook_w2_toggle"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::UpdateWebhook{"w2", false}}));
    ASSERT_TRUE(ui.click("webhook_w2_test"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::TestWebhook{"w2"}}));
    // The click finds the widget, so it returns true, but a disabled button sends nothing.
    ASSERT_TRUE(ui.click("webhook_w1_test"));  // disabled while paused
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(ui.click("webhook_w1_delete"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::DeleteWebhook{"w1"}}));
    EXPECT_FALSE(app->pending_confirm);
    ASSERT_TRUE(ui.click("webhook_receiver_42_delete"));
    // The numeric receiver id 42 is sent as the string "42".
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::DeleteWebhookReceiver{"42"}}));
}

// The whole file must hold exactly one JSON value; whitespace after that value is allowed. Errors
// are split by their prefix into read failures and parse failures.
TEST(ManageEvalCases, CasesFileIsReadAsOneJsonValue) {
    ordyn_testing::TempDir dir;
    struct Case {
        const char* content;
        bool ok;
        const char* error_start;
    };
    const Case cases[] = {
        {R"([{"prompt":"p","expected_contains":"x"}])", true, ""},
        {"{\"a\":1}\n  \n", true, ""},
        {"42", true, ""},
        {"[1] [2]", false, "cases JSON parse failed: "},
        {"[1", false, "cases JSON parse failed: "},
        {"\"\xff\"", false, "cases file read failed: "},
    };
    const auto path = (dir.path() / "cases.json").string();
    for (const auto& c : cases) {
        // Binary mode with truncation writes each case's bytes exactly, replacing the previous
        // case's file.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        auto got = screens::read_eval_cases(path);
        ASSERT_EQ(static_cast<bool>(got), c.ok) << c.content;
        if (c.ok) {
            EXPECT_EQ(*got, Json::parse(c.content)) << c.content;
        } else {
            // rfind with position 0 acts as a starts-with test on the error text.
            EXPECT_EQ(got.error().rfind(c.error_start, 0), 0u) << got.error();
        }
    }
    auto missing = screens::read_eval_cases((dir.path() / "none.json").string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("cases file read failed: ", 0), 0u);

    using ordyn_gui::components::BadgeTone;
    // 0.9 is the lowest Success shown here. 0.897 falls just below it and is a Warning, as is 0.7,
    // and 0.0 is an Error.
    EXPECT_EQ(screens::pass_rate_tone(0.9), BadgeTone::Success);
    EXPECT_EQ(screens::pass_rate_tone(0.897), BadgeTone::Warning);
    EXPECT_EQ(screens::pass_rate_tone(0.7), BadgeTone::Warning);
    EXPECT_EQ(screens::pass_rate_tone(0.0), BadgeTone::Error);
}

class ManageEvals : public frame_tests::FrameTestBase {
  protected:
    ManageEvals() {
        ui.set_display_size({1280, 4000});
        app->manage_open = true;
        app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Evals);
        show(screen::Chat{});
        state()->panel_loading = false;
        sent();
    }

    // The cases file is read on a task of its own: frames until that read
    // has been taken in (a bound only for a read that never ends).
    void settle_cases_read() {
        // The 20-second deadline only stops a read that never finishes from hanging the test; a
        // normal read clears cases_read well before then.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (app->tabs.get<screens::EvalsTabState>().cases_read &&
               std::chrono::steady_clock::now() < until)
            ui.frame();
        // One more frame always runs after the loop, so at least one frame passes even when
        // cases_read was already clear on entry.
        ui.frame();
    }
};

// The file holds an object rather than an array, which shows that the tab sends whatever JSON it
// reads without checking its shape.
TEST_F(ManageEvals, CreateReadsTheTrimmedPathAndKeepsTheFormOnFailure) {
    ordyn_testing::TempDir dir;
    const auto path = (dir.path() / "cases.json").string();
    std::ofstream(path) << R"({"not": "an array"})";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Create dataset")->enabled);
    EXPECT_TRUE(ui.find("evals_none"));

    app->tabs.get<screens::EvalsTabState>().form_name = " ds ";
    // The extra "x" points at a file that does not exist, so the read fails. No command is sent, a
    // log line with the read-failure prefix is added, and the form keeps exactly what was typed.
    app->tabs.get<screens::EvalsTabState>().cases_path = "  " + path + "x  ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Create dataset"));
    settle_cases_read();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(app->tabs.get<screens::EvalsTabState>().form_name, " ds ");
    ASSERT_FALSE(state()->logs.empty());
    EXPECT_EQ(state()->logs.back().message.rfind("cases file read failed: ", 0), 0u);

    app->tabs.get<screens::EvalsTabState>().cases_path = "  " + path + "  ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Create dataset"));
    settle_cases_read();
    // The path is trimmed before it is read, and the name " ds " is sent as "ds".
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::CreateEval{"ds", Json{{"not", "an array"}}}}));
    answer_entry(ordyn_gui::worker::ev::EntryForm::Eval, true);  // emptied once taken
    EXPECT_EQ(app->tabs.get<screens::EvalsTabState>().form_name, "");
    EXPECT_EQ(app->tabs.get<screens::EvalsTabState>().cases_path, "");
}

// What stands at the cases path may be no file of ours: a FIFO nobody
// writes to, a folder, a file far too large. Each is refused at once with
// one line naming the path, and the form stays as typed.
TEST_F(ManageEvals, CasesPathThatIsNoSmallFileIsRefusedWithoutBlocking) {
    using ordyn_testing::OddFile;
    // Each odd file must be refused without a read task left pending and without blocking the
    // frames.
    struct Case {
        OddFile kind;
        const char* reason;
    };
    const Case cases[] = {
        {OddFile::Fifo, "not a regular file"},
        {OddFile::Folder, "not a regular file"},
        {OddFile::Huge, "larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(ordyn_testing::odd_file_name(c.kind)));
        ordyn_testing::TempDir dir;
        const auto path = (dir.path() / "cases.json").string();
        ordyn_testing::place_odd_file(path, c.kind);
        app->tabs.get<screens::EvalsTabState>().form_name = "ds";
        app->tabs.get<screens::EvalsTabState>().cases_path = path;
        ui.frames(2);
        ASSERT_TRUE(ui.click("Create dataset"));
        settle_cases_read();
        // cases_read being clear shows that no read is still outstanding after the refusal.
        EXPECT_FALSE(app->tabs.get<screens::EvalsTabState>().cases_read);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(app->tabs.get<screens::EvalsTabState>().cases_path, path);
        ASSERT_FALSE(state()->logs.empty());
        const std::string& line = state()->logs.back().message;
        // The log line starts with the prefix, then the path, then ": ", followed by the reason.
        EXPECT_EQ(line.rfind("cases file read failed: " + path + ": ", 0), 0u) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
        // The message must stay on a single line even though the system reason comes from the
        // filesystem.
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
}

// Only one dataset is expanded at a time. Opening one sends LoadEvalRuns, while collapsing it
// sends nothing.
TEST_F(ManageEvals, DatasetsExpandOneAtATimeAndShowRuns) {
    state()->evals = Json{
        {"items",
         Json::array({Json{{"id", "A"}, {"name", "a"}, {"case_count", 1}}, Json{{"id", "B"}}})}};
    Json runs = Json::array();
    runs.push_back(Json{{"pass_rate", 0.897},
                        {"passed", 9},
                        {"total_cases", 10},
                        {"started_at", "t0"},
                        {"agent_id", "\u00e9abcdefghijklmnop"}});
    runs.push_back(Json{{"agent_id", "short"}});
    // That makes 25 runs in total, of which only the first 20 are drawn.
    for (int i = 0; i < 23; ++i)
        runs.push_back(Json{{"pass_rate", 1}});
    state()->eval_runs = Json{{"items", runs}};
    ui.frames(3);
    EXPECT_EQ(ui.find("eval_A_cases")->label, "1 cases");
    EXPECT_EQ(ui.find("eval_B_cases")->label, "0 cases");
    // No runs are drawn until a dataset is expanded, even though eval_runs is already filled.
    EXPECT_FALSE(ui.find("eval_run_0_rate"));

    ASSERT_TRUE(ui.click("eval_A_runs"));
    // The runs load goes out with no agent. It still does so at B below, after run_agent_id has
    // been set.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::LoadEvalRuns{"A", std::nullopt}}));
    app->tabs.get<screens::EvalsTabState>().run_agent_id = " ag ";
    ui.frames(3);
    EXPECT_EQ(ui.find("eval_A_runs")->label, "Hide runs");
    // 0.897 rounds to "90%" even though pass_rate_tone gives it a Warning, not the Success of 0.9.
    // A missing pass_rate shows "0%".
    EXPECT_EQ(ui.find("eval_run_0_rate")->label, "90%");
    // The agent id is cut to 12 characters, with the accented first letter counted as one
    // character. A missing started_at shows "?".
    EXPECT_EQ(ui.find("eval_run_0_when")->label, "t0 \u00b7 \u00e9abcdefghijk");
    EXPECT_EQ(ui.find("eval_run_1_rate")->label, "0%");
    EXPECT_EQ(ui.find("eval_run_1_when")->label, "? \u00b7 short");
    EXPECT_TRUE(ui.find("eval_run_19_rate"));
    EXPECT_FALSE(ui.find("eval_run_20_rate"));

    ASSERT_TRUE(ui.click("eval_A_run"));
    // Run sends the trimmed agent "ag" but leaves the field as typed.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::RunEval{"A", "ag"}}));
    EXPECT_EQ(app->tabs.get<screens::EvalsTabState>().run_agent_id, " ag ");

    ASSERT_TRUE(ui.click("eval_B_runs"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::LoadEvalRuns{"B", std::nullopt}}));
    // Expanding B replaces A as the expanded dataset, so A's button goes back to "Show runs".
    EXPECT_EQ(app->tabs.get<screens::EvalsTabState>().expanded_id, std::optional<std::string>("B"));
    ui.frames(3);
    EXPECT_EQ(ui.find("eval_A_runs")->label, "Show runs");
    ASSERT_TRUE(ui.click("eval_B_runs"));
    // Clicking the expanded dataset again collapses it, and no new load is sent.
    EXPECT_FALSE(app->tabs.get<screens::EvalsTabState>().expanded_id);
    EXPECT_TRUE(sent().empty());

    ui.frames(3);
    ASSERT_TRUE(ui.click("eval_A_delete"));
    // Delete sends at once, with no confirmation pending.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::DeleteEval{"A"}}));
    EXPECT_FALSE(app->pending_confirm);
}

}  // namespace
