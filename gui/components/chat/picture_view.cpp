/*
 * Draws one web picture slot of a laid-out message. A slot outside the window's clip rect is
 * skipped. Otherwise it reports itself drawn to the PictureStore, then paints the Ready texture
 * (or an outline when there is none) or a placeholder. The placeholder shows the first line of the
 * alternative text and the site. Below that, by state, it shows the Load and Always buttons, a
 * loading line, or Retry with the failure reason. Clicks call allow or remember_host on the store
 * during the frame, but the state they set appears only from the next drawn call, because this
 * frame's view was taken first.
 */
#include "components/chat/picture_view.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include <imgui_internal.h>

#include "components/buttons.hpp"
#include "components/fonts.hpp"
#include "components/glyph_fallback.hpp"
#include "components/registry.hpp"
#include "components/text_scale.hpp"
#include "components/theme.hpp"
#include "components/toolkit_widgets.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components::chat {

namespace {

namespace utf8 = ordyn_velk::utf8;

// The placeholder's inner margin on each side.
constexpr float kPad = 10.0f;
constexpr float kButtonGap = 6.0f;
constexpr std::size_t kShownBytes = 240;  // of the alternative text, on one line

// The first line of a text, at most kShownBytes long.
std::string_view first_line(std::string_view text) {
    // Cuts at the first CR or LF (npos keeps the whole text), then limits the result to
    // kShownBytes.
    text = text.substr(0, text.find_first_of("\r\n"));
    return utf8::prefix_bytes(text, kShownBytes);
}

void line(ImDrawList* dl, ImVec2 at, float size, FontFace face, ImU32 color,
          std::string_view text) {
    ImFont* f = font(size, face);
    note_glyphs(text, f);
    dl->AddText(f, f->FontSize, at, color, text.data(), text.data() + text.size());
}

// "Always load from {site}", the site shortened from its start to fit.
std::string always_label(const std::string& site, float room) {
    const std::string head = "Always load from ";
    std::string shown = head + site;
    std::string_view rest = site;
    // Drops characters from the front of the site until the Small button fits in room, or until
    // one byte is left. If even that does not fit, the label is returned wider than room.
    while (button_size(shown, ButtonSize::Small).x > room && rest.size() > 1) {
        rest.remove_prefix(1);
        while (!rest.empty() && (static_cast<unsigned char>(rest.front()) & 0xC0) == 0x80)
            rest.remove_prefix(1);
        // The inner loop has skipped UTF-8 continuation bytes (10xxxxxx), so the kept tail starts
        // on a whole character. A marker goes between the head and that tail.
        shown = head + "\xE2\x80\xA6" + std::string(rest);
    }
    return shown;
}

// A button of ours at `at`; the cursor is put back where it was.
bool button_at(ImVec2 at, std::string_view shown, const std::string& id, ButtonVariant variant) {
    // The cursor is put back so these buttons, placed at absolute positions, do not move the
    // window's layout cursor.
    const ImVec2 saved = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(at);
    const bool clicked = data_button(shown, id, variant, ButtonSize::Small);
    ImGui::SetCursorScreenPos(saved);
    return clicked;
}

void placeholder(PictureStore& store, const ImageSlot& s, const PictureStore::View& view, ImVec2 a,
                 ImVec2 b, std::uint64_t message_index, std::size_t k) {
    const Palette& pal = palette();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, pal.panel, 6.0f);
    dl->AddRect(a, b, pal.outline, 6.0f);

