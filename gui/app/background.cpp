#include "app/background.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <random>
#include <stop_token>
#include <thread>

#include <imgui.h>

#include "app/shell.hpp"
#include "assets/embedded.hpp"
#include "assets/image.hpp"
#include "ordyn_velk/channel.hpp"
#include "ui/layered_frame.hpp"
#include "ui/render_target.hpp"
#include "ui/texture.hpp"

namespace ordyn_gui::app {
namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

constexpr Rgb kPulseColors[4] = {
    {0xff, 0xff, 0xff}, {0xc8, 0xdc, 0xff}, {0xff, 0xdc, 0xf0}, {0xdc, 0xff, 0xdc}};
constexpr Rgb kCornerInner{0x6b, 0x21, 0xa8};
constexpr Rgb kCornerOuter{0x58, 0x1c, 0x87};
constexpr Rgb kBlobColors[3] = {{0xec, 0x48, 0x99}, {0x8b, 0x5c, 0xf6}, {0x3b, 0x82, 0xf6}};
constexpr Rgb kParticleColor{0x8b, 0x5c, 0xf6};
constexpr std::uint8_t kOverlayAlpha = 32;

// Every alpha is clamped to 0..255 and truncated.
std::uint8_t alpha_of(float a) {
    if (!(a > 0.0f)) return 0;
    if (a >= 255.0f) return 255;
    return static_cast<std::uint8_t>(a);
}

Rgba with_alpha(Rgb c, std::uint8_t a) {
    return {c.r, c.g, c.b, a};
}

std::uint8_t channel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

Rgb mix(Rgb a, Rgb b, float f) {
    auto one = [f](std::uint8_t x, std::uint8_t y) {
        return channel(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * f);
    };
    return {one(a.r, b.r), one(a.g, b.g), one(a.b, b.b)};
}

float r32(SceneRng& rng) {
    return static_cast<float>(rng.uniform());
}

}  // namespace

std::uint64_t SceneRng::next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double SceneRng::uniform() {
    while (true) {
        const double v = static_cast<double>(next() >> 1) * 0x1p-63;
        if (v < 1.0) return v;
    }
}

std::uint64_t process_random_u64() {
    static std::mutex mutex;
    static std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device()};
        return std::mt19937_64(seq);
    }();
    std::lock_guard lock(mutex);
    return generator();
}

Rgb hsv_to_rgb(float h, float s, float v) {
    const float c = v * s;
    const float m = v - c;
    const float hp = h / 60.0f;
    const int sector = static_cast<int>(hp);
    const float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
    float r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = c, g = x, b = 0;
            break;
        case 1:
            r = x, g = c, b = 0;
            break;
        case 2:
            r = 0, g = c, b = x;
            break;
        case 3:
            r = 0, g = x, b = c;
            break;
        case 4:
            r = x, g = 0, b = c;
            break;
        default:
            r = c, g = 0, b = x;
            break;
    }
    return {channel((r + m) * 255.0f), channel((g + m) * 255.0f), channel((b + m) * 255.0f)};
}

UvRange cover_uv(float window_aspect, float image_aspect) {
    if (window_aspect > image_aspect) {
        const float span = image_aspect / window_aspect;
        const float start = (1.0f - span) / 2.0f;
        return {{0.0f, start}, {1.0f, start + span}};
    }
    const float span = window_aspect / image_aspect;
    const float start = (1.0f - span) / 2.0f;
    return {{start, 0.0f}, {start + span, 1.0f}};
}

