/*
 * Tests for the ordyn_velk channel pair types: the sender, which can be copied, and the receiver,
 * created by channel or bounded_channel. They cover FIFO delivery and closing once every sender is
 * gone. They also check that sends fail and the close callback runs when the receiver is dropped.
 * The rest cover how a bounded channel's capacity works with try_send and a blocking send, and how
 * stop tokens end a blocking send or receive. recv_for reports Timeout, Closed or Stopped, while
 * recv reports closing as nullopt.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ordyn_velk/channel.hpp"

using namespace ordyn_velk;
using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderAndClosesWhenSendersAreGone) {
    auto [tx, rx] = channel<int>();
    {
        // A copy is a second sender. Dropping it at the end of the block does not close the
        // channel, because tx is still alive.
        auto tx2 = tx;
        EXPECT_TRUE(tx.send(1));
        EXPECT_TRUE(tx2.send(2));
    }
    EXPECT_EQ(rx.recv(), 1);
    EXPECT_EQ(rx.recv(), 2);
    std::optional<int> v;
    EXPECT_EQ(rx.recv_for(v, 1ms), RecvStatus::Timeout);
    { auto gone = std::move(tx); }
    EXPECT_EQ(rx.recv(), std::nullopt);
    EXPECT_EQ(rx.recv_for(v, 1ms), RecvStatus::Closed);
}

TEST(Channel, SendFailsAndCallbackRunsWhenReceiverIsDropped) {
    auto [tx, rx] = bounded_channel<int>(1);
    std::atomic<int> closed{0};
    tx.set_close_callback([&] { ++closed; });
    EXPECT_TRUE(tx.send(1));
    // Capacity 1 is already taken by the first value, so this send blocks until dropping rx wakes
    // it with false. The sleep gives it time to reach the wait first.
    std::jthread blocked([&, tx2 = tx]() mutable { EXPECT_FALSE(tx2.send(2)); });
    std::this_thread::sleep_for(5ms);
    { auto gone = std::move(rx); }
    blocked.join();
    EXPECT_EQ(closed.load(), 1);
    EXPECT_FALSE(tx.send(3));
    EXPECT_TRUE(tx.is_closed());
}

TEST(Channel, BoundedSenderWaitsForRoomAndHonoursStop) {
    auto [tx, rx] = bounded_channel<int>(2);
    EXPECT_TRUE(tx.try_send(1));
    EXPECT_TRUE(tx.try_send(2));
    EXPECT_FALSE(tx.try_send(3));
    std::stop_source stop;
    std::jthread waiter([&, tx2 = tx]() mutable { EXPECT_FALSE(tx2.send(3, stop.get_token())); });
    stop.request_stop();
    waiter.join();
    EXPECT_EQ(rx.recv(), 1);
    EXPECT_TRUE(tx.send(4));
    EXPECT_EQ(rx.drain().size(), 2u);
}

TEST(Channel, ReceiveStopsOnToken) {
    auto [tx, rx] = channel<int>();
    std::stop_source stop;
    stop.request_stop();
    std::optional<int> v;
    EXPECT_EQ(rx.recv_for(v, 10s, stop.get_token()), RecvStatus::Stopped);
}
