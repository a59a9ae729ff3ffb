#include "screens/connection/login.hpp"
#include "model/commands_connection.hpp"

#include <imgui.h>

#include "client/chat_failure.hpp"
#include "components/alerts.hpp"
#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/discovery.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

// The card's content width and the column the screen's items centre in.
constexpr float kCardContentWidth = 400.0f;
constexpr float kColumnWidth = kCardContentWidth + 32.0f;

constexpr std::string_view kTagline = "Your agents, your data, your machine.";
constexpr std::string_view kSessionExpiredText = "Your session expired. Please sign in again.";

// A small button that puts `text` on the clipboard.
void copy_button(std::string_view id, const char* label, const std::string& text) {
    ImGui::PushID(id.data(), id.data() + id.size());
    if (kit::button(label, kit::ButtonVariant::Ghost, kit::ButtonSize::Small))
        ImGui::SetClipboardText(text.c_str());
    kit::record_last_item(id, label);
    ImGui::PopID();
}

// True when Cancel was clicked.
bool device_code_card(const app::DeviceCodePrompt& code) {
    const kit::Palette& pal = kit::palette();
    bool cancelled = false;
    form_card("device_code_card", kit::FrameWidth::exact(kCardContentWidth), [&] {
        auto centre = [&](std::string_view id, const std::function<void()>& draw) {
            center_in_column(id, kCardContentWidth, draw);
        };
        centre("device_code_prompt", [&] {
            label("device_code_prompt", "Enter this code in your browser:", kit::text_scale::body,
                  pal.text_muted);
        });
        kit::space(12);
        centre("device_code_user_code", [&] {
            label("device_code_user_code", code.user_code, kit::text_scale::display,
                  kit::legible(kit::COLOR_ACCENT), kit::FontFace::MonoBold);
        });
        kit::space(4);
        centre("device_code_copy_code",
               [&] { copy_button("device_code_copy_code", "Copy code", code.user_code); });
        kit::space(12);
        // The address as text as well: without a browser the user needs it.
        centre("device_code_link", [&] {
            kit::hyperlink("Open verification page", code.verification_uri, kit::kDefaultTextSize,
                           0, "device_code_link");
        });
        kit::space(4);
        centre("device_code_address", [&] {
            const std::string shown = kit::elide_to_width(
                code.verification_uri, kCardContentWidth - 16.0f, kit::text_scale::label);
            label("device_code_address", shown, kit::text_scale::label, pal.text_muted,
                  kit::FontFace::Mono);
        });
        kit::space(4);
        centre("device_code_copy_address", [&] {
            copy_button("device_code_copy_address", "Copy address", code.verification_uri);
        });
        if (code.open_failure) {
            kit::space(8);
            kit::text_wrapped("The browser could not be opened (" + *code.open_failure +
                                  "). Open the address above in a browser and enter the code.",
                              kit::text_scale::label, kit::COLOR_WARNING);
            kit::record_last_item("device_code_open_failed", *code.open_failure);
        }
        kit::space(8);
        centre("device_code_spinner", [] { spinner(); });
        centre("device_code_waiting", [&] {
            label("device_code_waiting", "Waiting for authentication…", kit::text_scale::label,
                  pal.text_dim);
        });
        kit::space(8);
        centre("device_code_cancel", [&] {
            cancelled = kit::button("Cancel", kit::ButtonVariant::Ghost, kit::ButtonSize::Medium);
        });
    });
    return cancelled;
}

// An alert across the column, recorded under `id` with its text.
void notice(std::string_view id, const kit::Alert& alert) {
    ImGui::PushID(id.data(), id.data() + id.size());
    kit::framed(kit::FrameStyle{}, kit::FrameWidth::exact(kColumnWidth),
                [&] { kit::alert(alert); });
    kit::record_last_item(id, alert.message ? *alert.message : alert.title.value_or(""));
    ImGui::PopID();
}

