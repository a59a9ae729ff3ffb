// Every screen outside the Manage window fed what a hostile or broken
// server might send: each hostile text in every name, id and list it
// shows, and JSON of the wrong shape where it reads JSON. The frame must
// draw, and two entities whose ids differ only before a "###" must keep
// widgets of their own (a click on the second reaches the second).

#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "hostile_text.hpp"
#include "screens_fixture.hpp"
#include "seeded_screens.hpp"

namespace {

namespace app = ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
using ordyn_testing::hostile_json_values;
using ordyn_testing::hostile_texts;
using ordyn_testing::kCollidingIdA;
using ordyn_testing::kCollidingIdB;

// The texts that would change a widget's id or a format: each must be
// drawn whole where it is shown.
const std::string_view kIdTexts[] = {"Select##other", "###x", "%s%n%s%n%d"};

// Every screen is drawn on a 2600-pixel-tall display, the same size as the Agents fixture, so long
// screens such as the editor and the admin cards fit within it.
class HostileSweep : public frame_tests::FrameTestBase {
  protected:
    HostileSweep() { ui.set_display_size(ImVec2(1280, 2600)); }

    // A failing ASSERT here returns only from this helper; the seed name in the message shows
    // which screen could not be seeded.
    void seed(const std::string& what) {
        ASSERT_TRUE(ordyn_testing::seed_screen(*app, what)) << what;
    }

    template <class T>
    std::vector<T> sent_of() {
        return screens_tests::of_kind<T>(sent());
    }
};

// Three passes run over the agents screen: every field and list gets each hostile text, then id
// texts are checked to be drawn whole, then JSON of the wrong shape is used. After them, two
// agents with colliding ids check that a click reaches the right one.
TEST_F(HostileSweep, AgentsCardsEditorAndAdminCards) {
    seed("agents_full");
    seed("agent_editor");
    for (const auto& h : hostile_texts()) {
        SCOPED_TRACE(std::string(h.name));
        {
            // The braces end the state handle's life before any frame is drawn.
            auto s = state();
            for (auto& a : s->agents) {
                // One chained assignment puts the same text in the name, provider and model.
                a.name = a.llm_provider = a.llm_model = h.text;
                a.description = h.text;
                a.tags = {h.text, h.text};
                a.collections = {h.text};
            }
            s->providers = s->models = s->collection_names = {h.text, h.text};
            // token_count is given as text where a count would be read.
            s->agent_traces = nlohmann::json{
                {"items", {{{"created_at", h.text}, {"status", h.text}, {"token_count", h.text}}}}};
            s->agent_usage = nlohmann::json{{"today", {{"token_count", h.text}}}};
        }
        // Both tabs are drawn, three frames each, so every part of the screen meets the text.
        app->agents_screen.agents_tab = 1;
        ui.frames(3);
        app->agents_screen.agents_tab = 0;
        ui.frames(3);
    }
    for (const std::string_view text : kIdTexts) {
        SCOPED_TRACE(std::string(text));
        const std::string t(text);
        {
            auto s = state();
            // One name, as many as the form ticked when it opened.
            s->collection_names = {t};
            s->agent_traces = nlohmann::json{
                {"items", {{{"created_at", t}, {"status", t}}, {{"created_at", t}}}}};
            s->agent_usage = nlohmann::json{{"today", {{"token_count", t}}}};
        }
        app->agents_screen.agents_tab = 1;
        ui.frames(3);
        // drawn_whole needs the text intact. Used as a label, "Select##other" would show only
        // "Select", and "###x" would show nothing.
        EXPECT_TRUE(drawn_whole(t)) << "trace time";
        EXPECT_TRUE(drawn_whole("· " + t + " · 0 tokens")) << "trace status";
        EXPECT_TRUE(drawn_whole(t)) << "collection checkbox";
        // Even with "##" and "###" in the texts, no two widgets may share an id.
        EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
    }
    // Wrong-shaped JSON goes into traces, usage and each agent's permissions. The test passes if
    // the frames draw without failing.
    for (const auto& v : hostile_json_values()) {
        SCOPED_TRACE(std::string(v.name));
        {
            auto s = state();
            s->agent_traces = v.value;
            s->agent_usage = v.value;
            for (auto& a : s->agents)
                a.permissions = v.value;
        }
        app->agents_screen.agents_tab = 1;
        ui.frames(2);
    }

    // Two agents whose ids collide in the toolkit's string ids.
    {
        auto s = state();
        // resize(2) keeps the first two seeded agents and changes only their ids. The two ids
        // differ only before a "###".
        s->agents.resize(2);
        s->agents[0].id = std::string(kCollidingIdA);
        s->agents[1].id = std::string(kCollidingIdB);
    }
    // The tag filter is reset so that no filter hides either agent.
    app->agents_screen.agent_tag_filter.reset();
    app->agents_screen.agents_tab = 0;
    ui.frames(3);
    sent();
    ASSERT_TRUE(ui.click("Select##" + std::string(kCollidingIdB)));
    ui.frames(2);
    const auto switched = sent_of<cmd::SwitchAgent>();
    // Exactly one SwitchAgent must come from the click, and it must name the second agent rather
    // than the first.
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].agent_id, kCollidingIdB);
}

