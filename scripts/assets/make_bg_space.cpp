// Paints the space image behind the application's panels and writes it as
// a JPEG. Deterministic: the same source always gives the same picture.
//
//   g++ -O2 -std=c++20 -I/usr/include/stb scripts/assets/make_bg_space.cpp \
//       -o /tmp/make_bg_space && /tmp/make_bg_space gui/assets/bg_space.jpg
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 876;

// Seeded generator: each call adds a fixed increment to the state and mixes the sum with shifts
// and multiplies, so one seed always gives one sequence.
struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // The top 53 bits scaled by 2^-53: a double in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

// Lattice hash: mixes the three integers and keeps the low 24 bits, so the result lies in [0, 1]
// inclusive. Negative coordinates wrap through the unsigned cast and still hash.
double hash2(int x, int y, int seed) {
    std::uint64_t h = static_cast<std::uint64_t>(x) * 0x8da6b343ULL ^
                      static_cast<std::uint64_t>(y) * 0xd8163841ULL ^
                      static_cast<std::uint64_t>(seed) * 0xcb1ab31fULL;
    h ^= h >> 13;
    h *= 0x5bd1e9955bd1e995ULL;
    h ^= h >> 15;
    return static_cast<double>(h & 0xffffff) / static_cast<double>(0xffffff);
}