std::vector<std::uint8_t> still_base(const assets::RgbaImage& image, int width, int height,
                                     Rgba under) {
    if (width <= 0 || height <= 0) return {};
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> out(w * h * 4);
    const int iw = image.width, ih = image.height;
    const bool empty =
        iw <= 0 || ih <= 0 ||
        image.pixels.size() < static_cast<std::size_t>(iw) * static_cast<std::size_t>(ih) * 4;
    if (empty) {
        for (std::size_t i = 0; i < w * h; ++i) {
            out[i * 4 + 0] = under.r;
            out[i * 4 + 1] = under.g;
            out[i * 4 + 2] = under.b;
            out[i * 4 + 3] = under.a;
        }
        return out;
    }
    const UvRange uv = cover_uv(static_cast<float>(width) / static_cast<float>(height),
                                static_cast<float>(iw) / static_cast<float>(ih));
    // A linear filter's two texels and the weight of the second along one
    // axis, the texture clamped at its edges.
    struct Tap {
        std::size_t a, b;
        float f;
    };
    auto taps = [](int pixels, float from, float to, int texels) {
        std::vector<Tap> out(static_cast<std::size_t>(pixels));
        for (int i = 0; i < pixels; ++i) {
            const float u =
                from + (to - from) * (static_cast<float>(i) + 0.5f) / static_cast<float>(pixels);
            const float s = u * static_cast<float>(texels) - 0.5f;
            const float base = std::floor(s);
            const int a = static_cast<int>(base);
            out[static_cast<std::size_t>(i)] = {
                static_cast<std::size_t>(std::clamp(a, 0, texels - 1)),
                static_cast<std::size_t>(std::clamp(a + 1, 0, texels - 1)), s - base};
        }
        return out;
    };
    const auto xs = taps(width, uv.uv0.x, uv.uv1.x, iw);
    const auto ys = taps(height, uv.uv0.y, uv.uv1.y, ih);
    const float tint = static_cast<float>(kImageTint.a) / 255.0f;
    const float below[4] = {static_cast<float>(under.r), static_cast<float>(under.g),
                            static_cast<float>(under.b), static_cast<float>(under.a)};
    const auto row_bytes = static_cast<std::size_t>(iw) * 4;
    for (std::size_t y = 0; y < h; ++y) {
        const Tap& ty = ys[y];
        const std::uint8_t* r0 = image.pixels.data() + ty.a * row_bytes;
        const std::uint8_t* r1 = image.pixels.data() + ty.b * row_bytes;
        // The window's top row is the texture's last.
        std::uint8_t* o = out.data() + (h - 1 - y) * w * 4;
        for (std::size_t x = 0; x < w; ++x, o += 4) {
            const Tap& tx = xs[x];
            float texel[4];
            for (std::size_t c = 0; c < 4; ++c) {
                const float top = static_cast<float>(r0[tx.a * 4 + c]) * (1 - tx.f) +
                                  static_cast<float>(r0[tx.b * 4 + c]) * tx.f;
                const float bottom = static_cast<float>(r1[tx.a * 4 + c]) * (1 - tx.f) +
                                     static_cast<float>(r1[tx.b * 4 + c]) * tx.f;
                texel[c] = top * (1 - ty.f) + bottom * ty.f;
            }
            // Blended as the toolkit's renderer blends: colour by the
            // source's alpha, alpha by one and what the source leaves.
            const float a = texel[3] / 255.0f * tint;
            for (std::size_t c = 0; c < 3; ++c)
                o[c] = static_cast<std::uint8_t>(std::lround(texel[c] * a + below[c] * (1 - a)));
            o[3] = static_cast<std::uint8_t>(std::lround(a * 255.0f + below[3] * (1 - a)));
        }
    }
    return out;
}

BackgroundScene::BackgroundScene(std::uint64_t seed) : rng(seed) {
    stars.reserve(kStars);
    for (int i = 0; i < kStars; ++i) {
        Star s{};
        s.x = r32(rng);
        s.y = r32(rng);
        s.size = 1.0f + 3.0f * r32(rng);
        s.brightness = 0.3f + 0.7f * r32(rng);
        s.phase = 10.0f * r32(rng);
        s.period = 2.0f + 3.0f * r32(rng);
        s.twinkle = r32(rng) > 0.7f;
        stars.push_back(s);
    }
    pulsing_stars.reserve(kPulsingStars);
    for (int i = 0; i < kPulsingStars; ++i) {
        PulsingStar p{};
        p.x = r32(rng);
        p.y = r32(rng);
        p.radius = 0.5f + 2.0f * r32(rng);
        p.peak = 0.2f + 0.5f * r32(rng);
        p.period = 1.0f + 3.0f * r32(rng);
        p.offset = 5.0f * r32(rng);
        p.color = kPulseColors[rng.next() >> 62];
        pulsing_stars.push_back(p);
    }
    nebulae.reserve(kNebulae);
    for (int i = 0; i < kNebulae; ++i) {
        Nebula n{};
        const float h = 360.0f * r32(rng);
        n.x = r32(rng);
        n.y = r32(rng);
        n.size = 100.0f + 200.0f * r32(rng);
        n.brightness = 0.1f + 0.2f * r32(rng);
        n.period = 6.0f + 4.0f * r32(rng);
        n.outer_color = hsv_to_rgb(h, 0.6f, 1.0f);
        n.inner_color = hsv_to_rgb(std::fmod(h + 30.0f, 360.0f), 1.0f, 1.0f);
        nebulae.push_back(n);
    }
    light_blobs.reserve(kLightBlobs);
    for (int i = 0; i < kLightBlobs; ++i) {
        LightBlob b{};
        for (auto& p : b.particles) {
            p.size = 2.0f + 4.0f * r32(rng);
            p.angle = kTau * r32(rng);
            p.distance = 20.0f + 60.0f * r32(rng);
            p.phase = 3.0f * r32(rng);
        }
        b.x = r32(rng);
        b.y = r32(rng);
        b.size = 0.08f + 0.1f * r32(rng);
        b.orbit_x = -15.0f + 30.0f * r32(rng);
        b.orbit_y = -15.0f + 30.0f * r32(rng);
        b.period = 12.0f + static_cast<float>(i);
        light_blobs.push_back(b);
    }
    shooting_stars.reserve(kMaxShootingStars + 1);
}

