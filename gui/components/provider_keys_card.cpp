/*
 * Draws the provider key card: an optional error card, then one row per provider with its
 * configured badge, a masked key field and a submit button. It passes back at most one trimmed key
 * per frame for the caller to send. The typed key is kept in per-context kit memory under a
 * toolkit id, so it survives between frames without the caller holding it. It is wiped only when
 * the caller reports that provider's key as saved.
 */
#include "components/provider_keys_card.hpp"
#include "components/data_id.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "components/badges.hpp"
#include "components/buttons.hpp"
#include "components/cards.hpp"
#include "components/kit_state.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/secret_field.hpp"
#include "components/theme.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components {
// Linear scan; an empty list means no provider counts as configured.
bool provider_configured(std::span<const std::string> providers, std::string_view id) {
    for (const auto& p : providers) {
        if (ordyn_velk::utf8::ascii_iequals(p, id)) return true;
    }
    return false;
}

std::optional<ProviderKeySubmit> provider_key_row(const ProviderRow& row, bool configured,
                                                  bool saved) {
    const Palette& pal = palette();
    const std::string key_id = fmt::format("provider_key_{}", row.id);
    // The typed key lives in the kit's per-context memory, not in the
    // application's state, and is wiped once the server has taken it.
    std::string& key = detail::kit_state().temp_texts[ImGui::GetID((key_id + "_buf").c_str())];
    // Wiping before the field is drawn makes it show empty in the frame the save is reported. A
    // refused key is never wiped here and stays in the field to be edited.
    if (saved) detail::wipe(key);

    std::optional<ProviderKeySubmit> submit;
    push_data_id(key_id);
    Row r(key_id + "_row");
    r.item([&] { text(fmt::format("{}:", row.name), text_scale::label, pal.text); });
    r.item([&] {
        badge({.text = configured ? "configured" : "not set",
               .tone = configured ? BadgeTone::Success : BadgeTone::Muted,
               .small = true});
    });
    bool entered = false;
    r.item([&] {
        const std::string hint = configured ? fmt::format("Replace {} API key", row.name)
                                            : fmt::format("{} API key", row.name);
        ImGui::SetNextItemWidth(260);
        ImGui::InputTextWithHint("##key", hint.c_str(), &key, ImGuiInputTextFlags_Password);
        // Enter counts only when it ended editing of this field in this frame.
        entered = ImGui::IsItemDeactivated() && enter_pressed();
        record_last_item(key_id, hint);
    });
    // Measured after the field, so text typed this frame already enables the button. A key made
    // only of spaces counts as blank.
    const bool filled = !ordyn_velk::utf8::trim(key).empty();
    bool clicked = false;
    r.item([&] {
        clicked = button(configured ? "Replace" : "Add Key", ButtonVariant::Primary,
                         ButtonSize::Small, filled);
        record_last_item(key_id + "_submit", configured ? "Replace" : "Add Key", filled);
    });
    r.end();
    ImGui::PopID();

    // Enter on a blank field submits nothing. After a submit the key stays in the buffer until a
    // save is reported.
    if ((clicked || entered) && filled) {
        submit = ProviderKeySubmit{std::string(row.id), std::string(ordyn_velk::utf8::trim(key))};
    }
    return submit;
}

void provider_keys_error_view(std::string_view error) {
    text("Couldn't save that key", text_scale::body, IM_COL32(0xb9, 0x1c, 0x1c, 255),
         FontFace::Bold);
    text_wrapped(error, text_scale::label, palette().text_muted);
}

std::optional<ProviderKeySubmit> provider_keys_card(std::span<const std::string> providers,
                                                    std::optional<std::string_view> error,
                                                    std::optional<std::string_view> saved) {
    const Palette& pal = palette();
    if (error) {
        card({.id = "provider_keys_error"}, [&] { provider_keys_error_view(*error); });
        space(4);
    }
    std::optional<ProviderKeySubmit> submit;
    card({.id = "provider_keys_entry"}, [&] {
        text("LLM Provider Keys", text_scale::body, pal.text, FontFace::Bold);
        space(4);
        text_wrapped(
            "Set a key for each provider you want the agent to use. Keys are stored on the Ordyn "
            "deployment, not in this app. You only need one key to chat, but adding more lets you "
            "switch models later.",
            text_scale::detail, pal.text_dim);
        space(4);
        for (const ProviderRow& row : kProviderRows) {
            // `saved == row.id` is true only when `saved` holds exactly this id; case matters
            // here, unlike in the configured check.
            if (auto s = provider_key_row(row, provider_configured(providers, row.id),
                                          saved == row.id)) {
                // If two rows submit in the same frame, the later row's key replaces the earlier
                // one.
                submit = std::move(s);
            }
            space(2);
        }
    });
    return submit;
}

}  // namespace ordyn_gui::components