// For each of the three chat windows, every hostile text and then every wrong-shaped JSON value is
// put into the agent, model, chat titles, messages and history. Two chats with colliding ids then
// check that a card click selects the right chat.
TEST_F(HostileSweep, ChatListHeaderAndChatWindows) {
    for (const char* window : {"chat_screen", "chat_rename", "chat_history"}) {
        for (const auto& h : hostile_texts()) {
            SCOPED_TRACE(std::string(window) + " / " + std::string(h.name));
            // Seeding again on each round means each case starts fresh rather than on top of the
            // last text.
            seed(window);
            {
                auto s = state();
                s->agent_name = s->model = h.text;
                // chats.edit() gives write access to the seeded chats. The extra chat pushed after
                // them carries the text as its id.
                for (auto& c : s->chats.edit())
                    c["title"] = h.text;
                s->chats.push_back({{"chat_id", h.text},
                                    {"title", h.text},
                                    {"message_count", 1},
                                    {"agent_id", "a-1"}});
                // The messages are edited as a copy and then assigned back as a whole.
                std::vector<app::ChatMessage> messages = s->messages.items();
                for (auto& m : messages) {
                    m.content = h.text;
                    m.set_thinking(h.text);
                }
                s->messages = std::move(messages);
            }
            // The history lives on the window itself, not in the shared state, so it is changed
            // directly.
            for (auto& m : app->chat_history_window.chat_history)
                m["content"] = h.text;
            ui.frames(3);
        }
        for (const auto& v : hostile_json_values()) {
            SCOPED_TRACE(std::string(window) + " / " + std::string(v.name));
            seed(window);
            {
                auto s = state();
                for (auto& c : s->chats.edit()) {
                    c["title"] = v.value;
                    c["message_count"] = v.value;
                }
                // The pushed chat may not be an object at all, so a list entry of any shape is
                // drawn.
                s->chats.push_back(v.value);
            }
            for (auto& m : app->chat_history_window.chat_history)
                m = v.value;
            ui.frames(3);
        }
    }

    seed("chat_screen");
    {
        auto s = state();
        s->chats = {{{"chat_id", kCollidingIdA},
                     {"title", "one"},
                     {"message_count", 1},
                     {"agent_id", "a-1"}},
                    {{"chat_id", kCollidingIdB},
                     {"title", "two"},
                     {"message_count", 1},
                     {"agent_id", "a-1"}}};
    }
    // The rename and history windows, which earlier seeds opened, are closed so neither is open
    // when the card is clicked.
    app->rename_chat.rename_chat_id.reset();
    app->history_window_open = false;
    ui.frames(3);
    sent();
    // The card's id carries the chat id, so only the second chat's card matches this id.
    ASSERT_TRUE(ui.click("chat_card_" + std::string(kCollidingIdB)));
    ui.frames(2);
    const auto switched = sent_of<cmd::SwitchChat>();
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].chat_id, kCollidingIdB);
}

