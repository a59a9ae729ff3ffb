#pragma once
// The language-model provider keys of the deployment: the ProviderKeys
// screen's parts and the Agents screen's "Provider keys" tab.

#include "model/command_sink.hpp"
#include "model/shared_state.hpp"

namespace ordyn_gui::screens {

// Body of the "provider_keys_intro" card: no provider is configured yet.
void provider_keys_intro_body();
// The card with one key row per provider.
void provider_keys_card(const app::SharedHandle& shared, worker::CommandSink& command_tx);
// "Continue to agent picker", enabled only with a key; a click moves on to
// the Agents screen (no command).
void provider_keys_continue(bool has_key, const app::SharedHandle& shared);
// Content of the Agents screen's "Provider keys" tab.
void agents_provider_keys_tab(const app::SharedHandle& shared, worker::CommandSink& command_tx);

}  // namespace ordyn_gui::screens
