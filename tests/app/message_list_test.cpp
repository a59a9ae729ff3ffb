// The message list shared with the transcript: a snapshot a reader holds
// never changes, every change makes a new version, and a message keeps its
// key while it stays in the list.
#include <gtest/gtest.h>

#include <functional>
#include <set>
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
        {"reload",
         [](MessageList& l) {
             l = {said("a"), said("b")};
         },
         {"a", "b"},
         2},
        {"replace",
         [](MessageList& l) {
             l = {said("x"), said("y")};
         },
         {"x", "y"},
         0},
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
        }
        // A key names one message of the list.
        const std::set<std::uint64_t> unique(now->keys.begin(), now->keys.end());
        EXPECT_EQ(unique.size(), now->keys.size()) << c.what;
    }
}

// A chat loaded again keeps the keys (and with them the layouts and
// heights) of the messages that did not change, wherever they moved.
TEST(MessageList, AReloadKeepsTheKeysOfUnchangedMessages) {
    struct Case {
        const char* what;
        std::vector<std::string> reloaded;
        std::vector<int> from;  // the old message whose key each keeps, -1: a new key
    };
    // The chat before: a b c d e, with b and d equal.
    const Case cases[] = {
        {"same", {"a", "b", "c", "b", "e"}, {0, 1, 2, 3, 4}},
        {"a reply added", {"a", "b", "c", "b", "e", "f"}, {0, 1, 2, 3, 4, -1}},
        {"one edited", {"a", "B", "c", "b", "e"}, {0, -1, 2, 3, 4}},
        {"two gone from the middle", {"a", "b", "e"}, {0, 1, 4}},
        {"one put in front", {"z", "a", "b", "c", "b", "e"}, {-1, 0, 1, 2, 3, 4}},
        {"cut after a branch", {"a", "b"}, {0, 1}},
        {"another chat", {"p", "q"}, {-1, -1}},
        {"an equal pair takes each key once", {"b", "b"}, {1, 3}},
    };
    for (const Case& c : cases) {
        MessageList list{{said("a"), said("b"), said("c"), said("b"), said("e")}};
        const auto before = list.snapshot();
        MessageList::Items items;
        for (const auto& t : c.reloaded)
            items.push_back(said(t));
        list = std::move(items);
        const auto now = list.snapshot();
        ASSERT_EQ(now->keys.size(), c.from.size()) << c.what;
        std::set<std::uint64_t> seen;
        for (std::size_t i = 0; i < c.from.size(); ++i) {
            EXPECT_TRUE(seen.insert(now->keys[i]).second) << c.what << " " << i;
            if (c.from[i] >= 0) {
                EXPECT_EQ(now->keys[i], before->keys[static_cast<std::size_t>(c.from[i])])
                    << c.what << " " << i;
            } else {
                for (std::uint64_t old : before->keys)
                    EXPECT_NE(now->keys[i], old) << c.what << " " << i;
            }
        }
    }
}

// The token figures follow every change without a walk at each read.
TEST(MessageList, TokenFiguresFollowEveryChange) {
    auto reply = [](std::uint32_t prompt, std::uint32_t total) {
        ChatMessage m = said("r");
        m.role = "assistant";
        m.token_usage = ordyn_gui::app::TokenUsage{prompt, 1, total};
        return m;
    };
    struct Case {
        const char* what;
        std::function<void(MessageList&)> change;
        std::uint64_t used, total;
    };
    const Case cases[] = {
        {"as loaded", [](MessageList&) {}, 20, 330},
        {"a reply added", [&](MessageList& l) { l.push_back(reply(30, 70)); }, 30, 400},
        {"a question added", [](MessageList& l) { l.push_back(said("q")); }, 20, 330},
        {"cut", [](MessageList& l) { l.resize(1); }, 10, 110},
        {"cleared", [](MessageList& l) { l.clear(); }, 0, 0},
        {"reloaded", [&](MessageList& l) { l = {reply(5, 6)}; }, 5, 6},
    };
    for (const Case& c : cases) {
        MessageList list{{reply(10, 110), said("q"), reply(20, 220), said("q")}};
        c.change(list);
        EXPECT_EQ(list.tokens().used, c.used) << c.what;
        EXPECT_EQ(list.tokens().total, c.total) << c.what;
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
