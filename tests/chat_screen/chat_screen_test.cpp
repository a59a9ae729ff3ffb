// The chat screen around the transcript on the headless harness: the chat
// list, the header and model popup, the composer, the tool approval prompt
// and the chat windows, each clicked like a user would.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <imgui.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "../frame/frame_fixture.hpp"
#include "components/fonts.hpp"
#include "components/glyph_fallback.hpp"
#include "components/icons.hpp"
#include "components/text_scale.hpp"
#include "imgui_harness.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/chat/chat.hpp"
#include "screens/chat/composer.hpp"
#include "screens/window_state.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
using frame_tests::Command;
namespace kit = ordyn_gui::components;

template <class T>
std::vector<T> sent_of(const std::vector<Command>& commands) {
    std::vector<T> out;
    for (const Command& c : commands) {
        if (const T* t = ordyn_velk::get_if<T>(&c)) out.push_back(*t);
    }
    return out;
}

class ChatScreenUi : public frame_tests::FrameTestBase {
  protected:
    ChatScreenUi() {
        {
            auto s = state();
            s->agent_id = "agent-1";
            s->agent_name = "Helper";
            s->chat_id = "open-chat-0001";
            s->chats = {
                {{"chat_id", "open-chat-0001"},
                 {"title", "Open one"},
                 {"message_count", 4},
                 {"agent_id", "agent-1"}},
                {{"chat_id", "other-chat-0002"},
                 {"title", "Other"},
                 {"message_count", 2},
                 {"agent_id", "agent-1"}},
            };
        }
        show(Screen{screen::Chat{}});
        (void)sent();
    }

    void right_click(std::string_view id) {
        ASSERT_TRUE(ui.click(id, 1)) << id;
        ui.frames(2);
    }

    // Submits the composer with Shift+Enter.
    void shift_enter() {
        ImGui::SetCurrentContext(ui.context());
        ImGui::GetIO().KeyShift = true;
        ui.press_key(ImGuiKey_Enter);
        ImGui::GetIO().KeyShift = false;
        ui.frame();
    }

    void type_in_composer(std::string_view text) {
        ASSERT_TRUE(ui.click("composer_input"));
        ui.type_text(text);
        ui.frames(2);
    }

    std::vector<std::string> toast_texts() {
        std::vector<std::string> out;
        for (const auto& t : app->toasts)
            out.push_back(t.message);
        return out;
    }
};

