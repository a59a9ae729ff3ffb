// session.json under arbitrary bytes. Besides not crashing: a file that
// loads writes back to text that loads to the same session.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/session_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace app = ordyn_gui::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto state = app::parse_session(text);
    if (!state) return 0;
    const auto again = app::parse_session(app::serialize_session(*state));
    if (!again || !(*again == *state)) __builtin_trap();
    return 0;
}
