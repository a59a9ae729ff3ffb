#include "components/alerts.hpp"
#include "components/data_id.hpp"
#include "components/registry.hpp"

#include "components/icons.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

FeedbackLook alert_look(AlertKind kind) {
    switch (kind) {
        case AlertKind::Success:
            return {COLOR_SUCCESS, icons::kCheckCircle};
        case AlertKind::Warning:
            return {COLOR_WARNING, icons::kWarning};
        case AlertKind::Error:
            return {COLOR_ERROR, icons::kWarningCircle};
        default:
            return {COLOR_INFO, icons::kInfo};
    }
}

ImU32 alert_fill(AlertKind kind) {
    return with_alpha(alert_look(kind).color, 20);
}

// The look's colour at 60 %: every premultiplied channel, alpha included,
// times 0.6.
ImU32 alert_border(AlertKind kind) {
    return faded(alert_look(kind).color, 0.6);
}

ImU32 alert_ink(AlertKind kind) {
    // The looks' colours are made for dark pages: as text on the Light
    // theme's pale ones they are darkened until they read.
    ImU32 ink = legible(alert_look(kind).color);
    if (current_theme() == ThemeMode::Light) return ink;
    // On its tint over a card lighter than the page the look's own colour can
    // fall just short of 4.5:1: lightened there until it reads (over the
    // palest card fill, the outline's).
    const ImU32 fill = alert_fill(kind);
    const ImU32 beneath = mix(palette().outline, with_alpha(fill, 255), unpack(fill).a / 255.0f);
    for (int step = 0; step < 10 && contrast_ratio(ink, beneath) < 4.5; ++step)
        ink = mix(ink, rgb(0xffffff), 0.1f);
    return ink;
}

void alert(const Alert& a) {
    const FeedbackLook look = alert_look(a.kind);
    FrameStyle style;
    style.fill = alert_fill(a.kind);
    style.stroke = {1.0f, alert_border(a.kind)};
    style.rounding = 12;
    style.margin = Margin::symmetric(16, 12);
    // Rows keep measurements under their id: derive it from the content so
    // it stays the same from frame to frame.
    const std::string key = a.title.value_or("") + "\x1f" + a.message.value_or("");
    push_data_id(key);
    ImGui::PushID(static_cast<int>(a.kind));
    begin_frame(style, FrameWidth::fill());
    {
        const ImU32 ink = alert_ink(a.kind);
        Row row("alert_row", RowOptions{.spacing = 8});
        row.item([&] { text(look.icon, text_scale::title, ink); });
        if (a.title || a.message) {
            row.item([&] {
                ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
                ImGui::PushTextWrapPos(0.0f);
                if (a.title) text_wrapped(*a.title, text_scale::body, ink, FontFace::Bold);
                if (a.message) text_wrapped(*a.message, text_scale::label, palette().text_muted);
                ImGui::PopTextWrapPos();
                ImGui::PopStyleVar();
            });
        }
    }
    end_frame();
    record_last_item("alert", a.title.value_or(a.message.value_or("")));
    ImGui::PopID();
    ImGui::PopID();
}

}  // namespace ordyn_gui::components
