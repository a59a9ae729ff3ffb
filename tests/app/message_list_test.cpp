// The message list shared with the transcript: a snapshot a reader holds
// never changes, every change makes a new version, and a message keeps its
// key while it stays in the list.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/message_list.hpp"

namespace {

using ordyn_gui::app::ChatMessage;
using ordyn_gui::app::MessageList;

ChatMessage said(std::string text) {
    ChatMessage m;
    m.role = "user";
    m.content = std::move(text);
    return m;
}

TEST(MessageList, AHeldSnapshotNeverChangesAndEveryChangeIsANewVersion) {
    struct Case {
        const char* what;
        std::function<void(MessageList&)> change;
        std::vector<std::string> after;
        std::size_t kept_keys;  // leading keys the change keeps
    };
    const Case cases[] = {
        {"add", [](MessageList& l) { l.push_back(said("c")); }, {"a", "b", "c"}, 2},
        {"cut", [](MessageList& l) { l.resize(1); }, {"a"}, 1},
        {"grow", [](MessageList& l) { l.resize(3); }, {"a", "b", ""}, 2},
        {"clear", [](MessageList& l) { l.clear(); }, {}, 0},
        {"replace", [](MessageList& l) { l = {said("a"), said("b")}; }, {"a", "b"}, 0},
    };
    for (const Case& c : cases) {
        MessageList list{{said("a"), said("b")}};
        const auto held = list.snapshot();
        c.change(list);
        EXPECT_EQ(held->items.size(), 2u) << c.what;
        EXPECT_EQ(held->items[1].content, "b") << c.what;
        EXPECT_NE(list.version(), held->version) << c.what;
        std::vector<std::string> texts;
        for (const ChatMessage& m : list)
            texts.push_back(m.content);
        EXPECT_EQ(texts, c.after) << c.what;
        const auto now = list.snapshot();
        ASSERT_EQ(now->keys.size(), now->items.size()) << c.what;
        for (std::size_t i = 0; i < now->keys.size(); ++i) {
            if (i < c.kept_keys) {
                EXPECT_EQ(now->keys[i], held->keys[i]) << c.what << " " << i;
            } else if (i < held->keys.size()) {
                EXPECT_NE(now->keys[i], held->keys[i]) << c.what << " " << i;
            }
            // Keys grow along the list: the transcript finds one by halving.
            if (i > 0) EXPECT_LT(now->keys[i - 1], now->keys[i]) << c.what;
        }
    }
}

TEST(MessageList, WithoutAReaderAChangeNeedsNoCopy) {
    MessageList list{{said("a")}};
    const void* first = list.snapshot().get();  // taken and let go at once
    list.push_back(said("b"));
    EXPECT_EQ(list.snapshot().get(), first);
    // Clearing an empty list is no change at all.
    MessageList empty;
    const auto v = empty.version();
    empty.clear();
    EXPECT_EQ(empty.version(), v);
}

}  // namespace
