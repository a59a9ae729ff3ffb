// The chat "Pictures" of the fake velk server drawn by the whole window on
// the headless harness, with the real loader: nothing is requested before a
// click, a click requests exactly that address, every bad picture ends in
// its one-line reason, a remembered host is written to the settings file and
// loads without a click at the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/gui_settings.hpp"
#include "app/picture_loader.hpp"
#include "components/chat/picture_store.hpp"
#include "fake_velk/fake_velk.hpp"
#include "fake_velk/pictures.hpp"
#include "frame_fixture.hpp"
#include "ordyn_velk/http_request.hpp"

namespace {

using namespace std::chrono_literals;
using namespace ordyn_gui;
namespace chat = ordyn_gui::components::chat;
namespace fv = ordyn_testing::fake_velk;

// The pictures of the reply, in order.
enum Pic {
    Sunrise,
    Harbour,
    Beacon,
    Panorama,
    Tower,
    Huge,
    Bomb,
    SmallBomb,
    Notes,
    Missing,
    Slow,
    ToLocal,
    ToDecimal,
    TwoHops,
    TooManyHops,
    ToFile
};

class PictureFrame : public frame_tests::FrameTestBase {
  protected:
    PictureFrame() { ui.set_display_size({1280, 3600}); }

    void show_pictures_chat() {
        {
            auto s = state();
            s->chat_id = fv::kPicturesChatId;
            s->messages = {app::ChatMessage{.content = "Show me the pictures.",
                                            .role = app::MessageRole::User},
                           app::ChatMessage{.content = fv::pictures_reply(velk.base_url()),
                                            .role = app::MessageRole::Assistant}};
        }
        show(app::screen::Chat{});
    }

    std::vector<std::string> picture_requests() const {
        std::vector<std::string> out;
        const auto log = velk.requests_json();
        for (const auto& r : log["requests"]) {
            const std::string path = r["path"];
            if (path.rfind(fv::kPicturesPath, 0) == 0) out.push_back(path);
        }
        return out;
    }

