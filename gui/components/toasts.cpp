/*
 * Keeps a caller-owned list of toasts pruned and draws each one as a framed notice stacked up from
 * the bottom-left corner of the main viewport. `Toast::make` assigns the kind's duration and a
 * process-wide id, and `toast_placement` turns a toast's age into its slide-in offset, fade and
 * countdown share. `toast_stack` prunes, asks for continued repainting, and stacks each toast
 * above the previous one using heights remembered from the last frame in the shared kit state. A
 * click on a close button is held until every toast is drawn and only then removed.
 */
#include "components/toasts.hpp"

#include "components/kit_state.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>

#include "components/icons.hpp"
#include "components/kit_state.hpp"
#include "components/layout.hpp"
#include "components/layout_detail.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components {
namespace {

using namespace std::chrono_literals;

// fetch_add returns the previous value, so the first toast gets id 1 and ids never repeat within
// the process.
std::atomic<std::uint64_t> g_next_toast_id{1};

// Fixed width of a toast's content; the countdown bar is 85% of it.
constexpr float kContentWidth = 146.0f;
// A toast is a passing notice: what it says of a long error text (a
// server's page, a tool's output) is its start, on one run of lines that
// stays inside the window.
constexpr std::size_t kMessageChars = 300;
// Vertical step per stack index in `toast_placement`; kSpacing minus kGap (44) is also the height
// assumed for a toast not yet measured.
constexpr float kSpacing = 52.0f;
constexpr float kGap = 8.0f;         // between two toasts
constexpr float kBottomGap = 16.0f;  // below the lowest

double seconds(ui::Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

std::chrono::nanoseconds toast_duration(ToastKind kind) {
    switch (kind) {
        case ToastKind::Warning:
            return 5s;
        case ToastKind::Error:
            return 6s;
        // Success and Info both last 4 s.
        default:
            return 4s;
    }
}

// The two enums are numbered differently, so the mapping is by name; Info and any other value give
// AlertKind::Info.
AlertKind toast_look_kind(ToastKind kind) {
    switch (kind) {
        case ToastKind::Success:
            return AlertKind::Success;
        case ToastKind::Warning:
            return AlertKind::Warning;
        case ToastKind::Error:
            return AlertKind::Error;
        default:
            return AlertKind::Info;
    }
}

Toast Toast::make(ToastKind kind, std::string message, ui::Clock::time_point now) {
    Toast t;
    t.message = ordyn_velk::utf8::display_text(message, kMessageChars);
    t.created = now;
    t.duration = toast_duration(kind);
    t.id = g_next_toast_id.fetch_add(1);
    t.kind = kind;
    return t;
}

void prune_toasts(std::vector<Toast>& toasts, ui::Clock::time_point now) {
    // A toast expires once its age reaches its duration; then, as the list is in creation order,
    // erasing from the front keeps only the newest three, e.g. five live toasts lose the first
    // two.
    std::erase_if(toasts, [now](const Toast& t) { return now - t.created >= t.duration; });
    if (toasts.size() > TOAST_MAX_VISIBLE) {
        toasts.erase(toasts.begin(), toasts.end() - TOAST_MAX_VISIBLE);
    }
}

ToastPlacement toast_placement(const Toast& t, std::size_t index, ui::Clock::time_point now) {
    // A creation time after `now` counts as age 0.
    const double age = std::max(seconds(now - t.created), 0.0);
    double e = 1.0;
    float x = 12.0f;
    // For the first 0.3 s an ease-out cubic both fades the toast in and slides it right from -28
    // to 12; at 0.15 s, p = 0.5, e = 0.875 and x = 12 - 40*0.125 = 7.
    if (age < 0.3) {
        const double p = age / 0.3;
        e = 1.0 - std::pow(1.0 - p, 3.0);
        x = static_cast<float>(12.0 - 40.0 * (1.0 - e));
    }
    const double total = seconds(t.duration);
    const double r = total - age;
    // Fades out over the last 0.5 s; with 0.25 s left f = 0.5, and once past expiry f = 0.
    const double f = r < 0 ? 0.0 : std::min(r / 0.5, 1.0);
    const float opacity = static_cast<float>(std::clamp(e * f, 0.0, 1.0));
    const float remaining = total > 0 ? static_cast<float>(std::clamp(r / total, 0.0, 1.0)) : 0.0f;
    // The nominal top of stack slot i is 52*i + 60 above the bottom; `toast_stack` raises it when
    // earlier toasts are taller.
    return {x, kSpacing * static_cast<float>(index) + 12.0f + 48.0f, opacity, remaining};
}

void toast_stack(std::vector<Toast>& toasts, ui::Clock::time_point now) {
    // An empty list returns before `keep_animating`, so repainting is only kept up while toasts
    // exist.
    if (toasts.empty()) return;
    prune_toasts(toasts, now);
    detail::keep_animating();

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float bottom = vp->Pos.y + vp->Size.y;
    const Palette& pal = palette();
    std::optional<std::uint64_t> close;

    auto& heights = detail::kit_state().toast_heights;
    // Heights of toasts no longer in the list are dropped so the map stays as small as the stack.
    std::erase_if(heights, [&](const auto& entry) {
        return std::none_of(toasts.begin(), toasts.end(),
                            [&](const Toast& t) { return t.id == entry.first; });
    });
    // Stacked upwards by the heights they had in the previous frame, so a
    // message that wraps to several lines stays on the screen.
    float stacked = kBottomGap;
    for (std::size_t i = 0; i < toasts.size(); ++i) {
        const Toast& t = toasts[i];
        const FeedbackLook look = alert_look(toast_look_kind(t.kind));
        ToastPlacement at = toast_placement(t, i, now);
        const auto known = heights.find(t.id);
        const float height = known != heights.end() ? known->second : kSpacing - kGap;
        // The toast's top is the higher of its nominal slot and the space the lower toasts already
        // use. With a first toast 80 high, its top is max(60, 16+80) = 96, and the second's is
        // max(112, 104+44) = 148.
        at.y_from_bottom = std::max(at.y_from_bottom, stacked + height);
        stacked = at.y_from_bottom + kGap;
        // Windows are reused by slot, not made per toast, so a long session
        // does not pile up one toolkit window for every toast it showed.
        const std::string layer = "##toast_slot_" + std::to_string(i);
        begin_layer(layer.c_str(), ImVec2(vp->Pos.x + at.x, bottom - at.y_from_bottom), at.opacity);
        // The id is masked to 31 bits so it fits a non-negative int; widget ids then stay per
        // toast while the window is reused per slot.
        ImGui::PushID(static_cast<int>(t.id & 0x7fffffff));

        FrameStyle style;
        style.fill = pal.surface;
        style.stroke = {1.5f, look.color};
        style.rounding = 12;
        style.margin = {8, 8, 4, 4};
        style.shadow = Shadow{{0, 4}, 12, 2, pal.toast_shadow};
        const ImRect frame = framed(style, FrameWidth::exact(kContentWidth), [&] {
            Row row("toast_row", RowOptions{.spacing = 8});
            row.item([&] { text(look.icon, text_scale::body, look.color); });
            const float column_w = std::max(row.remaining_width(), 40.0f);
            row.item([&] {
                ImGuiWindow* w = ImGui::GetCurrentWindow();
                const float saved_work = w->WorkRect.Max.x;
                // Narrowing the work rectangle to the column makes the right-aligned close button
                // and the wrapped message stay inside the toast; it is restored after the bar.
                w->WorkRect.Max.x = ImGui::GetCursorScreenPos().x + column_w;
                {
                    Row line("toast_line", RowOptions{.spacing = 4, .center_vertically = false});
                    line.item_right([&] {
                        FontScope f(9);
                        ImGui::PushStyleColor(ImGuiCol_Text, pal.text_dim);
                        // Only recorded here; erasing from the list while the loop indexes it
                        // would skip or misplace the toasts after it.
                        if (ImGui::SmallButton(icons::kX)) close = t.id;
                        ImGui::PopStyleColor();
                        record_last_item("toast_close_" + std::to_string(t.id), "Close");
                    });
                    const float msg_w = line.remaining_width();
                    line.item([&] {
                        ImGuiWindow* win = ImGui::GetCurrentWindow();
                        const float saved = win->WorkRect.Max.x;
                        win->WorkRect.Max.x = ImGui::GetCursorScreenPos().x + msg_w;
                        text_wrapped(t.message, text_scale::label, pal.text);
                        win->WorkRect.Max.x = saved;
                    });
                }
                // The countdown bar: the whole length faint, the time left solid.
                const ImVec2 p = ImGui::GetCursorScreenPos();
                const float bar_w = kContentWidth * 0.85f, bar_h = 1.5f;
                ImGui::Dummy(ImVec2(bar_w, bar_h));
                ImDrawList* dl = ImGui::GetWindowDrawList();
                dl->AddRectFilled(p, ImVec2(p.x + bar_w, p.y + bar_h),
                                  detail::draw_color(faded(look.color, 0.2)), 1.0f);
                // At zero time left only the faint full-length track is drawn.
                if (at.remaining > 0) {
                    dl->AddRectFilled(p, ImVec2(p.x + bar_w * at.remaining, p.y + bar_h),
                                      detail::draw_color(look.color), 1.0f);
                }
                w->WorkRect.Max.x = saved_work;
            });
        });
        // The measured height is used to stack the toasts above it in the next frame, which is why
        // a newly shown toast starts at the assumed 44.
        heights[t.id] = frame.GetHeight();
        record_item("toast_" + std::to_string(t.id), t.message, frame.Min, frame.Max, true,
                    ItemKind::Overlay);
        ImGui::PopID();
        end_layer();
    }
    if (close) {
        // Removal by id after the loop; the pruned list handed back no longer holds the closed
        // toast.
        std::erase_if(toasts, [&](const Toast& t) { return t.id == *close; });
    }
}

}  // namespace ordyn_gui::components
