/*
 * Pieces of the provider-keys step: an intro line, a keys card drawn as a placeholder card, and a
 * Continue button that moves the shared screen to the agent picker once a key exists. The Agents
 * tab reuses the same keys card, so both places draw it the same way.
 */
#include "screens/provider_keys.hpp"

#include <imgui.h>

#include "app/state_helpers.hpp"
#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"
#include "screens/placeholder.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

void provider_keys_intro_body() {
    kit::text_wrapped("This deployment has no language-model provider configured yet.", 11,
                      kit::palette().text_muted);
}

void provider_keys_card(const app::SharedHandle& shared, worker::CommandSender& command_tx) {
    (void)shared;
    (void)command_tx;
    placeholder("provider_keys_card", "Provider keys");
}

void provider_keys_continue(bool has_key, const app::SharedHandle& shared) {
    // The button is disabled when there is no key, so the screen switch happens only with one; the
    // switch is written under the shared lock.
    if (kit::button("Continue to agent picker", kit::ButtonVariant::Primary,
                    kit::ButtonSize::Medium, has_key)) {
        app::expect_lock(shared)->screen = app::screen::Agents{};
    }
    // The hint sits on the same line, 8 px after the disabled button, and shows only while there
    // is no key.
    if (!has_key) {
        ImGui::SameLine(0, 8);
        kit::text("Add at least one key to continue.", 11, kit::palette().text_muted);
    }
}

void agents_provider_keys_tab(const app::SharedHandle& shared, worker::CommandSender& command_tx) {
    provider_keys_card(shared, command_tx);
}

}  // namespace ordyn_gui::screens
