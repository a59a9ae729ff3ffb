// The memory a long transcript's load or departure frees goes back to the
// system once the arm is over, the load's parsing included.
#include <gtest/gtest.h>

#include <fmt/format.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "ordyn_velk/platform.hpp"
#include "worker_fixture.hpp"

namespace {

using namespace ordyn_gui;
using ordyn_testing::Reply;
namespace cmd = worker::cmd;

// Resident anonymous memory of this process, in bytes.
std::uint64_t resident_anonymous() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

#if defined(__GLIBC__)
std::uint64_t heap_in_use() {
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
#endif

Reply stored_messages(int count) {
    std::string body = R"({"messages":[)";
    for (int n = 0; n < count; ++n) {
        body += fmt::format(
            R"({}{{"id":"m{}","role":"{}","content":"Answer {}: there are **{}** open orders; )"
            R"(the oldest is `o-{}`.","created_at":"2025-05-12T09:00:00Z"}})",
            n == 0 ? "" : ",", n, n % 2 == 0 ? "user" : "assistant", n, 100 + n % 37, 800 + n);
    }
    body += "]}";
    return Reply::json(200, std::move(body));
}

TEST(TranscriptRelease, ALongChatOpenedOrLeftHandsItsFreedMemoryBack) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocator's figures are glibc's";
#else
    ordyn_testing::WorkerFixture w;
    w.velk.on("GET", "/chats/long/messages", stored_messages(100'000));
    w.velk.on("GET", "/chats/short/messages", stored_messages(3));

    struct Release {
        std::uint64_t in_use = 0;  // the heap in use when it ran
    };
    std::optional<Release> release;
    int releases = 0;
    w.worker.release_memory = [&] {
        ++releases;
        release = Release{heap_in_use()};
        ordyn_velk::platform::release_free_memory();
    };

    ordyn_velk::platform::release_free_memory();
    const std::uint64_t resident_before = resident_anonymous();
    const std::uint64_t in_use_before = heap_in_use();
    w.run(cmd::SwitchChat{"long"});
    ASSERT_EQ(w.state()->messages.size(), 100'000u);
    const std::uint64_t in_use_after = heap_in_use();
    ASSERT_EQ(releases, 1);
    // It ran once the load's parsed body was gone: what was in use then is
    // what the transcript holds now.
    EXPECT_LE(release->in_use, in_use_after + (8u << 20))
        << "in use at the release " << release->in_use << ", after the load " << in_use_after;
    // What is resident grew by about what the transcript holds, not by what
    // the load went through.
    const std::uint64_t grown_resident = resident_anonymous() - resident_before;
    const std::uint64_t grown_heap = in_use_after - in_use_before;
    EXPECT_LE(grown_resident, grown_heap * 13 / 10 + (8u << 20))
        << "resident grew " << grown_resident << ", the heap in use " << grown_heap;

    // A message more is not worth a release; leaving the long chat is.
    w.run(cmd::SwitchChat{"short"});
    EXPECT_EQ(releases, 2);
    EXPECT_LE(resident_anonymous(), resident_before + (8u << 20));
    w.run(cmd::LoadChats{});
    EXPECT_EQ(releases, 2);
#endif
}

}  // namespace
