#pragma once
// Icon glyphs of the embedded icon font (Phosphor, regular weight), as UTF-8
// text. Every code point here is baked into the fonts (see fonts.cpp).

namespace ordyn_gui::components::icons {

inline constexpr const char* kRefresh = "\uE036";
inline constexpr const char* kArrowCounterClockwise = "\uE038";
inline constexpr const char* kUndo = "\uE08A";
inline constexpr const char* kSwitch = "\uE136";
inline constexpr const char* kChat = "\uE17E";
inline constexpr const char* kCheck = "\uE182";
inline constexpr const char* kCheckCircle = "\uE184";
inline constexpr const char* kHistory = "\uE1A0";
inline constexpr const char* kCloud = "\uE1AA";
inline constexpr const char* kCloudSlash = "\uE1B6";
inline constexpr const char* kCopy = "\uE1CA";
inline constexpr const char* kDatabase = "\uE1DE";
inline constexpr const char* kRunning = "\uE1FE";
inline constexpr const char* kDotsThreeVertical = "\uE208";
inline constexpr const char* kSettings = "\uE272";  // the top bar's Settings
inline constexpr const char* kClock = "\uE2B8";
inline constexpr const char* kInfo = "\uE2CE";
inline constexpr const char* kMagnifyingGlass = "\uE30C";
inline constexpr const char* kPaperPlaneTilt = "\uE398";
inline constexpr const char* kAttach = "\uE39A";
inline constexpr const char* kPencil = "\uE3AE";
inline constexpr const char* kEdit = "\uE3B4";
inline constexpr const char* kPlay = "\uE3D0";
inline constexpr const char* kPlus = "\uE3D4";
inline constexpr const char* kLogout = "\uE42A";  // the top bar's Logout
inline constexpr const char* kTable = "\uE476";
inline constexpr const char* kTag = "\uE478";
inline constexpr const char* kTerminal = "\uE47E";
inline constexpr const char* kTrash = "\uE4A6";
inline constexpr const char* kUsers = "\uE4D6";
inline constexpr const char* kWarning = "\uE4E0";
inline constexpr const char* kWarningCircle = "\uE4E2";
inline constexpr const char* kX = "\uE4F6";
inline constexpr const char* kXCircle = "\uE4F8";
inline constexpr const char* kSpinner = "\uE66A";
inline constexpr const char* kEmptyTranscript = "\uE6A2";
inline constexpr const char* kCursorClick = "\uE7C8";
inline constexpr const char* kExport = "\uEAF0";

// Chat screen: list, header, composer, prompt, windows.

// Chat transcript and tool-call views.

// Agents, settings, logs.
inline constexpr const char* kProhibit = "\uE3DE";  // the blocked account
inline constexpr const char* kClockFace = "\uE19A";  // the account awaiting approval

// Deployments.
inline constexpr const char* kGlobe = "\uE288";

// Manage window.
inline constexpr const char* kCircle = "\uE18A";       // a goal step not started
inline constexpr const char* kListNumbers = "\uE2F6";  // a goal's plan

}  // namespace ordyn_gui::components::icons
