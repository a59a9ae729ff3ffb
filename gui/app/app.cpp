#include "app/app.hpp"

#include <imgui.h>

#include "assets/embedded.hpp"
#include "assets/image.hpp"
#include "ui/repaint.hpp"
#include "ui/texture.hpp"

namespace ordyn_gui::app {
namespace {

// The window's content until the application core arrives: the product name
// on the dark backdrop.
class App final : public Application {
public:
    App() {
        if (auto img = assets::decode_image(assets::logo_png())) logo_ = ui::Texture(*img);
    }

    void update() override {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(vp->WorkPos);
        ImGui::SetNextWindowSize(vp->WorkSize);
        ImGui::Begin("##root", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoSavedSettings);
        const char* title = "Ordyn";
        const ImVec2 size = ImGui::CalcTextSize(title);
        const float logo = 160.0f;
        const float top = (vp->WorkSize.y - logo - size.y - 16.0f) * 0.5f;
        if (logo_.valid()) {
            ImGui::SetCursorPos({(vp->WorkSize.x - logo) * 0.5f, top});
            ImGui::Image(logo_.id(), {logo, logo});
        }
        ImGui::SetCursorPos({(vp->WorkSize.x - size.x) * 0.5f, top + logo + 16.0f});
        ImGui::TextUnformatted(title);
        ImGui::End();
        ui::request_repaint_after(std::chrono::milliseconds(16));
    }

private:
    ui::Texture logo_;
};

}  // namespace

std::unique_ptr<Application> create_app(const CreationContext&) { return std::make_unique<App>(); }

}  // namespace ordyn_gui::app