void ScenePainter::glow(Vec2 centre, float radius, Rgb color, const Glow& g) {
    for (int k = 0; k < g.rings; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(g.rings);
        circle(centre, radius * (1.0f - g.shrink * f),
               with_alpha(color, alpha_of((1.0f - f) * g.peak * 255.0f)));
    }
}

std::vector<std::uint8_t> glow_alpha(const Glow& g, int size) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(size, 0)) *
                                  static_cast<std::size_t>(std::max(size, 0)));
    if (size <= 0) return out;
    // What is left of the light below after each disc, as the discs would
    // be blended one over the other; a pixel covered by the discs 0..k keeps
    // keep[k] of what lies below it.
    std::vector<float> keep(static_cast<std::size_t>(g.rings) + 1, 1.0f);
    std::vector<float> radius(static_cast<std::size_t>(g.rings));
    for (int k = 0; k < g.rings; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(g.rings);
        const float a = static_cast<float>(alpha_of((1.0f - f) * g.peak * 255.0f)) / 255.0f;
        keep[static_cast<std::size_t>(k) + 1] = keep[static_cast<std::size_t>(k)] * (1.0f - a);
        radius[static_cast<std::size_t>(k)] = 1.0f - g.shrink * f;
    }
    // Each pixel from 4 x 4 samples, so the discs' edges are as soft as the
    // toolkit's antialiased circles.
    constexpr int kSub = 4;
    const float half = static_cast<float>(size) / 2.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float sum = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSub;
                    const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSub;
                    const float dx = (px - half) / half, dy = (py - half) / half;
                    const float r = std::sqrt(dx * dx + dy * dy);
                    std::size_t covered = 0;
                    while (covered < radius.size() && r <= radius[covered])
                        ++covered;
                    sum += 1.0f - keep[covered];
                }
            }
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::lround(sum / (kSub * kSub) * 255.0f));
        }
    }
    return out;
}

