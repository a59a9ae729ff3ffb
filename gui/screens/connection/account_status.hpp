#pragma once
// The account status screen: the velk server refused the signed-in account
// (pending approval, blocked, terms not accepted).

#include <optional>
#include <string_view>

#include "model/command_sink.hpp"

namespace ordyn_gui::screens {

// The glyph above the title: a clock for "Pending", a prohibition sign for
// "Blocked", else a warning triangle (case-sensitive, in that order).
std::string_view account_status_icon(std::string_view title);

// Icon, title, the card with the message (and the e-mail, the what-next
// card, the dashboard button where they apply), then "Log Out".
void account_status_card_ui(std::string_view title, std::string_view message,
                            std::optional<std::string_view> email, worker::CommandSink& command_tx);

}  // namespace ordyn_gui::screens
