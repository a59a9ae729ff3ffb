/*
 * Draws the provider-key pieces used during onboarding and on the Agents screen: an intro text,
 * the key card, a Continue button and the tab that wraps the card. The card copies the provider
 * list, the last error and a one-shot "saved" notice out of shared state under one short lock,
 * then passes them to the card component. A submitted key becomes a SetProviderKey command for the
 * worker. Continue only switches the shared screen value and sends nothing.
 */
#include "screens/agents/provider_keys.hpp"
#include "model/commands_agents.hpp"

#include <utility>

#include <imgui.h>

#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/provider_keys_card.hpp"
#include "components/text_field.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

void provider_keys_intro_body() {
    const kit::Palette& pal = kit::palette();
    kit::text_wrapped(
        "This deployment doesn't have a language-model provider configured yet. Add a key for at "
        "least one provider to start chatting. You can add more on the Agents screen afterwards.",
        kit::text_scale::label, pal.text_muted);
    kit::space(2);
    kit::text_wrapped(
        "Keys are sent to your Ordyn deployment through the velk server and stored there. They "
        "never transit anywhere else.",
        kit::text_scale::detail, pal.text_dim);
}

void provider_keys_card(const app::SharedHandle& shared, worker::CommandSink& command_tx) {
    std::vector<std::string> providers;
    std::optional<std::string> error, saved;
    {
        auto s = app::expect_lock(shared);
        providers = s->providers;
        error = s->provider_key_error;
        // Reading the saved notice also clears it in shared state, so each notice reaches the card
        // in a single frame; the error is only copied and stays until something else changes it.
        saved = std::exchange(s->provider_key_saved, std::nullopt);
    }
    // The views borrow from the local copies above, which outlive the card call, so nothing points
    // into shared state after the lock is released.
    auto view = [](const std::optional<std::string>& v) {
        return v ? std::optional<std::string_view>(*v) : std::nullopt;
    };
    kit::focus_when_shown("provider_keys");
    auto submit = kit::provider_keys_card(providers, view(error), view(saved));
    if (submit) {
        // A worker that is gone cannot save it; the key stays in its field.
        (void)command_tx.send(
            worker::cmd::SetProviderKey{std::move(submit->provider), std::move(submit->api_key)});
    }
}

void provider_keys_continue(bool has_key, const app::SharedHandle& shared) {
    if (kit::button("Continue to agent picker", kit::ButtonVariant::Primary,
                    kit::ButtonSize::Medium, has_key)) {
        // The lock is held only for this assignment; whether a key exists is decided by the caller
        // through has_key.
        app::expect_lock(shared)->screen = app::screen::Agents{};
    }
    if (!has_key) {
        ImGui::SameLine(0, 8);
        kit::text("Add at least one key to continue.", kit::text_scale::detail,
                  kit::palette().text_dim);
    }
}

void agents_provider_keys_tab(const app::SharedHandle& shared, worker::CommandSink& command_tx) {
    kit::text_wrapped(
        "Rotate an existing key, or add a provider you didn't configure during onboarding. "
        "Changes take effect immediately - future chats will use the new key.",
        kit::text_scale::label, kit::palette().text_muted);
    kit::space(4);
    provider_keys_card(shared, command_tx);
}

}  // namespace ordyn_gui::screens
