/*
 * Makes the bytes served under the pictures path and the stored chat that links to them. Good
 * pictures are drawn by one pixel generator and encoded with stb_image_write through a callback
 * that appends to a vector. Bad PNGs are assembled by hand from chunks, each with a length, a
 * type, data and a CRC over type and data; one of them carries a deflate stream that is also
 * written by hand. picture_reply maps a name to one of these bodies, a redirect or nothing, and
 * pictures_reply writes the markdown that links every name under one base URL.
 */
#include "fake_velk/pictures.hpp"

#include <stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "fake_velk/world.hpp"

namespace ordyn_testing::fake_velk {

namespace {

// A calm picture: a diagonal gradient with a disc, so that scaling and
// colours are easy to judge in a screenshot.
std::vector<unsigned char> pixels(int w, int h, int hue) {
    // Three bytes per pixel (RGB), row after row; the width * 3 stride that png_picture passes to
    // stb relies on this layout.
    std::vector<unsigned char> out(static_cast<std::size_t>(w) * h * 3);
    // The disc's centre sits at 62% across and 45% down, and its radius is 28% of the shorter
    // side; for 320 x 180 that is (198.4, 81) with radius 50.4.
    const double cx = w * 0.62, cy = h * 0.45, r = std::min(w, h) * 0.28;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // t runs from 0 at the top left towards 1 at the bottom right, so each channel stays
            // well below 256; for example, red is at most 40 + 150 + 59.
            const double t = (static_cast<double>(x) / w + static_cast<double>(y) / h) / 2;
            unsigned char* p = &out[(static_cast<std::size_t>(y) * w + x) * 3];
            p[0] = static_cast<unsigned char>(40 + 150 * t + hue % 60);
            p[1] = static_cast<unsigned char>(60 + 100 * (1 - t));
            p[2] = static_cast<unsigned char>(120 + 120 * t);
            if (std::hypot(x - cx, y - cy) < r) {
                p[0] = 250;
                p[1] = static_cast<unsigned char>(190 + hue % 50);
                p[2] = 90;
            }
        }
    }
    return out;
}

// Matches the callback that stb_image_write expects: context is the std::vector passed as the
// second argument, and each call appends the next `size` bytes.
void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Bitwise reflected CRC-32 as PNG chunks use it; inverting on entry and exit lets a previous
// result be passed back in to continue over more bytes.
std::uint32_t crc32(const unsigned char* data, std::size_t n, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores lengths, CRCs and dimensions.
void be32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out += static_cast<char>((v >> s) & 0xff);
}

