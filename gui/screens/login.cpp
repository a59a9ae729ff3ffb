/*
 * Draws the login screen: a centred column with logo, title and tagline, then one of three states
 * chosen from the shared state. A device-code prompt shows the code card; a held token with no
 * error shows a discovery spinner; otherwise the Login button shows, with the failure under it
 * when `login_error` is set. Pressing Login clears `login_error` and sends StartLogin with the
 * discovery app URL to the worker. What the shared state holds on a later frame then picks what is
 * drawn.
 */
#include "screens/login.hpp"

#include <imgui.h>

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
// The column is 432 wide, the card's 400 plus 32; the Dummy at the top of login_screen holds this
// width.
constexpr float kColumnWidth = kCardContentWidth + 32.0f;

constexpr std::string_view kTagline = "Your agents, your data, your machine.";

// Each item centres in the card's 400-wide content, not in the wider column, so the code and link
// sit in the middle of the card.
void device_code_card(const app::DeviceCodePrompt& code) {
    const kit::Palette& pal = kit::palette();
    form_card("device_code_card", kit::FrameWidth::exact(kCardContentWidth), [&] {
        auto centre = [&](std::string_view id, const std::function<void()>& draw) {
            center_in_column(id, kCardContentWidth, draw);
        };
        centre("device_code_prompt", [&] {
            label("device_code_prompt", "Enter this code in your browser:", 13, pal.text_muted);
        });
        kit::space(12);
        centre("device_code_user_code", [&] {
            label("device_code_user_code", code.user_code, 28, kit::COLOR_ACCENT,
                  kit::FontFace::MonoBold);
        });
        kit::space(12);
        centre("device_code_link", [&] {
            kit::hyperlink("Open verification page", code.verification_uri, kit::kDefaultTextSize,
                           0, "device_code_link");
        });
        kit::space(8);
        centre("device_code_spinner", [] { spinner(); });
        centre("device_code_waiting", [&] {
            label("device_code_waiting", "Waiting for authentication…", 11, pal.text_dim);
        });
    });
}

}  // namespace

// `login_error` belongs to the caller. It is cleared here only when Login is pressed, and
// otherwise only read. The result of the command send is ignored.
void login_screen(const app::SharedHandle& shared, worker::CommandSender& command_tx, WindowState& app,
                  std::optional<std::string>& login_error) {
    const kit::Palette& pal = kit::palette();
    auto centre = [](std::string_view id, const std::function<void()>& draw) {
        center_in_column(id, kColumnWidth, draw);
    };
    // Holds the column at its full width so that its items do not move
    // when the widest of them comes or goes.
    ImGui::Dummy(ImVec2(kColumnWidth, 0));
    // No logo and no gap under it when the texture is missing or not valid.
    if (app.logo_texture && app.logo_texture->valid()) {
        centre("login_logo", [&] { ImGui::Image(app.logo_texture->id(), ImVec2(80, 80)); });
        kit::space(12);
    }
    centre("login_title",
           [&] { label("login_title", "Ordyn", 28, pal.text, kit::FontFace::Bold); });
    centre("login_tagline", [&] { label("login_tagline", kTagline, 13, pal.text_muted); });
    kit::space(32);

    // Both fields are copied in one locked block, so they come from the same moment and the
    // drawing below runs without the lock.
    std::optional<app::DeviceCodePrompt> code;
    bool has_token = false;
    {
        auto s = app::expect_lock(shared);
        code = s->device_code;
        has_token = s->access_token.has_value();
    }
    // A device code outranks both a token and an error.
    if (code) {
        device_code_card(*code);
        return;
    }
    // A failed discovery after a granted token leaves the token in place; the
    // failure then offers the Login button again instead of a spinner that
    // never ends.
    if (has_token && !login_error) {
        centre("login_spinner", [] { spinner(); });
        kit::space(8);
        centre("login_discovering",
               [&] { label("login_discovering", "Discovering deployments…", 13, pal.text_muted); });
        return;
    }
    centre("login_button", [&] {
        // Clearing the error matters when a token is still held: on the next frame has_token is
        // true and login_error is empty, so the discovery spinner shows instead of the button.
        if (kit::button("Login", kit::ButtonVariant::Gradient, kit::ButtonSize::Large)) {
            login_error.reset();
            (void)command_tx.send(worker::cmd::StartLogin{ordyn_velk::discovery::app_url()});
        }
    });
    // The alert is framed at the full column width and recorded as "login_failed" with the
    // message.
    if (login_error) {
        kit::space(8);
        ImGui::PushID("login_failed");
        kit::framed(kit::FrameStyle{}, kit::FrameWidth::exact(kColumnWidth), [&] {
            kit::alert({"Login failed", *login_error, kit::AlertKind::Error});
        });
        kit::record_last_item("login_failed", *login_error);
        ImGui::PopID();
    }
}

}  // namespace ordyn_gui::screens
