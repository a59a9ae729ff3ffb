/*
 * Small pieces built from the kit's text, spacing and frame calls: centred empty states,
 * upper-cased section headers with an optional right-aligned button, pulsing placeholder bars, and
 * the required-fields hint. The colour and text helpers beside them compute values and draw
 * nothing.
 */
#include "components/small_widgets.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>

#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/layout_detail.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

namespace {
void centered_text(std::string_view s, float size, ImU32 color) {
    const float w = text_size(s, size).x;
    const float avail = ImGui::GetContentRegionAvail().x;
    // Moves right by half the leftover width, floored to whole units. Text wider than the region
    // starts at its left edge rather than to the left of it.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(std::floor((avail - w) * 0.5f), 0.0f));
    text(s, size, color);
}
}  // namespace

void empty_state(std::string_view icon, std::string_view title,
                 std::optional<std::string_view> description) {
    const Palette& pal = palette();
    space(32);
    centered_text(icon, text_scale::display_large, pal.text_dim);
    space(8);
    centered_text(title, text_scale::subtitle, pal.text_muted);
    if (description) {
        space(4);
        centered_text(*description, text_scale::label, pal.text_dim);
    }
    space(32);
}

std::string to_upper(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(in.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(in.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        // An invalid byte is copied as it is and the scan moves on by one byte, so malformed input
        // is kept and the loop still advances.
        if (n <= 0) {  // not UTF-8: keep the byte
            out.push_back(static_cast<char>(*p));
            ++p;
            --left;
            continue;
        }
        utf8proc_uint8_t buf[4];
        // The upper-case form may encode to a different byte count, so the output can differ in
        // length from the input; for example, "é" becomes "É".
        const utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_toupper(cp), buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(m));
        p += n;
        left -= n;
    }
    return out;
}

bool section_header(std::string_view title, std::optional<SectionAction> action) {
    const Palette& pal = palette();
    space(8);
    const std::string upper = to_upper(title);
    const ImVec2 ts = text_size(upper, text_scale::label, FontFace::Bold);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float right = start.x + ImGui::GetContentRegionAvail().x;
    ImVec2 bs(0, 0);
    if (action) bs = button_size(action->label, ButtonSize::Small);
    // The row height is the taller of the title and the button. Each is centred vertically in that
    // height, floored to whole units.
    const float h = std::max(ts.y, bs.y);
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + std::floor((h - ts.y) * 0.5f)));
    text(upper, text_scale::label, pal.text_muted, FontFace::Bold);
    bool clicked = false;
    if (action) {
        ImGui::SetCursorScreenPos(ImVec2(right - bs.x, start.y + std::floor((h - bs.y) * 0.5f)));
        clicked =
            button(action->label, ButtonVariant::Secondary, ButtonSize::Small, action->enabled);
    }
    // Both parts were placed by hand, so the cursor goes back to the row's start. One dummy
    // covering the full row then advances the layout once.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(right - start.x, h));
    space(12);
    return clicked;
}

ImU32 skeleton_color(double t) {
    // The sine ranges over -1 to 1, so o swings between 0.3 and 0.6, completing one cycle every pi
    // seconds.
    const double o = 0.3 + 0.15 * (1.0 + std::sin(2.0 * t));
    return faded(palette().outline, o);
}

void skeleton_bar(float width, float height) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImRect bb(p, ImVec2(p.x + std::max(width, 0.0f), p.y + std::max(height, 0.0f)));
    ImGui::ItemSize(bb);
    // Space is reserved even when the bar is clipped; only the drawing is skipped, and
    // keep_animating is called either way.
    if (ImGui::ItemAdd(bb, 0)) {
        ImGui::GetWindowDrawList()->AddRectFilled(
            bb.Min, bb.Max, detail::draw_color(skeleton_color(ImGui::GetTime())), 4.0f);
    }
    detail::keep_animating();
}

void skeleton_list(int rows) {
    const Palette& pal = palette();
    FrameStyle style;
    style.fill = pal.surface;
    style.stroke = pal.outline_stroke;
    style.rounding = 12;
    style.margin = {12, 12, 8, 8};
    begin_frame(style, FrameWidth::fill());
    skeleton_bar(120, 14);
    space(8);
    for (int i = 0; i < rows; ++i) {
        // Each line bar is 80% of the width left inside the frame.
        skeleton_bar(ImGui::GetContentRegionAvail().x * 0.8f, 10);
        space(4);
    }
    end_frame();
}

std::optional<std::string> required_fields_text(std::span<const RequiredField> fields) {
    std::string joined;
    for (const auto& f : fields) {
        if (!f.missing) continue;
        if (!joined.empty()) joined += ", ";
        joined += f.label;
    }
    // Example: with Name and Port missing and Token filled, the result is "\nRequired: Name,
    // Port". No value is returned only when no field is missing, so a missing field with an empty
    // label still yields the bare prefix.
    if (joined.empty() && std::none_of(fields.begin(), fields.end(),
                                       [](const RequiredField& f) { return f.missing; })) {
        return std::nullopt;
    }
    return "\nRequired: " + joined;
}

bool required_fields_hint(std::span<const RequiredField> fields) {
    auto hint = required_fields_text(fields);
    if (!hint) {
        // The hint's room stays when the last field is filled in: what
        // follows the form does not jump up under the pointer.
        ImGui::Dummy(ImVec2(1.0f, text_size("\nRequired:", text_scale::detail).y));
        return true;
    }
    text(*hint, text_scale::detail, palette().text_muted);
    return false;
}

}  // namespace ordyn_gui::components
