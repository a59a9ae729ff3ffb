/*
 * Shows the last captured request and its reply: method, label, status and error badges, the
 * duration, a Copy button, the URL, and the two bodies in scroll areas of limited height.
 * last_turn_card takes one copy from the capture store and hands it to last_turn_view.
 * last_turn_view draws only from the value it is given, so any capture, or none, can be shown. An
 * empty method or label falls back to the kTurnCaptureMethod or kTurnCaptureLabel constant.
 */
#include "screens/settings/last_turn_inspector.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "components/badges.hpp"
#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"
#include "screens/screen_widgets.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
using ordyn_velk::turn_capture::TurnCapture;

namespace {

// An empty method string falls back to kTurnCaptureMethod; the label below falls back to
// kTurnCaptureLabel the same way.
std::string_view turn_method(const TurnCapture& c) {
    return c.method.empty() ? kTurnCaptureMethod : std::string_view(c.method);
}

std::string_view turn_label(const TurnCapture& c) {
    return c.label.empty() ? kTurnCaptureLabel : std::string_view(c.label);
}

void body_area(const char* id, std::string_view body, float max_height) {
    // An empty body is shown as "(empty)", so the area never collapses to nothing.
    const std::string_view shown = body.empty() ? std::string_view("(empty)") : body;
    kit::FontScope f(9, kit::FontFace::Mono);
    // Bodies are mostly one long JSON line: wrap them, and scroll what is
    // taller than the limit.
    const float pad = ImGui::GetStyle().WindowPadding.y;
    // The wrap width leaves room for the scrollbar, so text inside the scroll area is not drawn
    // under it.
    const float wrap = ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize;
    const ImVec2 size = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size(), false, wrap);
    // The height is the wrapped text plus top and bottom padding, capped at max_height. For
    // example, 40 px of text with 8 px padding takes 56 px; anything taller than the cap scrolls.
    const float h = std::min(size.y + pad * 2, max_height);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(0, h), false);
    ImGui::PushTextWrapPos(wrap);
    label(id, shown, kit::text_scale::detail, 0, kit::FontFace::Mono);
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

}  // namespace

// The copy holds "method url" on the first line, then the request and response under the same
// marker lines the view draws.
std::string last_turn_copy_text(const TurnCapture& c) {
    return fmt::format("{} {}\n--- request ---\n{}\n--- response ---\n{}", turn_method(c), c.url,
                       c.request, c.response);
}

// Any status below 400 counts as success and 400 or above as error; for example 302 is success and
// 404 is error.
kit::BadgeTone turn_status_tone(std::uint16_t status) {
    return status < 400 ? kit::BadgeTone::Success : kit::BadgeTone::Error;
}

void last_turn_card() {
    // The capture store has its own lock, held only while the record is copied.
    last_turn_view(ordyn_velk::turn_capture::last());
}

void last_turn_view(const std::optional<TurnCapture>& capture) {
    const kit::Palette& pal = kit::palette();
    if (!capture) {
        label("last_turn_empty", "No turns captured yet. Send a message first.",
              kit::text_scale::label, pal.text_dim);
        return;
    }
    const TurnCapture& c = *capture;
    {
        kit::Row row("last_turn_header", kit::RowOptions{.spacing = 4});
        row.item([&] {
            kit::badge({.text = std::string(turn_method(c)),
                        .tone = kit::BadgeTone::Muted,
                        .small = true});
        });
        row.item([&] {
            kit::badge(
                {.text = std::string(turn_label(c)), .tone = kit::BadgeTone::Info, .small = true});
        });
        // The status and error badges are independent of each other, so a turn can show both, one,
        // or neither.
        if (c.status) {
            row.item([&] {
                kit::badge({.text = std::to_string(*c.status),
                            .tone = turn_status_tone(*c.status),
                            .small = true});
            });
        }
        if (c.error) {
            row.item([&] {
                kit::badge({.text = *c.error, .tone = kit::BadgeTone::Warning, .small = true});
            });
        }
        row.item([&] {
            label("last_turn_duration", fmt::format("{}ms", c.duration_ms), kit::text_scale::detail,
                  pal.text_dim, kit::FontFace::Mono);
        });
        row.item_right([&] {
            if (kit::button("Copy##last_turn", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
                // The copy text is built only on the frame the button is clicked.
                const std::string text = last_turn_copy_text(c);
                ImGui::SetClipboardText(text.c_str());
            }
        });
    }
    label("last_turn_url", c.url, kit::text_scale::detail, pal.text_muted, kit::FontFace::Mono);
    kit::space(2);
    kit::text("--- request ---", kit::text_scale::detail, pal.text_dim);
    body_area("last_turn_request", c.request, 160);
    kit::space(2);
    kit::text("--- response ---", kit::text_scale::detail, pal.text_dim);
    body_area("last_turn_response", c.response, 220);
}

}  // namespace ordyn_gui::screens
