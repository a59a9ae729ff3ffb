// The Manage window's Config tab: the three editing cards (Quick Settings,
// Messaging Tokens, Advanced). Every edit is one SetConfig with a key and a
// text; the cards keep no value of their own and show the cached document
// again every frame, so a change shows once the worker's reload arrives.

#include "screens/manage/manage_config.hpp"
#include "model/commands_workspace.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "components/kit.hpp"
#include "components/selectable.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Pairs a Quick Settings switch's label with the config key its SetConfig carries. Entry i here is
// drawn against quick.switches[i], so the order must match the indices quick_settings writes.
struct SwitchRow {
    const char* label;
    const char* key;
};
// Sized by kConfigSwitches. The order (shell, vendor APIs, local tools, daemon) is the same order
// quick_settings fills the switches array in.
constexpr SwitchRow kSwitches[kConfigSwitches] = {
    {"Shell access", "system-tools"},
    {"Vendor APIs", "vendor-apis"},
    {"Local tools (PDF, Office)", "local-vendor-tools"},
    {"Daemon", "daemon"},
};

// One messaging-token row: the label drawn before the field, the config key sent in SetConfig, and
// the hint passed to secret_field as the field's placeholder.
struct TokenRow {
    const char* label;
    const char* key;
    const char* hint;
};
// Entry i is also tied to tab.token_texts[i], the buffer that keeps what is typed for it between
// frames.
constexpr TokenRow kTokens[kConfigTokens] = {
    {"Discord Bot Token", "discord-token", "DISCORD_BOT_TOKEN"},
    {"Telegram Bot Token", "telegram-token", "TELEGRAM_BOT_TOKEN"},
    {"Slack Bot Token", "slack-token", "SLACK_BOT_TOKEN"},
};

// Byte budget of the closed Model box; model_box_text elides at this many bytes and then adds
// "...".
constexpr std::size_t kModelBoxBytes = 30;
// Upper bound only. The combo is drawn narrower when less room is left in the cell.
constexpr float kComboWidth = 180;

void field_label(std::string_view text) {
    kit::text(text, kit::text_scale::detail, kit::palette().text_muted);
}

