#pragma once
// The account status screen: the velk server refused the signed-in account
// (pending approval, blocked, terms not accepted).

#include <optional>
#include <string_view>

#include "worker/commands.hpp"

namespace ordyn_gui::screens {

void account_status_card_ui(std::string_view title, std::string_view message,
                            std::optional<std::string_view> email,
                            worker::CommandSender& command_tx);

}  // namespace ordyn_gui::screens
