#pragma once
// The empty-state block, section headers, skeleton placeholders shown while
// lists load, and the hint forms show while required fields are blank.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>

namespace ordyn_gui::components {

// Space, the icon (36 pt), the title (15 pt) and the description (11 pt),
// each centred, then space.
void empty_state(std::string_view icon, std::string_view title,
                 std::optional<std::string_view> description = std::nullopt);

struct SectionAction {
    std::string_view label{};
    bool enabled = true;
};

// The title in upper case with an optional small Secondary button at the
// right end of its row; true when the button was clicked.
bool section_header(std::string_view title, std::optional<SectionAction> action = std::nullopt);

// Unicode upper case (for section titles).
std::string to_upper(std::string_view text);

// A pulsing placeholder bar of exactly width × height.
void skeleton_bar(float width, float height);
// A placeholder card: a title bar and `rows` line bars.
void skeleton_list(int rows);
// The bar's colour at input time `t` seconds (straight alpha).
ImU32 skeleton_color(double t);

struct RequiredField {
    std::string_view label{};
    bool missing = false;
};

// True when no field is missing (nothing drawn); otherwise draws
// "\nRequired: a, b" and returns false.
bool required_fields_hint(std::span<const RequiredField> fields);
std::optional<std::string> required_fields_text(std::span<const RequiredField> fields);

}  // namespace ordyn_gui::components
