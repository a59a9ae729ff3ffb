// Text in every script, emoji and letters past U+FFFF, typed and pasted
// through the window's own input path (the callbacks GLFW calls, the
// toolkit's clipboard), arrives in what is sent exactly as it was typed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "fake_velk/fake_velk.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_memory.hpp"
#include "window_input_fixture.hpp"
#include "worker/worker.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;
using Json = nlohmann::json;
namespace fv = ordyn_testing::fake_velk;
using namespace std::chrono_literals;

using window_input_tests::sent_of;

// The greetings of the report, an emoji, a CJK extension B letter (U+20000)
// and a mathematical bold capital (U+1D400).
const std::string kText =
    "Привет, Γειά σου, 你好, こんにちは, שלום, مرحبا, 😀 \xF0\xA0\x80\x80 \xF0\x9D\x90\x80";

class WideCharacters : public window_input_tests::WindowInputApp {
  protected:
    // A chat of the fake server's world, renamed there below.
    WideCharacters() : WindowInputApp("chat-tour", "Welcome tour") {}

    void tap(int key, int modifier = 0) {
        if (modifier) input.on_key(modifier, 0, GLFW_PRESS, 0);
        input.on_key(key, 0, GLFW_PRESS, 0);
        input.on_key(key, 0, GLFW_RELEASE, 0);
        if (modifier) input.on_key(modifier, 0, GLFW_RELEASE, 0);
        settle();
    }
    void click(std::string_view id) {
        const auto item = ui.find(id);
        ASSERT_TRUE(item) << id;
        input.on_cursor_pos(item->center().x, item->center().y);
        frame();
        input.on_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
        input.on_mouse_button(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
        settle();
    }
    // Ctrl+V with `text` on the clipboard.
    void paste(const std::string& text) {
        ImGui::SetClipboardText(text.c_str());
        tap(GLFW_KEY_V, GLFW_KEY_LEFT_CONTROL);
    }
    // One character callback per code point, as an input method commits.
    void type(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            const auto c = ordyn_velk::utf8::code_point_at(text, i);
            ASSERT_TRUE(c);
            input.on_char(static_cast<unsigned int>(c->value));
            i += c->length;
        }
        settle();
    }
};

TEST_F(WideCharacters, PastedAndTypedTextIsSentByteForByteFromEveryKindOfField) {
    struct Field {
        const char* name;
        std::function<void()> focus;
        std::function<void()> submit;
        std::function<std::vector<std::string>(const std::vector<Command>&)> sent_text;
    };
    const Field fields[] = {
        {"the message field", [&] { click("composer_input"); },
         [&] { tap(GLFW_KEY_ENTER, GLFW_KEY_LEFT_SHIFT); },
         [](const std::vector<Command>& commands) {
             std::vector<std::string> out;
             for (const auto& m : sent_of<cmd::SendMessage>(commands))
                 out.push_back(m.message);
             return out;
         }},
        {"Rename Chat",
         [&] {
             click("Rename chat");
             ASSERT_TRUE(app->rename_chat.rename_chat_id);
             tap(GLFW_KEY_A, GLFW_KEY_LEFT_CONTROL);
             tap(GLFW_KEY_DELETE);
         },
         [&] {
             tap(GLFW_KEY_ENTER);
             // The window waits for the server to take the title; no server
             // answers here, so it is closed as the user would.
             tap(GLFW_KEY_ESCAPE);
             ASSERT_FALSE(app->rename_chat.rename_chat_id);
         },
         [](const std::vector<Command>& commands) {
             std::vector<std::string> out;
             for (const auto& r : sent_of<cmd::RenameChat>(commands))
                 out.push_back(r.title);
             return out;
         }},
        {"the Memory tab's key",
         [&] {
             app->manage_open = true;
             app->manage_tab = static_cast<int>(screens::ManageTab::Memory);
             settle();
             click("mem_form_key");
         },
         [&] { click("Set##mem_form"); },
         [](const std::vector<Command>& commands) {
             std::vector<std::string> out;
             for (const auto& m : sent_of<cmd::SetMemory>(commands))
                 out.push_back(m.key);
             return out;
         }},
    };
    const std::string expected = kText + " " + kText;
    std::vector<Command> saves;  // the rename and the memory entry
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        f.focus();
        paste(kText);
        type(" " + kText);
        f.submit();
        const std::vector<Command> commands = sent();
        EXPECT_EQ(f.sent_text(commands), std::vector<std::string>{expected});
        for (const Command& c : commands) {
            if (ordyn_velk::get_if<cmd::RenameChat>(&c) || ordyn_velk::get_if<cmd::SetMemory>(&c))
                saves.push_back(c);
        }
    }

    // The same commands run by the worker against the fake server: what it
    // stored is what was typed.
    ASSERT_EQ(saves.size(), 2u);
    fv::FakeVelk velk{{.approve_after = 0ms, .pace = 0ms}};
    const std::string token = Json::parse(velk.session_json())["session_token"];
    auto [tx, rx] = ordyn_gui::worker::command_channel();
    std::stop_source stop;
    ordyn_gui::worker::Worker worker(std::move(rx), make_shared_state(), stop.get_token());
    worker.api().set_base_url(velk.base_url());
    worker.api().set_token(token);
    for (Command& c : saves)
        ordyn_gui::worker::run_known_arm(worker, c);
    ordyn_gui::client::ApiClient api;
    api.set_base_url(velk.base_url());
    api.set_token(token);
    const auto chats = api.get_json("/chats");
    ASSERT_TRUE(chats.has_value());
    std::string stored_title;
    for (const Json& chat : (*chats)["chats"]) {
        if (chat.value("chat_id", "") == "chat-tour") stored_title = chat.value("title", "");
    }
    EXPECT_EQ(stored_title, expected);
    const auto memory = api.get_json("/memory");
    ASSERT_TRUE(memory.has_value());
    EXPECT_TRUE((*memory)["memory"].contains(expected)) << memory->dump();
}

}  // namespace
