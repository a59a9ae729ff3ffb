#include <gtest/gtest.h>

#include <string>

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

}  // namespace