TEST_F(ChatScreenUi, ListSwitchesOnlyToOtherChatsAndSendsRefreshAndNew) {
    ASSERT_TRUE(ui.find("chat_card_open-chat-0001"));
    ASSERT_TRUE(ui.click("chat_card_open-chat-0001"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(ui.click("chat_card_other-chat-0002"));
    EXPECT_EQ(sent_of<cmd::SwitchChat>(sent()), (std::vector{cmd::SwitchChat{"other-chat-0002"}}));
    ASSERT_TRUE(ui.click("Refresh chats"));
    EXPECT_EQ(sent_of<cmd::LoadChats>(sent()).size(), 1u);
    ASSERT_TRUE(ui.click("new_chat"));
    EXPECT_EQ(sent_of<cmd::NewChat>(sent()).size(), 1u);
}

TEST_F(ChatScreenUi, ContextMenuRenamesDeletesAndMerges) {
    // The open chat's menu has no merge.
    right_click("chat_card_open-chat-0001");
    EXPECT_TRUE(ui.find("chat_menu/Rename"));
    EXPECT_FALSE(ui.find("chat_menu/Merge into current"));
    ui.press_key(ImGuiKey_Escape);
    ui.frames(2);

    app->rename_chat.rename_text = "left over";
    right_click("chat_card_other-chat-0002");
    ASSERT_TRUE(ui.click("chat_menu/Rename"));
    EXPECT_EQ(app->rename_chat.rename_chat_id, "other-chat-0002");
    EXPECT_EQ(app->rename_chat.rename_text, "");
    app->rename_chat.rename_chat_id.reset();

    app->merge_chat.merge_strategy = 3;
    right_click("chat_card_other-chat-0002");
    ASSERT_TRUE(ui.click("chat_menu/Merge into current"));
    EXPECT_EQ(app->merge_chat.merge_source_chat_id, "other-chat-0002");
    EXPECT_EQ(app->merge_chat.merge_strategy, 0u);
    app->merge_chat.merge_source_chat_id.reset();

    right_click("chat_card_other-chat-0002");
    ASSERT_TRUE(ui.click("chat_menu/Delete"));
    // Deleting asks first, naming the chat and what goes with it.
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(*app->pending_confirm,
              PendingConfirm(confirm::DeleteChat{"other-chat-0002", "Other", 2}));
    ui.frames(2);
    ASSERT_TRUE(ui.find("delete_chat_confirm"));
    ASSERT_TRUE(ui.click("Delete"));
    EXPECT_EQ(sent_of<cmd::DeleteChat>(sent()), (std::vector{cmd::DeleteChat{"other-chat-0002"}}));
    EXPECT_FALSE(app->pending_confirm);
}

TEST_F(ChatScreenUi, EmptyListShowsItsStateAndCurrentShortId) {
    state()->chats.clear();
    ui.frames(2);
    EXPECT_FALSE(ui.find("chat_card_open-chat-0001"));
    bool found = false;
    for (const auto& item : ui.items())
        found = found || item.id.find("chat_list_empty") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(ChatScreenUi, ALongListDrawsTheCardsInViewAndStillSwitches) {
    {
        auto s = state();
        for (int i = 0; i < 2000; ++i) {
            // A title with a line break makes a taller card.
            const std::string title = i % 7 == 0 ? "two\nlines" : "chat " + std::to_string(i);
            s->chats.push_back({{"chat_id", "many-" + std::to_string(i)},
                                {"title", title},
                                {"message_count", 2},
                                {"agent_id", "agent-1"}});
        }
    }
    ui.frames(3);
    std::size_t cards = 0;
    for (const auto& item : ui.items())
        cards += item.id.starts_with("chat_card_");
    EXPECT_GT(cards, 2u);
    EXPECT_LT(cards, 60u);
    ASSERT_TRUE(ui.click("chat_card_many-0"));
    EXPECT_EQ(sent_of<cmd::SwitchChat>(sent()), (std::vector{cmd::SwitchChat{"many-0"}}));
}

TEST_F(ChatScreenUi, RenameWindowSendsTrimmedTitleOnlyWhenNotBlank) {
    app->rename_chat.rename_chat_id = "other-chat-0002";
    ui.frames(3);
    ASSERT_TRUE(ui.find("Save"));
    EXPECT_FALSE(ui.find("Save")->enabled);
    ASSERT_TRUE(ui.click("rename_title"));
    ui.type_text("   ");
    ui.frames(2);
    EXPECT_FALSE(ui.find("Save")->enabled);
    ui.press_key(ImGuiKey_Enter);
    ui.frames(2);
    EXPECT_TRUE(sent_of<cmd::RenameChat>(sent()).empty());
    EXPECT_TRUE(app->rename_chat.rename_chat_id);

    app->rename_chat.rename_text = "  Better title ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Save"));
    EXPECT_EQ(sent_of<cmd::RenameChat>(sent()),
              (std::vector{cmd::RenameChat{"other-chat-0002", "Better title"}}));
    // The window waits for the server, and sends nothing twice meanwhile.
    ui.frames(2);
    EXPECT_TRUE(app->rename_chat.rename_chat_id);
    EXPECT_FALSE(ui.find("Save")->enabled);
    push_ui_event(*state(), ordyn_gui::worker::ev::FormAccepted{
                                ordyn_gui::worker::ev::EntryForm::ChatRename});
    ui.frames(2);
    EXPECT_FALSE(app->rename_chat.rename_chat_id);
    EXPECT_FALSE(ui.find("Save"));

    // Enter in the field sends as Save does; Cancel only closes.
    app->rename_chat.rename_chat_id = "open-chat-0001";
    app->rename_chat.rename_text = "Typed";
    ui.frames(3);
    ASSERT_TRUE(ui.click("rename_title"));
    ui.press_key(ImGuiKey_Enter);
    ui.frames(2);
    EXPECT_EQ(sent_of<cmd::RenameChat>(sent()),
              (std::vector{cmd::RenameChat{"open-chat-0001", "Typed"}}));
    app->rename_chat.rename_chat_id = "open-chat-0001";
    ui.frames(3);
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_FALSE(app->rename_chat.rename_chat_id);
    EXPECT_TRUE(sent().empty());
}

TEST_F(ChatScreenUi, MergeWindowSendsLowerCaseStrategyIntoTheOpenChat) {
    app->merge_chat.merge_source_chat_id = "other-chat-0002";
    ui.frames(3);
    ASSERT_TRUE(ui.click("merge_strategy/LatestOnly"));
    EXPECT_EQ(app->merge_chat.merge_strategy, 2u);
    ASSERT_TRUE(ui.click("Merge"));
    EXPECT_EQ(sent_of<cmd::MergeChats>(sent()),
              (std::vector{cmd::MergeChats{"open-chat-0001", "other-chat-0002", "latestonly"}}));
    EXPECT_FALSE(app->merge_chat.merge_source_chat_id);

    // Without an open chat nothing is sent and the window closes.
    state()->chat_id.reset();
    app->merge_chat.merge_source_chat_id = "other-chat-0002";
    ui.frames(3);
    ASSERT_TRUE(ui.click("Merge"));
    EXPECT_TRUE(sent_of<cmd::MergeChats>(sent()).empty());
    EXPECT_FALSE(app->merge_chat.merge_source_chat_id);
}

TEST_F(ChatScreenUi, HistoryWindowClosesAndKeepsItsList) {
    app->chat_history_window.chat_history = {Json{{"role", "user"}, {"content", "hello"}}};
    app->history_window_open = true;
    ui.frames(3);
    EXPECT_TRUE(ui.find("chat_history_window"));
    app->history_window_open = false;
    ui.frames(2);
    EXPECT_FALSE(ui.find("chat_history_window"));
    EXPECT_EQ(app->chat_history_window.chat_history.size(), 1u);

    // Its own Close button closes it too.
    app->history_window_open = true;
    ui.frames(3);
    ASSERT_TRUE(ui.click("Close"));
    EXPECT_FALSE(app->history_window_open);
}

TEST_F(ChatScreenUi, HistoryShowsMarkdownRenderedNotItsSource) {
    app->chat_history_window.chat_history = {
        Json{{"role", "assistant"},
             {"content", "**Bold** and a table:\n\n| a | b |\n|---|---|\n| 1 | 2 |"}}};
    app->history_window_open = true;
    ui.frames(4);
    bool table = false, raw = false;
    for (const auto& item : ui.all_items()) {
        table = table || item.id.find("table") != std::string::npos;
        raw = raw || item.id.find("**Bold**") != std::string::npos ||
              item.id.find("|---|") != std::string::npos;
    }
    EXPECT_TRUE(table);
    EXPECT_FALSE(raw);
}

TEST_F(ChatScreenUi, RenameWindowTakesTypingAsSoonAsItOpens) {
    app->rename_chat.rename_chat_id = "other-chat-0002";
    ui.frames(3);
    ui.type_text("Fresh name");
    ui.frames(2);
    EXPECT_EQ(app->rename_chat.rename_text, "Fresh name");
    // Centred over a dimmed screen, not at the top left.
    EXPECT_TRUE(ui.find("floating_window_backdrop"));
    ImGui::SetCurrentContext(ui.context());
    ImGuiWindow* w = ImGui::FindWindowByName("Rename Chat##rename_chat_window");
    ASSERT_TRUE(w);
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    EXPECT_NEAR(w->Pos.x + w->Size.x * 0.5f, centre.x, 1.0f);
}

TEST_F(ChatScreenUi, HeaderActionsSendForTheOpenChat) {
    ASSERT_TRUE(ui.click("Export chat as JSON"));
    ASSERT_TRUE(ui.click("View message history"));
    const auto commands = sent();
    EXPECT_EQ(sent_of<cmd::ExportChat>(commands), (std::vector{cmd::ExportChat{"open-chat-0001"}}));
    EXPECT_EQ(sent_of<cmd::LoadHistory>(commands),
              (std::vector{cmd::LoadHistory{"open-chat-0001"}}));
    EXPECT_FALSE(app->pending_confirm);

    // Deleting the open chat asks first; Cancel leaves it.
    ASSERT_TRUE(ui.click("Delete chat"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(*app->pending_confirm,
              PendingConfirm(confirm::DeleteChat{"open-chat-0001", "Open one", 4}));
    ui.frames(2);
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(app->pending_confirm);

    app->rename_chat.rename_text = "old";
    ASSERT_TRUE(ui.click("Rename chat"));
    EXPECT_EQ(app->rename_chat.rename_chat_id, "open-chat-0001");
    EXPECT_EQ(app->rename_chat.rename_text, "");

    // Without an open chat the chat actions are gone.
    state()->chat_id.reset();
    ui.frames(2);
    EXPECT_FALSE(ui.find("Delete chat"));
}

TEST_F(ChatScreenUi, ModelPopupLoadsModelsAndSetsModelWithCurrentProvider) {
    EXPECT_FALSE(ui.find("Switch model"));  // no model, no popup button
    {
        auto s = state();
        s->model = "openai/gpt-4o";
        s->providers = {"openai", "anthropic"};
        s->models = {"gpt-4o", "gpt-4o-mini"};
    }
    ui.frames(2);
    ASSERT_TRUE(ui.click("Switch model"));
    ui.frames(2);
    ASSERT_TRUE(ui.find("provider_openai"));
    EXPECT_EQ(ui.find("provider_openai")->label, "openai [active]");
    EXPECT_EQ(ui.find("provider_anthropic")->label, "anthropic");
    ASSERT_TRUE(ui.click("provider_anthropic"));
    EXPECT_EQ(sent_of<cmd::LoadModels>(sent()), (std::vector{cmd::LoadModels{"anthropic"}}));
    ui.frames(2);
    EXPECT_FALSE(ui.find("model_gpt-4o-mini"));  // a choice closes the popup

    ASSERT_TRUE(ui.click("Switch model"));
    ui.frames(2);
    ASSERT_TRUE(ui.click("model_gpt-4o-mini"));
    EXPECT_EQ(sent_of<cmd::SetModel>(sent()),
              (std::vector{cmd::SetModel{"openai", "gpt-4o-mini"}}));

    // The button toggles; Escape closes.
    ASSERT_TRUE(ui.click("Switch model"));
    ui.frames(2);
    EXPECT_TRUE(ui.find("model_gpt-4o"));
    ASSERT_TRUE(ui.click("Switch model"));
    ui.frames(2);
    EXPECT_FALSE(ui.find("model_gpt-4o"));
    ASSERT_TRUE(ui.click("Switch model"));
    ui.frames(2);
    ui.press_key(ImGuiKey_Escape);
    ui.frames(2);
    EXPECT_FALSE(ui.find("model_gpt-4o"));
}

TEST_F(ChatScreenUi, SendTrimsAndAddsTheUserMessage) {
    EXPECT_FALSE(ui.find("Send")->enabled);
    app->composer.composer_text = "   \n ";
    ui.frames(2);
    EXPECT_FALSE(ui.find("Send")->enabled);
    app->composer.composer_text = "  hello there \n";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Send"));
    EXPECT_EQ(sent_of<cmd::SendMessage>(sent()),
              (std::vector{cmd::SendMessage{"hello there", "open-chat-0001"}}));
    EXPECT_EQ(app->composer.composer_text, "");
    auto s = state();
    ASSERT_EQ(s->messages.size(), 1u);
    EXPECT_EQ(s->messages[0].role_name(), "user");
    EXPECT_EQ(s->messages[0].content, "hello there");
    EXPECT_FALSE(s->messages[0].timestamp().empty());
    EXPECT_EQ(s->last_user_message, "hello there");
}

TEST_F(ChatScreenUi, ShiftEnterSubmitsAndEnterAloneKeepsEditing) {
    type_in_composer("line one");
    ui.press_key(ImGuiKey_Enter);
    ui.frames(2);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(app->composer.composer_text, "line one\n");
    ui.type_text("two\n\n");
    ui.frames(2);
    shift_enter();
    EXPECT_EQ(sent_of<cmd::SendMessage>(sent()),
              (std::vector{cmd::SendMessage{"line one\ntwo", "open-chat-0001"}}));
    EXPECT_EQ(app->composer.composer_text, "");
}

TEST_F(ChatScreenUi, FieldTakesTheKeyboardBackOnceNoTurnStreams) {
    state()->streaming = true;
    ui.click_at(ImVec2(700, 400));  // an empty part of the transcript
    ui.frames(3);
    ui.type_text("a");
    ui.frames(2);
    EXPECT_EQ(app->composer.composer_text, "");
    state()->streaming = false;
    ui.frames(3);
    ui.type_text("b");
    ui.frames(2);
    EXPECT_EQ(app->composer.composer_text, "b");
}

TEST_F(ChatScreenUi, WhileStreamingTextIsQueuedAndStopIsEnabled) {
    state()->streaming = true;
    state()->last_user_message = "earlier";
    ui.frames(2);
    EXPECT_TRUE(ui.find("Stop")->enabled);
    for (const char* tip : {"Retry last message", "Edit last message", "Undo last turn",
                            "Attach file (type /attach <path>)"}) {
        EXPECT_FALSE(ui.find(tip)->enabled) << tip;
    }
    app->composer.composer_text = " first ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Send"));
    app->composer.composer_text = "second";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Send"));
    EXPECT_EQ(app->composer.queued_messages, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(state()->messages.empty());
    ui.frames(2);
    EXPECT_EQ(ui.find("queued_notice")->enabled, true);
    ASSERT_TRUE(ui.click("Stop"));
    const auto commands = sent();
    EXPECT_EQ(sent_of<cmd::StopChat>(commands).size(), 1u);
    EXPECT_TRUE(sent_of<cmd::SendMessage>(commands).empty());
    ASSERT_TRUE(ui.click("New"));
    EXPECT_EQ(sent_of<cmd::NewChat>(sent()).size(), 1u);
}

TEST_F(ChatScreenUi, TurnControlsRetryEditUndoAttach) {
    EXPECT_FALSE(ui.find("Retry last message")->enabled);
    EXPECT_FALSE(ui.find("Undo last turn")->enabled);
    {
        auto s = state();
        s->last_user_message = "previous question";
        for (const char* role : {"assistant", "user", "tool", "assistant"}) {
            ChatMessage m;
            m.set_role(role);
            s->messages.push_back(std::move(m));
        }
    }
    ui.frames(2);
    ASSERT_TRUE(ui.click("Retry last message"));
    EXPECT_EQ(sent_of<cmd::RetryMessage>(sent()).size(), 1u);
    app->composer.composer_text = "draft";
    ASSERT_TRUE(ui.click("Edit last message"));
    EXPECT_EQ(app->composer.composer_text, "previous question");
    // Undo deletes messages on the server: it asks first, with their number.
    ASSERT_TRUE(ui.click("Undo last turn"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(*app->pending_confirm, PendingConfirm(confirm::UndoLastTurn{"open-chat-0001", 2}));
    ui.frames(2);
    ASSERT_TRUE(ui.click("Undo turn"));
    EXPECT_EQ(sent_of<cmd::UndoLastTurn>(sent()),
              (std::vector{cmd::UndoLastTurn{"open-chat-0001"}}));
    state()->chat_id.reset();
    ui.frames(2);
    ASSERT_TRUE(ui.click("Undo last turn"));
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(app->pending_confirm);
    ASSERT_TRUE(ui.click("Attach file (type /attach <path>)"));
    EXPECT_EQ(app->composer.composer_text, "/attach ");
    // Submitting the bare prefix asks for a path and sends nothing.
    ASSERT_TRUE(ui.click("Send"));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(toast_texts(), std::vector<std::string>{"No file path provided"});
}

TEST_F(ChatScreenUi, AttachTurnsTextFilesIntoAFencedBlock) {
    const auto dir = home.path();
    auto write = [&](const char* name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    };
    const std::string limit = write("limit.txt", std::string(51200, 'x'));
    const std::string big = write("big.txt", std::string(51201, 'x'));
    const std::string binary = write("bin.dat", std::string("\xff\xfe\x00", 3));
    const std::string notes = write("notes.md", "a\nb");
    struct Case {
        std::string submitted;
        std::string toast;
        std::string composer_after;
    };
    const Case cases[] = {
        {"/attach " + notes + "  ", "Attached: notes.md",
         "Here is the content of `notes.md`:\n\n```\na\nb\n```\n\n"},
        {"/attach " + limit, "Attached: limit.txt",
         "Here is the content of `limit.txt`:\n\n```\n" + std::string(51200, 'x') + "\n```\n\n"},
        {"/attach " + big, "File too large (50KB, max 50KB)", ""},
        {"/attach " + dir.string() + "/missing.txt",
         "File not found: " + dir.string() + "/missing.txt", ""},
        {"/attach " + binary, "Failed to read file: stream did not contain valid UTF-8", ""},
        {"/attach", "No file path provided", ""},
        {"  /attach   ", "No file path provided", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.submitted.substr(0, 60));
        app->toasts.clear();
        app->composer.composer_text = c.submitted;
        ordyn_gui::screens::submit_composer_text(*app, app->composer.composer_text);
        EXPECT_EQ(toast_texts(), std::vector<std::string>{c.toast});
        EXPECT_EQ(app->composer.composer_text, c.composer_after);
    }
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(state()->messages.empty());
    // A directory is refused; "/attachments" is an ordinary message.
    app->toasts.clear();
    ordyn_gui::screens::submit_composer_text(*app, "/attach " + dir.string());
    ASSERT_EQ(app->toasts.size(), 1u);
    EXPECT_EQ(app->toasts[0].message.rfind("Failed to read file: ", 0), 0u);
    ordyn_gui::screens::submit_composer_text(*app, "/attachments please");
    EXPECT_EQ(sent_of<cmd::SendMessage>(sent()),
              (std::vector{cmd::SendMessage{"/attachments please", "open-chat-0001"}}));
}

TEST_F(ChatScreenUi, FailureHintDismissesAndCopiesDetails) {
    {
        auto s = state();
        s->last_chat_error = "network";
        ChatMessage failed;
        failed.set_role("assistant");
        failed.content = "**Chat failed [network]** details";
        ChatMessage later;
        later.set_role("assistant");
        later.content = "later reply";
        s->messages = {failed, later};
    }
    ui.frames(2);
    ASSERT_TRUE(ui.find("failure_hint"));
    ASSERT_TRUE(ui.click("copy details"));
    ImGui::SetCurrentContext(ui.context());
    EXPECT_STREQ(ImGui::GetClipboardText(), "**Chat failed [network]** details");

    state()->streaming = true;
    ui.frames(2);
    EXPECT_FALSE(ui.find("failure_hint"));
    state()->streaming = false;
    state()->retry_status =
        RetryStatus{"busy", std::chrono::steady_clock::now(), std::nullopt, 1, 3};
    ui.frames(2);
    EXPECT_FALSE(ui.find("failure_hint"));
    EXPECT_TRUE(ui.find("retry_banner"));
    state()->retry_status.reset();
    ui.frames(2);
    ASSERT_TRUE(ui.click("dismiss"));
    EXPECT_FALSE(state()->last_chat_error);
    ui.frames(2);
    EXPECT_FALSE(ui.find("failure_hint"));
}

// Bytes the heap has handed out and not had back.
std::size_t heap_in_use() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#else
    return 0;
#endif
}

class ToolPromptUi : public ChatScreenUi {
  protected:
    void wait_for(PendingToolCall call, std::vector<PendingToolCall> queue = {}) {
        auto s = state();
        s->pending_tool = std::move(call);
        s->pending_tool_queue.assign(queue.begin(), queue.end());
    }
};

TEST_F(ToolPromptUi, DestructiveToolsOfferNoAllowAlways) {
    struct Case {
        const char* tool;
        bool destructive;
    };
    const Case cases[] = {{"shell_exec", true}, {"file_delete", true}, {"file_move", true},
                          {"file_copy", true},  {"file_write", false}, {"file_edit", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        wait_for({c.tool, std::string("call-") + c.tool, "chat-1", Json::object()});
        ui.frames(3);
        EXPECT_TRUE(ui.find("Deny"));
        EXPECT_TRUE(ui.find("Allow"));
        EXPECT_EQ(ui.find("Allow Always").has_value(), !c.destructive);
    }
}

TEST_F(ToolPromptUi, DecisionsSendTheExactToolDecisionAndMoveThroughTheQueue) {
    const PendingToolCall first{"file_write", "call-1", "chat-1",
                                Json{{"path", "a.txt"}, {"content", "x"}}};
    const PendingToolCall second{"shell_exec", "call-2", "chat-1", Json{{"command", "ls"}}};
    const PendingToolCall third{"web_search", "call-3", "chat-1", Json(nullptr)};
    wait_for(first, {second, third});
    ui.frames(3);

    // Deny with a message: trimmed, and the field empties.
    ASSERT_TRUE(ui.click("tool_message"));
    ui.type_text("  not that file  ");
    ui.frames(2);
    ASSERT_TRUE(ui.click("Deny"));
    cmd::ToolDecision deny{"call-1",     "chat-1", "file_write", "not that file",
                           first.params, false,    false};
    EXPECT_EQ(sent_of<cmd::ToolDecision>(sent()), std::vector{deny});
    EXPECT_EQ(app->tool_prompt.tool_prompt_message, "");
    EXPECT_EQ(state()->pending_tool, second);
    ui.frames(3);

    // A message of spaces only is sent as none.
    app->tool_prompt.tool_prompt_message = "   ";
    ui.frames(1);
    ASSERT_TRUE(ui.click("Allow"));
    cmd::ToolDecision allow{"call-2",      "chat-1", "shell_exec", std::nullopt,
                            second.params, true,     false};
    EXPECT_EQ(sent_of<cmd::ToolDecision>(sent()), std::vector{allow});
    EXPECT_EQ(state()->pending_tool, third);
    ui.frames(3);

    ASSERT_TRUE(ui.click("Allow Always"));
    cmd::ToolDecision always{"call-3",      "chat-1", "web_search", std::nullopt,
                             Json(nullptr), true,     true};
    EXPECT_EQ(sent_of<cmd::ToolDecision>(sent()), std::vector{always});
    EXPECT_FALSE(state()->pending_tool);
    ui.frames(3);
    EXPECT_FALSE(ui.find("Deny"));
}

// The prompt as an agent would spoof it: the tail of a command pushed out of
// sight by blanks is in the box before Allow, and a command longer than the
// box can be allowed only once its end has been in view.
TEST_F(ToolPromptUi, TheBoxShowsTheWholeCallAndAllowWaitsForItsEnd) {
    const std::string spoof =
        "ls -la" + std::string(300, ' ') + ";echo SPOOFED_TAIL_RAN as $(id -un)";
    wait_for({"shell_exec", "call-s", "chat-1", Json{{"command", spoof}}});
    ui.frames(3);
    std::string shown;
    const auto& box = app->tool_prompt.box;
    for (const auto& row : box.rows.rows(box.sections, 0, box.rows.size()))
        for (const auto& span : row.spans)
            shown += span.text;
    EXPECT_NE(shown.find("<300 spaces>;echo SPOOFED_TAIL_RAN as $(id -un)"), std::string::npos)
        << shown;
    ASSERT_TRUE(ui.find("Allow"));
    EXPECT_TRUE(ui.find("Allow")->enabled);
    EXPECT_FALSE(ui.find("tool_call_more"));

    std::string many;
    for (int i = 1; i <= 40; ++i)
        many += "echo line " + std::to_string(i) + "\n";
    wait_for({"shell_exec", "call-m", "chat-1", Json{{"command", many}}});
    ui.frames(3);
    EXPECT_FALSE(ui.find("Allow")->enabled);
    ASSERT_TRUE(ui.find("tool_call_more"));
    EXPECT_TRUE(ui.click("Allow"));
    EXPECT_TRUE(sent_of<cmd::ToolDecision>(sent()).empty());
    ASSERT_TRUE(ui.hover("tool_call_box"));
    ui.wheel(-100);
    ui.frames(3);
    EXPECT_FALSE(ui.find("tool_call_more"));
    EXPECT_TRUE(ui.find("Allow")->enabled);
    ASSERT_TRUE(ui.click("Allow"));
    EXPECT_EQ(sent_of<cmd::ToolDecision>(sent()).size(), 1u);

    // The same call id with other parameters is another call to read.
    wait_for({"shell_exec", "call-m", "chat-1", Json{{"command", many}}});
    ui.frames(3);
    ASSERT_TRUE(ui.hover("tool_call_box"));
    ui.wheel(-100);
    ui.frames(3);
    EXPECT_TRUE(ui.find("Allow")->enabled);
    wait_for({"shell_exec", "call-m", "chat-1", Json{{"command", many + "rm -rf ~\n"}}});
    ui.frames(1);
    EXPECT_FALSE(ui.find("Allow")->enabled);
}

// The prompt's vertices: the draw lists of its panel and of the box in it.
std::vector<std::tuple<float, float, float, float, ImU32>> prompt_vertices() {
    std::vector<std::tuple<float, float, float, float, ImU32>> out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        if (!list->_OwnerName || !std::strstr(list->_OwnerName, "tool_prompt")) continue;
        for (const ImDrawVert& v : list->VtxBuffer)
            out.emplace_back(v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col);
    }
    return out;
}

// Commands that differ only in letters that look alike, or that a font may
// lack, never draw the same, and a word that mixes scripts is named under
// the box with its scripts.
TEST_F(ToolPromptUi, LookAlikeCommandsDrawDifferentlyAndMixedScriptsAreFlagged) {
    struct Case {
        const char* command;
        const char* look_alike;
        const char* mixed;  // the line under the box naming the mixed word, if any
    };
    const Case cases[] = {
        {"rm -rf ~/\u6587\u6863", "rm -rf ~/\u4e0b\u8f7d", nullptr},
        {"curl https://b\u0430nk.example", "curl https://b\u03b1nk.example",
         "Mixed scripts in one word: \"b\u0430nk\" (Latin, Cyrillic)"},
    };
    auto mixed_line = [&]() -> std::string {
        for (const auto& item : ui.all_items())
            if (item.id.starts_with("text:Mixed scripts")) return item.id.substr(5);
        return "";
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        wait_for(
            {"shell_exec", "call-" + std::to_string(n++), "chat-1", Json{{"command", c.command}}});
        ui.frames(3);
        ImGui::SetCurrentContext(ui.context());
        const auto first = prompt_vertices();
        // The line as far as the recorded text keeps it.
        const std::string line = mixed_line();
        EXPECT_EQ(line, std::string(c.mixed ? c.mixed : "").substr(0, line.size()));
        EXPECT_EQ(line.empty(), c.mixed == nullptr);
        wait_for({"shell_exec", "call-" + std::to_string(n++), "chat-1",
                  Json{{"command", c.look_alike}}});
        ui.frames(3);
        ImGui::SetCurrentContext(ui.context());
        ASSERT_FALSE(first.empty());
        EXPECT_NE(prompt_vertices(), first);
    }
    wait_for(
        {"shell_exec", "call-plain", "chat-1", Json{{"command", "curl https://bank.example"}}});
    ui.frames(3);
    EXPECT_EQ(mixed_line(), "");
    EXPECT_FALSE(ui.find("tool_call_flags"));
}

// The preview line above the box marks what the box flags: a mixed-script
// word anywhere, every character past printable ASCII in what a local tool
// runs or touches, starting where the character starts.
TEST_F(ToolPromptUi, ThePreviewLineMarksWhatTheBoxFlags) {
    struct Case {
        const char* tool;
        Json params;
        int plain_chars;  // before the first marked character; -1: none is
    };
    const Case cases[] = {
        {"shell_exec", Json{{"command", "curl https://b\u0430nk.example"}}, 15},
        {"shell_exec", Json{{"command", "rm -rf ~/\u6587\u6863"}}, 11},
        {"shell_exec", Json{{"command", "curl https://bank.example"}}, -1},
        {"web_search", Json{{"query", "b\u0430nk"}}, 10},
        {"web_search", Json{{"query", "\u6587\u6863"}}, -1},
    };
    const ImU32 mark = kit::with_alpha(kit::palette().error, 70);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.dump());
        wait_for({c.tool, "call-p" + std::to_string(n++), "chat-1", c.params});
        ui.frames(3);
        ImGui::SetCurrentContext(ui.context());
        const auto line = ui.rect("tool_summary");
        ASSERT_TRUE(line);
        float left = FLT_MAX;
        for (const auto& [x, y, u, v, col] : prompt_vertices())
            if (col == mark && y >= line->Min.y && y <= line->Max.y) left = std::min(left, x);
        if (c.plain_chars < 0) {
            EXPECT_EQ(left, FLT_MAX);
            continue;
        }
        ImFont* mono = kit::font(kit::text_scale::label, kit::FontFace::Mono);
        EXPECT_NEAR(left, line->Min.x + c.plain_chars * mono->GetCharAdvance('M'), 1.0f);
    }
}

// Glyphs added to the fonts (for the box or for any other text) change the
// advances of their characters: the rows are wrapped again, and none runs
// past the box's right edge, though the box's width stayed the same. A row
// wider than the box holds one character or one marker alone.
TEST(ToolPromptBox, RowsAreWrappedAgainWhenGlyphsAreAdded) {
    struct Clock {
        // Every rebuild is a second after the last (one an earlier test made
        // on the real clock too): none is held back.
        std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
        Clock() {
            kit::set_glyph_clock([this] { return now += std::chrono::seconds(1); });
        }
        ~Clock() { kit::set_glyph_clock(nullptr); }
    } clock;
    ASSERT_TRUE(kit::wait_for_installed_fonts(std::chrono::seconds(20)));
    struct Case {
        const char* name;
        std::string command;
        char32_t last;        // the last of its characters the fonts get
        float display_width;  // the box is a little narrower
    };
    // Letters no other text here draws: the monospace face has none of them
    // yet, and they fill more than the box's rows at any advance.
    constexpr char32_t kFirst = 0x9400, kLast = 0x9400 + 1439;
    std::string letters = "echo ";
    for (char32_t c = kFirst; c <= kLast; ++c)
        letters += ordyn_velk::utf8::encode(c);
    const Case cases[] = {
        {"letters", letters, kLast, 1280},
        // A combining mark gets no advance: a row it starts (at the text's
        // start, or after a marker too wide for any row) must still not
        // take the next marker, which is wider than the box on its own.
        {"mark then marker", "\u06E8\u200B\u06E8\u200B", 0x06E8, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ordyn_testing::ImGuiHarness::Options options;
        options.display_size = ImVec2(c.display_width, 800);
        options.own_fonts = true;
        ordyn_testing::ImGuiHarness ui(options);
        const SharedHandle shared = make_shared_state();
        ordyn_gui::worker::CommandSink sink;
        ordyn_gui::screens::ToolPromptState prompt;
        ui.set_draw([&] { ordyn_gui::screens::tool_approval_host(shared, sink, prompt); });
        prompt.box.show({"shell_exec", "call-g", "chat-1", Json{{"command", c.command}}});
        ui.frame();
        ImFont* mono = kit::font(kit::text_scale::label, kit::FontFace::Mono);
        ASSERT_FALSE(mono->FindGlyphNoFallback(c.last));
        const float width = prompt.box.width;
        // As another field showing the same text would.
        kit::note_glyphs(c.command, mono);
        for (int f = 0; f < 30 && !mono->FindGlyphNoFallback(c.last); ++f)
            ui.frame();
        ui.frames(2);
        ASSERT_TRUE(mono->FindGlyphNoFallback(c.last));
        const auto& box = prompt.box;
        ASSERT_EQ(box.width, width);
        const auto rows = box.rows.rows(box.sections, 0, box.rows.size());
        ASSERT_GT(rows.size(), 1u);
        // Every character is on a row, and no row is wider than the box.
        std::string shown;
        for (const auto& row : rows) {
            float used = 0;
            std::string text;
            for (const auto& span : row.spans) {
                used += mono->CalcTextSizeA(mono->FontSize, FLT_MAX, 0, span.text.data(),
                                            span.text.data() + span.text.size())
                            .x;
                text += span.text;
            }
            const auto chars = std::count_if(text.begin(), text.end(), [](char b) {
                return (static_cast<unsigned char>(b) & 0xC0) != 0x80;
            });
            const bool lone = (row.spans.size() == 1 && row.spans[0].marker) || chars <= 1;
            EXPECT_TRUE(used <= box.width + 0.01f || lone) << text << " " << used;
            shown += text;
        }
        if (c.last == kLast) EXPECT_EQ(shown, c.command);
    }
}

// A call of tens of megabytes: its frames cost what a short call's do, and
// the prompt holds the call once, not its rows.
TEST_F(ToolPromptUi, AHugeCallDrawsAsFastAsAShortOneInBoundedMemory) {
    auto cpu_now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    constexpr int kFrames = 30;
    std::size_t peak = 0;
    auto frames_cpu = [&](const std::string& id, std::string command) {
        wait_for({"shell_exec", id, "chat-1", Json{{"command", std::move(command)}}});
        // The call is taken and its rows counted, again as the panel
        // settles to its height.
        ui.frames(4);
        const double start = cpu_now();
        for (int f = 0; f < kFrames; ++f) {
            ui.frame();
            peak = std::max(peak, heap_in_use());
        }
        return cpu_now() - start;
    };
    // The same text, a few kilobytes of it and fifty megabytes of it: both
    // scroll, so the two frames draw the same widgets.
    const std::string line =
        "printf '%s\\n' 0123456789 abcdefghijklmnopqrstuvwxyz   \t ABCDEFGHIJKLMNOPQRSTUVWXYZ; ";
    auto text_of = [&](std::size_t size) {
        std::string text;
        text.reserve(size);
        for (int k = 0; text.size() + line.size() < size; ++k)
            text += k % 40 == 39 ? "\n" : line;
        return text;
    };
    const double short_cpu = frames_cpu("call-short", text_of(8 << 10));
    constexpr std::size_t kHuge = std::size_t{50} << 20;
    std::string huge = text_of(kHuge);
    const std::size_t before = heap_in_use();
    peak = before;
    const double huge_cpu = frames_cpu("call-huge", std::move(huge));
    EXPECT_LT(huge_cpu, 2 * short_cpu) << "short " << short_cpu << " s, huge " << huge_cpu << " s";
    // The call in the shared state and the prompt's own copy, and little else.
    EXPECT_LT(peak - before, 3 * kHuge) << (peak - before) / (1 << 20) << " MiB";
    // Its end is reached and allowed like a short call's.
    ASSERT_TRUE(ui.hover("tool_call_box"));
    ui.wheel(-2e5f);  // a few of the box's steps past its end
    ui.frames(3);
    EXPECT_FALSE(ui.find("tool_call_more"));
    EXPECT_TRUE(ui.find("Allow")->enabled);
}

// Clicking "Allow Always" on a local tool means the next call of that tool
// in this run is not asked again; Allow alone asks every time.
TEST_F(ToolPromptUi, AllowAlwaysOnALocalToolIsNotAskedAgain) {
    namespace ev = ordyn_gui::worker::ev;
    state()->chat_id = "chat-1";
    struct Case {
        const char* button;
        bool asked_again;
    };
    const Case cases[] = {{"Allow", true}, {"Allow Always", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        forget_tool_approvals(*state());
        wait_for({"file_write", "call-a" + std::to_string(n), "chat-1", Json{{"path", "a.md"}}});
        ui.frames(3);
        ASSERT_TRUE(ui.click(c.button));
        (void)sent();
        ui.frames(2);
        const PendingToolCall later{"file_write", "call-b" + std::to_string(n++), "chat-1",
                                    Json{{"path", "b.md"}}};
        push_ui_event(*state(), ordyn_gui::worker::WorkerEvent(ev::ToolConfirmRequested{later}));
        ui.frames(3);
        const auto decisions = sent_of<cmd::ToolDecision>(sent());
        if (c.asked_again) {
            EXPECT_TRUE(decisions.empty());
            EXPECT_EQ(state()->pending_tool, later);
            EXPECT_TRUE(ui.find("Deny"));
        } else {
            EXPECT_EQ(decisions,
                      (std::vector{cmd::ToolDecision{later.call_id, "chat-1", "file_write",
                                                     std::nullopt, later.params, true, false}}));
            EXPECT_FALSE(state()->pending_tool);
        }
    }
}

}  // namespace

namespace {

// A tool of the server carries its mark while the reply streams, as it does
// once the reply is stored; a local tool is the client's.
TEST_F(ChatScreenUi, StreamingToolCardsTellServerToolsFromLocalOnes) {
    namespace ev = ordyn_gui::worker::ev;
    {
        auto s = state();
        s->streaming = true;
        push_ui_event(*s, ordyn_gui::worker::WorkerEvent(
                              ev::StreamToolCall{std::nullopt, "ordyn:web_search"}));
        push_ui_event(
            *s, ordyn_gui::worker::WorkerEvent(ev::StreamToolCall{std::nullopt, "file_read"}));
    }
    ui.frames(3);
    struct Case {
        const char* name;
        const char* origin;
    };
    const Case cases[] = {{"web_search", "server"}, {"file_read", "client"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto name = ui.find(c.name);
        ASSERT_TRUE(name);
        // The origin badge sits on the same line, right after the name.
        std::optional<ordyn_gui::components::ItemRecord> badge;
        for (const auto& item : ui.items()) {
            if ((item.label == "server" || item.label == "client") &&
                std::abs(item.center().y - name->center().y) < 2.0f && item.min.x >= name->max.x)
                badge = item;
        }
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->label, c.origin);
    }
}

}  // namespace
