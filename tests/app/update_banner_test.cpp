/*
 * Tests the update banner's label, the download address built from this build's operating system
 * and architecture names, and dismissal. Dismissing sets update_dismissed but leaves
 * update_available in place.
 */
#include <gtest/gtest.h>

#include "app/update_banner.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/release_check.hpp"

namespace {

using namespace ordyn_gui::app;

TEST(UpdateBanner, LabelShowsTheVersionsAsGiven) {
    // Both versions appear as given with a "v" prefix, pre-release suffix included.
    EXPECT_EQ(update_banner_label({"0.24.1", "0.25.0-beta.2", true}),
              "Update available: ordyn-velk-gui v0.24.1 -> v0.25.0-beta.2");
}

TEST(UpdateBanner, DownloadAddressNamesThisBuildsSystem) {
    const std::string expected =
        std::string("https://releases.example/releases/ordyn-velk/gui/latest/") +
        "ordyn-velk-gui-" + std::string(ordyn_velk::platform::os_name()) + "-" +
        std::string(ordyn_velk::platform::arch_name()) + ".app.zip";
    EXPECT_EQ(ordyn_velk::release_check::download_url("https://releases.example"), expected);
}

TEST(UpdateBanner, DismissKeepsTheNoticeButHidesTheBanner) {
    SharedHandle shared = make_shared_state();
    expect_lock(shared)->update_available = UpdateNotice{"0.24.1", "0.25.0", true};
    dismiss_update(shared);
    auto s = expect_lock(shared);
    EXPECT_TRUE(s->update_dismissed);
    EXPECT_TRUE(s->update_available.has_value());
}

}  // namespace
