#pragma once
// Toasts: short notices floating at the bottom left that expire by
// themselves (4 s for Success and Info, 5 s for Warning, 6 s for Error).
// The caller owns the list (in creation order) and hands it to
// `toast_stack` once per frame, which prunes and draws it.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "components/alerts.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::components {

// Note: numbered differently from AlertKind.
enum class ToastKind : std::uint8_t { Success = 0, Info = 1, Warning = 2, Error = 3 };

inline constexpr std::size_t TOAST_MAX_VISIBLE = 3;

std::chrono::nanoseconds toast_duration(ToastKind kind);
AlertKind toast_look_kind(ToastKind kind);

struct Toast {
    std::string message;
    ui::Clock::time_point created;
    std::chrono::nanoseconds duration{0};
    std::uint64_t id = 0;
    ToastKind kind = ToastKind::Info;

    // A new toast created at `now` with its kind's duration and the next id
    // of the process-wide counter (which starts at 1). The message is kept
    // fit to draw: valid UTF-8, on one run of lines, at most 300 characters.
    static Toast make(ToastKind kind, std::string message,
                      ui::Clock::time_point now = ui::Clock::now());
};

// Drops expired toasts, then the oldest beyond TOAST_MAX_VISIBLE.
void prune_toasts(std::vector<Toast>& toasts, ui::Clock::time_point now);

// How a toast is drawn at `now`: its top-left corner relative to the
// screen's bottom-left (x right, y up to its top), its opacity, and the
// share of its countdown bar still left.
struct ToastPlacement {
    float x;
    float y_from_bottom;
    float opacity;
    float remaining;
};
ToastPlacement toast_placement(const Toast& toast, std::size_t index, ui::Clock::time_point now);

// Prunes and draws the stack; a clicked close button removes its toast.
// While any toast exists the window keeps repainting every 16 ms.
void toast_stack(std::vector<Toast>& toasts, ui::Clock::time_point now = ui::Clock::now());

}  // namespace ordyn_gui::components
