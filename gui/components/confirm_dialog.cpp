/*
 * Draws a centred modal for one frame and reports what the user did. The frame is drawn first and
 * the outcome decided afterwards, so a button that appears this frame can still answer in it.
 * Escape is read before anything is drawn, and the backdrop's click is read before the box exists.
 * The click is only counted once the drawn box shows it fell outside.
 */
#include "components/confirm_dialog.hpp"

#include <algorithm>
#include <optional>

#include "components/layout.hpp"
#include "components/layout_detail.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

float confirm_dialog_width(float screen_width) {
    // Half the screen, held to 320..560: a 1920-wide screen gives 960, clamped to 560; a 500-wide
    // one gives 250, raised to 320.
    return std::clamp(screen_width * 0.5f, 320.0f, 560.0f);
}

ConfirmOutcome confirm_dialog(const ConfirmDialog& d) {
    // Only the frontmost dialog answers Escape.
    const bool escape = modal_escape(d.id);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const Palette& pal = palette();

    // Dims what is behind and takes its clicks.
    const std::optional<ImVec2> outside_click = modal_backdrop(d.id);

    const float w = confirm_dialog_width(vp->Size.x);
    const ImVec2 center(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f);
    const std::string layer = d.id + "##confirm_dialog";
    // The left edge is centred from the computed width, but the top is a fixed 150 above the
    // screen's centre rather than half the measured height, so a tall dialog hangs lower than
    // centred.
    begin_layer(layer.c_str(), ImVec2(center.x - w * 0.5f, center.y - 150.0f));
    bool confirmed = false, cancelled = false;
    FrameStyle style;
    style.fill = pal.surface;
    style.stroke = pal.outline_stroke;
    style.rounding = 16;
    style.margin = {24, 24, 16, 16};
    style.shadow = Shadow{{0, 8}, 24, 4, pal.dialog_shadow};
    const ImRect box = framed(style, FrameWidth::exact(w), [&] {
        text_wrapped(d.title, text_scale::title, pal.text, FontFace::Bold);
        space(12);
        text_wrapped(d.message, text_scale::body, pal.text_muted);
        if (!d.error.empty()) {
            space(8);
            text_wrapped(d.error, text_scale::body, COLOR_ERROR);
            record_last_item(d.id + "/error", d.error);
        }
        space(16);
        Row buttons("confirm_buttons");
        buttons.item_right([&] {
            // Confirm is disabled while the action is busy, so a second click cannot start it
            // twice; cancel stays enabled.
            confirmed = button(d.confirm_label, d.confirm_variant, ButtonSize::Medium, !d.busy);
        });
        buttons.space_right(8);
        buttons.item_right([&] {
            cancelled = button(d.cancel_label, ButtonVariant::Ghost, ButtonSize::Medium, true);
        });
    });
    // Recorded after `framed` returns, because only then is the box's final rectangle known.
    record_item(d.id, d.title, box.Min, box.Max, true, ItemKind::Container);
    end_layer();

    // Precedence: a button click wins over everything else. The backdrop reports any click, so it
    // only cancels when it lands outside the box; Escape cancels last.
    if (confirmed) return ConfirmOutcome::Confirmed;
    if (cancelled) return ConfirmOutcome::Cancelled;
    if (outside_click && !box.Contains(*outside_click)) return ConfirmOutcome::Cancelled;
    if (escape) return ConfirmOutcome::Cancelled;
    return ConfirmOutcome::Open;
}

}  // namespace ordyn_gui::components
