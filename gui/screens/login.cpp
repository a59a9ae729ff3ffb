#include "screens/login.hpp"

#include <imgui.h>

#include "app/app.hpp"
#include "app/state_helpers.hpp"
#include "components/alerts.hpp"
#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"
#include "ordyn_velk/discovery.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

// A first form of the screen: enough to sign in from the window.
void login_screen(const app::SharedHandle& shared, worker::CommandSender& command_tx, app::App& app,
                  std::optional<std::string>& login_error) {
    const kit::Palette& pal = kit::palette();
    if (app.logo_texture && app.logo_texture->valid()) {
        ImGui::Image(app.logo_texture->id(), ImVec2(80, 80));
        kit::space(12);
    }
    kit::text("Ordyn", 28, pal.text, kit::FontFace::Bold);
    kit::space(32);

    std::optional<app::DeviceCodePrompt> code;
    {
        auto s = app::expect_lock(shared);
        code = s->device_code;
    }
    if (code) {
        kit::text("Enter this code in your browser:", 13, pal.text_muted);
        kit::space(12);
        kit::text(code->user_code, 28, kit::COLOR_ACCENT, kit::FontFace::MonoBold);
        return;
    }
    if (kit::button("Login", kit::ButtonVariant::Gradient, kit::ButtonSize::Large)) {
        login_error.reset();
        (void)command_tx.send(worker::cmd::StartLogin{ordyn_velk::discovery::app_url()});
    }
    if (login_error) {
        kit::space(8);
        kit::alert({"Login failed", *login_error, kit::AlertKind::Error});
    }
}

}  // namespace ordyn_gui::screens
