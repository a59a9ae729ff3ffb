// Pictures from web addresses in a reply, on the headless harness: nothing
// is asked for before the user's word, a click asks for exactly that
// address, a remembered host loads without a click, a loaded picture takes
// its size within the bubble, and the memory cap drops (and frees) what was
// drawn longest ago.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/chat/markdown.hpp"
#include "components/chat/mermaid.hpp"
#include "components/chat/picture_store.hpp"
#include "imgui_harness.hpp"

namespace {

using namespace ordyn_gui::components::chat;
using ordyn_testing::ImGuiHarness;

const std::string kCat = "https://pics.example/cat.png";
const std::string kDog = "https://pics.example/dog.png?d=secret";
const std::string kOther = "https://other.example/x.png";

std::shared_ptr<const ordyn_gui::assets::RgbaImage> image(int w, int h) {
    auto img = std::make_shared<ordyn_gui::assets::RgbaImage>();
    img->width = w;
    img->height = h;
    img->pixels.assign(static_cast<std::size_t>(w) * h * 4, 0x80);
    return img;
}

// Counts the textures alive, to see them freed.
struct CountedTexture final : PictureTexture {
    explicit CountedTexture(int& live) : live_(live) { ++live_; }
    ~CountedTexture() override { --live_; }
    ImTextureID id() const override { return reinterpret_cast<ImTextureID>(std::uintptr_t{1}); }
    int& live_;
};

class WebPictures : public ::testing::Test {
  protected:
    WebPictures() : renderer(options()), cache(&renderer) {
        cache.upload_textures = false;
        ui.set_draw([this] {
            for (std::size_t i = 0; i < replies.size(); ++i)
                render_markdown(cache, cache.prepared(replies[i]), i, width);
        });
    }
    static MermaidOptions options() {
        MermaidOptions o;
        o.runner = [](auto&&...) { return std::optional<int>(); };
        return o;
    }
    PictureStore& store() { return cache.pictures(); }
    ImVec2 size_of(const std::string& id) {
        const auto r = ui.rect(id);
        return r ? ImVec2(r->GetWidth(), r->GetHeight()) : ImVec2(-1, -1);
    }