void BackgroundScene::paint(ScenePainter& painter, Vec2 min, Vec2 max, double t64,
                            std::optional<float> image_aspect, SceneLayers layers) {
    const float W = max.x - min.x;
    const float H = max.y - min.y;
    const float t = static_cast<float>(t64);
    auto at = [&](float fx, float fy) { return Vec2{min.x + fx * W, min.y + fy * H}; };
    const bool still = layers == SceneLayers::All || layers == SceneLayers::Still;
    const bool moving = layers == SceneLayers::All || layers == SceneLayers::Moving ||
                        layers == SceneLayers::Drifting;
    const bool shooting = layers == SceneLayers::All || layers == SceneLayers::Moving ||
                          layers == SceneLayers::Shooting;
    // Stars painted over a still layer that holds the overlay already take
    // the overlay's darkening in their colour.
    const float dim = layers == SceneLayers::Moving || layers == SceneLayers::Drifting
                          ? 1.0f - static_cast<float>(kOverlayAlpha) / 255.0f
                          : 1.0f;
    auto dimmed = [dim](Rgb c) {
        return Rgb{channel(static_cast<float>(c.r) * dim), channel(static_cast<float>(c.g) * dim),
                   channel(static_cast<float>(c.b) * dim)};
    };

    // 1. The image, half transparent, cropped to cover.
    if (still && image_aspect && H > 0.0f) {
        painter.image(min, max, cover_uv(W / H, *image_aspect), kImageTint);
    }

    if (moving) {
        // 2. Stars.
        const Rgb white = dimmed({255, 255, 255});
        for (const Star& s : stars) {
            const float wave = std::sin(((s.phase + t) / s.period) * kTau);
            const float base = s.twinkle ? 0.55f : 0.65f;
            const float swing = s.twinkle ? 0.45f : 0.35f;
            const std::uint8_t a = alpha_of(s.brightness * (base + swing * wave) * 255.0f);
            painter.circle(at(s.x, s.y), s.size / 2.0f, with_alpha(white, a));
        }

        // 3. Pulsing stars with their halo.
        for (const PulsingStar& p : pulsing_stars) {
            const float phase = std::fmod(p.offset + t, p.period) / p.period;
            const float a = p.peak * 2.0f * (phase < 0.5f ? phase : 1.0f - phase);
            if (a < 0.01f) continue;
            const std::uint8_t A = alpha_of(a * 255.0f);
            const Rgb color = dimmed(p.color);
            painter.circle(at(p.x, p.y), p.radius, with_alpha(color, A));
            painter.circle(at(p.x, p.y), 3.0f * p.radius, with_alpha(color, A / 4));
        }
    }
    if (!still) {
        if (moving) paint_blobs(painter, min, max, t64);
        if (shooting) paint_shooting(painter, min, max, t64);
        return;
    }

    // 4. Nebulae: ten rings from the outside in.
    for (const Nebula& n : nebulae) {
        const float wave = std::sin((t / n.period) * kTau);
        const float radius_factor = 1.0f + 0.025f * wave;
        const float strength = n.brightness * (1.0f + 0.25f * wave);
        for (int j = 0; j < 10; ++j) {
            const float f = static_cast<float>(j) / 10.0f;
            const std::uint8_t a = alpha_of((1.0f - f) * 0.03f * strength * 255.0f);
            if (a == 0) continue;
            const float radius = (n.size / 2.0f) * radius_factor * (1.0f - 0.7f * f);
            painter.circle(at(n.x, n.y), radius,
                           with_alpha(mix(n.outer_color, n.inner_color, f), a));
        }
    }

    // 5. Dimming overlay.
    painter.rect(min, max, {0, 0, 0, kOverlayAlpha});

    // 6. The light beyond the top-right corner, on an 8 s breath.
    {
        const float wave = std::sin(t * 0.125f * kTau);
        const float R = std::max(W, H) * 0.8f * (1.0f + 0.05f * wave);
        const Vec2 centre{max.x + 0.25f * W, min.y - 0.25f * H};
        for (int k = 0; k < 8; ++k) {
            const float f = static_cast<float>(k) / 8.0f;
            const Rgb c = k < 4 ? kCornerInner : kCornerOuter;
            painter.circle(centre, R * (1.0f - 0.6f * f),
                           with_alpha(c, alpha_of((1.0f - f) * 0.04f * 255.0f)));
        }
    }

    if (moving) paint_blobs(painter, min, max, t64);
    if (shooting) paint_shooting(painter, min, max, t64);
}

void BackgroundScene::paint_blobs(ScenePainter& painter, Vec2 min, Vec2 max, double t64) {
    const float W = max.x - min.x;
    const float H = max.y - min.y;
    const float t = static_cast<float>(t64);
    auto at = [&](float fx, float fy) { return Vec2{min.x + fx * W, min.y + fy * H}; };

    // 7. Light blobs and their particles.
    for (std::size_t i = 0; i < light_blobs.size(); ++i) {
        const LightBlob& b = light_blobs[i];
        const Rgb color = kBlobColors[i % 3];
        const float dx = b.orbit_x * std::sin((t / b.period) * kTau);
        const float dy = b.orbit_y * std::cos(((t + 1.0f) / b.period) * kTau);
        const float breath = 1.0f + 0.05f * std::sin((t / (static_cast<float>(i) + 8.0f)) * kTau);
        const Vec2 base_at = at(b.x, b.y);
        const Vec2 centre{base_at.x + dx, base_at.y + dy};
        const float base = b.size * std::min(W, H) * 0.5f * breath;
        painter.glow(centre, base, color, kBlobGlow);
        for (const BlobParticle& p : b.particles) {
            const float q = std::fmod(p.phase + t, 2.0f) * 0.5f;
            const float a = 2.0f * 0.15f * (q < 0.5f ? q : 1.0f - q);
            if (a < 0.01f) continue;
            const Vec2 pos{centre.x + q * p.distance * std::cos(p.angle),
                           centre.y + q * p.distance * std::sin(p.angle)};
            painter.circle(pos, p.size / 2.0f, with_alpha(kParticleColor, alpha_of(a * 255.0f)));
        }
    }
}

