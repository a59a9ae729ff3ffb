#pragma once
// The animated space scene behind every panel: an image of space stretched
// to cover the window, twinkling and pulsing stars, soft nebulae, a dimming
// overlay, a breathing light beyond the top-right corner, drifting light
// blobs with particles, and occasional shooting stars. The tables are drawn
// once from the scene's own seeded generator; everything else is a function
// of the frame time, so a fixed seed gives a fixed film.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct ImDrawList;

namespace ordyn_gui::assets {
struct RgbaImage;
}

namespace ordyn_gui::app {

// SplitMix64: small, fast, 64 bits of state.
class SceneRng {
  public:
    explicit SceneRng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [0, 1): the output shifted right by one and scaled by 2^-63,
    // drawn again when that rounds to 1.
    double uniform();
    std::uint64_t state() const { return state_; }

  private:
    std::uint64_t state_;
};

// One 64-bit value of the process-wide generator, seeded from the system.
std::uint64_t process_random_u64();

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;  // straight alpha
    bool operator==(const Rgba&) const = default;
};
struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2&) const = default;
};

// HSV (h in degrees, s and v in 0..1) to 8-bit RGB, channels truncated.
Rgb hsv_to_rgb(float h, float s, float v);

// Texture range that covers a window of aspect `window` with an image of
// aspect `image`, cropping equally on both sides.
struct UvRange {
    Vec2 uv0, uv1;
};
UvRange cover_uv(float window_aspect, float image_aspect);

// The image's tint in the scene: drawn at half opacity.
inline constexpr Rgba kImageTint{255, 255, 255, 128};

// The bottom of the still layers at a window of `width` x `height` pixels:
// `image` cropped to cover it (cover_uv), read at each pixel's centre as the
// GL's linear filter reads a texture, and drawn with kImageTint over
// `under`; rows bottom up, as in a texture rendered into. Made where the
// image is decoded, so that a new window size uploads only what it shows.
std::vector<std::uint8_t> still_base(const assets::RgbaImage& image, int width, int height,
                                     Rgba under);

// Positions are fractions of the window, sizes in points, times in seconds.
struct Star {
    float x, y, size, brightness, phase, period;
    bool twinkle;
};
struct PulsingStar {
    float x, y, radius, peak, period, offset;
    Rgb color;
};
struct Nebula {
    float x, y, size, brightness;
    Rgb outer_color, inner_color;
    float period;
};
struct BlobParticle {
    float size, angle, distance, phase;
};
struct LightBlob {
    BlobParticle particles[2];
    float x, y, size, orbit_x, orbit_y, period;
};
struct ShootingStar {
    double start;
    float x, y, angle, length, duration;
};

// A soft light: `rings` discs of one colour, from the full radius inward to
// (1 - shrink) of it, the outermost at `peak` opacity (0..1) and each next
// one a step fainter. Where discs overlap the light is brighter.
struct Glow {
    int rings;
    float shrink;
    float peak;
    bool operator==(const Glow&) const = default;
};

// The light blobs' glow.
inline constexpr Glow kBlobGlow{12, 0.7f, 0.025f};

// The opacity of a glow's stacked discs, `size` x `size` pixels for a
// radius of size / 2: as the alpha of a white texture drawn tinted, one
// quad paints the glow at any radius, however many discs it has.
std::vector<std::uint8_t> glow_alpha(const Glow& glow, int size);

// Where the scene goes: the toolkit's background layer in the program, a
// recorder in tests.
class ScenePainter {
  public:
    virtual ~ScenePainter() = default;
    virtual void image(Vec2 min, Vec2 max, UvRange uv, Rgba tint) = 0;
    virtual void circle(Vec2 centre, float radius, Rgba color) = 0;
    virtual void rect(Vec2 min, Vec2 max, Rgba color) = 0;
    virtual void line(Vec2 a, Vec2 b, float width, Rgba color) = 0;
    // By default the glow's discs, outermost first.
    virtual void glow(Vec2 centre, float radius, Rgb color, const Glow& glow);
};

// Which of the scene's layers a paint covers. The still layers (image,
// nebulae, dimming overlay, the light beyond the corner) can be painted once
// into a texture and the moving ones (stars, blobs, particles, shooting
// stars) over it each frame: the stars, below the overlay in the full
// scene, are then painted as dimmed as the overlay would make them. The
// moving layers split again: what drifts (stars, blobs, particles, whose
// motions take a second or more) and the quick shooting stars.
enum class SceneLayers { All, Still, Moving, Drifting, Shooting };

class StillLayer;

class BackgroundScene {
  public:
    static constexpr int kStars = 100;
    static constexpr int kPulsingStars = 25;
    static constexpr int kNebulae = 5;
    static constexpr int kLightBlobs = 5;
    static constexpr std::size_t kMaxShootingStars = 3;
    // How often the drifting layers move on: the quickest of their motions
    // (a pulsing star's cycle, a particle's flight) takes a second or more,
    // a dozen steps at least; each step is a frame the window draws, which
    // an idle window otherwise need not.
    static constexpr double kDriftInterval = 1.0 / 12.0;

    // Builds the tables from a generator seeded with `seed`.
    explicit BackgroundScene(std::uint64_t seed);
    ~BackgroundScene();
    BackgroundScene(BackgroundScene&&) noexcept;
    BackgroundScene& operator=(BackgroundScene&&) noexcept;

    // Paints one frame at frame time `t` over the window rectangle. The
    // image is drawn when `image_aspect` is given (width / height).
    void paint(ScenePainter& painter, Vec2 min, Vec2 max, double t,
               std::optional<float> image_aspect, SceneLayers layers = SceneLayers::All);

    // The program's path on the toolkit's layer. With `gpu`, the still
    // layers are painted into a texture once per window size (the image
    // decoded, cropped and scaled to that size off the frame's path, so that
    // the frame uploads only what the window shows, and let go once painted;
    // until it is there the scene is painted without it at the first size,
    // and the last size's texture stretched over a new one); a frame copies
    // that texture into the window,
    // paints the drifting layers over it as of their last step,
    // `kDriftInterval` apart in scene time (so that the frames between two
    // steps draw the same), and the shooting stars as of `t`.
    // `pixels_per_point` is the framebuffer's scale.
    void paint_on(ImDrawList* draw_list, Vec2 min, Vec2 max, double t, bool gpu,
                  Vec2 pixels_per_point = {1, 1});

    std::vector<Star> stars;
    std::vector<PulsingStar> pulsing_stars;
    std::vector<Nebula> nebulae;
    std::vector<LightBlob> light_blobs;
    std::vector<ShootingStar> shooting_stars;
    double last_shooting_roll = 0.0;
    SceneRng rng;

  private:
    // Layer 7 and layer 8: above the overlay and the corner light.
    void paint_blobs(ScenePainter& painter, Vec2 min, Vec2 max, double t);
    void paint_shooting(ScenePainter& painter, Vec2 min, Vec2 max, double t);

    std::unique_ptr<StillLayer> still_;
};

}  // namespace ordyn_gui::app