    // The frame shows the address on hover, above whatever it holds.
    const ImGuiID frame_id = ImGui::GetID(("md_picture_frame/" + std::to_string(k)).c_str());
    // Registering the whole rectangle as an item gives it hover detection. The buttons drawn later
    // in the frame lie on top of it.
    ImGui::ItemAdd(ImRect(a, b), frame_id);
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30.0f);
        im::text_unformatted(s.src);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }

    // Clips one pixel inside the border so long text does not run over the outline.
    dl->PushClipRect(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x - 1, b.y - 1), true);
    float y = a.y + kPad;
    const std::string_view alt = first_line(s.alt);
    // An empty first line of the alternative text shows the word Picture instead.
    line(dl, {a.x + kPad, y}, text_scale::body, FontFace::Bold, pal.text,
         alt.empty() ? std::string_view("Picture") : alt);
    y += text_scale::body + 4.0f;
    line(dl, {a.x + kPad, y}, text_scale::label, FontFace::Regular, pal.text_dim, view.site);
    y += text_scale::label + 8.0f;
    // The inner width between the pads, used to fit the second button.
    const float room = b.x - a.x - 2 * kPad;
    switch (view.state) {
        case PictureStore::State::Asking: {
            const char* load = "Load picture";
            if (button_at({a.x + kPad, y}, load, picture_load_id(message_index, k),
                          ButtonVariant::Outline)) {
                store.allow(s.address);
            }
            const float x = a.x + kPad + button_size(load, ButtonSize::Small).x + kButtonGap;
            // The room left from x to the right pad. For example, with room 340 and an 80-wide
            // Load button, the Always label gets 340 - 80 - 6 = 254.
            const std::string always = always_label(s.address.site, a.x + kPad + room - x);
            if (button_at({x, y}, always, picture_always_id(message_index, k),
                          ButtonVariant::Ghost)) {
                store.remember_host(s.address);
            }
            break;
        }
        // Ready reaches the placeholder only while the slot's ready flag is off, so it still shows
        // the loading line.
        case PictureStore::State::Loading:
        case PictureStore::State::Ready:
            line(dl, {a.x + kPad, y + 4.0f}, text_scale::label, FontFace::Regular, pal.text_muted,
                 "Loading picture\xE2\x80\xA6");
            break;
        case PictureStore::State::Failed: {
            const char* retry = "Retry";
            if (button_at({a.x + kPad, y}, retry, picture_retry_id(message_index, k),
                          ButtonVariant::Outline)) {
                // Retry uses allow, which asks again for a Failed entry.
                store.allow(s.address);
            }
            const float x = a.x + kPad + button_size(retry, ButtonSize::Small).x + kButtonGap;
            line(dl, {x, y + 4.0f}, text_scale::label, FontFace::Regular, COLOR_ERROR,
                 first_line(view.reason));
            // When the item registry is on, it records the whole reason over the line's area, not
            // just the first line that is drawn.
            if (item_registry_enabled()) {
                record_item(
                    "md_picture_reason/" + std::to_string(message_index) + "/" + std::to_string(k),
                    view.reason, {x, y}, {b.x - kPad, y + text_scale::label + 8.0f});
            }
            break;
        }
    }
    dl->PopClipRect();
}

}  // namespace

void web_picture(PictureStore& store, const ImageSlot& s, ImVec2 origin,
                 std::uint64_t message_index, std::size_t image_index) {
    // a and b are the slot's corners in screen space.
    const ImVec2 a(origin.x + s.pos.x, origin.y + s.pos.y);
    const ImVec2 b(a.x + s.size.x, a.y + s.size.y);
    const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
    // Out of view it is neither drawn nor counted as drawn, so a picture
    // allowed earlier loads when it comes into view.
    if (b.y < clip.Min.y || a.y > clip.Max.y) return;
    // Called before drawing, so the entry is stamped for this frame and may queue a request.
    const PictureStore::View view = store.drawn(s.address);
    // The image index scopes the ids below, so the pictures of one message do not collide.
    ImGui::PushID(static_cast<int>(image_index));
    // The picture is painted only when the store has it and the layout has made room for its size.
    // Otherwise the placeholder keeps the slot.
    if (view.state == PictureStore::State::Ready && s.ready) {
        if (ImTextureID t = store.texture(s.src)) {
            ImGui::GetWindowDrawList()->AddImage(t, a, b);
        } else {
            ImGui::GetWindowDrawList()->AddRect(a, b, palette().outline, 4.0f);
        }
        const ImGuiID id = ImGui::GetID("md_picture");
        ImGui::ItemAdd(ImRect(a, b), id);
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            im::text_unformatted(s.src);
            ImGui::EndTooltip();
        }
    } else {
        placeholder(store, s, view, a, b, message_index, image_index);
    }
    ImGui::PopID();
}

}  // namespace ordyn_gui::components::chat