void BackgroundScene::paint_shooting(ScenePainter& painter, Vec2 min, Vec2 max, double t64) {
    const float W = max.x - min.x;
    const float H = max.y - min.y;
    auto at = [&](float fx, float fy) { return Vec2{min.x + fx * W, min.y + fy * H}; };

    // 8. Shooting stars: at most one roll every 2 s, at most three alive.
    if (t64 - last_shooting_roll > 2.0) {
        last_shooting_roll = t64;
        if (rng.uniform() < 0.3) {
            ShootingStar s{};
            s.start = t64;
            s.x = r32(rng);
            s.y = 0.5f * r32(rng);
            s.angle = (60.0f * r32(rng) - 30.0f) * std::numbers::pi_v<float> / 180.0f;
            s.length = 50.0f + 150.0f * r32(rng);
            s.duration = 0.4f + 0.8f * r32(rng);
            shooting_stars.push_back(s);
            if (shooting_stars.size() > kMaxShootingStars)
                shooting_stars.erase(shooting_stars.begin());
        }
    }
    std::erase_if(shooting_stars,
                  [t64](const ShootingStar& s) { return t64 - s.start > s.duration; });
    for (const ShootingStar& s : shooting_stars) {
        const float p = static_cast<float>(t64 - s.start) / s.duration;
        const float envelope = p < 0.3f ? p / 0.3f : 1.0f - (p - 0.3f) / 0.7f;
        const Vec2 d{std::cos(s.angle), std::sin(s.angle)};
        const Vec2 origin = at(s.x, s.y);
        const Vec2 a{origin.x + d.x * 2.0f * p * s.length, origin.y + d.y * 2.0f * p * s.length};
        const Vec2 b{a.x + d.x * s.length, a.y + d.y * s.length};
        painter.line(a, b, 1.0f, {255, 255, 255, alpha_of(envelope * 255.0f)});
    }
}

namespace {

ImU32 to_imgui(Rgba c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}
ImVec2 to_imgui(Vec2 v) {
    return {v.x, v.y};
}

class DrawListPainter final : public ScenePainter {
  public:
    // `blob_glow`: the blobs' glow as a texture (glow_alpha), when there is one.
    DrawListPainter(ImDrawList* list, ImTextureID texture, ImTextureID blob_glow = {})
        : list_(list), texture_(texture), blob_glow_(blob_glow) {}
    void glow(Vec2 centre, float radius, Rgb color, const Glow& g) override {
        if (!blob_glow_ || !(g == kBlobGlow)) {
            ScenePainter::glow(centre, radius, color, g);
            return;
        }
        list_->AddImage(blob_glow_, ImVec2(centre.x - radius, centre.y - radius),
                        ImVec2(centre.x + radius, centre.y + radius), ImVec2(0, 0), ImVec2(1, 1),
                        IM_COL32(color.r, color.g, color.b, 255));
    }
    void image(Vec2 min, Vec2 max, UvRange uv, Rgba tint) override {
        list_->AddImage(texture_, to_imgui(min), to_imgui(max), to_imgui(uv.uv0), to_imgui(uv.uv1),
                        to_imgui(tint));
    }
    void circle(Vec2 centre, float radius, Rgba color) override {
        list_->AddCircleFilled(to_imgui(centre), radius, to_imgui(color));
    }
    void rect(Vec2 min, Vec2 max, Rgba color) override {
        list_->AddRectFilled(to_imgui(min), to_imgui(max), to_imgui(color));
    }
    void line(Vec2 a, Vec2 b, float width, Rgba color) override {
        list_->AddLine(to_imgui(a), to_imgui(b), to_imgui(color), width);
    }

  private:
    ImDrawList* list_;
    ImTextureID texture_;
    ImTextureID blob_glow_;
};

}  // namespace

