#include "screens/account_status.hpp"

#include <string>

#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

// A first form of the screen: the refusal's texts and the way out.
void account_status_card_ui(std::string_view title, std::string_view message,
                            std::optional<std::string_view> email,
                            worker::CommandSender& command_tx) {
    std::string detail(message);
    if (email) detail.append("\n").append(*email);
    placeholder("account_status_card", title, detail);
    kit::space(16);
    if (kit::button("Log Out", kit::ButtonVariant::Destructive, kit::ButtonSize::Medium)) {
        (void)command_tx.send(worker::cmd::Logout{});
    }
}

}  // namespace ordyn_gui::screens
