// Writes the logo at the sizes the program shows it, as raw RGBA one after
// the other (assets/prebuilt.hpp lists them), so that a start decodes and
// scales nothing for its window icons and its logo. Run by the build.
//
//   ordyn-window-icons gui/assets/logo.png OUT
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "assets/image.hpp"
#include "assets/prebuilt.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LOGO_PNG OUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    const auto logo = ordyn_gui::assets::decode_image(png);
    if (!logo) {
        std::fprintf(stderr, "%s: cannot decode %s\n", argv[0], argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    for (int size : ordyn_gui::assets::kPrebuiltLogoSizes) {
        const auto image = ordyn_gui::assets::resize_image(*logo, size, size);
        out.write(reinterpret_cast<const char*>(image.pixels.data()),
                  static_cast<std::streamsize>(image.pixels.size()));
    }
    return out ? 0 : 1;
}