// Each deployment window is seeded and every text field of every deployment gets each hostile
// text; only the frames drawing is checked. Cards whose ids differ only before a "###", and then
// cards with equal names and ids, check which card a Connect click reaches.
TEST_F(HostileSweep, DeploymentsAndTheirWindows) {
    for (const char* window : {"deployments", "deployment_keys", "deployment_upgrade"}) {
        for (const auto& h : hostile_texts()) {
            SCOPED_TRACE(std::string(window) + " / " + std::string(h.name));
            seed(window);
            {
                auto s = state();
                for (auto& d : s->deployments) {
                    // Chained assignments give the same text to several fields at once.
                    d.subdomain = d.status = d.env_type = d.instance_type = d.zone = h.text;
                    d.external_ip = d.full_path = d.created_at = h.text;
                }
            }
            ui.frames(3);
        }
    }

    seed("deployments");
    {
        auto s = state();
        s->deployments.resize(2);
        s->deployments[0].id = std::string(kCollidingIdA);
        s->deployments[1].id = std::string(kCollidingIdB);
        for (auto& d : s->deployments) {
            // With the subdomain equal to the id, the card names also differ only before the
            // "###".
            d.subdomain = d.id;
            // The running status is set on both cards.
            d.status = "running";
        }
    }
    ui.frames(3);
    sent();
    ASSERT_TRUE(ui.click("Connect"));  // the last card's
    ui.frames(2);
    const auto connected = sent_of<cmd::ConnectDeployment>();
    ASSERT_EQ(connected.size(), 1u);
    // The last card is the second one, so the command must carry the B id.
    EXPECT_EQ(connected[0].deployment_id, kCollidingIdB);

    // Two deployments, or two velk servers, under one name and one id.
    for (const char* screen : {"deployments", "velk_servers"}) {
        SCOPED_TRACE(screen);
        seed(screen);
        {
            auto s = state();
            s->deployments.resize(2);
            s->velk_servers.resize(2);
            // Both lists are sized and filled on every round, though each screen draws only one of
            // them. Only full_path differs between the two entries.
            for (std::size_t i = 0; i < 2; ++i) {
                s->deployments[i].id = "same";
                s->deployments[i].subdomain = s->velk_servers[i].subdomain = "same";
                s->deployments[i].status = s->velk_servers[i].status = "running";
                s->deployments[i].full_path = s->velk_servers[i].full_path =
                    "https://same" + std::to_string(i) + ".example";
            }
        }
        ui.frames(3);
        sent();
        ASSERT_TRUE(ui.click("Connect"));  // the last card's
        ui.frames(2);
        if (std::string_view(screen) == "deployments") {
            // The deployment ids are equal, so for deployments only the count of one command is
            // checked.
            const auto picked = sent_of<cmd::ConnectDeployment>();
            ASSERT_EQ(picked.size(), 1u);
        } else {
            const auto picked = sent_of<cmd::ConnectServer>();
            ASSERT_EQ(picked.size(), 1u);
            // For velk servers the last card's URL, with index 1, must be the one sent.
            EXPECT_EQ(picked[0].server_url, "https://same1.example");
        }
    }
}

// The velk servers and settings screens get each hostile text in the server fields, the status and
// metrics, the connection rows and two log entries, then wrong-shaped status and metrics JSON.
TEST_F(HostileSweep, VelkServersSettingsAndLogs) {
    for (const char* screen : {"velk_servers", "settings"}) {
        for (const auto& h : hostile_texts()) {
            SCOPED_TRACE(std::string(screen) + " / " + std::string(h.name));
            seed(screen);
            {
                auto s = state();
                for (auto& v : s->velk_servers) {
                    v.subdomain = v.status = v.instance_type = v.zone = v.env_type = h.text;
                    v.external_ip = v.full_path = h.text;
                }
                // The hostile text is used as a status key as well as a value.
                s->server_status = nlohmann::json{{h.text, h.text}, {"status", h.text}};
                s->server_metrics = nlohmann::json{{"session", {{"token_usage", h.text}}}};
                s->agent_name = s->model = s->chat_id = h.text;
                app::push_log(*s, app::AppLogLevel::Error, h.text);
                // The Warn entry spans two lines, so the logs also meet a message with more than
                // one line.
                app::push_log(*s, app::AppLogLevel::Warn, h.text + "\n" + h.text);
            }
            ui.frames(3);
            // Repeated ids are checked only on the settings screen.
            if (std::string_view(screen) == "settings")
                EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
        }
        for (const auto& v : hostile_json_values()) {
            SCOPED_TRACE(std::string(screen) + " / " + std::string(v.name));
            seed(screen);
            {
                auto s = state();
                s->server_status = v.value;
                s->server_metrics = v.value;
            }
            ui.frames(3);
        }
    }
}

