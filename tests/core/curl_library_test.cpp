#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ordyn_velk/curl_library.hpp"
#include "ordyn_velk/platform.hpp"

namespace {

namespace platform = ordyn_velk::platform;

// The HTTP library is found by its name on this system and gives every
// function the program calls.
TEST(CurlLibrary, LoadsOnFirstUseWithEveryFunction) {
    const auto loaded = ordyn_velk::curl::load();
    ASSERT_TRUE(loaded) << loaded.error();
    const auto& f = ordyn_velk::curl::functions();
    EXPECT_NE(f.easy_init, nullptr);
    EXPECT_NE(f.url_set, nullptr);
    CURL* easy = ordyn_velk::curl::easy_init();
    ASSERT_NE(easy, nullptr);
    EXPECT_EQ(ordyn_velk::curl::easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:9/"), CURLE_OK);
    ordyn_velk::curl::easy_cleanup(easy);
}

// A library that is not there is one line naming it, not a crash.
TEST(CurlLibrary, AMissingLibraryIsOneLineNamingIt) {
    const auto missing = platform::load_system_library("libordyn-no-such-library.so.0");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("libordyn-no-such-library.so.0"), std::string::npos)
        << missing.error();
    EXPECT_EQ(missing.error().find('\n'), std::string::npos) << missing.error();
    EXPECT_EQ(platform::library_symbol(nullptr, "curl_easy_init"), nullptr);
}

using ordyn_velk::curl::LoadGate;
using namespace std::chrono_literals;

// A task that needs the network while the window draws its start-up frames
// loads the library only once the window lets the gate go.
TEST(CurlLoadGate, AnotherThreadLoadsOnlyAfterTheRelease) {
    LoadGate gate;
    gate.hold(LoadGate::Clock::now() + 1h);
    std::mutex m;
    std::vector<std::string> order;
    auto note = [&](std::string what) {
        std::lock_guard lock(m);
        order.push_back(std::move(what));
    };
    std::jthread task([&] {
        gate.pass();
        note("load");
    });
    // Time for the task to go past the gate if it were not held.
    std::this_thread::sleep_for(30ms);
    note("start-up frames drawn");
    gate.release();
    task.join();
    EXPECT_EQ(order, (std::vector<std::string>{"start-up frames drawn", "load"}));
}

// The gate keeps no one when it is open, on the thread that holds it
// (nothing else would let it go), after its time, or once let go. A gate
// that kept one would keep it the whole hold.
TEST(CurlLoadGate, PassesWithoutWaitingWhenNothingHoldsItBack) {
    struct Case {
        const char* name;
        bool held;
        bool on_holder;
        std::chrono::milliseconds time_left;
        bool released;
    };
    const Case cases[] = {
        {"never held", false, false, 0ms, false},
        {"on the holding thread", true, true, 5s, false},
        {"its time is over", true, false, -1ms, false},
        {"let go", true, false, 5s, true},
    };
    for (const Case& c : cases) {
        LoadGate gate;
        if (c.held) gate.hold(LoadGate::Clock::now() + c.time_left);
        if (c.released) gate.release();
        const auto start = LoadGate::Clock::now();
        if (c.on_holder) {
            gate.pass();
        } else {
            std::jthread([&] { gate.pass(); }).join();
        }
        EXPECT_LT(LoadGate::Clock::now() - start, 2500ms) << c.name;
    }
}

}  // namespace
