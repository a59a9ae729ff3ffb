/*
 * Wraps toolkit widgets so each is recorded in the component registry under a test id, and passes
 * the text it draws to the glyph fallback. The text fields share OutsideChange: it is built before
 * the widget, to drop the field's active edit when the value changed elsewhere, and told after the
 * widget what the field now shows. The rest are panel and card frame styles, a helper that centres
 * an item using its width from the previous frame, and a spinner animated from the toolkit's
 * clock.
 */
#include "screens/screen_widgets.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "components/glyph_fallback.hpp"
#include "components/registry.hpp"
#include "components/small_widgets.hpp"
#include "components/text_field.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

void label(std::string_view id, std::string_view text, float size, ImU32 color,
           kit::FontFace face) {
    kit::text(text, size, color, face);
    kit::record_last_item(id, text);
}

void label_wrapped(std::string_view id, std::string_view text, float size, ImU32 color) {
    kit::text_wrapped(text, size, color);
    kit::record_last_item(id, text);
}

namespace {

// A field being typed in edits its own copy of the text. When the text was
// changed elsewhere meanwhile (a window that focused the field on opening
// and was then given its text, a form reset), the field lets go and shows
// the new text; `seen` is called after the field with what it left. A text
// the field has not shown before goes to the glyph fallback (in the field's
// font), so a letter the fonts lack is drawn from the next frame on; a
// password is never given.
class OutsideChange {
  public:
    OutsideChange(const std::string& widget_id, const std::string& value)
        : id_(ImGui::GetID(widget_id.c_str())), seen_key_(ImHashStr("seen", 0, id_)) {
        // The value is compared by hash against the hash stored under seen_key_ on the last frame.
        // The default passed to GetInt is the hash itself, so a field with no stored entry never
        // reads as changed.
        const int hash = static_cast<int>(ImHashStr(value.c_str()));
        if (ImGui::GetActiveID() == id_ &&
            ImGui::GetStateStorage()->GetInt(seen_key_, hash) != hash) {
            // Clearing the active id makes the toolkit drop its own edit buffer, so this frame's
            // widget shows `value` as changed elsewhere instead of the old typed text.
            ImGui::ClearActiveID();
        }
    }
    void seen(const std::string& value, int flags = 0) const {
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const int hash = static_cast<int>(ImHashStr(value.c_str()));
        // The default ~hash never equals hash, so a field with no stored entry always counts as
        // not shown before.
        const bool shown_before = storage->GetInt(seen_key_, ~hash) == hash;
        storage->SetInt(seen_key_, hash);
        // The hash is stored before this check, so password fields still track outside changes but
        // are never reported as typed or passed to the glyph fallback.
        if ((flags & ImGuiInputTextFlags_Password) != 0) return;
        kit::note_typed_field();
        if (!shown_before) kit::note_glyphs(value);
    }

  private:
    ImGuiID id_;
    ImGuiID seen_key_;
};

}  // namespace

bool input_with_hint(const char* widget_id, const char* hint, std::string& value, int flags) {
    // Order matters: the check must run before InputTextWithHint to release the field in time, and
    // seen() must run after it with the value as edited.
    const OutsideChange outside(widget_id, value);
    const bool changed = ImGui::InputTextWithHint(widget_id, hint, &value, flags);
    outside.seen(value, flags);
    return changed;
}

bool text_edit(std::string_view id, std::string_view hint, std::string& value, float width) {
    const std::string widget_id = "##" + std::string(id);
    const std::string hint_text(hint);
    const OutsideChange outside(widget_id, value);
    // A negative width becomes -FLT_MIN, which the toolkit reads as reaching the right edge of the
    // region.
    ImGui::SetNextItemWidth(width < 0 ? -FLT_MIN : width);
    const bool changed = ImGui::InputTextWithHint(widget_id.c_str(), hint_text.c_str(), &value);
    outside.seen(value);
    // The hint, not the typed value, is what gets recorded as this item's text.
    kit::record_last_item(id, hint);
    return changed;
}

bool text_edit_multiline(std::string_view id, std::string_view hint, std::string& value,
                         float width, int rows, int flags) {
    const std::string widget_id = "##" + std::string(id);
    // Height is `rows` lines plus top and bottom frame padding; for example 4 rows of a 16 px line
    // with 3 px padding gives 64 + 6 = 70 px.
    const float h = ImGui::GetTextLineHeight() * static_cast<float>(rows) +
                    ImGui::GetStyle().FramePadding.y * 2;
    const OutsideChange outside(widget_id, value);
    const bool changed =
        ImGui::InputTextMultiline(widget_id.c_str(), &value, ImVec2(width, h), flags);
    outside.seen(value, flags);
    kit::record_last_item(id, hint);
    // The hint is drawn by hand at the frame's inner corner. It appears only while the field is
    // empty and not being edited, so it vanishes as soon as the field is clicked.
    if (value.empty() && !ImGui::IsItemActive() && !hint.empty()) {
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        const ImVec2 at(ImGui::GetItemRectMin().x + pad.x, ImGui::GetItemRectMin().y + pad.y);
        kit::note_glyphs(hint);
        ImGui::GetWindowDrawList()->AddText(at, kit::palette().text_dim, hint.data(),
                                            hint.data() + hint.size());
    }
    return changed;
}

