/*
 * Tests the Config tab of the manage panel. Table-driven cases pin down the pure helpers that read
 * quick settings, cut the model name, parse key=value strings, pick badge tones and build one
 * compact row per config key. Frame tests then drive the tab like a user: switches and combos send
 * one `SetConfig` each, token fields send trimmed text and keep nothing, and the advanced form
 * waits for `FormAccepted` before emptying. Further tests check that values are cut with an
 * ellipsis to fit their cell and that the webhook list is asked for once per opening. The fixture
 * gives a tall display and already answers the webhook list, so only tests that reset it see a
 * request.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_config.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace kit = ordyn_gui::components;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;
using Json = nlohmann::json;
using Kind = screens::ConfigRow::Kind;

// Opens the manage panel on the Config tab over the chat screen and drops the setup's commands.
class ConfigTab : public frame_tests::FrameTestBase {
  protected:
    ConfigTab() {
        ui.set_display_size({1280, 2400});  // the whole tab without scrolling
        app->manage_open = true;
        app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Config);
        // Answered, so that the webhook section does not ask for it.
        state()->webhook_configs = Json{{"webhooks", Json::array()}};
        show(screen::Chat{});
        sent();
    }
    // Shortcut to the tab's live state, which tests read and write directly.
    screens::ConfigTabState& tab() { return app->tabs.get<screens::ConfigTabState>(); }

    // Types into a field the way a user does: click, type, leave it.
    void type_into(const std::string& field, const std::string& text) {
        ASSERT_TRUE(ui.click(field));
        ui.type_text(text);
        // Two frames let the widget take in the typed text.
        ui.frames(2);
    }
    // Deletes `chars` characters with Backspace, then leaves the field with Escape.
    void clear_field(const std::string& field, int chars) {
        ASSERT_TRUE(ui.click(field));
        for (int i = 0; i < chars; ++i)
            ui.press_key(ImGuiKey_Backspace);
        ui.press_key(ImGuiKey_Escape);
        ui.frames(2);
    }
};

TEST(ConfigRules, QuickSettingsReadOnlyTheTypesTheyExpect) {
    struct Case {
        const char* doc;
        screens::QuickSettings quick;
    };
    // A null document gives empty strings and the defaults, where only the second flag is true;
    // case 4 shows that this flag is "vendor_apis_enabled". Values of the wrong JSON type, such as
    // a numeric provider or a string "true", are ignored and leave the defaults.
    const Case cases[] = {
        {"null", {"", "", {false, true, false, false}}},
        {R"({"llm_provider": "anthropic", "llm_model": "claude", "daemon_enabled": true,
             "system_tools": {"enabled": true, "local_vendor_tools_enabled": true}})",
         {"anthropic", "claude", {true, true, true, true}}},
        {R"({"llm_provider": 3, "daemon_enabled": "true",
             "system_tools": {"vendor_apis_enabled": "false"}})",
         {"", "", {false, true, false, false}}},
        {R"({"system_tools": {"vendor_apis_enabled": false}})",
         {"", "", {false, false, false, false}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screens::quick_settings(Json::parse(c.doc)), c.quick) << c.doc;
}

TEST(ConfigRules, ModelBoxCutsAtThirtyBytesOnACharacter) {
    const std::string e = "\u20ac";
    struct Case {
        std::string model;
        std::string shown;
    };
    // Exactly 30 bytes stay whole; 31 become 30 plus "...". 28 'm' plus the three bytes of "€"
    // make 31 bytes. A cut at 30 would split "€", so it falls back to 28.
    const Case cases[] = {
        {std::string(30, 'm'), std::string(30, 'm')},
        {std::string(31, 'm'), std::string(30, 'm') + "..."},
        {std::string(28, 'm') + e, std::string(28, 'm') + "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screens::model_box_text(c.model), c.shown) << c.model;
}

TEST_F(ConfigTab, SwitchesAndComboChoicesEachSendOneSetConfig) {
    // The empty third provider checks that picking it sends nothing.
    state()->providers = {"anthropic", "openai", ""};
    state()->models = {"gpt-4o", "o3"};
    state()->config = Json::parse(R"({"llm_provider": "anthropic", "llm_model": "gpt-4o",
        "system_tools": {"enabled": true}})");
    ui.frames(3);
    EXPECT_EQ(ui.find("config_provider")->label, "anthropic");

    struct Case {
        const char* id;
        std::vector<Command> expected;
    };
    // Each switch sends the opposite of what the document holds. "system_tools.enabled" is true,
    // so it sends off, and "vendor-apis" defaults to on, so it also sends off. The local vendor
    // tools and the daemon are absent (off), so they send on.
    const Case cases[] = {
        {"config_switch_system-tools", {cmd::SetConfig{"system-tools", "off"}}},
        {"config_switch_vendor-apis", {cmd::SetConfig{"vendor-apis", "off"}}},
        {"config_switch_local-vendor-tools", {cmd::SetConfig{"local-vendor-tools", "on"}}},
        {"config_switch_daemon", {cmd::SetConfig{"daemon", "on"}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ui.click(c.id)) << c.id;
        EXPECT_EQ(sent(), c.expected) << c.id;
    }
    // The boxes show the document, not the click: a second click sends the
    // same again until the reload arrives.
    ASSERT_TRUE(ui.click("config_switch_daemon"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::SetConfig{"daemon", "on"}}));

    struct Pick {
        const char* combo;
        const char* entry;
        std::vector<Command> expected;
    };
    // Re-picking the provider the document already names sends nothing, and so does the empty
    // entry.
    const Pick picks[] = {
        {"config_provider", "config_provider_entry_1", {cmd::SetConfig{"provider", "openai"}}},
        {"config_provider", "config_provider_entry_0", {}},  // the current one
        {"config_provider", "config_provider_entry_2", {}},  // empty
        {"config_model", "config_model_entry_1", {cmd::SetConfig{"model", "o3"}}},
    };
    for (const Pick& p : picks) {
        SCOPED_TRACE(p.entry);
        // Open the combo and let its popup draw before clicking an entry.
        ASSERT_TRUE(ui.click(p.combo));
        ui.frames(2);
        ASSERT_TRUE(ui.click(p.entry));
        ui.frames(2);
        EXPECT_EQ(sent(), p.expected);
    }
}

TEST_F(ConfigTab, TokensAreSentTrimmedOrClearedAndNeverKept) {
    struct Case {
        const char* key;
        const char* typed;
        const char* action;  // "set", "enter" or "clear"
        std::optional<std::string> sent;
    };
    // Set and Enter both send the trimmed text, and Clear sends "none". Text that is only spaces
    // sends nothing.
    const Case cases[] = {
        {"discord-token", "  disc-123  ", "set", "disc-123"},
        {"telegram-token", "tg:456", "enter", "tg:456"},
        {"slack-token", "", "clear", "none"},
        {"slack-token", "   ", "enter", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.action);
        const std::string field = std::string("token_field_") + c.key;
        const std::string set = "Set##" + field;
        // Cases with nothing to type go straight to the action.
        if (*c.typed) type_into(field, c.typed);
        // Set is enabled only when trimmed text would be sent; the clear case types nothing, so
        // its Set stays disabled.
        EXPECT_EQ(ui.find(set)->enabled, c.sent && std::string(c.action) != "clear");
        const std::string action = c.action;
        if (action == "set") ASSERT_TRUE(ui.click(set));
        if (action == "enter") ui.press_key(ImGuiKey_Enter);
        if (action == "clear") ASSERT_TRUE(ui.click("Clear##" + field));
        ui.frames(2);
        const auto commands = sent();
        if (c.sent) {
            EXPECT_EQ(commands, (std::vector<Command>{cmd::SetConfig{c.key, *c.sent}}));
            // After a send, every token buffer in the tab is empty, so no typed secret stays in
            // memory.
            EXPECT_TRUE(std::all_of(tab().token_texts.begin(), tab().token_texts.end(),
                                    [](const std::string& t) { return t.empty(); }));
        } else {
            EXPECT_TRUE(commands.empty());
            // The rejected spaces are still in the field, so three Backspaces remove them.
            clear_field(field, 3);
        }
    }
    // Nothing typed reached a toast, the logs or a drawn label.
    EXPECT_TRUE(app->toasts.empty());
    EXPECT_TRUE(state()->logs.empty());
    // Every drawn label is searched for the typed tokens.
    for (const auto& item : ui.items()) {
        EXPECT_EQ(item.label.find("disc-123"), std::string::npos) << item.id;
        EXPECT_EQ(item.label.find("tg:456"), std::string::npos) << item.id;
    }
}

TEST_F(ConfigTab, AdvancedSetSendsTrimmedKeyAndValue) {
    // The required note lists each missing field, and a value of only spaces counts as missing.
    EXPECT_FALSE(ui.find("Set##config_form")->enabled);
    EXPECT_EQ(ui.find("config_form_required")->label, "\nRequired: key, value");
    tab().form_key = "  gui_browse_page_size ";
    tab().form_value = "  ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Set##config_form")->enabled);
    EXPECT_EQ(ui.find("config_form_required")->label, "\nRequired: value");
    tab().form_value = " 50 ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Set##config_form"));
    // Key and value go out trimmed, with the command's third field set to true, unlike the switch
    // and token sends.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::SetConfig{"gui_browse_page_size", "50", true}}));
    EXPECT_EQ(tab().form_key, "  gui_browse_page_size ");  // until the server takes it
    // Only this answer for the config entry form empties both fields.
    push_ui_event(*state(), ordyn_gui::worker::ev::FormAccepted{
                                ordyn_gui::worker::ev::EntryForm::ConfigEntry});
    ui.frames(2);
    EXPECT_EQ(tab().form_key, "");
    EXPECT_EQ(tab().form_value, "");
}

TEST(ConfigRules, KeyValueStringsNeedTwoPairs) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* text;
        Pairs pairs;
    };
    // At least two well-formed pairs are needed, or the result is empty. Pieces without "=" and
    // empty pieces are skipped, both sides are trimmed, and only the first "=" splits, so "k=v=w"
    // keeps "v=w". An empty value is allowed.
    const Case cases[] = {
        {"mode=fast,level=3", {{"mode", "fast"}, {"level", "3"}}},
        {" a = allow , junk, b=deny ,", {{"a", "allow"}, {"b", "deny"}}},
        {"mode=fast", {}},
        {"mode=fast, other", {}},
        {"a,b,c", {}},
        {"k=v=w, x=", {{"k", "v=w"}, {"x", ""}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(screens::key_value_pairs(c.text), c.pairs) << c.text;

    struct Tone {
        const char* value;
        kit::BadgeTone tone;
    };
    // Matching is case-sensitive: "Allow" and a number both fall to the muted tone.
    const Tone tones[] = {
        {"true", kit::BadgeTone::Success},    {"allow", kit::BadgeTone::Success},
        {"enabled", kit::BadgeTone::Success}, {"warn", kit::BadgeTone::Warning},
        {"confirm", kit::BadgeTone::Warning}, {"deny", kit::BadgeTone::Error},
        {"false", kit::BadgeTone::Error},     {"disabled", kit::BadgeTone::Error},
        {"Allow", kit::BadgeTone::Muted},     {"3", kit::BadgeTone::Muted},
    };
    for (const Tone& t : tones)
        EXPECT_EQ(screens::key_value_tone(t.value), t.tone) << t.value;
}

TEST(ConfigRules, RowsGiveEachValueItsCompactForm) {
    const std::string forty(40, 's');
    const Json doc = {
        {"a_null", nullptr},
        {"b_flag", true},
        {"c_number", 1.5},
        {"d_long", forty},
        {"e_short", std::string(36, 't')},
        {"f_pairs", "mode=fast,level=3"},
        {"g_empty", Json::array()},
        {"h_list", Json::array({"x", 2, Json{{"k", 1}}})},
        {"i_nested", Json{{"n37", std::string(37, 'n')}, {"n36", std::string(36, 'n')}, {"z", 4}}},
        {"j_empty_object", Json::object()},
        {"discord_bot_token", "abc123"},
        {"openai_api_key", std::string(50, 'k')},
        {"slack-token", ""},
        {"messaging", Json{{"telegram_token", "tg-secret"}, {"enabled", true}}},
        {"rules", "shell=deny,admin_token=zzz"},
    };
    const auto rows = screens::config_rows(doc);
    // One row per top-level key, with none dropped or added.
    ASSERT_EQ(rows.size(), doc.size());
    auto row = [&](std::string_view key) {
        return *std::find_if(rows.begin(), rows.end(),
                             [&](const screens::ConfigRow& r) { return r.key == key; });
    };
    EXPECT_EQ(row("a_null").kind, Kind::Null);
    EXPECT_TRUE(row("b_flag").flag);
    EXPECT_EQ(row("c_number").text, "1.5");
    // A string over 36 bytes is cut to 36 plus an ellipsis and keeps the whole text as hover. At
    // exactly 36 there is no hover.
    EXPECT_EQ(row("d_long").text, std::string(36, 's') + "\u2026");
    EXPECT_EQ(row("d_long").hover, forty);
    EXPECT_EQ(row("e_short").text, std::string(36, 't'));
    EXPECT_EQ(row("e_short").hover, "");
    EXPECT_EQ(row("f_pairs").kind, Kind::KeyValues);
    // A key=value string shows its first pair plus the count of the rest: three... here two pairs
    // give "(+1)".
    EXPECT_EQ(row("f_pairs").text, "mode=fast (+1)");
    EXPECT_EQ(row("g_empty").kind, Kind::EmptyArray);
    // Arrays show an item count, and each element becomes a line: strings unquoted, numbers as
    // text, objects as compact JSON.
    EXPECT_EQ(row("h_list").text, "[3 items]");
    EXPECT_EQ(row("h_list").lines, (std::vector<std::string>{"x", "2", R"({"k":1})"}));
    EXPECT_EQ(row("i_nested").text, "{3 keys}");
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // Object entries follow the sorted key order, and each value is cut at 36 bytes like a
    // top-level string.
    EXPECT_EQ(row("i_nested").entries, (Entries{{"n36", std::string(36, 'n')},
                                                {"n37", std::string(36, 'n') + "\u2026"},
                                                {"z", "4"}}));
    EXPECT_EQ(row("j_empty_object").text, "{0 keys}");
    EXPECT_TRUE(row("j_empty_object").entries.empty());

    // Secrets: "(set)" in the cell and no hover text; an empty one is empty.
    for (const char* key : {"discord_bot_token", "openai_api_key"}) {
        EXPECT_EQ(row(key).kind, Kind::Secret) << key;
        EXPECT_EQ(row(key).text, "(set)") << key;
        EXPECT_EQ(row(key).hover, "") << key;
    }
    // An empty token value is not a secret and stays a plain text row.
    EXPECT_EQ(row("slack-token").kind, Kind::Text);
    // Masking also reaches inside nested objects and inside key=value strings.
    EXPECT_EQ(row("messaging").entries,
              (Entries{{"enabled", "true"}, {"telegram_token", "(set)"}}));
    EXPECT_EQ(row("rules").entries, (Entries{{"shell", "deny"}, {"admin_token", "(set)"}}));
}

TEST_F(ConfigTab, ConfigViewDrawsOneRowPerKeyWithoutRevealingSecrets) {
    EXPECT_FALSE(ui.find("config_card"));  // skeletons before the first answer
    state()->config = Json{{"llm_model", "gpt"},
                           {"discord_bot_token", "abc123"},
                           {"limits", Json{{"max", 3}}},
                           {"tags", Json::array({"a"})}};
    ui.frames(3);
    ASSERT_TRUE(ui.find("config_card"));
    EXPECT_EQ(ui.find("cfg_value_llm_model")->label, "gpt");
    EXPECT_EQ(ui.find("cfg_value_discord_bot_token")->label, "(set)");
    // Object and array sections show their sizes in the title.
    EXPECT_EQ(ui.find("cfg_limits")->label, "{1 keys}");
    EXPECT_EQ(ui.find("cfg_tags")->label, "[1 items]");
    // Hovering a secret must not draw its value anywhere.
    ASSERT_TRUE(ui.hover("cfg_value_discord_bot_token"));
    ui.frames(2);
    for (const auto& item : ui.items())
        EXPECT_EQ(item.label.find("abc123"), std::string::npos) << item.id;

    // A config that is not an object removes the card again.
    state()->config = Json::array();
    ui.frames(2);
    EXPECT_FALSE(ui.find("config_card"));
}

// Where the window is too narrow for a value or a key, it is cut with an
// ellipsis inside its cell (a plain value, a section's title and a key
// alike), and the whole of it shows while the pointer rests on it.
TEST_F(ConfigTab, ValuesCutToTheirCellEndWithAnEllipsisAndShowWholeOnHover) {
    const std::string url = "https://acme-corp.example.com/cb/x";
    const std::string limits = "chat_requests_per_minute=60/min, tools=120/min, uploads=5/min";
    const std::string long_key = "public_callback_base_url_for_inbound_webhooks";
    state()->config = Json{{long_key, url}, {"rate_limits_by_kind_of_request", limits}};
    // Text items carry "text:" plus the shown text as their id, so a prefix finds a label whether
    // it was cut or not.
    auto run = [&](std::string_view prefix) -> std::optional<kit::ItemRecord> {
        for (const auto& item : ui.all_items())
            if (item.id.starts_with(prefix)) return item;
        return std::nullopt;
    };
    // A label passes if it is whole or ends in the ellipsis.
    auto cut_or_whole = [](const std::string& shown, std::string_view whole) {
        return shown == whole || shown.ends_with("\u2026");
    };
    for (const float width : {960.0f, 720.0f, 640.0f}) {
        SCOPED_TRACE(width);
        ui.set_display_size({width, 2400});
        // Many frames let the layout settle at the new width.
        ui.frames(40);
        // Narrow, the panel folds to a strip until it is opened over the chat.
        if (!ui.find("config_card") && ui.find("side_panel_strip/Manage")) {
            ASSERT_TRUE(ui.click("side_panel_strip/Manage"));
            ui.frames(40);
        }
        const auto card = ui.rect("config_card");
        ASSERT_TRUE(card);
        const auto key = run("text:public_");
        const auto value = run("text:https://");
        const auto section = ui.find("cfg_rate_limits_by_kind_of_request");
        ASSERT_TRUE(key && value && section);
        for (const auto& item : {*key, *value, *section})
            EXPECT_LE(item.max.x, card->Max.x + 1) << item.id;
        // The long key is cut at every one of these widths.
        EXPECT_TRUE(key->id.ends_with("\u2026")) << key->id;
        // `substr(5)` drops the "text:" prefix from the id.
        EXPECT_TRUE(cut_or_whole(value->id.substr(5), url)) << value->id;
        // The title is the first pair of the three plus "(+2)".
        const std::string title = "chat_requests_per_minute=60/min (+2)";
        EXPECT_TRUE(cut_or_whole(section->label, title)) << section->label;
        if (width == 960.0f) {  // the panel beside the chat: too narrow for either
            EXPECT_NE(value->id, "text:" + url);
            EXPECT_NE(section->label, title);
        }
        // Resting on the cut value adds an item with the whole URL.
        ui.move_mouse(value->center());
        ui.frames(2);
        EXPECT_TRUE(run("text:" + url)) << "the whole value on hover";
        // The pointer moves off-screen so that the next width starts with no hover.
        ui.move_mouse({-1, -1});
    }
}

TEST_F(ConfigTab, WebhookListIsAskedOncePerOpeningOfTheTab) {
    // Counts the webhook-list requests in a batch of commands.
    auto asks = [](const std::vector<Command>& commands) {
        return std::count_if(commands.begin(), commands.end(), [](const Command& c) {
            return ordyn_velk::get_if<cmd::LoadWebhookConfigs>(&c) != nullptr;
        });
    };
    state()->webhook_configs.reset();  // never answered, as after a failed load
    ui.frames(30);
    // Across 30 frames with no answer, the list is requested once, not on every frame.
    EXPECT_EQ(asks(sent()), 1);

    // Another tab and back: the tab is opened again and asks once more.
    app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Tools);
    ui.frames(3);
    // Clicking the Config tab counts as a new opening: `LoadConfig` goes first and one more
    // webhook request follows.
    ASSERT_TRUE(ui.click("Config"));
    ui.frames(30);
    const auto commands = sent();
    EXPECT_EQ(asks(commands), 1);
    EXPECT_EQ(commands.front(), Command{cmd::LoadConfig{}});

    // Once answered, nothing more is asked.
    state()->webhook_configs = Json::array();
    // Refresh with the list already answered reloads without asking for webhooks.
    ASSERT_TRUE(ui.click("Refresh"));
    ui.frames(10);
    EXPECT_EQ(asks(sent()), 0);
}

TEST_F(ConfigTab, WebhookListShapesAddAndDeleteAfterConfirm) {
    struct Case {
        const char* cache;
        bool empty_text;
        int cards;
    };
    // Only a "webhooks" key holding an empty list shows the empty note; an unknown "items" key
    // shows neither the note nor cards. A bare array and the "webhooks" form both give one card
    // per entry.
    const Case cases[] = {
        {R"({"webhooks": []})", true, 0},
        {R"({"items": []})", false, 0},
        {R"([{"url": "https://a.example/hook", "events": ["all", 3, "goal"]}, {"events": "x"}])",
         false, 2},
        {R"({"webhooks": [{"url": "https://b.example/hook"}]})", false, 1},
    };
    for (const Case& c : cases) {
        state()->webhook_configs = Json::parse(c.cache);
        ui.frames(3);
        EXPECT_EQ(bool(ui.find("webhook_configs_empty")), c.empty_text) << c.cache;
        // Checks that exactly the first `cards` card ids exist.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bool(ui.find("webhook_" + std::to_string(i))), i < c.cards) << c.cache;
    }
    EXPECT_EQ(ui.find("webhook_0_url")->label, "https://b.example/hook");

    state()->webhook_configs = Json::parse(cases[2].cache);
    ui.frames(3);
    // An entry with no url is shown as "?".
    EXPECT_EQ(ui.find("webhook_1_url")->label, "?");
    EXPECT_TRUE(ui.find("goal"));  // a badge per string event

    EXPECT_FALSE(ui.find("Add##webhook_config")->enabled);
    EXPECT_EQ(ui.find("webhook_config_required")->label, "\nRequired: url");
    tab().webhook_url = "  https://c.example/hook ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Add##webhook_config"));
    // The URL goes out trimmed, with "all" as the default event list.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::AddWebhookConfig{
                          Json{{"events", {"all"}}, {"url", "https://c.example/hook"}}}}));
    answer_entry(ordyn_gui::worker::ev::EntryForm::AgentEventWebhook,
                 true);  // emptied once the server has it
    EXPECT_EQ(tab().webhook_url, "");

    ui.frames(2);  // the emptied field brings its hint back
    // Delete queues a confirmation holding the url shown and the row index, and sends nothing yet.
    ASSERT_TRUE(ui.click("webhook_1_delete"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(*app->pending_confirm, (PendingConfirm{confirm::DeleteWebhookConfig{"?", 1}}));
    // The index taken at the click is sent, whatever the list holds now.
    state()->webhook_configs = Json::array();
    ui.frames(3);
    ASSERT_TRUE(ui.click("Delete"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::DeleteWebhookConfig{1}}));
}

}  // namespace