// A combo box of names from the server: the names are drawn as text, never
// used as widget ids. Returns the entry picked in this frame.
std::optional<std::string> names_combo(const std::string& id, const std::string& shown,
                                       std::span<const std::string> names,
                                       std::string_view current) {
    // Stays empty unless an entry is clicked in this frame, so send_choice sends nothing on
    // ordinary frames.
    std::optional<std::string> picked;
    // The "##" prefix keeps the id out of the visible label, so the closed box shows only `shown`.
    const std::string widget_id = "##" + id;
    // The Manage window is often narrower than the grid's two columns.
    ImGui::SetNextItemWidth(std::min(kComboWidth, ImGui::GetContentRegionAvail().x));
    if (kit::im::begin_combo(widget_id.c_str(), shown.c_str())) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Pushing the index keeps two entries with the same name apart in ImGui's id stack.
            ImGui::PushID(static_cast<int>(i));
            // The entry equal to `current` is drawn as selected. The test id is built from the
            // combo id and the index, not from the name.
            if (kit::selectable_label(names[i], names[i] == current, kit::kDefaultTextSize,
                                      fmt::format("{}_entry_{}", id, i))) {
                picked = names[i];
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Recorded every frame, whether the combo is open or not, with the text the closed box shows.
    kit::record_last_item(id, shown);
    return picked;
}

// A different, non-empty choice becomes one SetConfig.
void send_choice(WindowState& app, const char* key, const std::optional<std::string>& picked,
                 std::string_view current) {
    // For example, picking the provider already in effect sends nothing. An empty name also sends
    // nothing.
    if (picked && !picked->empty() && *picked != current) {
        app.send(cmd::SetConfig{key, *picked});
    }
}

void quick_settings_card(WindowState& app, std::span<const std::string> providers,
                         std::span<const std::string> models) {
    // Reads the view that config_tab refreshed through read_rows earlier in this frame. The card
    // never writes to it.
    const QuickSettings& quick = app.tabs.get<ConfigTabState>().view.rows.quick;
    kit::card({.id = "config_guided", .title = "Quick Settings"}, [&] {
        // Pushed outside the BeginTable test and popped after it, so the style stack stays
        // balanced even when the table is not drawn.
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 2));
        if (ImGui::BeginTable("config_guided_grid", 2, ImGuiTableFlags_SizingFixedFit)) {
            ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableSetupColumn("control", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            field_label("Provider:");
            ImGui::TableNextColumn();
            // The preview and the comparison both use quick.provider, so the closed box shows the
            // provider currently in effect.
            send_choice(app, "provider",
                        names_combo("config_provider", quick.provider, providers, quick.provider),
                        quick.provider);

            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            field_label("Model:");
            ImGui::TableNextColumn();
            // Only the preview is shortened by model_box_text. The comparison uses the whole
            // quick.model, so a long model name is still marked as selected in the open list.
            send_choice(
                app, "model",
                names_combo("config_model", model_box_text(quick.model), models, quick.model),
                quick.model);

            for (std::size_t i = 0; i < kConfigSwitches; ++i) {
                const SwitchRow& row = kSwitches[i];
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                field_label(fmt::format("{}:", row.label));
                ImGui::TableNextColumn();
                // A local copy: clicking the checkbox flips only this bool. The cached switch
                // changes only once the reload that follows the SetConfig arrives.
                bool on = quick.switches[i];
                if (checkbox(fmt::format("config_switch_{}", row.key), "", on)) {
                    // The value is sent as the text "on" or "off", not as a JSON boolean.
                    app.send(cmd::SetConfig{row.key, on ? "on" : "off"});
                }
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    });
}

void tokens_card(WindowState& app) {
    ConfigTabState& tab = app.tabs.get<ConfigTabState>();
    kit::card({.id = "config_tokens", .title = "Messaging Tokens"}, [&] {
        for (std::size_t i = 0; i < kConfigTokens; ++i) {
            const TokenRow& token = kTokens[i];
            // A reference into tab state, so typed text survives between frames until it is sent
            // or cleared.
            std::string& typed = tab.token_texts[i];
            const std::string field_id = fmt::format("token_field_{}", token.key);
            // These flags are set inside the row's item lambdas and acted on only after row.end(),
            // once the whole row is laid out.
            bool entered = false;
            bool set = false;
            bool clear = false;
            kit::Row row(field_id + "_row", kit::RowOptions{.wrap = true});
            row.item([&] { field_label(fmt::format("{}:", token.label)); });
            row.item([&] { entered = kit::secret_field(field_id, token.hint, 200, typed); });
            // Computed before the Set button is drawn, so the button is enabled only while the
            // field holds non-blank text.
            const bool filled = !blank(typed);
            row.item([&] {
                set = kit::button(fmt::format("Set##{}", field_id), kit::ButtonVariant::Secondary,
                                  kit::ButtonSize::Small, filled);
            });
            row.item([&] {
                clear = kit::button(fmt::format("Clear##{}", field_id), kit::ButtonVariant::Ghost,
                                    kit::ButtonSize::Small);
            });
            row.end();
            // Pressing Enter in the field or clicking Set sends the trimmed text, but only when
            // the field is not blank. The buffer is then passed to wipe_secret.
            if ((entered || set) && filled) {
                app.send(cmd::SetConfig{token.key, std::string(trim(typed))});
                kit::wipe_secret(typed);
            } else if (clear) {
                app.send(cmd::SetConfig{token.key, "none"});
                kit::wipe_secret(typed);
            }
        }
    });
}

void advanced_card(WindowState& app) {
    ConfigTabState& tab = app.tabs.get<ConfigTabState>();
    kit::card({.id = "config_form", .title = "Advanced"}, [&] {
        // A field is marked missing when its text is blank.
        const kit::RequiredField fields[] = {{"key", blank(tab.form_key)},
                                             {"value", blank(tab.form_value)}};
        // Set also stays disabled while an earlier submission of this form is still sending.
        const bool ready = !fields[0].missing && !fields[1].missing && !tab.form_submission.sending;
        bool set = false;
        kit::Row row("config_form_row", kit::RowOptions{.wrap = true});
        row.item([&] { manage_text_field("##config_form_key", "key", 120, tab.form_key); });
        row.item([&] { manage_text_field("##config_form_value", "value", 120, tab.form_value); });
        row.item([&] {
            set = kit::button("Set##config_form", kit::ButtonVariant::Primary,
                              kit::ButtonSize::Small, ready);
        });
        row.end();
        // When required_fields_hint returns false, the text of the missing fields is recorded
        // under config_form_required.
        if (!kit::required_fields_hint(fields)) {
            kit::record_last_item("config_form_required", *kit::required_fields_text(fields));
        }
        // ready is checked again alongside the click, so a click on a disabled button sends
        // nothing.
        if (set && ready) {
            // from_form marks this SetConfig as coming from the Advanced form. sent() then tracks
            // the submission, whose refusal refusal_line shows below.
            app.send(cmd::SetConfig{std::string(trim(tab.form_key)),
                                    std::string(trim(tab.form_value)), /*from_form=*/true});
            tab.form_submission.sent();
        }
        refusal_line("config_form_refusal", tab.form_submission.refusal);
    });
}

}  // namespace

// Works on any JSON value. Each switch falls back to its default when its member is missing. For
// example, {"daemon_enabled": true} gives switches {false, true, false, true}.
QuickSettings quick_settings(const Json& config) {
    QuickSettings quick;
    quick.provider = jr::string_or(config, "llm_provider", "");
    quick.model = jr::string_or(config, "llm_model", "");
    const Json* tools = jr::object_member(config, "system_tools");
    // An empty JSON value is read when object_member yields null, so the three switches under
    // system_tools take their defaults.
    const Json none;
    const Json& system_tools = tools ? *tools : none;
    quick.switches[0] = jr::bool_or(system_tools, "enabled", false);
    quick.switches[1] = jr::bool_or(system_tools, "vendor_apis_enabled", true);
    // The defaults here (false, true, false, false) match QuickSettings' own initializer, so a
    // missing member reads the same as an untouched struct.
    quick.switches[2] = jr::bool_or(system_tools, "local_vendor_tools_enabled", false);
    quick.switches[3] = jr::bool_or(config, "daemon_enabled", false);
    return quick;
}

// loaded is set even for a non-object answer. The lower grid then draws nothing instead of
// skeletons, while Quick Settings still comes from quick_settings.
ConfigView parse_config(const Json& answer) {
    ConfigView view;
    view.loaded = true;
    view.is_object = answer.is_object();
    view.quick = quick_settings(answer);
    if (view.is_object) view.rows = config_rows(answer);
    return view;
}

std::string model_box_text(std::string_view model) {
    // The byte limit keeps whole UTF-8 characters, per the header.
    return ordyn_velk::utf8::elide_bytes(model, kModelBoxBytes, "...");
}

void config_tab(WindowState& app) {
    // Refreshes the tab's cached ConfigView from the shared config answer, parsing with
    // parse_config, before any card reads view.rows.
    read_rows(app.shared, app.tabs.get<ConfigTabState>().view, &app::SharedState::config,
              [](const Json& answer) { return parse_config(answer); });
    std::vector<std::string> providers;
    std::vector<std::string> models;
    {
        auto s = app::expect_lock(app.shared);
        providers = s->providers;
        models = s->models;
    }

    quick_settings_card(app, providers, models);
    kit::space(4);
    tokens_card(app);
    kit::space(4);
    advanced_card(app);
    kit::space(8);
    // Drawn after the three cards: the read-only grid, then the webhook section.
    config_view_section(app);
    agent_webhooks_section(app);
}

}  // namespace ordyn_gui::screens
