#pragma once
// The point sizes the interface writes in, by role. Each is one of the
// sizes the fonts are baked at, so a size from here is drawn as it is
// measured.

namespace ordyn_gui::components::text_scale {

inline constexpr float detail = 9;          // ids, times, counts under a row
inline constexpr float label = 11;          // secondary lines, field names
inline constexpr float body = 13;           // running text (the default)
inline constexpr float subtitle = 15;       // card names, empty-state titles
inline constexpr float title = 18;          // window and dialog titles, icons
inline constexpr float headline = 24;       // a screen's own title, figures
inline constexpr float display = 28;        // the brand, a sign-in code
inline constexpr float display_large = 36;  // empty-state icons
inline constexpr float display_huge = 48;   // a full-screen status icon

}  // namespace ordyn_gui::components::text_scale
