#pragma once
// The messages of the open chat. The transcript draws from a snapshot it
// holds across frames, so a change must never disturb a held snapshot, and
// must not cost a copy of a long chat either. The messages live in chunks of
// a fixed size that snapshots share: a change while a snapshot is held
// copies the list of chunk pointers and, when it touches one, the last
// chunk; the others are shared as they are. Every change makes a new
// version. Each message gets a key of its own when it enters the list; a
// message never changes once in it, so its key names its content too. A list
// loaded again (a reload of the chat) keeps the keys of the messages that
// are still there unchanged, so their layouts and heights carry over and a
// reader mid-chat sees no jump.

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "model/shared_records.hpp"

namespace ordyn_gui::app {

class MessageList {
  public:
    using Items = std::vector<ChatMessage>;
    // Messages per chunk: a change while a snapshot is held copies at most
    // this many messages, and the chunk pointers (a chat's length / 64).
    static constexpr std::size_t kChunk = 64;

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

    struct Chunk {
        std::vector<ChatMessage> items;
        std::vector<std::uint64_t> keys;  // one per message, never reused
    };

    class Snapshot;
    // Walks a snapshot (or the list) in order.
    class Iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = ChatMessage;
        using difference_type = std::ptrdiff_t;
        using pointer = const ChatMessage*;
        using reference = const ChatMessage&;

        Iterator() = default;
        Iterator(const Snapshot* s, std::size_t i) : s_(s), i_(i) {}
        reference operator*() const { return (*s_)[i_]; }
        pointer operator->() const { return &(*s_)[i_]; }
        reference operator[](difference_type n) const { return (*s_)[offset(n)]; }
        Iterator& operator++() { return ++i_, *this; }
        Iterator operator++(int) { return {s_, i_++}; }
        Iterator& operator--() { return --i_, *this; }
        Iterator operator--(int) { return {s_, i_--}; }
        Iterator& operator+=(difference_type n) { return i_ = offset(n), *this; }
        Iterator& operator-=(difference_type n) { return i_ = offset(-n), *this; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.i_ <=> b.i_; }

      private:
        std::size_t offset(difference_type n) const {
            return static_cast<std::size_t>(static_cast<difference_type>(i_) + n);
        }
        const Snapshot* s_ = nullptr;
        std::size_t i_ = 0;
    };

    // One version of the list; it never changes once a reader holds it.
    class Snapshot {
      public:
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        const ChatMessage& operator[](std::size_t i) const {
            return chunks_[i / kChunk]->items[i % kChunk];
        }
        std::uint64_t key(std::size_t i) const { return chunks_[i / kChunk]->keys[i % kChunk]; }
        Iterator begin() const { return {this, 0}; }
        Iterator end() const { return {this, size_}; }
        // How many messages from the start this version and `other` have in
        // common (the same keys): chunks they share are skipped whole.
        std::size_t common_prefix(const Snapshot& other) const {
            const std::size_t n = std::min(size_, other.size_);
            std::size_t i = 0;
            for (std::size_t c = 0; c < chunks_.size() && c < other.chunks_.size(); ++c) {
                if (chunks_[c] != other.chunks_[c]) break;
                i = std::min((c + 1) * kChunk, n);
            }
            while (i < n && key(i) == other.key(i))
                ++i;
            return i;
        }

        std::uint64_t version = 0;  // never reused
        Tokens tokens;

      private:
        friend class MessageList;
        std::vector<std::shared_ptr<Chunk>> chunks_;  // every one full but the last
        std::size_t size_ = 0;
    };
    using const_iterator = Iterator;
    using const_reverse_iterator = std::reverse_iterator<Iterator>;

    MessageList() : snap_(fresh({})) {}
    MessageList(Items items) : snap_(fresh(std::move(items))) {}  // NOLINT: a list is its items
    MessageList& operator=(Items items) {
        auto s = fresh(std::move(items), snap_.get());
        snap_ = std::move(s);
        return *this;
    }

    // A copy of the messages, for callers that want a plain list.
    Items items() const { return Items(begin(), end()); }
    // The current version for a reader to keep; valid after the list moves on.
    std::shared_ptr<const Snapshot> snapshot() const { return snap_; }
    std::uint64_t version() const { return snap_->version; }
    const Tokens& tokens() const { return snap_->tokens; }