void png_chunk(std::string& out, std::string_view type, std::string_view data) {
    be32(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so the two are joined before
    // hashing.
    std::string body(type);
    body += data;
    out += body;
    be32(out, crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

// A few hundred bytes that declare a picture of 10^10 pixels.
std::string picture_bomb() {
    // A PNG whose dimensions claim far more pixels than the file could hold.
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    be32(ihdr, 100'000);
    be32(ihdr, 100'000);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    png_chunk(out, "IHDR", ihdr);
    // A deflate stream of zeros, far shorter than the pixels it claims.
    png_chunk(out, "IDAT", std::string("\x78\x9c\xed\xc1\x01\x0d\x00\x00\x00\xc2\xa0", 11));
    png_chunk(out, "IEND", "");
    return out;
}

// Bits into bytes, first bit lowest, as deflate packs them.
struct BitWriter {
    // acc holds up to seven bits that do not yet fill a byte, and n counts them.
    std::string out;
    std::uint32_t acc = 0;
    int n = 0;
    void put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i) {
            acc |= ((value >> i) & 1u) << n;
            if (++n == 8) {
                out += static_cast<char>(acc);
                acc = 0;
                n = 0;
            }
        }
    }
    // A Huffman code goes in from its first bit.
    void code(std::uint32_t value, int bits) {
        // Walks from the top bit down, so a code is written in the reverse order to put's fields.
        for (int i = bits - 1; i >= 0; --i)
            put((value >> i) & 1u, 1);
    }
    std::string finish() {
        // Pads the last partial byte with zero bits.
        if (n > 0) out += static_cast<char>(acc);
        return out;
    }
};

// A zlib stream of `n` zero bytes: one literal, then copies of 258 bytes
// from one back, in deflate's fixed codes (13 bits each).
std::string zlib_zeros(std::uint64_t n) {
    BitWriter w;
    // The header bits go in as plain fields, lowest bit first.
    w.put(1, 1);  // the last block
    w.put(1, 2);  // fixed codes
    std::uint64_t left = n;
    auto literal_zero = [&] {
        w.code(0x30, 8);
        --left;
    };
    // The first zero must be a literal, because a copy from one byte back needs a byte already
    // written. With n = 0 the stream holds only the end of block.
    if (left > 0) literal_zero();
    // Each copy adds 258 bytes for 13 bits. For n = 600: one literal leaves 599, two copies leave
    // 83, and 83 more literals finish it.
    while (left >= 258) {
        w.code(0xC5, 8);  // length 258
        w.code(0, 5);     // distance 1
        left -= 258;
    }
    while (left > 0)
        literal_zero();
    w.code(0, 7);  // end of block
    // A two-byte zlib header comes first, then the deflate bits, then the Adler-32 checksum.
    std::string out = "\x78\x01";
    out += w.finish();
    // For n zeros Adler-32's low sum stays 1 and its high sum is n mod 65521, which fits in 16
    // bits, so the checksum needs no loop.
    be32(out, static_cast<std::uint32_t>(((n % 65521) << 16) | 1));
    return out;
}

// Copies the bytes into a std::string, the type of a Reply body.
std::string text_of(const std::vector<unsigned char>& bytes) {
    return {bytes.begin(), bytes.end()};
}

Reply binary(std::string body, const char* type) {
    Reply r;
    r.status = 200;
    r.body = std::move(body);
    r.content_type = type;
    return r;
}

}  // namespace

// Hue 0 here and 30 for JPEG, so the two formats differ in red.
std::vector<unsigned char> png_picture(int width, int height) {
    std::vector<unsigned char> out;
    const auto px = pixels(width, height, 0);
    stbi_write_png_to_func(append, &out, width, height, 3, px.data(), width * 3);
    return out;
}

std::vector<unsigned char> jpeg_picture(int width, int height) {
    std::vector<unsigned char> out;
    const auto px = pixels(width, height, 30);
    // JPEG quality 85.
    stbi_write_jpg_to_func(append, &out, width, height, 3, px.data(), 85);
    return out;
}

// An uncompressed GIF: 128 colours, every code 8 bits wide, the table
// cleared every 100 pixels so it never grows past that width.
std::vector<unsigned char> gif_picture(int width, int height) {
    std::vector<unsigned char> out;
    auto put16 = [&](int v) {
        out.push_back(static_cast<unsigned char>(v & 0xff));
        out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
    };
    for (char c : std::string_view("GIF89a"))
        out.push_back(static_cast<unsigned char>(c));
    put16(width);
    put16(height);
    out.push_back(0xF6);  // global table of 128 colours
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < 128; ++i) {
        out.push_back(static_cast<unsigned char>(i * 2));
        out.push_back(static_cast<unsigned char>(200 - i));
        out.push_back(static_cast<unsigned char>(90 + i));
    }
    out.push_back(0x2C);
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    out.push_back(0);
    // With a minimum code size of 7, code 128 is clear, 129 is end, and codes start 8 bits wide.
    out.push_back(7);  // minimum code size
    std::vector<unsigned char> codes;
    const int total = width * height;
    for (int i = 0; i < total; ++i) {
        if (i % 100 == 0) codes.push_back(128);  // clear
        const int x = i % width, y = i / width;
        // Pixels within 4 of a circle of radius width / 3 around the centre take colour 127; the
        // gradient below stays under 127 (at most 125 for 96 x 96).
        const bool ring = std::abs(std::hypot(x - width / 2.0, y - height / 2.0) - width / 3.0) < 4;
        codes.push_back(static_cast<unsigned char>(ring ? 127 : (x + y) * 127 / (width + height)));
    }
    codes.push_back(129);  // end
    // GIF data goes in sub-blocks of at most 255 bytes, each led by its length; the zero byte
    // after the loop ends them, and 0x3B ends the file.
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
        out.push_back(static_cast<unsigned char>(n));
        out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                   codes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

std::vector<unsigned char> zeros_picture(int width, int height) {
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    be32(ihdr, static_cast<std::uint32_t>(width));
    be32(ihdr, static_cast<std::uint32_t>(height));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    png_chunk(out, "IHDR", ihdr);
    // Each PNG row is one filter byte followed by 4 bytes per RGBA pixel; for 6300 x 6300 that is
    // 6300 * 25201 = 158,766,300 bytes to inflate.
    const std::uint64_t rows = static_cast<std::uint64_t>(height) * (1 + std::uint64_t(width) * 4);
    png_chunk(out, "IDAT", zlib_zeros(rows));
    png_chunk(out, "IEND", "");
    return {out.begin(), out.end()};
}

std::optional<Reply> picture_reply(std::string_view name, const std::string& base_url) {
    if (name == "sunrise.png") return binary(text_of(png_picture(320, 180)), "image/png");
    if (name == "harbour.jpg") return binary(text_of(jpeg_picture(480, 270)), "image/jpeg");
    if (name == "beacon.gif") return binary(text_of(gif_picture(96, 96)), "image/gif");
    if (name == "tower.png") return binary(text_of(png_picture(120, 900)), "image/png");
    if (name == "panorama.png") return binary(text_of(png_picture(1600, 200)), "image/png");
    if (name == "huge.png") {
        std::string body = "\x89PNG\r\n\x1a\n";
        // The PNG signature followed by zeros up to 11 MiB (11,534,336 bytes).
        body.resize((std::size_t{11} << 20), '\0');
        return binary(std::move(body), "image/png");
    }
    if (name == "bomb.png") return binary(picture_bomb(), "image/png");
    if (name == "bomb-6300.png") {
        // Built on the first request only and then reused, because making it encodes about 158 MB
        // of zeros.
        static const std::string bomb = text_of(zeros_picture(6300, 6300));
        return binary(bomb, "image/png");
    }
    // Another service on the machine the fake runs on (nothing listens on
    // the discard port): a picture host must not be able to send the app
    // there.
    if (name == "to-local.png") return Reply::redirect("http://127.0.0.1:9/ok.png");
    if (name == "to-decimal.png") return Reply::redirect("http://2130706433:9/ok.png");
    if (name == "notes.png") {
        return binary("<!doctype html><title>Notes</title><p>Not a picture at all.</p>",
                      "text/html; charset=utf-8");
    }
    if (name == kSlowPicture) return binary(text_of(png_picture(200, 120)), "image/png");
    if (name == "to-file.png") return Reply::redirect("file:///etc/passwd");
    // hop/N for N from 1 to 9 redirects to hop/N-1, so hop/2 takes two redirects to a real picture
    // at hop/0 and hop/6 takes six; any other name after hop/ gets no picture.
    if (name.starts_with("hop/")) {
        const std::string_view n = name.substr(4);
        if (n == "0") return binary(text_of(png_picture(240, 140)), "image/png");
        if (n.size() == 1 && n[0] >= '1' && n[0] <= '9') {
            return Reply::redirect(fmt::format("{}{}hop/{}", base_url, kPicturesPath, n[0] - '1'));
        }
    }
    // This covers missing.png as well, which the chat links to.
    return std::nullopt;
}

std::string pictures_reply(const std::string& base_url) {
    const std::string at = base_url + kPicturesPath;
    // {0} is the base URL followed by the pictures path, and {1} is the slow picture's name.
    return fmt::format(
        "Here are the pictures you asked for. They load only when you click **Load picture**.\n\n"
        "![Sunrise over the bay]({0}sunrise.png)\n\n"
        "![The harbour at noon]({0}harbour.jpg)\n\n"
        "![A beacon]({0}beacon.gif)\n\n"
        "A very wide one and a very tall one:\n\n"
        "![Panorama]({0}panorama.png)\n\n"
        "![Tower]({0}tower.png)\n\n"
        "Some of them will not load:\n\n"
        "![Huge file]({0}huge.png)\n\n"
        "![Picture bomb]({0}bomb.png)\n\n"
        "![Small bomb]({0}bomb-6300.png)\n\n"
        "![Notes page]({0}notes.png)\n\n"
        "![Missing]({0}missing.png)\n\n"
        "![Slow]({0}{1})\n\n"
        "![Off to this machine]({0}to-local.png)\n\n"
        "![Off to a number]({0}to-decimal.png)\n\n"
        "![Two hops]({0}hop/2)\n\n"
        "![Too many hops]({0}hop/6)\n\n"
        "![Off to a file]({0}to-file.png)\n",
        at, kSlowPicture);
}

// The user's request comes before the assistant's reply, and the reply's links point at base_url,
// so the chat must be built for the server that will serve them.
nlohmann::json pictures_chat(const std::string& base_url) {
    nlohmann::json messages = nlohmann::json::array();
    messages.push_back(
        stored_message("m-pic-1", "user", "Show me the pictures.", "2025-05-12T09:20:00Z"));
    messages.push_back(
        stored_message("m-pic-2", "assistant", pictures_reply(base_url), "2025-05-12T09:20:04Z"));
    return {{"chat_id", kPicturesChatId},           {"title", "Pictures"},
            {"agent_id", kDefaultAgentId},          {"created_at", "2025-05-12T09:20:00Z"},
            {"updated_at", "2025-05-12T09:20:00Z"}, {"messages", std::move(messages)}};
}

}  // namespace ordyn_testing::fake_velk