// Smoothstep 3t^2 - 2t^3: keeps 0, 0.5 and 1 fixed with zero slope at both ends, so cell borders
// leave no creases.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Blends the hashes at the four corners of the cell holding (x, y), along x then y. The floor
// keeps negative inputs right: x = -0.25 gives cell -1, fraction 0.75.
double value_noise(double x, double y, int seed) {
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const double fx = smooth(x - xi);
    const double fy = smooth(y - yi);
    const double a = hash2(xi, yi, seed), b = hash2(xi + 1, yi, seed);
    const double c = hash2(xi, yi + 1, seed), d = hash2(xi + 1, yi + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Each layer has half the weight of the last and its own seed; dividing by the total weight keeps
// the sum in [0, 1]. Four octaves weigh 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375.
double fbm(double x, double y, int seed, int octaves) {
    double sum = 0, amp = 0.5, freq = 1.0, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * value_noise(x * freq, y * freq, seed + i * 17);
        norm += amp;
        amp *= 0.5;
        freq *= 2.03;
    }
    return sum / norm;
}

struct Color {
    double r, g, b;
};

Color lerp(Color a, Color b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bg_space OUT.jpg\n");
        return 2;
    }
    // Linear float colour per pixel, row by row: (x, y) sits at y * kWidth + x.
    std::vector<Color> img(static_cast<std::size_t>(kWidth) * kHeight);
    const Color deep{0.012, 0.016, 0.050};
    const Color dusk{0.060, 0.030, 0.110};
    const Color violet{0.42, 0.16, 0.66};
    const Color magenta{0.70, 0.18, 0.52};
    const Color blue{0.16, 0.32, 0.78};

    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double u = static_cast<double>(x) / kWidth;
            const double v = static_cast<double>(y) / kHeight;
            // The weight is clamped: top right (u = 1, v = 0) gives 0.9, near dusk; bottom left
            // gives -0.2, pure deep.
            Color c = lerp(deep, dusk, std::clamp(0.6 * u + 0.5 * (1.0 - v) - 0.2, 0.0, 1.0));

            // A faint band of the galaxy across the picture.
            const double band_d = std::fabs((v - 0.55) - (u - 0.5) * -0.35);
            // Gaussian fall-off from a tilted line through (0.5, 0.55); 0.1 off it gives exp(-0.01
            // / 0.018), about 0.57.
            const double band = std::exp(-band_d * band_d / 0.018);

            // Clouds: warped fractal noise, patchy through a large-scale mask.
            const double sx = u * 5.0, sy = v * 2.3;
            // Two noise fields shift the cloud noise's coordinates by up to 2.2 units, bending
            // clouds into swirls.
            const double wx = fbm(sx + 3.1, sy - 1.7, 11, 4);
            const double wy = fbm(sx - 5.3, sy + 2.9, 23, 4);
            const double cloud = fbm(sx + 2.2 * wx, sy + 2.2 * wy, 37, 6);
            const double mask = std::clamp((fbm(u * 1.6, v * 1.2, 51, 3) - 0.38) * 2.4, 0.0, 1.0);
            // Noise below 0.35 gives no cloud, and the power keeps only the peaks: cloud 0.6 gives
            // (0.25 * 1.9)^2.2, about 0.19. Outside both mask and band the density is cut to 35
            // percent.
            const double density = std::pow(std::clamp(cloud - 0.35, 0.0, 1.0) * 1.9, 2.2) *
                                   (0.35 + 0.65 * std::max(mask, band));
            const double hue = fbm(u * 2.0 + 7.0, v * 2.0, 61, 3);
            // Hue 0.25 lands halfway between blue and violet; above 0.5 it runs on toward magenta.
            Color tint = hue < 0.5 ? lerp(blue, violet, hue * 2.0)
                                   : lerp(violet, magenta, (hue - 0.5) * 2.0);
            const double glow = density * 0.8 + band * 0.06;
            c.r += tint.r * glow;
            c.g += tint.g * glow;
            c.b += tint.b * glow;
            // Dark dust lanes through the band.
            const double dust =
                std::clamp((fbm(sx * 2.0, sy * 2.0, 77, 5) - 0.55) * 3.0, 0.0, 1.0) * band;
            // Dust exists only inside the band and darkens by at most 60 percent.
            c.r *= 1.0 - 0.6 * dust;
            c.g *= 1.0 - 0.6 * dust;
            c.b *= 1.0 - 0.6 * dust;
            img[static_cast<std::size_t>(y) * kWidth + x] = c;
        }
    }

    // Stars: many faint ones, denser in the band, a few bright with a halo.
    Rng rng{0x5eed5bace5ULL};
    // Adds a Gaussian spot over three radii each way, clipped at the edges; overlaps add up.
    // Radius 0.4 gives r = 2, a 5 by 5 square, measured to pixel centres.
    auto splat = [&](double cx, double cy, double radius, Color col, double power) {
        const int r = static_cast<int>(std::ceil(radius * 3.0));
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                const int px = static_cast<int>(cx) + dx, py = static_cast<int>(cy) + dy;
                if (px < 0 || py < 0 || px >= kWidth || py >= kHeight) continue;
                const double ddx = px + 0.5 - cx, ddy = py + 0.5 - cy;
                const double k =
                    power * std::exp(-(ddx * ddx + ddy * ddy) / (2.0 * radius * radius));
                Color& p = img[static_cast<std::size_t>(py) * kWidth + px];
                p.r += col.r * k;
                p.g += col.g * k;
                p.b += col.b * k;
            }
        }
    };
    const Color star_colors[4] = {
        {1.0, 1.0, 1.0}, {0.78, 0.86, 1.0}, {1.0, 0.92, 0.78}, {1.0, 0.82, 0.9}};
    // The draws come in a fixed order per candidate, so changing one moves every later star.
    for (int i = 0; i < 9000; ++i) {
        const double x = rng.uniform() * kWidth, y = rng.uniform() * kHeight;
        const double u = x / kWidth, v = y / kHeight;
        const double band_d = std::fabs((v - 0.55) - (u - 0.5) * -0.35);
        // Kept with probability 0.25 far from the band, up to 1 on its centre, with a narrower
        // fall-off than the clouds' band.
        const double keep = 0.25 + 0.75 * std::exp(-band_d * band_d / 0.01);
        if (rng.uniform() > keep) continue;
        // The sixth power pushes magnitudes toward 0; only draws above 0.8^(1/6), about 3.7
        // percent, exceed 0.8 and get a faint halo.
        const double m = std::pow(rng.uniform(), 6.0);
        const Color col = star_colors[rng.next() % 4];
        splat(x, y, 0.4 + 0.8 * m, col, 0.2 + 1.4 * m);
        if (m > 0.8) splat(x, y, 5.0 + 6.0 * m, col, 0.04 * m);
    }

    std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (std::size_t i = 0; i < img.size(); ++i) {
        const Color c = img[i];
        // Any non-negative value maps below 1, so bright stars saturate softly instead of
        // clipping; 0.5 becomes about 0.551, then 0.581 after the gamma lift, byte 148.
        auto tone = [](double v) {
            const double mapped = 1.0 - std::exp(-v * 1.6);  // soft highlights
            return static_cast<std::uint8_t>(
                std::clamp(std::pow(mapped, 1.0 / 1.1) * 255.0 + 0.5, 0.0, 255.0));
        };
        out[i * 3 + 0] = tone(c.r);
        out[i * 3 + 1] = tone(c.g);
        out[i * 3 + 2] = tone(c.b);
    }
    // Three channels at quality 92; a zero return means the file was not written.
    if (!stbi_write_jpg(argv[1], kWidth, kHeight, 3, out.data(), 92)) {
        std::fprintf(stderr, "make_bg_space: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
