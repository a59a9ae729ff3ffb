#pragma once
// The "LLM Provider Keys" card: one row per language-model provider showing
// whether the deployment has its key, with a masked field to add or replace
// it. Drawn from copies of the provider list and the last save error; it
// returns the key to save, it does not send it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ordyn_gui::components {

struct ProviderRow {
    std::string_view id;    // the word sent with the key
    std::string_view name;  // shown
};

// The providers, in the order their rows are drawn.
inline constexpr ProviderRow kProviderRows[] = {
    {"openai", "OpenAI"},
    {"anthropic", "Anthropic"},
    {"gemini", "Gemini"},
};

// A key the user submitted: already trimmed and never empty.
struct ProviderKeySubmit {
    std::string provider;
    std::string api_key;
};

// True when `providers` holds `id`, ignoring ASCII case.
bool provider_configured(std::span<const std::string> providers, std::string_view id);

// "{name}:", the configured/not set badge, the masked key field and its
// button. A submission (button, or Enter in the field) with a key that is
// not blank is returned trimmed. The field keeps the key until it is
// `saved` (the server took it), so a refused key can be mended.
std::optional<ProviderKeySubmit> provider_key_row(const ProviderRow& row, bool configured,
                                                  bool saved = false);

// "Couldn't save that key" over the error text.
void provider_keys_error_view(std::string_view error);

// The error card (when `error` is given) and the entry card with a row per
// provider; `saved` names the provider whose key the server has just taken.
std::optional<ProviderKeySubmit> provider_keys_card(std::span<const std::string> providers,
                                                    std::optional<std::string_view> error,
                                                    std::optional<std::string_view> saved = {});

}  // namespace ordyn_gui::components
