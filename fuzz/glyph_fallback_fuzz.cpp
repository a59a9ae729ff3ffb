// The glyph gathering path under arbitrary text: drawn in kit fonts and in
// the toolkit's widgets as the screens draw server text (a combo's preview,
// a tree node, a tooltip, a read-only field), with
// characters past U+FFFF put at their display slots, noted (as UTF-8 and
// as a text field's characters), and added to the atlas between frames (the fonts' own files only:
// no installed font is looked up, so an input costs no disk). The atlas never grows past its bound
// and the requests waiting never pile up.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "components/fonts.hpp"
#include "components/glyph_fallback.hpp"
#include "components/layout.hpp"
#include "components/toolkit_widgets.hpp"
#include "imgui_harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace kit = ordyn_gui::components;
    static std::chrono::steady_clock::time_point clock{};
    static ordyn_testing::ImGuiHarness* ui = [] {
        kit::set_font_finder([](char32_t) { return std::nullopt; });
        kit::set_glyph_clock([] { return clock; });
        return new ordyn_testing::ImGuiHarness();
    }();
    static const int base_height = ImGui::GetIO().Fonts->TexHeight;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string shown = kit::shown_text(text);
    (void)kit::source_text(shown);
    (void)kit::source_text(text);
    std::vector<ImWchar> wide(size / sizeof(ImWchar));
    if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * sizeof(ImWchar));
    ui->frame([&] {
        kit::text(text);
        kit::text(text, 15, 0, kit::FontFace::Bold);
        kit::note_glyphs(shown, kit::font(11, kit::FontFace::Mono));
        // The same bytes as a text field's own characters.
        kit::note_glyphs(wide.data(), wide.size(), kit::font(13, kit::FontFace::MonoBold));
        std::string value(text);
        if (kit::im::begin_combo("##fuzz_combo", value.c_str())) ImGui::EndCombo();
        if (kit::im::tree_node_ex("fuzz_node", 0, text)) ImGui::TreePop();
        kit::im::input_text_multiline("##fuzz_field", &value, ImVec2(200, 60),
                                      ImGuiInputTextFlags_ReadOnly);
        kit::im::set_tooltip(text);
    });
    clock += kit::kMinRebuildGap;
    ui->frame([&] { kit::text(text); });
    const auto stats = kit::glyph_fallback_stats();
    if (stats.added > kit::kMaxAddedGlyphs || stats.pending > 4 * kit::kGlyphsPerStep)
        __builtin_trap();
    if (ImGui::GetIO().Fonts->TexHeight > base_height + 4096) __builtin_trap();
    return 0;
}