    // Frames until `done` holds, for ten seconds at most.
    template <class Pred>
    bool frames_until(Pred done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            ui.frame();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    std::optional<ImRect> picture(int k) const {
        return ui.rect("md_image/1/" + std::to_string(k));
    }
    bool loaded(int k) const {
        const auto r = picture(k);
        return r && r->GetHeight() != chat::kPicturePlaceholderHeight;
    }
    std::string reason(int k) const {
        const auto item = ui.find("md_picture_reason/1/" + std::to_string(k));
        return item ? item->label : "";
    }

    fv::FakeVelk velk{fv::Options{.approve_after = 0ms, .pace = 0ms}};
};

TEST_F(PictureFrame, NothingIsRequestedBeforeAClickAndAClickRequestsThatAddress) {
    show_pictures_chat();
    ui.frames(10);
    ASSERT_TRUE(ui.find(chat::picture_load_id(1, Sunrise)));
    EXPECT_TRUE(picture_requests().empty());

    ASSERT_TRUE(ui.click(chat::picture_load_id(1, Sunrise)));
    ASSERT_TRUE(frames_until([&] { return loaded(Sunrise); }));
    EXPECT_EQ(picture_requests(), std::vector<std::string>{"/pictures/sunrise.png"});
    EXPECT_EQ(picture(Sunrise)->GetWidth(), 320.0f);
    EXPECT_EQ(picture(Sunrise)->GetHeight(), 180.0f);
    // The others still wait for their click.
    EXPECT_TRUE(ui.find(chat::picture_load_id(1, Harbour)));
}

TEST_F(PictureFrame, EveryBadPictureEndsInItsReasonAndARememberedHostLoadsAtTheNextStart) {
    show_pictures_chat();
    ASSERT_TRUE(ui.click(chat::picture_always_id(1, Sunrise)));
    const std::map<int, std::string> reasons = {
        {Huge, "larger than 10 MiB"},
        {Bomb, "larger than 40 megapixels"},
        {SmallBomb, "larger than 256 MiB when decoded"},
        // A remembered site cannot send the app to another service here.
        {ToLocal, "redirected to a local or private address"},
        {ToDecimal, "redirected to a local or private address"},
        {Notes, "not a picture"},
        {Missing, "server answered 404"},
        {TooManyHops, "too many redirects"},
        {ToFile, "redirected to an address that is not allowed"},
    };
    auto settled = [&](int k) { return loaded(k) || !reason(k).empty(); };
    ASSERT_TRUE(frames_until([&] {
        for (int k = Sunrise; k <= ToFile; ++k)
            if (k != Slow && !settled(k)) return false;
        return true;
    }));
    // The slow one keeps its placeholder's size while it loads.
    EXPECT_FALSE(loaded(Slow));
    EXPECT_TRUE(reason(Slow).empty());
    EXPECT_FALSE(ui.find(chat::picture_load_id(1, Slow)));
    ordyn_velk::http::Request release{
        "POST", velk.base_url() + "/__fake/release-pictures", {}, "{}"};
    release.headers.emplace_back("Content-Type", "application/json");
    ASSERT_TRUE(ordyn_velk::http::perform(release, {}));
    ASSERT_TRUE(frames_until([&] { return loaded(Slow); }));

    for (const auto& [k, why] : reasons)
        EXPECT_EQ(reason(k), why) << k;
    for (int k : {Sunrise, Harbour, Beacon, Panorama, Tower, Slow, TwoHops})
        EXPECT_TRUE(loaded(k)) << k;
    // Wider than the bubble: its width; taller than allowed: that height.
    const float bubble = picture(Panorama)->GetWidth();
    EXPECT_LT(bubble, 1600.0f);
    EXPECT_NEAR(picture(Panorama)->GetHeight(), 200.0f * bubble / 1600.0f, 1.0f);
    EXPECT_EQ(picture(Tower)->GetHeight(), chat::kPictureMaxHeight);
    EXPECT_LT(picture(Tower)->GetWidth(), 120.0f);
    EXPECT_EQ(picture(TwoHops)->GetWidth(), 240.0f);

    // The host is in the settings file, beside the other settings.
    const auto settings = app::load_gui_settings();
    // The site is the host and the port: the fake's, not the whole machine.
    const std::string site = velk.base_url().substr(std::string("http://").size());
    EXPECT_EQ(settings.picture_hosts, std::vector<std::string>{site});

    // Started again, the window loads the host's pictures without a click.
    app.reset();
    const std::size_t before = picture_requests().size();
    app::AppOptions options;
    options.gpu_textures = false;
    options.install_fonts = false;
    options.start_worker = [](worker::CommandReceiver, app::SharedHandle) {};
    options.start_release_check = [](app::SharedHandle) {};
    app = std::make_unique<app::App>(app::CreationContext{}, options);
    show_pictures_chat();
    ASSERT_TRUE(frames_until([&] { return loaded(Sunrise) && loaded(Harbour); }));
    EXPECT_GT(picture_requests().size(), before);
}

TEST_F(PictureFrame, TheSettingsPanelListsRememberedHostsAndRemovesThem) {
    app->transcript_layout_cache.pictures().set_remembered_hosts({"pics.example", "example.org"});
    app->settings_open = true;
    show_pictures_chat();
    ASSERT_TRUE(ui.find("settings_picture_host/pics.example"));
    ASSERT_TRUE(ui.click("settings_forget_picture_host/pics.example"));
    ui.frames(2);
    EXPECT_FALSE(ui.find("settings_picture_host/pics.example"));
    EXPECT_TRUE(ui.find("settings_picture_host/example.org"));
    EXPECT_EQ(app::load_gui_settings().picture_hosts, std::vector<std::string>{"example.org"});
}

// Closing the window stops the loader's tasks and waits for none: a decode
// cannot be interrupted inside the decoder, and must not hold up the exit.
TEST(PictureLoader, ClosingWaitsForNoDecode) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::promise<void> started;
    };
    auto gate = std::make_shared<Gate>();
    app::PictureLoaderOptions options;
    options.run = [gate](const app::PictureJob& job, std::stop_token) {
        gate->started.set_value();
        // A decode that never looks at its stop, held until the test lets
        // it go (ten seconds at most).
        std::unique_lock lock(gate->mutex);
        gate->opened.wait_for(lock, 10s, [&] { return gate->open; });
        return app::PictureAnswer{job.url, nullptr, "done"};
    };
    auto loader = std::make_unique<app::PictureLoader>(options);
    auto started = gate->started.get_future();
    loader->load("https://pics.example/a.png");
    (void)loader->take_answers();
    ASSERT_EQ(started.wait_for(10s), std::future_status::ready);
    const auto asked = std::chrono::steady_clock::now();
    loader.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
}

}  // namespace
