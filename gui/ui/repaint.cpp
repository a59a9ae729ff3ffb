/*
 * Keeps one pending deadline for the next frame; requests only move it earlier, and
 * take_wait_seconds reads and clears it.
 */
#include "ui/repaint.hpp"

#include <algorithm>
#include <optional>

namespace ordyn_gui::ui {
namespace {
std::optional<Clock::time_point> g_due;
}

void request_repaint() {
    // min() is before any now, so the next wait returns 0.
    g_due = Clock::time_point::min();
}

void request_repaint_after(std::chrono::duration<double> delay) {
    const auto when = Clock::now() + std::chrono::duration_cast<Clock::duration>(delay);
    if (!g_due || when < *g_due) g_due = when;
}

double take_wait_seconds(Clock::time_point now) {
    if (!g_due) return -1.0;
    const auto due = *g_due;
    g_due.reset();
    if (due <= now) return 0.0;
    return std::chrono::duration<double>(due - now).count();
}

}  // namespace ordyn_gui::ui