// The still layers as one texture at the window's size, and the image they
// are painted from.
class StillLayer {
  public:
    ui::RenderTarget target;
    bool no_target = false;            // the GL has no framebuffer: paint it all each frame
    std::optional<ui::Texture> image;  // without a target only: drawn each frame
    int image_w = 0, image_h = 0;
    std::optional<ui::Texture> blob_glow;
    int blit_x = 0, blit_y = 0;         // where the target goes in the window, in pixels
    ImVec2 view_pos, view_size, scale;  // the window's, for the blit's clip in pixels

    // The blobs' glow, made on first use: a software rasteriser fills one
    // quad much faster than the dozen translucent discs it stands for.
    ImTextureID glow_texture() {
        if (!blob_glow) {
            constexpr int kSize = 128;
            assets::RgbaImage sprite;
            sprite.width = sprite.height = kSize;
            sprite.pixels.assign(static_cast<std::size_t>(kSize) * kSize * 4, 255);
            const auto alpha = glow_alpha(kBlobGlow, kSize);
            for (std::size_t i = 0; i < alpha.size(); ++i)
                sprite.pixels[i * 4 + 3] = alpha[i];
            blob_glow.emplace(sprite);
        }
        return blob_glow->valid() ? blob_glow->id() : ImTextureID{};
    }

    // The bottom of the still layers for a window of `w` x `h` pixels
    // (still_base), made on a task of its own from the image it decodes;
    // nothing until it is there. One task at a time: when the window's size
    // changed while it worked, the next one starts from what it made, so a
    // window dragged wider and wider starts no task per frame and waits for
    // no task to stop. Only a software GL's copy of it at the window's size
    // stays, not the image: each new size decodes it again.
    std::optional<assets::RgbaImage> base_for(int w, int h) {
        if (!receiver_) {
            load(w, h);
            return std::nullopt;
        }
        auto made = receiver_->try_recv();
        if (!made) return std::nullopt;
        done();
        if (made->width == w && made->height == h) return made;
        load(w, h);
        return std::nullopt;
    }

    // The image, decoded on a task of its own and uploaded, for a GL that
    // cannot hold the still layers: every window size takes its middle
    // through texture coordinates. True once it is there.
    bool image_ready() {
        if (image) return true;
        if (!receiver_) load(0, 0);
        if (auto loaded = receiver_->try_recv()) {
            image.emplace(*loaded);
            image_w = loaded->width;
            image_h = loaded->height;
        }
        return image.has_value();
    }

    // The window went back to the size the layers were drawn at while a
    // task worked for another: what it made is let go once it is there.
    void drop_unneeded() {
        if (receiver_ && !image && receiver_->try_recv()) done();
    }

    // The task has sent what it made and ends: joined at once.
    void done() {
        receiver_.reset();
        if (loader_.joinable()) loader_.join();
    }

  private:
    // The image decoded, made into the still layers' bottom at `w` x `h`
    // pixels, or as it is when `w` is 0; the decoded image is let go on the
    // task, before what it made is sent.
    void load(int w, int h) {
        auto [tx, rx] = ordyn_velk::channel<assets::RgbaImage>();
        receiver_.emplace(std::move(rx));
        loader_ = std::jthread([tx = std::move(tx), w, h](std::stop_token stop) mutable {
            auto decoded = assets::decode_image(assets::bg_space_jpg());
            if (!decoded || stop.stop_requested()) return;
            if (w == 0) {
                (void)tx.send(std::move(*decoded));
                return;
            }
            assets::RgbaImage base;
            base.width = w;
            base.height = h;
            base.pixels = still_base(*decoded, w, h, clear_colour());
            decoded.reset();
            if (stop.stop_requested()) return;
            (void)tx.send(std::move(base));
        });
    }

    static Rgba clear_colour() {
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0f)); };
        return {byte(kWindowClearColor[0]), byte(kWindowClearColor[1]), byte(kWindowClearColor[2]),
                byte(kWindowClearColor[3])};
    }

    std::optional<ordyn_velk::Receiver<assets::RgbaImage>> receiver_;
    std::jthread loader_;
};

BackgroundScene::~BackgroundScene() = default;
BackgroundScene::BackgroundScene(BackgroundScene&&) noexcept = default;
BackgroundScene& BackgroundScene::operator=(BackgroundScene&&) noexcept = default;