// For each id text, the status object holds keys made from the text, and each key and value must
// be drawn whole, without repeated ids.
TEST_F(HostileSweep, ServerStatusShowsHostileKeysAndValuesAsText) {
    seed("settings");
    for (const std::string_view text : kIdTexts) {
        SCOPED_TRACE(std::string(text));
        const std::string t(text);
        // Two keys that differ only before the "###", and one key per id text.
        state()->server_status =
            nlohmann::json{{"status", t}, {t, t}, {"a" + t, 1}, {"b" + t, 2}, {"model", t}};
        ui.frames(3);
        EXPECT_TRUE(drawn_whole(t)) << "value";
        // Keys are drawn with a trailing colon.
        EXPECT_TRUE(drawn_whole(t + ":")) << "key";
        EXPECT_TRUE(drawn_whole("a" + t + ":")) << "key";
        EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
    }
}

// Each hostile text is shown as a device code, a sign-in error, a reconnect failure and an account
// status. Each one is reset before the next, so only one is up at a time.
TEST_F(HostileSweep, SignInShowsHostileCodesAddressesAndErrors) {
    for (const auto& h : hostile_texts()) {
        SCOPED_TRACE(std::string(h.name));
        seed("login_code");
        // All three fields of the prompt get the same text.
        state()->device_code = app::DeviceCodePrompt{h.text, h.text, h.text};
        ui.frames(3);
        EXPECT_EQ(repeated_ids(), std::vector<std::string>{});

        state()->device_code.reset();
        app->login_error = h.text;
        ui.frames(3);
        EXPECT_EQ(repeated_ids(), std::vector<std::string>{});

        app->login_error.reset();
        state()->reconnect_failure = app::ReconnectFailure{h.text, {}, false};
        ui.frames(3);
        EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
        state()->reconnect_failure.reset();

        // The account status screen is not reset; the next round's seed starts it over.
        state()->screen = app::screen::AccountStatus{h.text, h.text, h.text};
        ui.frames(3);
        EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
    }
    for (const std::string_view text : kIdTexts) {
        SCOPED_TRACE(std::string(text));
        seed("login_code");
        // Only the first two fields get the text; the third is left empty.
        state()->device_code = app::DeviceCodePrompt{std::string(text), std::string(text), {}};
        ui.frames(3);
        // The user code must keep any "##" or "###" it holds.
        EXPECT_TRUE(drawn_whole(text)) << "user code";
        state()->device_code.reset();
        app->login_error = std::string(text);
        ui.frames(3);
        EXPECT_TRUE(drawn_whole(text)) << "sign-in error";
        app->login_error.reset();
    }
}

// Each hostile text becomes an Error toast and a Warning toast, which must not share ids and must
// stay short. The id texts must show whole.
TEST_F(HostileSweep, ToastsShowHostileErrorTexts) {
    seed("chat_screen");
    for (const auto& h : hostile_texts()) {
        SCOPED_TRACE(std::string(h.name));
        // The toasts are cleared each round, so only this round's two are drawn and measured.
        app->toasts.clear();
        for (auto kind :
             {ordyn_gui::components::ToastKind::Error, ordyn_gui::components::ToastKind::Warning}) {
            app->toasts.push_back(ordyn_gui::components::Toast::make(kind, h.text));
        }
        ui.frames(3);
        EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
        // A notice, not a wall: however long the text, a toast stays well
        // inside the window.
        for (const auto& t : app->toasts) {
            // Each toast's rect is found by its own id, "toast_" plus its number.
            const auto rect = ui.rect("toast_" + std::to_string(t.id));
            ASSERT_TRUE(rect);
            // 400 pixels is the limit, on a display 2600 pixels tall.
            EXPECT_LT(rect->GetHeight(), 400.0f);
        }
    }
    for (const std::string_view text : kIdTexts) {
        SCOPED_TRACE(std::string(text));
        app->toasts = {ordyn_gui::components::Toast::make(ordyn_gui::components::ToastKind::Error,
                                                          std::string(text))};
        ui.frames(3);
        EXPECT_TRUE(drawn_whole(text));
    }
}

