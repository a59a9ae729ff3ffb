/*
 * Percent-encodes text byte by byte so it fits in one path segment, keeping only letters, digits
 * and the four unreserved marks.
 */
#include "client/percent_encode.hpp"

namespace ordyn_gui::client {

std::string encode_path_segment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Read as unsigned so bytes from 0x80 up index the table from 8 to F instead of going
        // negative: the byte 0xC3 becomes "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

}  // namespace ordyn_gui::client
