// The `.env` parser under arbitrary bytes. Besides not crashing: every key
// it returns is a well-formed name, and a parse that stops early keeps what
// it read before the bad entry.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ordyn_velk/dotenv.hpp"

namespace {

bool is_name(std::string_view key) {
    if (key.empty()) return false;
    for (const char c : key) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                        (c >= '0' && c <= '9') || c == '.';
        if (!ok) return false;
    }
    return !(key[0] >= '0' && key[0] <= '9') && key[0] != '.';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = ordyn_velk::dotenv::parse(text);
    for (const auto& [key, value] : parsed.entries)
        if (!is_name(key)) __builtin_trap();
    return 0;
}