TEST_F(HostileSweep, ToolCardsShowHostileNamesArgumentsAndResults) {
    using ordyn_velk::api::ToolCallEntry;
    using ordyn_velk::api::ToolCallStatus;
    // calls_of builds a set of calls that all share one params object. That object holds the text
    // as a key and a value, plus value in a field, a list and a nested object. Because a JSON key
    // can be empty, the key falls back to "empty" when the text is empty.
    auto calls_of = [](const std::string& text, const nlohmann::json& value) {
        const nlohmann::json params = {{text.empty() ? "empty" : text, text},
                                       {"value", value},
                                       {"list", {text, text, value}},
                                       {"object", {{"k", value}}}};
        return std::vector<ToolCallEntry>{
            {text, text, params, ToolCallStatus::Succeeded},
            {"ordyn:" + text, text, params, ToolCallStatus::Failed},
            {"shell_exec", "{\"exit_code\": " + text + "}", value, ToolCallStatus::Succeeded},
            {text, std::nullopt, params, ToolCallStatus::Running},
            // A self-corrected run: two equal failures, then a success.
            {text, text, params, ToolCallStatus::Failed},
            {text, text, params, ToolCallStatus::Failed},
            {text, text, params, ToolCallStatus::Succeeded},
        };
    };
    // show_calls shows the same calls in three places: on the last seeded message, as the live
    // stream's calls, and next to a pending tool call. The seeded chat screen must therefore hold
    // at least one message for back() to reach.
    auto show_calls = [&](std::vector<ToolCallEntry> calls, app::PendingToolCall pending) {
        seed("chat_screen");
        {
            auto s = state();
            std::vector<app::ChatMessage> messages = s->messages.items();
            // set_tool_calls gets the calls before they are moved into the stream below; in the
            // other order it would get an emptied vector.
            messages.back().set_tool_calls(calls);
            s->messages = std::move(messages);
            s->pending_tool = std::move(pending);
            // Streaming is turned on so that the stream's calls are drawn too.
            s->streaming = true;
            s->stream_tool_calls = std::move(calls);
        }
        ui.frames(3);
    };
    for (const auto& h : hostile_texts()) {
        SCOPED_TRACE(std::string(h.name));
        // The pending call's four fields all get the text, and the last one is an object with the
        // text as both key and value.
        show_calls(calls_of(h.text, h.text), {h.text, h.text, h.text, {{h.text, h.text}}});
        EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
    }
    for (const auto& v : hostile_json_values()) {
        SCOPED_TRACE(std::string(v.name));
        // Names and ids stay plain, so only the JSON shape varies.
        show_calls(calls_of("tool", v.value), {"file_write", "call-1", "chat-1", v.value});
        EXPECT_EQ(repeated_ids(), std::vector<std::string>{});
    }
    for (const std::string_view text : kIdTexts) {
        SCOPED_TRACE(std::string(text));
        const std::string t(text);
        // A single call is used, with the text as its name, its result and its path argument.
        show_calls({{t, t, nlohmann::json{{"path", t}}, ToolCallStatus::Succeeded}},
                   {t, "call-1", "chat-1", nullptr});
        EXPECT_TRUE(drawn_whole(text)) << "name or result";
        // Arguments are shown as JSON, so the text appears between quotes.
        EXPECT_TRUE(drawn_whole("\"" + t + "\"")) << "argument";
    }
}

}  // namespace
