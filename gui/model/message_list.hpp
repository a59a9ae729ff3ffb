#pragma once
// The messages of the open chat. The transcript draws from a snapshot it
// holds across frames, so a change must never disturb a held snapshot, and
// must not cost a copy of a long chat either. The messages live in chunks of
// a fixed size, and the chunks in pages of a fixed size, that snapshots
// share: a change while a snapshot is held copies the list of page pointers
// and, where it touches them, the last page's chunk pointers and the last
// chunk; the others are shared as they are. A change in a chat of 100,000
// messages so copies about 100 pointers and one chunk. Every change makes a
// new version. Each message gets a key of its own when it enters the list; a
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

// Messages let go or taken in at once beyond which the memory freed with
// them (or by the load's parsing) is handed back to the system.
inline constexpr std::size_t kReleaseAfterMessages = 2000;

class MessageList {
  public:
    using Items = std::vector<ChatMessage>;
    // Messages per chunk: a change while a snapshot is held copies at most
    // this many messages, and the chunk pointers (a chat's length / 64).
    static constexpr std::size_t kChunk = 64;
    // Chunks per page: a change while a snapshot is held copies at most
    // this many chunk pointers, and the page pointers (a chat's length / 4096).
    static constexpr std::size_t kPage = 64;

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
    struct Page {
        std::vector<std::shared_ptr<Chunk>> chunks;  // every one full but the last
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
        const ChatMessage& operator[](std::size_t i) const { return chunk(i).items[i % kChunk]; }
        std::uint64_t key(std::size_t i) const { return chunk(i).keys[i % kChunk]; }
        Iterator begin() const { return {this, 0}; }
        Iterator end() const { return {this, size_}; }
        // How many messages from the start this version and `other` have in
        // common (the same keys): chunks they share are skipped whole.
        std::size_t common_prefix(const Snapshot& other) const {
            const std::size_t n = std::min(size_, other.size_);
            std::size_t i = 0;
            std::size_t p = 0;
            while (p < pages_.size() && p < other.pages_.size() && pages_[p] == other.pages_[p]) {
                i = std::min((p + 1) * kPage * kChunk, n);
                ++p;
            }
            if (p < pages_.size() && p < other.pages_.size()) {
                const auto& ours = pages_[p]->chunks;
                const auto& theirs = other.pages_[p]->chunks;
                for (std::size_t c = 0; c < ours.size() && c < theirs.size(); ++c) {
                    if (ours[c] != theirs[c]) break;
                    i = std::min((p * kPage + c + 1) * kChunk, n);
                }
            }
            while (i < n && key(i) == other.key(i))
                ++i;
            return i;
        }

        std::uint64_t version = 0;  // never reused
        Tokens tokens;

      private:
        friend class MessageList;
        const Chunk& chunk(std::size_t i) const {
            const std::size_t c = i / kChunk;
            return *pages_[c / kPage]->chunks[c % kPage];
        }
        std::vector<std::shared_ptr<Page>> pages_;  // every one full but the last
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
        Chunk& c = room_at_end(s);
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
            const std::size_t chunks = (n + kChunk - 1) / kChunk;
            s.pages_.resize((chunks + kPage - 1) / kPage);
            if (!s.pages_.empty()) {
                own_last_page(s).chunks.resize(chunks - (s.pages_.size() - 1) * kPage);
                Chunk& c = own_last(s);
                const std::size_t left = n - (chunks - 1) * kChunk;
                c.items.resize(left);
                c.keys.resize(left);
            }
            s.size_ = n;
        } else {
            while (s.size_ < n) {
                Chunk& c = room_at_end(s);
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
        s->pages_.reserve((items.size() + kPage * kChunk - 1) / (kPage * kChunk));
        std::size_t at = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i % (kPage * kChunk) == 0) {
                s->pages_.push_back(std::make_shared<Page>());
                s->pages_.back()->chunks.reserve(
                    std::min(kPage, (items.size() - i + kChunk - 1) / kChunk));
            }
            if (i % kChunk == 0) {
                auto& chunks = s->pages_.back()->chunks;
                chunks.push_back(std::make_shared<Chunk>());
                const std::size_t n = std::min(kChunk, items.size() - i);
                chunks.back()->items.reserve(n);
                chunks.back()->keys.reserve(n);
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
            Chunk& c = *s->pages_.back()->chunks.back();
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
    // The chunk of `s` that takes the next message, made when the last one
    // is full (and a page for it when the last page is full too).
    static Chunk& room_at_end(Snapshot& s) {
        const bool full = s.size_ % kChunk == 0;
        if (full) {
            if (s.size_ % (kPage * kChunk) == 0) {
                s.pages_.push_back(std::make_shared<Page>());
                s.pages_.back()->chunks.reserve(kPage);
            }
            auto chunk = std::make_shared<Chunk>();
            chunk->items.reserve(kChunk);
            chunk->keys.reserve(kChunk);
            own_last_page(s).chunks.push_back(std::move(chunk));
        }
        return own_last(s);
    }
    // The last page of `s`, its chunk pointers copied first when another
    // version shares it.
    static Page& own_last_page(Snapshot& s) {
        std::shared_ptr<Page>& last = s.pages_.back();
        if (last.use_count() > 1) {
            auto copy = std::make_shared<Page>();
            copy->chunks.reserve(kPage);
            copy->chunks = last->chunks;
            last = std::move(copy);
        }
        return *last;
    }
    // The last chunk of `s`, copied first (with its page) when another
    // version shares it.
    static Chunk& own_last(Snapshot& s) {
        std::shared_ptr<Chunk>& last = own_last_page(s).chunks.back();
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