// The saved session is still there: why it did not get through, and the
// same restore once more. The button rests while a restore runs.
void reconnect_notice(const app::SharedHandle& shared, const app::ReconnectFailure& failure,
                      bool connecting, worker::CommandSink& command_tx) {
    notice("reconnect_failed",
           {"Could not reconnect",
            client::plain_error_text(failure.reason) + "\nYour saved session is kept.",
            kit::AlertKind::Warning});
    kit::space(8);
    center_in_column("reconnect_retry", kColumnWidth, [&] {
        if (kit::button("Try again", kit::ButtonVariant::Primary, kit::ButtonSize::Medium,
                        !connecting)) {
            // Set here as well, so that a second click before the worker
            // starts cannot queue the restore twice.
            app::expect_lock(shared)->connecting = true;
            (void)command_tx.send(worker::cmd::RestoreSession{failure.session, failure.skip_chat});
        }
    });
}

}  // namespace

void login_screen(const app::SharedHandle& shared, worker::CommandSink& command_tx,
                  WindowState& app, std::optional<std::string>& login_error) {
    const kit::Palette& pal = kit::palette();
    auto centre = [](std::string_view id, const std::function<void()>& draw) {
        center_in_column(id, kColumnWidth, draw);
    };
    // Holds the column at its full width so that its items do not move
    // when the widest of them comes or goes.
    ImGui::Dummy(ImVec2(kColumnWidth, 0));
    if (app.logo_texture && app.logo_texture->valid()) {
        centre("login_logo", [&] { ImGui::Image(app.logo_texture->id(), ImVec2(80, 80)); });
        kit::space(12);
    }
    centre("login_title", [&] {
        label("login_title", "Ordyn", kit::text_scale::display, pal.text, kit::FontFace::Bold);
    });
    centre("login_tagline",
           [&] { label("login_tagline", kTagline, kit::text_scale::body, pal.text_muted); });
    kit::space(32);

    std::optional<app::DeviceCodePrompt> code;
    std::optional<app::ReconnectFailure> reconnect;
    bool has_token = false, expired = false, connecting = false;
    {
        auto s = app::expect_lock(shared);
        code = s->device_code;
        has_token = s->access_token.has_value();
        reconnect = s->reconnect_failure;
        expired = s->session_expired;
        connecting = s->connecting;
    }
    if (code) {
        if (device_code_card(*code)) {
            // The worker is busy polling; the stop source reaches it there.
            auto s = app::expect_lock(shared);
            if (s->signin_cancel) s->signin_cancel->request_stop();
            s->device_code.reset();
        }
        return;
    }
    // A failed discovery after a granted token leaves the token in place; the
    // failure then offers the Login button again instead of a spinner that
    // never ends.
    if (has_token && !login_error) {
        centre("login_spinner", [] { spinner(); });
        kit::space(8);
        centre("login_discovering", [&] {
            label("login_discovering", "Discovering deployments…", kit::text_scale::body,
                  pal.text_muted);
        });
        return;
    }
    if (reconnect) {
        reconnect_notice(shared, *reconnect, connecting, command_tx);
        kit::space(16);
    } else if (expired) {
        notice("session_expired_notice", kit::Alert{.title = std::string(kSessionExpiredText),
                                                    .kind = kit::AlertKind::Warning});
        kit::space(16);
    }
    centre("login_button", [&] {
        if (kit::button("Login", kit::ButtonVariant::Gradient, kit::ButtonSize::Large)) {
            login_error.reset();
            // A new sign-in replaces whatever the saved session left to say.
            {
                auto s = app::expect_lock(shared);
                s->reconnect_failure.reset();
                s->session_expired = false;
            }
            (void)command_tx.send(worker::cmd::StartLogin{ordyn_velk::discovery::app_url()});
        }
    });
    if (login_error) {
        kit::space(8);
        notice("login_failed", {"Login failed", *login_error, kit::AlertKind::Error});
    }
}

}  // namespace ordyn_gui::screens
