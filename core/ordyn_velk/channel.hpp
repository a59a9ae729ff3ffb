#pragma once
// Channels between background tasks and the GUI thread.
//
// `channel<T>()` is unbounded, `bounded_channel<T>(n)` makes senders wait
// while n items are queued. Senders may be copied; when the last one is gone
// the receiver drains what is left and then sees the channel closed. When the
// receiver is gone every send fails at once, and an optional close callback
// runs so a producer blocked elsewhere (a network transfer) can be woken.
// Every wait takes a stop token and/or a deadline.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace ordyn_velk {

namespace detail {
template <class T>
struct ChannelState {
    std::mutex mutex;
    std::condition_variable_any readable;
    std::condition_variable_any writable;
    std::deque<T> queue;
    std::size_t capacity = 0;  // 0: unbounded
    std::size_t senders = 1;
    bool receiver_alive = true;
    std::function<void()> on_receiver_closed;
};
}  // namespace detail

enum class RecvStatus { Value, Timeout, Closed, Stopped };

template <class T>
class Sender {
  public:
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
    Sender(const Sender& o) : s_(o.s_) {
        if (s_) {
            std::lock_guard lock(s_->mutex);
            ++s_->senders;
        }
    }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() { release(); }

    // Queues a value; waits for room on a bounded channel. False when the
    // receiver is gone or the stop token fired first.
    bool send(T value, std::stop_token stop = {}) {
        if (!s_) return false;
        std::unique_lock lock = room(stop);
        if (!lock) return false;
        s_->queue.push_back(std::move(value));
        lock.unlock();
        s_->readable.notify_one();
        return true;
    }

    // Queues every value at once, in order: one hand-over for many. On a
    // bounded channel it waits until there is room for one more, then takes
    // them all, so the queue holds at most the capacity plus one batch.
    // False when the receiver is gone or the stop token fired first.
    template <class Batch>
    bool send_all(Batch&& values, std::stop_token stop = {}) {
        if (!s_) return false;
        if (std::begin(values) == std::end(values)) return !is_closed();
        std::unique_lock lock = room(stop);
        if (!lock) return false;
        for (auto& value : values)
            s_->queue.push_back(std::move(value));
        lock.unlock();
        s_->readable.notify_one();
        return true;
    }

    // Queues a value only when there is room now.
    bool try_send(T value) {
        if (!s_) return false;
        std::unique_lock lock(s_->mutex);
        if (!s_->receiver_alive) return false;
        if (s_->capacity > 0 && s_->queue.size() >= s_->capacity) return false;
        s_->queue.push_back(std::move(value));
        lock.unlock();
        s_->readable.notify_one();
        return true;
    }

    bool is_closed() const {
        if (!s_) return true;
        std::lock_guard lock(s_->mutex);
        return !s_->receiver_alive;
    }

    // Runs (on the receiver's thread) when the receiver is dropped; runs at
    // once when it is already gone.
    void set_close_callback(std::function<void()> fn) {
        if (!s_) return;
        std::unique_lock lock(s_->mutex);
        if (!s_->receiver_alive) {
            lock.unlock();
            if (fn) fn();
            return;
        }
        s_->on_receiver_closed = std::move(fn);
    }

  private:
    // The channel's lock once there is room for one more value (at once on
    // an unbounded channel); no lock when the receiver is gone or the stop
    // token fired first.
    std::unique_lock<std::mutex> room(const std::stop_token& stop) {
        std::unique_lock lock(s_->mutex);
        if (s_->capacity > 0) {
            s_->writable.wait(
                lock, stop, [&] { return !s_->receiver_alive || s_->queue.size() < s_->capacity; });
            if (stop.stop_requested() && s_->receiver_alive && s_->queue.size() >= s_->capacity) {
                return {};
            }
        }
        if (!s_->receiver_alive) return {};
        return lock;
    }

    void release() {
        if (!s_) return;
        {
            std::lock_guard lock(s_->mutex);
            --s_->senders;
        }
        s_->readable.notify_all();
        s_.reset();
    }
    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
class Receiver {
  public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : s_(std::move(s)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            close();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    ~Receiver() { close(); }

    // Waits for the next value; nothing once every sender is gone (after the
    // queue drained) or the stop token fired.
    std::optional<T> recv(std::stop_token stop = {}) {
        std::optional<T> out;
        wait(out, stop, nullptr);
        return out;
    }

    std::optional<T> try_recv() {
        if (!s_) return std::nullopt;
        std::unique_lock lock(s_->mutex);
        if (s_->queue.empty()) return std::nullopt;
        return pop(lock);
    }

    template <class Clock, class Dur>
    RecvStatus recv_until(std::optional<T>& out, std::chrono::time_point<Clock, Dur> deadline,
                          std::stop_token stop = {}) {
        const auto d = std::chrono::time_point_cast<std::chrono::steady_clock::duration>(
            std::chrono::steady_clock::now() + (deadline - Clock::now()));
        return wait(out, stop, &d);
    }

    template <class Rep, class Period>
    RecvStatus recv_for(std::optional<T>& out, std::chrono::duration<Rep, Period> timeout,
                        std::stop_token stop = {}) {
        const auto d = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
        return wait(out, stop, &d);
    }

    // Takes everything queued now without waiting.
    std::deque<T> drain() {
        std::deque<T> out;
        if (!s_) return out;
        {
            std::lock_guard lock(s_->mutex);
            out.swap(s_->queue);
        }
        s_->writable.notify_all();
        return out;
    }

    bool senders_gone() const {
        if (!s_) return true;
        std::lock_guard lock(s_->mutex);
        return s_->senders == 0;
    }

  private:
    RecvStatus wait(std::optional<T>& out, std::stop_token stop,
                    const std::chrono::steady_clock::time_point* deadline) {
        out.reset();
        if (!s_) return RecvStatus::Closed;
        std::unique_lock lock(s_->mutex);
        auto ready = [&] { return !s_->queue.empty() || s_->senders == 0; };
        bool ok;
        if (deadline) {
            ok = s_->readable.wait_until(lock, stop, *deadline, ready);
        } else {
            ok = s_->readable.wait(lock, stop, ready);
        }
        if (!s_->queue.empty()) {
            out = pop(lock);
            return RecvStatus::Value;
        }
        if (s_->senders == 0) return RecvStatus::Closed;
        if (stop.stop_requested()) return RecvStatus::Stopped;
        (void)ok;
        return RecvStatus::Timeout;
    }

    std::optional<T> pop(std::unique_lock<std::mutex>& lock) {
        std::optional<T> v(std::move(s_->queue.front()));
        s_->queue.pop_front();
        lock.unlock();
        s_->writable.notify_one();
        return v;
    }

    void close() {
        if (!s_) return;
        std::function<void()> cb;
        {
            std::lock_guard lock(s_->mutex);
            s_->receiver_alive = false;
            s_->queue.clear();
            cb = std::move(s_->on_receiver_closed);
        }
        s_->writable.notify_all();
        if (cb) cb();
        s_.reset();
    }

    std::shared_ptr<detail::ChannelState<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto s = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(std::size_t capacity) {
    auto s = std::make_shared<detail::ChannelState<T>>();
    s->capacity = capacity == 0 ? 1 : capacity;
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace ordyn_velk
