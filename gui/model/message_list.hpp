#pragma once
// The messages of the open chat. The transcript draws from a snapshot it
// holds without copying the list each frame: every change makes a new
// version, and a change while a snapshot is held copies the list first, so
// a held snapshot never changes under its reader. Each message gets a key
// of its own when it enters the list; a message never changes once in it,
// so its key names its content too.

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
    struct Snapshot {
        Items items;
        std::vector<std::uint64_t> keys;  // one per message, never reused
        std::uint64_t version = 0;        // never reused either
    };

    MessageList() : snap_(fresh({})) {}
    MessageList(Items items) : snap_(fresh(std::move(items))) {}  // NOLINT: a list is its items
    MessageList& operator=(Items items) {
        snap_ = fresh(std::move(items));
        return *this;
    }

    const Items& items() const { return snap_->items; }
    operator const Items&() const { return snap_->items; }  // NOLINT
    // The current version for a reader to keep; valid after the list moves on.
    std::shared_ptr<const Snapshot> snapshot() const { return snap_; }
    std::uint64_t version() const { return snap_->version; }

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
    }

    bool operator==(const MessageList& o) const { return items() == o.items(); }
    bool operator==(const Items& o) const { return items() == o; }

  private:
    static std::uint64_t next_id() {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
    static std::shared_ptr<Snapshot> fresh(Items items) {
        auto s = std::make_shared<Snapshot>();
        s->items = std::move(items);
        s->keys.reserve(s->items.size());
        for (std::size_t i = 0; i < s->items.size(); ++i)
            s->keys.push_back(next_id());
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
