#pragma once
// The inline callout. Alerts and toasts share four looks (colour and icon).

#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

namespace ordyn_gui::components {

enum class AlertKind : std::uint8_t { Info = 0, Success = 1, Warning = 2, Error = 3 };

struct FeedbackLook {
    ImU32 color;
    const char* icon;
};

FeedbackLook alert_look(AlertKind kind);
// The colour of an alert's icon and title: the look's, made to read at
// 4.5:1 on the alert's fill in the current theme.
ImU32 alert_ink(AlertKind kind);

struct Alert {
    std::optional<std::string> title{};
    std::optional<std::string> message{};
    AlertKind kind = AlertKind::Info;
};

// The callout across the available width: the look's icon, then the title
// (13 pt bold, in the look's colour, darkened on the Light theme until it
// reads) over the message (11 pt, muted).
void alert(const Alert& alert);

// The alert's fill and border colours (straight alpha).
ImU32 alert_fill(AlertKind kind);
ImU32 alert_border(AlertKind kind);

}  // namespace ordyn_gui::components