    ImGuiHarness ui{ImGuiHarness::Options{.display_size = {1280, 2400}}};
    MermaidRenderer renderer;
    MarkdownCache cache;
    std::vector<std::string> replies;
    float width = 500;
};

TEST_F(WebPictures, NothingIsAskedForUntilTheUserSaysAndThenExactlyThatAddress) {
    replies = {"Look:\n\n![A cat](" + kCat + ")\n\n![A dog](" + kDog + ")\n"};
    ui.frames(5);
    EXPECT_TRUE(store().take_requests().empty());
    // A placeholder of its own size class, with what can be done.
    EXPECT_EQ(size_of("md_image/0/0").y, kPicturePlaceholderHeight);
    ASSERT_TRUE(ui.find(picture_load_id(0, 0)));
    EXPECT_EQ(ui.find(picture_load_id(0, 0))->label, "Load picture");
    EXPECT_EQ(ui.find(picture_always_id(0, 1))->label, "Always load from pics.example");

    ASSERT_TRUE(ui.click(picture_load_id(0, 1)));
    ui.frames(3);
    EXPECT_EQ(store().take_requests(), std::vector<std::string>{kDog});
    // Asked once; the answer is awaited, not asked again.
    ui.frames(3);
    EXPECT_TRUE(store().take_requests().empty());
    EXPECT_FALSE(ui.find(picture_load_id(0, 1)));
}

// An address that names no scheme is https, as a link's is; what "Always
// load from" remembers is the host and its port, and an entry remembered
// before ports were kept covers its host on the default port only.
TEST_F(WebPictures, AnAddressWithoutASchemeIsHttpsAndASiteIsItsHostAndPort) {
    replies = {
        "![A](pics.example/a.png)\n\n![B](http://127.0.0.1:8080/b.png)\n\n"
        "![C](http://127.0.0.1:9090/c.png)\n\n![D](http://127.0.0.1/d.png)\n"};
    ui.frames(2);
    ASSERT_TRUE(ui.find(picture_load_id(0, 0)));
    EXPECT_EQ(ui.find(picture_always_id(0, 0))->label, "Always load from pics.example");
    EXPECT_EQ(ui.find(picture_always_id(0, 1))->label, "Always load from 127.0.0.1:8080");
    ASSERT_TRUE(ui.click(picture_load_id(0, 0)));
    ui.frames(2);
    EXPECT_EQ(store().take_requests(), std::vector<std::string>{"https://pics.example/a.png"});

    ASSERT_TRUE(ui.click(picture_always_id(0, 1)));
    ui.frames(2);
    EXPECT_EQ(store().remembered_hosts(), std::set<std::string>{"127.0.0.1:8080"});
    EXPECT_EQ(store().take_requests(), std::vector<std::string>{"http://127.0.0.1:8080/b.png"});
    EXPECT_TRUE(ui.find(picture_load_id(0, 2)));
    EXPECT_TRUE(ui.find(picture_load_id(0, 3)));

    MarkdownCache old(&renderer);
    old.upload_textures = false;
    old.pictures().set_remembered_hosts({"127.0.0.1"});
    ui.frame([&] { render_markdown(old, replies[0], 0, 500); });
    EXPECT_EQ(old.pictures().take_requests(), std::vector<std::string>{"http://127.0.0.1/d.png"});
}

TEST_F(WebPictures, ARememberedHostLoadsWithoutAClickAndOthersStillAsk) {
    replies = {"![A cat](" + kCat + ")", "![A dog](" + kDog + ")\n\n![X](" + kOther + ")"};
    ui.frames(2);
    ASSERT_TRUE(ui.click(picture_always_id(0, 0)));
    ui.frames(2);
    EXPECT_TRUE(store().take_hosts_changed());
    EXPECT_EQ(store().remembered_hosts(), std::set<std::string>{"pics.example"});
    // The one clicked and the other of the same host; not the other host's.
    auto asked = store().take_requests();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{kCat, kDog}));

    // A store that starts with the host remembered (the settings file) asks
    // as soon as the picture is drawn; forgetting the host stops that.
    MarkdownCache fresh(&renderer);
    fresh.upload_textures = false;
    fresh.pictures().set_remembered_hosts({"pics.example"});
    ui.frame([&] { render_markdown(fresh, replies[0], 0, 500); });
    EXPECT_EQ(fresh.pictures().take_requests(), std::vector<std::string>{kCat});
    fresh.pictures().forget_host("pics.example");
    EXPECT_TRUE(fresh.pictures().take_hosts_changed());
    ui.frame([&] { render_markdown(fresh, replies[1], 1, 500); });
    EXPECT_TRUE(fresh.pictures().take_requests().empty());
}

