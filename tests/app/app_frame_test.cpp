/*
 * Drives App::update on the headless harness, one frame per ui.frame() call, and checks what a
 * frame does with shared state, toasts, the background draw list and link opening. Events are
 * pushed into the shared state under its lock before a frame, and the frame is expected to consume
 * them. Links go either to the Opened recorder or, with the launcher hook cleared, to real
 * programs found on PATH.
 */
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "components/layout.hpp"
#include "fixtures.hpp"
#include "ordyn_velk/platform.hpp"
#include "ordyn_velk/release_check.hpp"

namespace {

using namespace ordyn_gui::app;
namespace ev = ordyn_gui::worker::ev;
class AppFrame : public app_tests::AppFrameTest {};

// Every link the program would hand to the system, instead of opening it.
class Opened {
  public:
    Opened() {
        // The last argv element is taken as the address, so each opened link adds one entry to
        // urls.
        ordyn_velk::platform::set_launcher_for_tests([this](const std::vector<std::string>& argv) {
            urls.push_back(argv.back());
            return true;
        });
    }
    // Clears the hook again so later tests do not keep writing into this destroyed object.
    ~Opened() { ordyn_velk::platform::set_launcher_for_tests(nullptr); }
    std::vector<std::string> urls;
};

TEST_F(AppFrame, EachFrameAppliesEventsAndPaintsTheBackground) {
    auto app = make_app();
    int background_vertices = 0;
    ui.set_draw([&] {
        app->update();
        background_vertices = ImGui::GetBackgroundDrawList()->VtxBuffer.Size;
    });
    // Both events wait in the shared queue until the next update applies them.
    push_ui_event(*expect_lock(app->shared), ev::Notice{"Created agent: Helper"});
    push_ui_event(*expect_lock(app->shared), ev::ModelsLoaded{{"m1"}});
    ui.frame();
    // Over 1000 vertices shows the background was painted during update, not just a clear.
    EXPECT_GT(background_vertices, 1000);
    EXPECT_TRUE(expect_lock(app->shared)->events.empty());
    EXPECT_EQ(expect_lock(app->shared)->models, std::vector<std::string>{"m1"});
    ASSERT_EQ(app->toasts.size(), 1u);
    EXPECT_EQ(app->toasts[0].message, "Created agent: Helper");

    // A second ModelsLoaded replaces the list (m2 alone, not m1 and m2).
    push_ui_event(*expect_lock(app->shared), ev::ModelsLoaded{{"m2"}});
    ui.frame();
    EXPECT_EQ(expect_lock(app->shared)->models, std::vector<std::string>{"m2"});
}

// A link whose opener starts but fails is told like a missing opener, once
// the opener has exited; the frames meanwhile go on.
TEST_F(AppFrame, ALinkTheOpenerFailedOnIsToldWithItsAddress) {
    // Without the hook the real launcher runs, which finds the scripts below through PATH.
    ordyn_velk::platform::set_launcher_for_tests(nullptr);
    ordyn_testing::TempDir bin;
    for (const char* name : {"xdg-open", "open"}) {
        // Both names get a script that exits with status 4, so whichever opener this platform uses
        // fails the same way.
        const auto path = bin.write(name, "#!/bin/sh\nexit 4\n");
        // owner_all includes execute permission; without it the launcher could not run the script.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ordyn_testing::ScopedEnv path("PATH", bin.path().string());
    auto app = make_app();
    ui.set_draw([&] { app->update(); });
    ui.frame();
    ordyn_gui::components::queue_link("https://docs.example.com/start");
    // The opener's exit is noticed during later frames, so frames keep being drawn until the toast
    // appears, with 30 s as the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (app->toasts.empty() && std::chrono::steady_clock::now() < deadline)
        ui.frame();
    ASSERT_EQ(app->toasts.size(), 1u);
    EXPECT_EQ(app->toasts[0].kind, ToastKind::Warning);
    const std::string& told = app->toasts[0].message;
    EXPECT_TRUE(told.starts_with("The browser could not be opened (")) << told;
    EXPECT_NE(told.find("exited with status 4). Open https://docs.example.com/start yourself."),
              std::string::npos)
        << told;
    // The link is no longer tracked once its opener's failure has been told.
    EXPECT_TRUE(app->opening_links.empty());
}

TEST_F(AppFrame, UpdateBannerDownloadsOnEveryClickAndDismissHidesIt) {
    ordyn_testing::ScopedEnv base("ORDYN_RELEASE_BASE_URL", "https://releases.example");
    Opened opened;
    auto app = make_app();
    ui.set_draw([&] { app->update(); });
    ui.frame();
    EXPECT_FALSE(ui.find("Download"));  // no notice, no banner

    expect_lock(app->shared)->update_available = UpdateNotice{"0.24.1", "0.25.0-rc1", true};
    ui.frame();
    ASSERT_TRUE(ui.click("Download"));
    ASSERT_TRUE(ui.click("Download"));
    // Built the same way the banner builds it: the base URL from the environment, the channel
    // path, then the OS and architecture names, ending in .app.zip.
    const std::string url = std::string("https://releases.example/") +
                            std::string(ordyn_velk::release_check::kChannelPath) +
                            "/latest/ordyn-velk-gui-" +
                            std::string(ordyn_velk::platform::os_name()) + "-" +
                            std::string(ordyn_velk::platform::arch_name()) + ".app.zip";
    EXPECT_EQ(opened.urls, (std::vector<std::string>{url, url}));
    EXPECT_TRUE(ui.find("Dismiss"));  // Download leaves the banner up

    ASSERT_TRUE(ui.click("Dismiss"));
    ui.frame();
    EXPECT_FALSE(ui.find("Dismiss"));
    auto s = expect_lock(app->shared);
    EXPECT_TRUE(s->update_dismissed);
    // Dismissing only hides the banner; the notice itself stays in the shared state.
    EXPECT_TRUE(s->update_available.has_value());
}

}  // namespace
