#pragma once
// The messages of the open chat. The transcript draws from a snapshot it
// holds without copying the list each frame: every change makes a new
// version, and a change while a snapshot is held copies the list first, so
// a held snapshot never changes under its reader. Each message gets a key
// of its own when it enters the list; a message never changes once in it,
// so its key names its content too. A list loaded again (a reload of the
// chat) keeps the keys of the messages that are still there unchanged, so
// their layouts and heights carry over and a reader mid-chat sees no jump.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/shared_records.hpp"

namespace ordyn_gui::app {

class MessageList {
  public:
    using Items = std::vector<ChatMessage>;
    // The chat's token figures: the prompt of the last message that gives
    // one (the context in use), and the sum of every message's total. Kept
    // with each change, so that reading them never walks a long chat.
    struct Tokens {
        std::uint64_t used = 0;
        std::uint64_t total = 0;
        void add(const ChatMessage& m) {
            if (!m.token_usage) return;
            if (m.token_usage->prompt_tokens) used = *m.token_usage->prompt_tokens;
            if (m.token_usage->total_tokens) total += *m.token_usage->total_tokens;
        }
    };
    struct Snapshot {
        Items items;
        std::vector<std::uint64_t> keys;  // one per message, never reused
        std::uint64_t version = 0;        // never reused either
        Tokens tokens;
    };

    MessageList() : snap_(fresh({})) {}
    MessageList(Items items) : snap_(fresh(std::move(items))) {}  // NOLINT: a list is its items
    MessageList& operator=(Items items) {
        auto s = fresh(std::move(items), snap_.get());
        snap_ = std::move(s);
        return *this;
    }

    const Items& items() const { return snap_->items; }
    operator const Items&() const { return snap_->items; }  // NOLINT
    // The current version for a reader to keep; valid after the list moves on.
    std::shared_ptr<const Snapshot> snapshot() const { return snap_; }
    std::uint64_t version() const { return snap_->version; }
    const Tokens& tokens() const { return snap_->tokens; }

    std::size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const ChatMessage& operator[](std::size_t i) const { return items()[i]; }
    const ChatMessage& front() const { return items().front(); }
    const ChatMessage& back() const { return items().back(); }
    Items::const_iterator begin() const { return items().begin(); }
    Items::const_iterator end() const { return items().end(); }
    Items::const_reverse_iterator rbegin() const { return items().rbegin(); }
    Items::const_reverse_iterator rend() const { return items().rend(); }

    void push_back(ChatMessage m) {
        Snapshot& s = edit();
        s.tokens.add(m);
        s.items.push_back(std::move(m));
        s.keys.push_back(next_id());
    }
    void clear() {
        if (!empty()) snap_ = fresh({});
    }
    void resize(std::size_t n) {
        if (n == size()) return;
        Snapshot& s = edit();
        s.items.resize(n);
        while (s.keys.size() < n)
            s.keys.push_back(next_id());
        s.keys.resize(n);
        s.tokens = sum_tokens(s.items);
    }

    bool operator==(const MessageList& o) const { return items() == o.items(); }
    bool operator==(const Items& o) const { return items() == o; }

  private:
    static std::uint64_t next_id() {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
    static Tokens sum_tokens(const Items& items) {
        Tokens t;
        for (const ChatMessage& m : items)
            t.add(m);
        return t;
    }
    // The list of `items`; a message equal to one of `before` keeps its key.
    // Both run in the same order, so the old list is walked once: a message
    // matches at the walk's place or a few beyond it (messages removed
    // there); anything else (new, edited) gets a new key.
    static std::shared_ptr<Snapshot> fresh(Items items, const Snapshot* before = nullptr) {
        constexpr std::size_t kLookAhead = 8;
        auto s = std::make_shared<Snapshot>();
        s->items = std::move(items);
        s->tokens = sum_tokens(s->items);
        s->keys.reserve(s->items.size());
        std::size_t at = 0;
        for (const ChatMessage& m : s->items) {
            std::uint64_t key = 0;
            if (before) {
                const std::size_t end = std::min(at + kLookAhead, before->items.size());
                for (std::size_t j = at; j < end; ++j) {
                    if (before->items[j] == m) {
                        key = before->keys[j];
                        at = j + 1;
                        break;
                    }
                }
            }
            s->keys.push_back(key != 0 ? key : next_id());
        }
        s->version = next_id();
        return s;
    }
    // The list to change in place: a copy when a reader holds the current
    // one (readers take snapshots only under the same lock as writers).
    Snapshot& edit() {
        if (snap_.use_count() > 1) snap_ = std::make_shared<Snapshot>(*snap_);
        snap_->version = next_id();
        return *snap_;
    }

    std::shared_ptr<Snapshot> snap_;
};

}  // namespace ordyn_gui::app
