/*
 * Tests the settings panel and its helpers. The pure helpers cover the chat row text, session
 * token totals and the ordering and cutting of status rows. Frame tests drive the panel through
 * the whole App: the connection card, theme and toggle saving, and the commands that the cards'
 * buttons send.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "app/gui_settings.hpp"
#include "components/theme.hpp"
#include "screens/settings/settings.hpp"

namespace {

using namespace ordyn_gui::app;
using namespace ordyn_gui::screens;
namespace cmd = ordyn_gui::worker::cmd;
using Json = nlohmann::json;
using ordyn_gui::components::ThemeMode;

TEST(Settings, ChatRowShowsTheIdPrefixAndCount) {
    // The row shows at most the first 8 bytes of the id, then "...", then the message count. With
    // no chat id it shows only a dash.
    EXPECT_EQ(chat_row_value(std::nullopt, 4), "-");
    EXPECT_EQ(chat_row_value("abc", 2), "abc... (2 msgs)");
    EXPECT_EQ(chat_row_value("0123456789abcdef0123456789abcdef0123", 0), "01234567... (0 msgs)");
    // Byte 8 inside "é" (bytes 7 and 8): the cut backs off to the character.
    EXPECT_EQ(chat_row_value("abcdefg\xC3\xA9xyz", 1), "abcdefg... (1 msgs)");
}

TEST(Settings, SessionTotalsCountOnlyUnsignedIntegers) {
    struct Case {
        std::optional<Json> metrics;
        std::uint64_t total;
        std::uint64_t prompt;
    };
    // Prompt and completion counts stay fixed while only total_tokens varies.
    auto usage = [](Json total) {
        return Json{
            {"session",
             {{"token_usage",
               {{"prompt_tokens", 10}, {"completion_tokens", 5}, {"total_tokens", total}}}}}};
    };
    // Negative, fractional and string totals all give 0, while the prompt count of 10 is still
    // read. Missing metrics, or a session value that is not an object, give 0 for both.
    const Case cases[] = {
        {usage(15), 15, 10},          {usage(0), 0, 10},    {usage(-3), 0, 10},
        {usage(1.5), 0, 10},          {usage("15"), 0, 10}, {std::nullopt, 0, 0},
        {Json{{"session", 1}}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metrics ? c.metrics->dump() : "none");
        const TokenTotals t = session_token_totals(c.metrics);
        EXPECT_EQ(t.total, c.total);
        EXPECT_EQ(t.prompt, c.prompt);
    }
}

TEST(Settings, StatusRowsKnownKeysFirstThenOthersCut) {
    const Json status{{"status", "ok"},
                      {"model", "gpt"},
                      {"nodes", Json::array({1, 2})},
                      {"a_null", nullptr},
                      {"flag", true}};
    // status and model come first, in that fixed order. The other keys follow in the object's own
    // key order, which for nlohmann::json is sorted, so a_null, flag, nodes.
    const auto rows = server_status_rows(status);
    std::vector<std::string> keys;
    for (const auto& r : rows)
        keys.push_back(r.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "model", "a_null", "flag", "nodes"}));
    EXPECT_TRUE(rows[0].known);
    EXPECT_FALSE(rows[2].known);
    // Values that are not strings are shown as their JSON dump, so null and true appear as text.
    EXPECT_EQ(rows[2].value, "null");
    EXPECT_EQ(rows[3].value, "true");
    EXPECT_EQ(rows[4].value, "[1,2]");
    // A status that is a bare string or an array yields no rows.
    EXPECT_TRUE(server_status_rows(Json("up")).empty());
    EXPECT_TRUE(server_status_rows(Json::array({1})).empty());

    // A string value is not quoted, so 78 bytes stay 78.
    const Json exact{{"k", std::string(78, 'z')}};  // a string is shown whole anyway
    EXPECT_EQ(server_status_rows(exact)[0].value.size(), 78u);
    const Json at80{{"k", Json::array({std::string(76, 'z')})}};  // ["…"] = 80 bytes
    EXPECT_EQ(server_status_rows(at80)[0].value.size(), 80u);
    // Here the dump is 77 + 4 = 81 bytes, over the 80-byte limit. It is cut to its first 80 bytes
    // and "..." is added.
    const Json at81{{"k", Json::array({std::string(77, 'z')})}};
    EXPECT_EQ(server_status_rows(at81)[0].value, "[\"" + std::string(77, 'z') + "\"" + "...");
}

class SettingsPanel : public frame_tests::FrameTestBase {
  protected:
    // Opening the settings panel and drawing three frames lets every card lay out before each
    // test.
    SettingsPanel() {
        // Tall enough for every card without scrolling the panel.
        ui.set_display_size(ImVec2(1280, 1600));
        app->settings_open = true;
        ui.frames(3);
    }
};

TEST_F(SettingsPanel, ConnectionCardShowsDashesWithoutAServer) {
    // With nothing connected, every row of the connection card shows a dash.
    EXPECT_TRUE(ui.find("Disconnected"));
    for (const char* id : {"settings_row_server", "settings_row_deployment", "settings_row_agent",
                           "settings_row_model", "settings_row_chat"})
        EXPECT_EQ(ui.find(id)->label, "-") << id;
    {
        auto s = state();
        // Only the velk server subdomain is set here, and that alone is enough for the card to
        // read Connected.
        s->velk_server_subdomain = "velk-1";
        s->chat_id = "c1";
        s->messages.resize(3);
    }
    ui.frames(2);
    EXPECT_TRUE(ui.find("Connected"));
    EXPECT_EQ(ui.find("settings_row_server")->label, "velk-1");
    // The chat row counts the three resized messages.
    EXPECT_EQ(ui.find("settings_row_chat")->label, "c1... (3 msgs)");
    EXPECT_TRUE(ui.find("settings_no_usage"));
    EXPECT_TRUE(ui.find("settings_no_status"));
}

TEST_F(SettingsPanel, ThemeIsAppliedAndSavedOnlyWhenItChanges) {
    // The theme and toggle tests write to the real settings file at this path.
    const auto path = gui_settings_path();
    ASSERT_TRUE(path);
    // Clicking Light changes the theme in the App and in the components, and saves it to the file.
    ASSERT_TRUE(ui.click("Light"));
    EXPECT_EQ(app->theme, ThemeMode::Light);
    EXPECT_EQ(ordyn_gui::components::current_theme(), ThemeMode::Light);
    EXPECT_EQ(load_gui_settings(*path).theme_mode, ThemeMode::Light);

    // The file is removed, and Light is clicked again. No file comes back, so an unchanged theme
    // is not saved.
    std::filesystem::remove(*path);
    ASSERT_TRUE(ui.click("Light"));
    EXPECT_FALSE(std::filesystem::exists(*path));

    // Toggling thinking saves the file again, and the saved file keeps the Light theme chosen
    // earlier.
    ASSERT_TRUE(ui.click("settings_show_thinking"));
    EXPECT_FALSE(app->show_thinking);
    const GuiSettings saved = load_gui_settings(*path);
    EXPECT_EQ(saved.theme_mode, ThemeMode::Light);
    EXPECT_FALSE(saved.show_thinking);

    // The logs toggle opens the panel but writes no file.
    std::filesystem::remove(*path);
    ASSERT_TRUE(ui.click("settings_show_logs"));
    EXPECT_TRUE(app->show_logs_panel);
    EXPECT_FALSE(std::filesystem::exists(*path));
    // Sets the theme back to Dark before the test ends.
    ui.click("Dark");
}

TEST_F(SettingsPanel, CardsSendTheirCommands) {
    {
        auto s = state();
        s->server_metrics =
            Json{{"session",
                  {{"token_usage",
                    {{"prompt_tokens", 7}, {"completion_tokens", 3}, {"total_tokens", 10}}}}}};
        s->server_status = Json{{"status", "ok"}, {"uptime", 42}};
    }
    ui.frames(2);
    EXPECT_EQ(ui.find("settings_total_tokens")->label, "10");
    EXPECT_EQ(ui.find("settings_status_uptime")->label, "42");

    // Compact now sends one command. The status refresh sends LoadStatus and then LoadMetrics, in
    // that order, for three commands in all.
    ASSERT_TRUE(ui.click("Compact now"));
    ASSERT_TRUE(ui.click("settings_status_refresh"));
    const auto commands = sent();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_TRUE(ordyn_velk::get_if<cmd::CompactChat>(&commands[0]));
    EXPECT_TRUE(ordyn_velk::get_if<cmd::LoadStatus>(&commands[1]));
    EXPECT_TRUE(ordyn_velk::get_if<cmd::LoadMetrics>(&commands[2]));
    EXPECT_EQ(ui.find("settings_version")->label, "v0.24.1");
}

}  // namespace
