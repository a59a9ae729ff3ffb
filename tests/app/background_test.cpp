/*
 * Tests the animated background: a Recorder painter records every image, circle, rect and line
 * that BackgroundScene::paint emits, in call order, and each test compares what it recorded with
 * numbers traced by hand. Most tests start from empty_scene, paint at chosen times and window
 * aspects, and read the frame's layers from the order of the recorded calls. A scene keeps its
 * rng, its shooting stars and the time of its last roll from one paint to the next, so the order
 * of paint calls inside a test matters. The free helpers for colour, cropping, glow pictures and
 * the still base are checked directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "app/background.hpp"
#include "assets/image.hpp"

namespace {

using namespace ordyn_gui::app;

// One recorded circle call; the defaulted equality lets tests compare whole frames of circles at
// once.
struct Circle {
    Vec2 centre;
    float radius;
    Rgba color;
    bool operator==(const Circle&) const = default;
};
// One recorded line call, compared whole like Circle.
struct Line {
    Vec2 a, b;
    float width;
    Rgba color;
    bool operator==(const Line&) const = default;
};
// Has no equality, so tests check an image's fields one by one.
struct Image {
    Vec2 min, max;
    UvRange uv;
    Rgba tint;
};
struct Fill {
    Vec2 min, max;
    Rgba color;
};

// Draws nothing and appends each call, in call order, to the vector for its kind; tests find where
// one layer ends and the next begins from that order.
class Recorder final : public ScenePainter {
  public:
    void image(Vec2 min, Vec2 max, UvRange uv, Rgba tint) override {
        images.push_back({min, max, uv, tint});
    }
    void circle(Vec2 c, float r, Rgba color) override { circles.push_back({c, r, color}); }
    void rect(Vec2 min, Vec2 max, Rgba color) override { fills.push_back({min, max, color}); }
    void line(Vec2 a, Vec2 b, float w, Rgba color) override { lines.push_back({a, b, w, color}); }
    std::vector<Image> images;
    std::vector<Circle> circles;
    std::vector<Fill> fills;
    std::vector<Line> lines;
};

// The window used by every paint: 960 by 640, aspect 1.5, which gives the corner light's and the
// crop's numbers below.
constexpr Vec2 kMin{0, 0};
constexpr Vec2 kMax{960, 640};

// With no aspect the image layer is skipped, as the cover test shows: no image is recorded.
Recorder paint(BackgroundScene& scene, double t, std::optional<float> aspect = std::nullopt) {
    Recorder r;
    scene.paint(r, kMin, kMax, t, aspect);
    return r;
}

// A scene with nothing but what a test puts in (the corner light always
// draws its eight rings).
BackgroundScene empty_scene(std::uint64_t seed = 1) {
    BackgroundScene s(seed);
    // Only the four seeded tables are cleared; the shooting stars start empty and the rng keeps
    // its seeded state.
    s.stars.clear();
    s.pulsing_stars.clear();
    s.nebulae.clear();
    s.light_blobs.clear();
    return s;
}

// Equal seeds must give equal rng states and tables, and a different seed different ones; every
// range below is checked as [low, high).
TEST(Background, TablesComeFromTheSeedWithinTheirRanges) {
    BackgroundScene a(42), b(42), c(43);
    ASSERT_EQ(a.stars.size(), 100u);
    ASSERT_EQ(a.pulsing_stars.size(), 25u);
    ASSERT_EQ(a.nebulae.size(), 5u);
    ASSERT_EQ(a.light_blobs.size(), 5u);
    EXPECT_TRUE(a.shooting_stars.empty());
    EXPECT_EQ(a.last_shooting_roll, 0.0);
    // The tables are drawn at construction, so equal states after it mean the same draws were
    // made.
    EXPECT_EQ(a.rng.state(), b.rng.state());
    EXPECT_NE(a.rng.state(), c.rng.state());
    EXPECT_EQ(a.stars[17].x, b.stars[17].x);
    EXPECT_NE(a.stars[17].x, c.stars[17].x);

    int twinkling = 0;
    for (const Star& s : a.stars) {
        EXPECT_TRUE(s.x >= 0 && s.x < 1 && s.y >= 0 && s.y < 1);
        EXPECT_TRUE(s.size >= 1 && s.size < 4 && s.brightness >= 0.3f && s.brightness < 1.0f);
        EXPECT_TRUE(s.phase >= 0 && s.phase < 10 && s.period >= 2 && s.period < 5);
        twinkling += s.twinkle;
    }
    EXPECT_GT(twinkling, 10);  // about 30 of 100
    EXPECT_LT(twinkling, 55);
    for (const PulsingStar& p : a.pulsing_stars) {
        EXPECT_TRUE(p.radius >= 0.5f && p.radius < 2.5f && p.peak >= 0.2f && p.peak < 0.7f);
        // A pulsing star's colour must be exactly one of these four entries.
        const Rgb palette[] = {
            {0xff, 0xff, 0xff}, {0xc8, 0xdc, 0xff}, {0xff, 0xdc, 0xf0}, {0xdc, 0xff, 0xdc}};
        EXPECT_NE(std::find(std::begin(palette), std::end(palette), p.color), std::end(palette));
    }
    for (const Nebula& n : a.nebulae) {
        EXPECT_TRUE(n.size >= 100 && n.size < 300 && n.period >= 6 && n.period < 10);
    }
    for (std::size_t i = 0; i < a.light_blobs.size(); ++i) {
        const LightBlob& l = a.light_blobs[i];
        // Blob periods are not drawn but set by index: 12, 13, 14 and so on.
        EXPECT_EQ(l.period, 12.0f + static_cast<float>(i));
        EXPECT_TRUE(l.orbit_x >= -15 && l.orbit_x < 15 && l.size >= 0.08f && l.size < 0.18f);
        for (const BlobParticle& p : l.particles)
            EXPECT_TRUE(p.distance >= 20 && p.distance < 80);
    }
}

// Checks that the upper bound stays exclusive over ten thousand draws from seed 0.
TEST(Background, UniformDrawsStayBelowOne) {
    SceneRng rng(0);
    for (int i = 0; i < 10000; ++i) {
        const double v = rng.uniform();
        ASSERT_TRUE(v >= 0.0 && v < 1.0);
    }
}

TEST(Background, HsvConversion) {
    struct Case {
        float h, s, v;
        Rgb expected;
    };
    const Case cases[] = {
        {0, 1, 1, {255, 0, 0}},          {120, 1, 1, {0, 255, 0}},   {240, 1, 1, {0, 0, 255}},
        {60, 1, 1, {255, 255, 0}},       {300, 1, 1, {255, 0, 255}}, {30, 1, 1, {255, 127, 0}},
        {200, 0.6f, 1, {101, 204, 255}}, {0, 0, 1, {255, 255, 255}}, {359.9f, 1, 1, {255, 0, 0}},
    };
    // Hue is in degrees, saturation and value in 0..1; the 30° case (127, not 128) and the 200°
    // case (101) show that channels are truncated, not rounded.
    for (const Case& c : cases)
        EXPECT_EQ(hsv_to_rgb(c.h, c.s, c.v), c.expected) << c.h << " " << c.s;
}

TEST(Background, ImageCoversTheWindowCroppingEqually) {
    // Wider window than image: full width, top and bottom cropped equally.
    const UvRange wide = cover_uv(3.0f, 1.5f);
    // The cases show the argument order: window aspect first, image aspect second; for 3 against
    // 1.5 half the height is visible, so 0.25 is cut from each side.
    EXPECT_FLOAT_EQ(wide.uv0.x, 0.0f);
    EXPECT_FLOAT_EQ(wide.uv1.x, 1.0f);
    EXPECT_FLOAT_EQ(wide.uv0.y, 0.25f);
    EXPECT_FLOAT_EQ(wide.uv1.y, 0.75f);
    // Narrower window: full height, left and right cropped equally.
    const UvRange narrow = cover_uv(1.0f, 2.0f);
    EXPECT_FLOAT_EQ(narrow.uv0.y, 0.0f);
    EXPECT_FLOAT_EQ(narrow.uv1.y, 1.0f);
    EXPECT_FLOAT_EQ(narrow.uv0.x, 0.25f);
    EXPECT_FLOAT_EQ(narrow.uv1.x, 0.75f);

    BackgroundScene scene = empty_scene();
    EXPECT_TRUE(paint(scene, 1.0).images.empty());
    // Image aspect 2 in a 1.5 window: 1.5 / 2 = 0.75 of the width is shown, so uv0.x = 0.125.
    const Recorder r = paint(scene, 1.0, 2.0f);
    ASSERT_EQ(r.images.size(), 1u);
    // The image is painted at half opacity, then one black fill at alpha 32 is laid over it.
    EXPECT_EQ(r.images[0].tint, (Rgba{255, 255, 255, 128}));
    EXPECT_FLOAT_EQ(r.images[0].uv.uv0.x, (1.0f - 1.5f / 2.0f) / 2.0f);  // 960/640 = 1.5
    ASSERT_EQ(r.fills.size(), 1u);
    EXPECT_EQ(r.fills[0].color, (Rgba{0, 0, 0, 32}));
}

TEST(Background, TheSceneMovesWithTimeAndOnlyWithTime) {
    BackgroundScene a(9), b(9);
    const Recorder a1 = paint(a, 1.0), b1 = paint(b, 1.0);
    // Two scenes with the same seed painted at the same time must record identical circles.
    EXPECT_EQ(a1.circles, b1.circles);  // same seed, same time: the same frame
    const Recorder a2 = paint(a, 1.5);
    ASSERT_FALSE(a2.circles.empty());
    EXPECT_NE(a1.circles, a2.circles);
    // The image, the overlay and the count of stars stay put; alphas and
    // positions of the animated parts change.
    std::size_t changed = 0;
    // Only the common prefix is compared, in case the two frames differ in length (a pulsing star
    // under the threshold draws nothing).
    for (std::size_t i = 0; i < std::min(a1.circles.size(), a2.circles.size()); ++i) {
        changed += !(a1.circles[i] == a2.circles[i]);
    }
    EXPECT_GT(changed, 50u);
}

// The still layers go into a texture once and the moving ones are painted
// over it: together they hold every primitive of the full scene, the stars
// (below the overlay in the full scene) dimmed as the overlay would.
TEST(Background, StillAndMovingLayersMakeTheWholeScene) {
    // Two scenes from one seed, so both states evolve alike; parts is painted twice at the same
    // time, Still then Moving.
    BackgroundScene whole(5), parts(5);
    Recorder all, still, moving;
    whole.paint(all, kMin, kMax, 3.0, 2.0f);
    parts.paint(still, kMin, kMax, 3.0, 2.0f, SceneLayers::Still);
    parts.paint(moving, kMin, kMax, 3.0, 2.0f, SceneLayers::Moving);
    EXPECT_EQ(still.images.size(), all.images.size());
    EXPECT_EQ(still.fills.size(), all.fills.size());
    EXPECT_TRUE(moving.images.empty() && moving.fills.empty() && still.lines.empty());
    // Shooting-star lines belong only to the moving layer.
    EXPECT_EQ(moving.lines, all.lines);
    ASSERT_EQ(still.circles.size() + moving.circles.size(), all.circles.size());
    // The full scene paints stars first, then the still rings, then blobs.
    std::size_t first_star_circles = 0;
    // The first circle of the still layer marks where the star circles end in the full frame.
    while (first_star_circles < all.circles.size() &&
           !(all.circles[first_star_circles] == still.circles.front()))
        ++first_star_circles;
    for (std::size_t i = 0; i < first_star_circles; ++i) {
        const Rgba a = all.circles[i].color, m = moving.circles[i].color;
        EXPECT_EQ(m.a, a.a) << i;
        // The overlay is black at alpha 32, so a moving star's red is the full frame's times 1 -
        // 32/255, truncated: 200 becomes 174; the alpha is unchanged.
        EXPECT_EQ(m.r, static_cast<std::uint8_t>(static_cast<float>(a.r) * (1.0f - 32.0f / 255.0f)))
            << i;
        EXPECT_EQ(all.circles[i].centre, moving.circles[i].centre) << i;
    }
    for (std::size_t i = 0; i < still.circles.size(); ++i)
        EXPECT_EQ(still.circles[i], all.circles[first_star_circles + i]) << i;
    // After the stars, the moving circles match the full frame shifted by the number of still
    // circles.
    for (std::size_t i = first_star_circles; i < moving.circles.size(); ++i)
        EXPECT_EQ(moving.circles[i], all.circles[still.circles.size() + i]) << i;
}

TEST(Background, APulsingStarBelowTheThresholdDrawsNothing) {
    BackgroundScene scene = empty_scene();
    scene.pulsing_stars.push_back({0.5f, 0.5f, 2.0f, 0.2f, 1.0f, 0.0f, {200, 220, 255}});
    // At t = 0.02 the triangle is 0.02: 0.2 * 2 * 0.02 = 0.008 < 0.01.
    EXPECT_EQ(paint(scene, 0.02).circles.size(), 8u);
    // At t = 0.25: 0.2 * 2 * 0.25 = 0.1, alpha 25: core, then halo at a quarter.
    const Recorder r = paint(scene, 0.25);
    // Ten circles: the eight corner rings, then the core and its halo.
    ASSERT_EQ(r.circles.size(), 10u);
    EXPECT_EQ(r.circles[0], (Circle{{480, 320}, 2.0f, {200, 220, 255, 25}}));
    // The halo has three times the core's radius (2 to 6) and a quarter of its alpha, truncated:
    // 25 to 6.
    EXPECT_EQ(r.circles[1], (Circle{{480, 320}, 6.0f, {200, 220, 255, 6}}));
}

// The glow's picture stands for its discs: each pixel holds the opacity
// the discs covering it give when blended one over the other.
TEST(Background, AGlowPictureHoldsWhatItsDiscsWouldPaint) {
    constexpr int kSize = 128;
    // Twelve discs, as the count below checks.
    const Glow glow{12, 0.7f, 0.025f};
    const auto alpha = glow_alpha(glow, kSize);
    ASSERT_EQ(alpha.size(), static_cast<std::size_t>(kSize * kSize));
    // The discs as the scene paints them, for one glow at the picture's radius.
    Recorder discs;
    // glow is inherited from ScenePainter and, as the assertion shows, reaches the Recorder as
    // twelve circle calls.
    discs.glow({64, 64}, 64, {255, 255, 255}, glow);
    ASSERT_EQ(discs.circles.size(), 12u);
    // Multiplies together what each disc covering radius r lets through, then returns the opacity
    // that is left, in 0..255.
    auto stacked = [&](float r) {
        float keep = 1.0f;
        for (const Circle& c : discs.circles)
            if (r <= c.radius) keep *= 1.0f - c.color.a / 255.0f;
        return (1.0f - keep) * 255.0f;
    };
    struct Case {
        const char* where;
        int x, y;
    };
    const Case cases[] = {
        {"the centre", 64, 64},        {"inside the last disc", 70, 60},
        {"between two discs", 64, 20}, {"in the outer ring", 64, 3},
        {"the corner", 0, 0},          {"beyond the edge", 127, 127},
    };
    for (const Case& c : cases) {
        // Pixels are sampled at their centres, so the picture's centre lies between pixels 63 and
        // 64; that is why (x, y) pairs with (127 - x, 127 - y) below.
        const float dx = static_cast<float>(c.x) + 0.5f - 64.0f;
        const float dy = static_cast<float>(c.y) + 0.5f - 64.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        // A tolerance of 1.5 allows for storing each alpha as a byte.
        EXPECT_NEAR(alpha[static_cast<std::size_t>(c.y * kSize + c.x)], stacked(r), 1.5f)
            << c.where;
    }
    // Symmetric about the centre, brightest there, empty at the corners.
    EXPECT_EQ(alpha[10 * kSize + 30], alpha[(kSize - 1 - 10) * kSize + (kSize - 1 - 30)]);
    EXPECT_EQ(*std::max_element(alpha.begin(), alpha.end()), alpha[64 * kSize + 64]);
    EXPECT_EQ(alpha[0], 0);
}

// A blob is the blobs' glow: by default its twelve discs, outermost first.
TEST(Background, ABlobPaintsItsGlow) {
    BackgroundScene scene = empty_scene();
    LightBlob blob{};
    blob.x = blob.y = 0.5f;
    blob.size = 0.1f;
    blob.period = 12.0f;
    scene.light_blobs.push_back(blob);
    // At t = 0, with and without the blob; the blob's discs are the last twelve circles of the
    // frame.
    const Recorder with = paint(scene, 0.0);
    scene.light_blobs.clear();
    const Recorder without = paint(scene, 0.0);
    ASSERT_EQ(with.circles.size(), without.circles.size() + 12u);
    std::vector<Circle> glow(with.circles.end() - 12, with.circles.end());
    // Outer radius = size × window height × 0.5 = 0.1 × 640 × 0.5 = 32.
    EXPECT_FLOAT_EQ(glow.front().radius, 0.1f * 640.0f * 0.5f);
    EXPECT_EQ(glow.front().color, (Rgba{0xec, 0x48, 0x99, 6}));
    for (std::size_t k = 1; k < glow.size(); ++k) {
        EXPECT_LT(glow[k].radius, glow[k - 1].radius) << k;
        EXPECT_LE(glow[k].color.a, glow[k - 1].color.a) << k;
        EXPECT_EQ(glow[k].centre, glow[0].centre) << k;
    }
}

// With the tables empty, only the corner light's eight rings are drawn.
TEST(Background, TheCornerLightLiesOutsideTheWindow) {
    BackgroundScene scene = empty_scene();
    const Recorder r = paint(scene, 0.0);
    ASSERT_EQ(r.circles.size(), 8u);
    // Centre at width + width / 4 = 1200 across and -height / 4 = -160 down; radius 0.8 × 960 =
    // 768.
    EXPECT_EQ(r.circles[0].centre, (Vec2{960 + 240, -160}));
    EXPECT_FLOAT_EQ(r.circles[0].radius, 960 * 0.8f);
    EXPECT_EQ(r.circles[0].color, (Rgba{0x6b, 0x21, 0xa8, 10}));
    // The rings change colour from one to the next: ring 4 has a different red from ring 0.
    EXPECT_EQ(r.circles[4].color.r, 0x58);
}

TEST(Background, ShootingStarsRollAtMostEveryTwoSecondsAndNeverExceedThree) {
    BackgroundScene scene = empty_scene(123);
    const std::uint64_t rng_before = scene.rng.state();
    // Painted for its effect on the scene's state; the frames themselves are discarded.
    for (double t = 0.0; t <= 2.0; t += 0.25)
        paint(scene, t);
    EXPECT_EQ(scene.rng.state(), rng_before);  // no roll in the first 2 s
    EXPECT_TRUE(scene.shooting_stars.empty());

    double last_roll = scene.last_shooting_roll;
    std::size_t most = 0, lines_seen = 0;
    for (double t = 2.0; t < 400.0; t += 0.1) {
        const Recorder r = paint(scene, t);
        if (scene.last_shooting_roll != last_roll) {
            // Successive rolls must lie more than two seconds apart.
            EXPECT_GT(scene.last_shooting_roll - last_roll, 2.0);
            last_roll = scene.last_shooting_roll;
        }
        most = std::max(most, scene.shooting_stars.size());
        // Each live shooting star is drawn as exactly one line in every frame.
        EXPECT_EQ(r.lines.size(), scene.shooting_stars.size());
        lines_seen += r.lines.size();
    }
    EXPECT_LE(most, 3u);
    EXPECT_GT(lines_seen, 0u);
}

TEST(Background, AShootingStarIsDrawnLastWhenItsTimeIsUp) {
    BackgroundScene scene = empty_scene();
    // The roll time is set to 10 so that no new star is rolled before 12 s, leaving only the
    // pushed star in the frame.
    scene.last_shooting_roll = 10.0;
    scene.shooting_stars.push_back({10.0, 0.5f, 0.25f, 0.0f, 100.0f, 0.5f});
    // p = (10.15 - 10) / 0.5 = 0.3; head x = 0.5 × 960 + 2 × 0.3 × 100 = 540, y = 0.25 × 640 =
    // 160, and the tail lies 100 px further right.
    const Recorder mid = paint(scene, 10.15);  // p = 0.3: full brightness
    ASSERT_EQ(mid.lines.size(), 1u);
    EXPECT_EQ(mid.lines[0].color.a, 255);
    EXPECT_NEAR(mid.lines[0].a.x, 480 + 2 * 0.3f * 100, 1e-2);
    EXPECT_NEAR(mid.lines[0].b.x, mid.lines[0].a.x + 100, 1e-3);
    EXPECT_NEAR(mid.lines[0].a.y, 160, 1e-3);

    // A star whose elapsed time equals its duration is still drawn; one frame later it is removed
    // from the scene.
    EXPECT_EQ(paint(scene, 10.5).lines.size(), 1u);  // elapsed == duration
    EXPECT_TRUE(paint(scene, 10.6).lines.empty());
    EXPECT_TRUE(scene.shooting_stars.empty());
}

// The bottom of the still layers is what the GL drew from the image: each
// window pixel read from the covering crop at its centre, at half opacity
// over the window's colour, with the window's top row last.
TEST(Background, StillBaseIsTheImageAsTheWindowShowsIt) {
    // An opaque colour under the image; every blended pixel comes out at alpha 255.
    constexpr Rgba kUnder{10, 20, 30, 255};
    auto blend = [&](Rgba c) {  // c at the tint's opacity over kUnder
        // Effective opacity is the pixel's alpha times the tint's 128/255; for red, 200 × 0.502 +
        // 10 × 0.498 rounds to 105.
        const float a = static_cast<float>(c.a) / 255.0f * 128.0f / 255.0f;
        auto one = [&](std::uint8_t src, std::uint8_t dst) {
            return static_cast<std::uint8_t>(
                std::lround(static_cast<float>(src) * a + static_cast<float>(dst) * (1 - a)));
        };
        return Rgba{one(c.r, kUnder.r), one(c.g, kUnder.g), one(c.b, kUnder.b),
                    static_cast<std::uint8_t>(std::lround(a * 255.0f + 255.0f * (1 - a)))};
    };
    constexpr Rgba kRed{200, 0, 0, 255}, kGreen{0, 200, 0, 255}, kBlue{0, 0, 200, 255},
        kWhite{250, 250, 250, 255}, kClear{250, 250, 250, 0};
    // Builds row-major RGBA bytes, top row first.
    auto image_of = [](int w, int h, std::vector<Rgba> rows_top_down) {
        ordyn_gui::assets::RgbaImage image;
        image.width = w;
        image.height = h;
        for (const Rgba& c : rows_top_down)
            image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b, c.a});
        return image;
    };
    struct Case {
        const char* name;
        ordyn_gui::assets::RgbaImage image;
        int width, height;
        std::vector<Rgba> shown;  // the window's pixels, top row first
    };
    // In the between-texels case, four window pixels over two texels sample at 0.125, 0.375, 0.625
    // and 0.875; 0.125 clamps to red, and 0.375 is a quarter of the way from red to blue, giving
    // 150, 0, 50.
    const Case cases[] = {
        {"same size",
         image_of(2, 2, {kRed, kGreen, kBlue, kWhite}),
         2,
         2,
         {blend(kRed), blend(kGreen), blend(kBlue), blend(kWhite)}},
        // A window wider than the image: its middle rows, cropped equally.
        {"cropped top and bottom",
         image_of(1, 4, {kWhite, kRed, kGreen, kWhite}),
         1,
         2,
         {blend(kRed), blend(kGreen)}},
        // A taller one: its middle columns.
        {"cropped left and right",
         image_of(4, 1, {kWhite, kBlue, kRed, kWhite}),
         2,
         1,
         {blend(kBlue), blend(kRed)}},
        // Halfway between two texels, the linear filter's mean.
        {"between texels",
         image_of(2, 1, {kRed, kBlue}),
         4,
         2,
         {blend(kRed), blend({150, 0, 50, 255}), blend({50, 0, 150, 255}), blend(kBlue),
          blend(kRed), blend({150, 0, 50, 255}), blend({50, 0, 150, 255}), blend(kBlue)}},
        {"transparent image", image_of(1, 1, {kClear}), 2, 1, {kUnder, kUnder}},
        {"no image", {}, 1, 1, {kUnder}},
    };
    for (const Case& c : cases) {
        // The transparent and the default (empty) image both leave the colour underneath
        // unchanged.
        const auto base = still_base(c.image, c.width, c.height, kUnder);
        ASSERT_EQ(base.size(), c.shown.size() * 4) << c.name;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const Rgba want = c.shown[static_cast<std::size_t>(y * c.width + x)];
                // The base's rows run bottom to top, so window row y is read from row height - 1 -
                // y.
                const std::size_t at =
                    (static_cast<std::size_t>(c.height - 1 - y) * c.width + x) * 4;
                const Rgba got{base[at], base[at + 1], base[at + 2], base[at + 3]};
                EXPECT_EQ(got, want) << c.name << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
