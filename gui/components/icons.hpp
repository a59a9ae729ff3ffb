#pragma once
// Icon glyphs of the embedded icon font (Phosphor, regular weight), as UTF-8
// text. The font keeps its icons at U+E000 and above; the toolkit's glyph
// tables are indexed by code point, so icons baked there would make every
// face's table reach that far. Each icon is baked instead at a slot of the
// Control Pictures block (U+2400), which no text face here bakes: `kSources`
// lists the icon font's code points in slot order, and every constant below
// names its icon by the font's own code point.

#include <cstddef>
#include <iterator>

#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components::icons {

inline constexpr char32_t kSlotBase = 0x2400;

inline constexpr char32_t kSources[] = {
    0xE036, 0xE038, 0xE08A, 0xE136, 0xE17E, 0xE182, 0xE184, 0xE1A0, 0xE1AA, 0xE1B6, 0xE1CA,
    0xE1DE, 0xE1FE, 0xE208, 0xE272, 0xE2B8, 0xE2CE, 0xE30C, 0xE398, 0xE39A, 0xE3AE, 0xE3B4,
    0xE3D0, 0xE3D4, 0xE42A, 0xE476, 0xE478, 0xE47E, 0xE4A6, 0xE4D6, 0xE4E0, 0xE4E2, 0xE4F6,
    0xE4F8, 0xE66A, 0xE6A2, 0xE7C8, 0xEAF0, 0xE3DE, 0xE19A, 0xE288, 0xE18A, 0xE2F6,
};
// The block holds 64 slots; the last keeps the replacement character (fonts.cpp).
static_assert(std::size(kSources) < 64);

namespace detail {

// Evaluated only in constant initialisers below, where the throw is a
// compile error naming the missing icon. (Not consteval: clang 14 rejects a
// consteval call on a template argument inside a variable template.)
constexpr char32_t slot_of(char32_t source) {
    for (std::size_t i = 0; i < std::size(kSources); ++i) {
        if (kSources[i] == source) return kSlotBase + static_cast<char32_t>(i);
    }
    throw "an icon used must be listed in kSources";
}

template <char32_t Source>
inline constexpr char32_t kSlot = slot_of(Source);

// The UTF-8 text of an icon (its slot), zero-terminated.
template <char32_t Source>
inline constexpr ordyn_velk::utf8::Encoded kText = ordyn_velk::utf8::encoded(kSlot<Source>);

}  // namespace detail

inline constexpr const char* kRefresh = detail::kText<0xE036>.bytes.data();
inline constexpr const char* kArrowCounterClockwise = detail::kText<0xE038>.bytes.data();
inline constexpr const char* kUndo = detail::kText<0xE08A>.bytes.data();
inline constexpr const char* kSwitch = detail::kText<0xE136>.bytes.data();
inline constexpr const char* kChat = detail::kText<0xE17E>.bytes.data();
inline constexpr const char* kCheck = detail::kText<0xE182>.bytes.data();
inline constexpr const char* kCheckCircle = detail::kText<0xE184>.bytes.data();
inline constexpr const char* kHistory = detail::kText<0xE1A0>.bytes.data();
inline constexpr const char* kCloud = detail::kText<0xE1AA>.bytes.data();
inline constexpr const char* kCloudSlash = detail::kText<0xE1B6>.bytes.data();
inline constexpr const char* kCopy = detail::kText<0xE1CA>.bytes.data();
inline constexpr const char* kDatabase = detail::kText<0xE1DE>.bytes.data();
inline constexpr const char* kRunning = detail::kText<0xE1FE>.bytes.data();
inline constexpr const char* kDotsThreeVertical = detail::kText<0xE208>.bytes.data();
inline constexpr const char* kSettings =
    detail::kText<0xE272>.bytes.data();  // the top bar's Settings
inline constexpr const char* kClock = detail::kText<0xE2B8>.bytes.data();
inline constexpr const char* kInfo = detail::kText<0xE2CE>.bytes.data();
inline constexpr const char* kMagnifyingGlass = detail::kText<0xE30C>.bytes.data();
inline constexpr const char* kPaperPlaneTilt = detail::kText<0xE398>.bytes.data();
inline constexpr const char* kAttach = detail::kText<0xE39A>.bytes.data();
inline constexpr const char* kPencil = detail::kText<0xE3AE>.bytes.data();
inline constexpr const char* kEdit = detail::kText<0xE3B4>.bytes.data();
inline constexpr const char* kPlay = detail::kText<0xE3D0>.bytes.data();
inline constexpr const char* kPlus = detail::kText<0xE3D4>.bytes.data();
inline constexpr const char* kLogout = detail::kText<0xE42A>.bytes.data();  // the top bar's Logout
inline constexpr const char* kTable = detail::kText<0xE476>.bytes.data();
inline constexpr const char* kTag = detail::kText<0xE478>.bytes.data();
inline constexpr const char* kTerminal = detail::kText<0xE47E>.bytes.data();
inline constexpr const char* kTrash = detail::kText<0xE4A6>.bytes.data();
inline constexpr const char* kUsers = detail::kText<0xE4D6>.bytes.data();
inline constexpr const char* kWarning = detail::kText<0xE4E0>.bytes.data();
inline constexpr const char* kWarningCircle = detail::kText<0xE4E2>.bytes.data();
inline constexpr const char* kX = detail::kText<0xE4F6>.bytes.data();
inline constexpr const char* kXCircle = detail::kText<0xE4F8>.bytes.data();
inline constexpr const char* kSpinner = detail::kText<0xE66A>.bytes.data();
inline constexpr const char* kEmptyTranscript = detail::kText<0xE6A2>.bytes.data();
inline constexpr const char* kCursorClick = detail::kText<0xE7C8>.bytes.data();
inline constexpr const char* kExport = detail::kText<0xEAF0>.bytes.data();

// Chat screen: list, header, composer, prompt, windows.

// Chat transcript and tool-call views.

// Agents, settings, logs.
inline constexpr const char* kProhibit = detail::kText<0xE3DE>.bytes.data();  // the blocked account
inline constexpr const char* kClockFace =
    detail::kText<0xE19A>.bytes.data();  // the account awaiting approval

// Deployments.
inline constexpr const char* kGlobe = detail::kText<0xE288>.bytes.data();

// Manage window.
inline constexpr const char* kCircle =
    detail::kText<0xE18A>.bytes.data();  // a goal step not started
inline constexpr const char* kListNumbers = detail::kText<0xE2F6>.bytes.data();  // a goal's plan

}  // namespace ordyn_gui::components::icons
