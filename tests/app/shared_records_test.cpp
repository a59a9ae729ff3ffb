#include <gtest/gtest.h>

#include "model/shared_records.hpp"

namespace {

using namespace ordyn_gui::app;

TEST(SharedRecords, ScreenKeyOfPlainScreensIsTheirName) {
    const std::pair<Screen, const char*> cases[] = {
        {screen::Login{}, "Login"},
        {screen::VelkServers{}, "VelkServers"},
        {screen::Deployments{}, "Deployments"},
        {screen::ProviderKeys{}, "ProviderKeys"},
        {screen::Agents{}, "Agents"},
        {screen::Chat{}, "Chat"},
    };
    for (const auto& [s, key] : cases)
        EXPECT_EQ(screen_key(s), key);
}

TEST(SharedRecords, ScreenKeysAreEqualExactlyWhenScreensAre) {
    const Screen screens[] = {
        screen::AccountStatus{"Pending", "Wait", std::nullopt},
        screen::AccountStatus{"Pending", "Wait", "a@b.c"},
        screen::AccountStatus{"Pending", "Wait", ""},
        screen::AccountStatus{"Pending", "Wait\"", std::nullopt},
        screen::AccountStatus{"Pending\", message: \"Wait", "", std::nullopt},
        screen::AccountStatus{"Pending", "Wa\nit", std::nullopt},
        screen::AccountStatus{"Pending", "Wa\\nit", std::nullopt},
        screen::Login{},
    };
    for (const Screen& a : screens) {
        for (const Screen& b : screens) {
            EXPECT_EQ(screen_key(a) == screen_key(b), a == b)
                << screen_key(a) << " vs " << screen_key(b);
        }
    }
    EXPECT_EQ(screen_key(screen::AccountStatus{"T", "M", std::nullopt}),
              screen_key(screen::AccountStatus{"T", "M", std::nullopt}));
}

}  // namespace
