// gui-settings.toml under arbitrary bytes. Besides not crashing: the
// settings read write back to text that reads the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/gui_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace app = ordyn_gui::app;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const app::GuiSettings settings = app::parse_gui_settings(text);
    if (!(app::parse_gui_settings(app::format_gui_settings(settings)) == settings))
        __builtin_trap();
    return 0;
}
