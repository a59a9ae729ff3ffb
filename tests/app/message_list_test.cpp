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
    m.set_role("user");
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
        EXPECT_EQ(held->size(), 2u) << c.what;
        EXPECT_EQ((*held)[1].content, "b") << c.what;
        EXPECT_NE(list.version(), held->version) << c.what;
        std::vector<std::string> texts;
        for (const ChatMessage& m : list)
            texts.push_back(m.content);
        EXPECT_EQ(texts, c.after) << c.what;
        const auto now = list.snapshot();
        std::set<std::uint64_t> unique;
        for (std::size_t i = 0; i < now->size(); ++i) {
            unique.insert(now->key(i));
            if (i < c.kept_keys) {
                EXPECT_EQ(now->key(i), held->key(i)) << c.what << " " << i;
            } else if (i < held->size()) {
                EXPECT_NE(now->key(i), held->key(i)) << c.what << " " << i;
            }
        }
        // A key names one message of the list.
        EXPECT_EQ(unique.size(), now->size()) << c.what;
        EXPECT_EQ(now->common_prefix(*held), c.kept_keys) << c.what;
    }
}

// A long chat changed while a reader holds it: the held version stays as it
// was, and the messages the change did not touch are shared, not copied.
TEST(MessageList, AChangeUnderAHeldSnapshotSharesWhatItDidNotTouch) {
    constexpr std::size_t kPageSize = MessageList::kPage * MessageList::kChunk;
    const std::size_t n = kPageSize + 3 * MessageList::kChunk + 5;
    struct Case {
        const char* what;
        std::function<void(MessageList&)> change;
        std::size_t size_after;
        std::size_t kept;  // the old messages still there
    };
    const Case cases[] = {
        {"add", [](MessageList& l) { l.push_back(said("new")); }, n + 1, n},
        {"add to a full chunk",
         [](MessageList& l) {
             l.resize(2 * MessageList::kChunk);
             l.push_back(said("new"));
         },
         2 * MessageList::kChunk + 1, 2 * MessageList::kChunk},
        {"add to a full page",
         [](MessageList& l) {
             l.resize(kPageSize);
             l.push_back(said("new"));
         },
         kPageSize + 1, kPageSize},
        {"cut inside a chunk", [](MessageList& l) { l.resize(MessageList::kChunk + 3); },
         MessageList::kChunk + 3, MessageList::kChunk + 3},
        {"cut inside the second page",
         [](MessageList& l) {
             l.resize(kPageSize + 2);
             l.push_back(said("new"));
         },
         kPageSize + 3, kPageSize + 2},
    };
    for (const Case& c : cases) {
        MessageList list;
        for (std::size_t i = 0; i < n; ++i)
            list.push_back(said(std::to_string(i)));
        const auto held = list.snapshot();
        c.change(list);
        ASSERT_EQ(held->size(), n) << c.what;
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ((*held)[i].content, std::to_string(i)) << c.what;
        const auto now = list.snapshot();
        ASSERT_EQ(now->size(), c.size_after) << c.what;
        EXPECT_EQ(&(*now)[0], &(*held)[0]) << c.what << ": the first chunk was copied";
        EXPECT_EQ(now->common_prefix(*held), c.kept) << c.what;
        for (std::size_t i = 0; i < c.kept; ++i)
            ASSERT_EQ((*now)[i].content, std::to_string(i)) << c.what;
        if (c.size_after > n) EXPECT_EQ(list.back().content, "new") << c.what;
        std::vector<std::string> backwards;
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            backwards.push_back(it->content);
        EXPECT_EQ(backwards.size(), c.size_after) << c.what;
        EXPECT_EQ(backwards.back(), "0") << c.what;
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
        ASSERT_EQ(now->size(), c.from.size()) << c.what;
        std::set<std::uint64_t> seen;
        for (std::size_t i = 0; i < c.from.size(); ++i) {
            EXPECT_TRUE(seen.insert(now->key(i)).second) << c.what << " " << i;
            if (c.from[i] >= 0) {
                EXPECT_EQ(now->key(i), before->key(static_cast<std::size_t>(c.from[i])))
                    << c.what << " " << i;
            } else {
                for (std::size_t j = 0; j < before->size(); ++j)
                    EXPECT_NE(now->key(i), before->key(j)) << c.what << " " << i;
            }
        }
    }
}

// The token figures follow every change without a walk at each read.
TEST(MessageList, TokenFiguresFollowEveryChange) {
    auto reply = [](std::uint32_t prompt, std::uint32_t total) {
        ChatMessage m = said("r");
        m.set_role("assistant");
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
