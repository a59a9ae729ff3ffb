#pragma once
// Cards: the framed blocks in which screens present one thing. The generic
// card, the server card of one velk server or deployment record, and the
// inside of a stat card.

#include <functional>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "components/badges.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

struct Card {
    std::string_view id{};  // identity of the hover animation
    std::optional<std::string_view> title{};
    std::optional<std::string_view> subtitle{};
    bool hoverable = false;
    bool selected = false;
};

// Draws the card (header, then `body`) across the available width.
void card(const Card& card, const std::function<void()>& body);

// The border of a card: selected, else the hover emphasis h in 0..1 (when
// above `threshold`), else the standard outline.
Stroke card_border(bool selected, bool hoverable, float h, float threshold = 0.001f);

// A view of one server or deployment record; empty text counts as absent.
struct ServerCard {
    std::optional<unsigned> node_count{};
    std::string_view name{};
    std::string_view status{};
    std::string_view instance_type{};
    std::string_view zone{};
    std::string_view env_type{};
    std::string_view external_ip{};
    std::string_view domain{};  // carried, not drawn
    std::string_view url{};
    std::string_view created_at{};
    std::string_view updated_at{};
    std::string_view action_label{};  // "Connect"
};

bool is_live_status(std::string_view status);
BadgeTone server_status_tone(std::string_view status);
BadgeTone environment_tone(std::string_view env_type);
// The first 10 characters of a time text (its date part), never splitting
// a character.
std::string_view date_part(std::string_view time_text);

// Draws the card; true in the frame in which its action button was clicked.
// The health link queues "{url}/api/health" for the application to open.
bool server_card(const ServerCard& card, std::string_view subtitle);

// The inside of a stat card (the caller draws the frame): the icon tile in
// the accent colour, then the value (24 pt) over the label (11 pt).
void stat_card_row(std::string_view icon, ImU32 accent, std::string_view value,
                   std::string_view label);

}  // namespace ordyn_gui::components
