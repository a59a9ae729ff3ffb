/*
 * Defines the theme modes, the toast kinds and the toast record. Toast::make stamps each new toast
 * with its creation time, a lifetime set by its kind, and a fresh id.
 */
#pragma once
// Stand-ins for the component kit's toast records; removed when the kit
// arrives.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace ordyn_gui::components {

enum class ThemeMode : std::uint8_t { Dark = 0, Light = 1, Retro = 2 };

enum class ToastKind : std::uint8_t { Success = 0, Info = 1, Warning = 2, Error = 3 };

struct Toast {
    std::string message;
    std::chrono::steady_clock::time_point created;
    std::chrono::nanoseconds duration{};
    std::uint64_t id = 0;
    ToastKind kind = ToastKind::Info;

    static Toast make(ToastKind kind, std::string message) {
        // A function-local atomic counter gives each toast a distinct id from 1 upward, even
        // across threads. That leaves 0 as the id of a default-built Toast.
        static std::atomic<std::uint64_t> next_id{1};
        using std::chrono::seconds;
        // Errors stay 6 seconds, warnings 5, and success and info 4.
        const auto d = kind == ToastKind::Error     ? seconds(6)
                       : kind == ToastKind::Warning ? seconds(5)
                                                    : seconds(4);
        return Toast{std::move(message), std::chrono::steady_clock::now(), d, next_id++, kind};
    }
};

}  // namespace ordyn_gui::components