void BackgroundScene::paint_on(ImDrawList* draw_list, Vec2 min, Vec2 max, double t, bool gpu,
                               Vec2 pixels_per_point) {
    draw_list->PushClipRect(to_imgui(min), to_imgui(max), false);
    const float W = max.x - min.x, H = max.y - min.y;
    const int pw = static_cast<int>(W * pixels_per_point.x);
    const int ph = static_cast<int>(H * pixels_per_point.y);
    if (gpu && pw > 0 && ph > 0) {
        if (!still_) still_ = std::make_unique<StillLayer>();
        StillLayer& layer = *still_;
        if (layer.no_target) {
            // The image cropped to cover, once it is there.
            const bool ready = layer.image_ready();
            DrawListPainter painter(draw_list, ready ? layer.image->id() : ImTextureID{},
                                    layer.glow_texture());
            std::optional<float> aspect;
            if (ready)
                aspect = static_cast<float>(layer.image_w) / static_cast<float>(layer.image_h);
            paint(painter, min, max, t, aspect);
            draw_list->PopClipRect();
            return;
        }
        bool fits =
            layer.target.valid() && layer.target.width() == pw && layer.target.height() == ph;
        if (!fits) {
            if (auto base = layer.base_for(pw, ph)) {
                // The still layers do not move: painted once at their time
                // zero, over the image as the window shows it.
                ImDrawList still(ImGui::GetDrawListSharedData());
                still._ResetForNewFrame();
                still.PushClipRect(to_imgui(min), to_imgui(max), false);
                still.PushTextureID(ImGui::GetIO().Fonts->TexID);
                DrawListPainter painter(&still, ImTextureID{});
                paint(painter, min, max, 0.0, std::nullopt, SceneLayers::Still);
                if (layer.target.upload(pw, ph, base->pixels.data()) &&
                    layer.target.render(still, to_imgui(min), ImVec2(W, H),
                                        to_imgui(pixels_per_point), nullptr)) {
                    fits = true;
                } else {
                    layer.no_target = true;
                }
            }
        } else {
            layer.drop_unneeded();
        }
        if (layer.target.valid() && !layer.no_target && !fits) {
            // A new size while the image is decoded again: the still layers
            // of the last size stretched over this one (the texture's rows
            // run bottom up) until they are drawn at it.
            const ImVec2 extent = layer.target.uv_extent();
            draw_list->AddImage(layer.target.id(), to_imgui(min), to_imgui(max),
                                ImVec2(0, extent.y), ImVec2(extent.x, 0));
        } else if (layer.target.valid() && !layer.no_target) {
            // The still texture copied into the window in its place as the
            // toolkit's renderer reaches it (opaque over the window's clear
            // colour, which the texture holds already), then its state is
            // set again.
            const ImGuiViewport* view = ImGui::GetMainViewport();
            const float fb_h = view->Size.y * pixels_per_point.y;
            layer.blit_x =
                static_cast<int>(std::lround((min.x - view->Pos.x) * pixels_per_point.x));
            layer.blit_y =
                static_cast<int>(std::lround(fb_h - (max.y - view->Pos.y) * pixels_per_point.y));
            layer.view_pos = view->Pos;
            layer.view_size = view->Size;
            layer.scale = to_imgui(pixels_per_point);
            draw_list->AddCallback(
                [](const ImDrawList*, const ImDrawCmd* cmd) {
                    const auto* still = static_cast<const StillLayer*>(cmd->UserCallbackData);
                    still->target.blit_to_window(
                        still->blit_x, still->blit_y,
                        ui::clip_in_pixels(cmd->ClipRect, still->view_pos, still->view_size,
                                           still->scale));
                },
                &layer);
            draw_list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        }
        if (layer.target.valid() && !layer.no_target) {
            // The drifting layers over the still ones as of their last step,
            // so that frames between two steps draw the same, and the
            // shooting stars as of now.
            const double due = std::floor(t / kDriftInterval) * kDriftInterval;
            DrawListPainter painter(draw_list, ImTextureID{}, layer.glow_texture());
            paint(painter, min, max, due, std::nullopt, SceneLayers::Drifting);
            // The shooting stars move every frame over layers that stay:
            // each frame of their flight redraws only their rectangle.
            ui::mark_passing_layer(*draw_list);
            paint(painter, min, max, t, std::nullopt, SceneLayers::Shooting);
            draw_list->PopClipRect();
            return;
        }
    }
    // Headless, or while the image loads: the whole scene without it.
    DrawListPainter painter(draw_list, ImTextureID{});
    paint(painter, min, max, t, std::nullopt);
    draw_list->PopClipRect();
}

}  // namespace ordyn_gui::app