bool combo_entry(std::string_view shown, bool selected) {
    // The position is taken before the Selectable, so the text lands on the entry's top-left. The
    // Selectable's own label is empty, which is why each entry needs its own pushed id.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool picked =
        ImGui::Selectable("##combo_entry", selected, 0, ImVec2(0, ImGui::GetTextLineHeight()));
    kit::note_glyphs(shown);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), shown.data(),
                                        shown.data() + shown.size());
    return picked;
}

bool checkbox(std::string_view id, std::string_view text, bool& value) {
    kit::note_glyphs(text);
    // A text without "##" can be the checkbox label itself, with `id` appended as the hidden part
    // that keeps the widget id unique.
    if (text.find("##") == std::string_view::npos) {
        const std::string widget = std::string(text) + "##" + std::string(id);
        const bool toggled = ImGui::Checkbox(widget.c_str(), &value);
        kit::record_last_item(id, text);
        return toggled;
    }
    // The toolkit would cut a label at "##": such a text (a server's name)
    // is drawn beside a box without a label, and clicking it still toggles.
    ImGui::BeginGroup();
    const std::string box = "##" + std::string(id);
    bool toggled = ImGui::Checkbox(box.c_str(), &value);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    // This refers to the text item just drawn, so a click on the text flips the value the same way
    // a click on the box does.
    if (ImGui::IsItemClicked()) {
        value = !value;
        toggled = true;
    }
    ImGui::EndGroup();
    kit::record_last_item(id, text);
    return toggled;
}

kit::FrameStyle form_card_style() {
    const kit::Palette& pal = kit::palette();
    kit::FrameStyle style;
    style.fill = pal.surface;
    style.stroke = pal.outline_stroke;
    style.rounding = 12;
    style.margin = {16, 16, 12, 12};
    return style;
}

void form_card(std::string_view id, kit::FrameWidth width, const std::function<void()>& body) {
    // Pushing the id scopes every widget id in `body`, so two form cards can hold fields with the
    // same names.
    ImGui::PushID(id.data(), id.data() + id.size());
    const ImRect r = kit::framed(form_card_style(), width, body);
    // The whole framed rectangle returned by framed() is recorded under `id`, with no text.
    kit::record_item(id, {}, r.Min, r.Max);
    ImGui::PopID();
}

void center_in_column(std::string_view id, float column_width, const std::function<void()>& draw) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id.data(), id.data() + id.size());
    // On the first frame no width is stored, so w is 0 and the item starts at the column's left
    // edge. For example, with column_width 300 and w 100 the item moves right by floor(200 * 0.5)
    // = 100 px; an item wider than the column is clamped to offset 0.
    const float w = std::max(storage->GetFloat(key, 0.0f), 0.0f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(
        ImVec2(p.x + std::max(std::floor((column_width - w) * 0.5f), 0.0f), p.y));
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    // The group's measured width is saved so the next frame can centre it.
    storage->SetFloat(key, ImGui::GetItemRectSize().x);
}

void spinner(float size) {
    const float side = size > 0 ? size : ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImRect bb(p, ImVec2(p.x + side, p.y + side));
    ImGui::ItemSize(bb);
    // When the box is clipped, its space is still reserved by ItemSize but nothing is drawn.
    if (!ImGui::ItemAdd(bb, 0)) return;
    // The radius is pulled in by 1 px so the stroke stays inside the box.
    const float radius = side * 0.5f - 1.0f;
    const ImVec2 c(p.x + side * 0.5f, p.y + side * 0.5f);
    // The start angle advances 6 radians per second, and a 270-degree arc drawn from it turns with
    // time.
    const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PathArcTo(c, radius, start, start + IM_PI * 1.5f, 24);
    // Line thickness is side / 8 with a floor of 1.5; a 16 px spinner gets 2 px.
    dl->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, std::max(1.5f, side / 8.0f));
}

void connecting_placeholder(std::string_view title) {
    kit::section_header(title);
    kit::skeleton_list(3);
    kit::space(4);
    kit::skeleton_list(3);
    kit::space(4);
}

void explanatory_label(std::string_view text) {
    kit::text_wrapped(text, kit::text_scale::label, kit::palette().text_muted);
}

kit::FrameStyle top_bar_panel_frame() {
    kit::FrameStyle f;
    f.fill = kit::backdrop_color();
    f.margin = {16, 16, 12, 12};
    return f;
}

kit::FrameStyle central_panel_frame() {
    kit::FrameStyle f;
    f.fill = kit::backdrop_color();
    f.margin = {16, 16, 8, 18};
    return f;
}

kit::FrameStyle side_panel_frame() {
    // The toolkit's own panel look: the theme's panel fill and a small margin.
    kit::FrameStyle f;
    f.fill = kit::backdrop_color();
    f.margin = kit::Margin::symmetric(8, 2);
    return f;
}

}  // namespace ordyn_gui::screens
