/*
 * Draws a card with the given id and title; the detail is added as muted wrapped text only when it
 * is non-empty.
 */
#include "screens/placeholder.hpp"

#include "components/cards.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

void placeholder(std::string_view id, std::string_view title, std::string_view detail) {
    kit::card({.id = id, .title = title}, [&] {
        if (!detail.empty()) kit::text_wrapped(detail, 11, kit::palette().text_muted);
    });
}

}  // namespace ordyn_gui::screens