TEST_F(WebPictures, ALoadedPictureTakesItsSizeWithinTheBubble) {
    struct Case {
        int w, h;
        ImVec2 shown;
    };
    const Case cases[] = {
        {200, 100, {200, 100}},   // fits: as it is
        {2000, 500, {500, 125}},  // wider than the bubble: its width
        {200, 2000, {40, 400}},   // taller than allowed: that height
        {1, 1, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const ImVec2 s = picture_display_size(c.w, c.h, 500);
        EXPECT_EQ(s.x, c.shown.x);
        EXPECT_EQ(s.y, c.shown.y);
    }

    // Through the layout: the placeholder's size while it loads, then the
    // picture's, and the text after it moves down by the difference.
    replies = {"![Tall](" + kCat + ")\n\nafter"};
    ui.frames(2);
    ASSERT_TRUE(ui.click(picture_load_id(0, 0)));
    ui.frame();
    ASSERT_EQ(store().take_requests().size(), 1u);
    ui.frame();
    EXPECT_EQ(size_of("md_image/0/0").y, kPicturePlaceholderHeight);
    const float placeholder_reply = cache.layout(cache.prepared(replies[0]), 0, 500).size.y;
    store().deliver(kCat, image(300, 1200));
    ui.frames(2);
    EXPECT_EQ(size_of("md_image/0/0").x, 100.0f);
    EXPECT_EQ(size_of("md_image/0/0").y, kPictureMaxHeight);
    EXPECT_FLOAT_EQ(cache.layout(cache.prepared(replies[0]), 0, 500).size.y,
                    placeholder_reply + kPictureMaxHeight - kPicturePlaceholderHeight);
}

TEST_F(WebPictures, AFailureShowsItsReasonAndRetryAsksAgain) {
    replies = {"![Cat](" + kCat + ")"};
    ui.frames(2);
    ASSERT_TRUE(ui.click(picture_load_id(0, 0)));
    ui.frame();
    ASSERT_EQ(store().take_requests().size(), 1u);
    store().fail(kCat, "larger than 10 MiB");
    ui.frames(2);
    ASSERT_TRUE(ui.find("md_picture_reason/0/0"));
    EXPECT_EQ(ui.find("md_picture_reason/0/0")->label, "larger than 10 MiB");
    // A failure is not retried on its own.
    EXPECT_TRUE(store().take_requests().empty());
    ASSERT_TRUE(ui.click(picture_retry_id(0, 0)));
    ui.frame();
    EXPECT_EQ(store().take_requests(), std::vector<std::string>{kCat});
    EXPECT_FALSE(ui.find("md_picture_reason/0/0"));
    // An answer that is no picture at all fails too.
    store().deliver(kCat, image(0, 0));
    ui.frames(2);
    EXPECT_EQ(ui.find("md_picture_reason/0/0")->label, "damaged picture");
}

TEST_F(WebPictures, PastTheMemoryCapThePictureDrawnLongestAgoGoesWithItsTexture) {
    int live = 0;
    store().set_upload([&](const ordyn_gui::assets::RgbaImage&) {
        return std::make_unique<CountedTexture>(live);
    });
    const std::string urls[] = {"https://a.example/1.png", "https://a.example/2.png",
                                "https://a.example/3.png"};
    // Room for two pictures of 100 x 100.
    store().set_memory_cap(2 * 100 * 100 * 4);
    store().set_remembered_hosts({"a.example"});
    replies = {"![1](" + urls[0] + ")", "![2](" + urls[1] + ")", "![3](" + urls[2] + ")"};
    ui.frame();
    ASSERT_EQ(store().take_requests().size(), 3u);
    store().deliver(urls[0], image(100, 100));
    store().deliver(urls[1], image(100, 100));
    ui.frames(2);
    EXPECT_EQ(live, 2);

    // Only the second and third are drawn for a while; the third arrives.
    replies = {"x", "![2](" + urls[1] + ")", "![3](" + urls[2] + ")"};
    ui.frames(5);
    store().deliver(urls[2], image(100, 100));
    ui.frames(2);
    EXPECT_EQ(live, 2);
    EXPECT_LE(store().memory_used(), std::size_t{2 * 100 * 100 * 4});
    EXPECT_FALSE(store().natural_size(urls[0]));
    EXPECT_TRUE(store().natural_size(urls[1]));
    EXPECT_TRUE(store().natural_size(urls[2]));
    EXPECT_TRUE(store().take_requests().empty());

    // Drawn again, the first loads again without asking the user.
    replies = {"![1](" + urls[0] + ")"};
    ui.frames(2);
    EXPECT_EQ(store().take_requests(), std::vector<std::string>{urls[0]});
    // Dropping the cache (a screen change) frees every texture and keeps
    // the user's word.
    cache.clear();
    EXPECT_EQ(live, 0);
    EXPECT_EQ(store().memory_used(), 0u);
}

TEST_F(WebPictures, FileAddressesOutsideTheDiagramFolderAreText) {
    replies = {"![secret](file:///etc/passwd)\n\n![diagram](file://" +
               (renderer.work_dir() / "diagram_0.png").string() + ")"};
    ui.frames(3);
    const MdLayout& L = cache.layout(cache.prepared(replies[0]), 0, 500);
    EXPECT_TRUE(L.images.empty());
    EXPECT_TRUE(store().take_requests().empty());
    bool shown = false;
    for (const Piece& p : L.pieces)
        shown = shown || p.text.find("[secret]") != std::string::npos;
    EXPECT_TRUE(shown);
}

}  // namespace