    std::size_t size() const { return snap_->size(); }
    bool empty() const { return snap_->empty(); }
    const ChatMessage& operator[](std::size_t i) const { return (*snap_)[i]; }
    const ChatMessage& front() const { return (*snap_)[0]; }
    const ChatMessage& back() const { return (*snap_)[size() - 1]; }
    Iterator begin() const { return snap_->begin(); }
    Iterator end() const { return snap_->end(); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    void push_back(ChatMessage m) {
        Snapshot& s = edit();
        s.tokens.add(m);
        if (s.chunks_.empty() || s.chunks_.back()->items.size() == kChunk) {
            s.chunks_.push_back(std::make_shared<Chunk>());
            s.chunks_.back()->items.reserve(kChunk);
            s.chunks_.back()->keys.reserve(kChunk);
        }
        Chunk& c = own_last(s);
        c.items.push_back(std::move(m));
        c.keys.push_back(next_id());
        ++s.size_;
    }
    void clear() {
        if (!empty()) snap_ = fresh({});
    }
    void resize(std::size_t n) {
        if (n == size()) return;
        Snapshot& s = edit();
        if (n < s.size_) {
            s.chunks_.resize((n + kChunk - 1) / kChunk);
            if (!s.chunks_.empty()) {
                Chunk& c = own_last(s);
                const std::size_t left = n - (s.chunks_.size() - 1) * kChunk;
                c.items.resize(left);
                c.keys.resize(left);
            }
            s.size_ = n;
        } else {
            while (s.size_ < n) {
                if (s.chunks_.empty() || s.chunks_.back()->items.size() == kChunk)
                    s.chunks_.push_back(std::make_shared<Chunk>());
                Chunk& c = own_last(s);
                c.items.emplace_back();
                c.keys.push_back(next_id());
                ++s.size_;
            }
        }
        s.tokens = sum_tokens(*snap_);
    }

    bool operator==(const MessageList& o) const {
        return std::equal(begin(), end(), o.begin(), o.end());
    }
    bool operator==(const Items& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }

  private:
    static std::uint64_t next_id() {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
    static Tokens sum_tokens(const Snapshot& s) {
        Tokens t;
        for (const ChatMessage& m : s)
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
        s->size_ = items.size();
        s->chunks_.reserve((items.size() + kChunk - 1) / kChunk);
        std::size_t at = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i % kChunk == 0) {
                s->chunks_.push_back(std::make_shared<Chunk>());
                const std::size_t n = std::min(kChunk, items.size() - i);
                s->chunks_.back()->items.reserve(n);
                s->chunks_.back()->keys.reserve(n);
            }
            ChatMessage& m = items[i];
            std::uint64_t key = 0;
            if (before) {
                const std::size_t end = std::min(at + kLookAhead, before->size());
                for (std::size_t j = at; j < end; ++j) {
                    if ((*before)[j] == m) {
                        key = before->key(j);
                        at = j + 1;
                        break;
                    }
                }
            }
            s->tokens.add(m);
            Chunk& c = *s->chunks_.back();
            c.items.push_back(std::move(m));
            c.keys.push_back(key != 0 ? key : next_id());
        }
        s->version = next_id();
        return s;
    }
    // The version to change in place: a new one sharing the chunks when a
    // reader holds the current one (readers take snapshots only under the
    // same lock as writers).
    Snapshot& edit() {
        if (snap_.use_count() > 1) snap_ = std::make_shared<Snapshot>(*snap_);
        snap_->version = next_id();
        return *snap_;
    }
    // The last chunk of `s`, copied first when another version shares it.
    static Chunk& own_last(Snapshot& s) {
        std::shared_ptr<Chunk>& last = s.chunks_.back();
        if (last.use_count() > 1) {
            auto copy = std::make_shared<Chunk>();
            copy->items.reserve(kChunk);
            copy->keys.reserve(kChunk);
            copy->items = last->items;
            copy->keys = last->keys;
            last = std::move(copy);
        }
        return *last;
    }

    std::shared_ptr<Snapshot> snap_;
};

}  // namespace ordyn_gui::app
