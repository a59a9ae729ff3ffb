// Manage's own toolkit widgets with server text the fonts lack: each is
// drawn without the replacement glyph from the frame after it shows.

#include <chrono>
#include <functional>
#include <string>

#include "../frame/frame_fixture.hpp"
#include "components/glyph_fallback.hpp"
#include "screens/manage/manage.hpp"

namespace {

namespace kit = ordyn_gui::components;
namespace screens = ordyn_gui::screens;
using Json = nlohmann::json;

class ManageLetters : public frame_tests::FrameTestBase {
  protected:
    ManageLetters() : FrameTestBase(true) {
        kit::set_glyph_clock([this] { return clock_; });
        EXPECT_TRUE(kit::wait_for_installed_fonts(std::chrono::seconds(20)));
        ui.set_display_size({1280, 2400});
        app->manage_open = true;
        state()->webhook_configs = Json{{"webhooks", Json::array()}};
        show(ordyn_gui::app::screen::Chat{});
    }
    ~ManageLetters() override { kit::set_glyph_clock(nullptr); }
    void open_tab(screens::ManageTab tab) {
        app->manage_tab = static_cast<std::uint8_t>(tab);
        ui.frames(2);
    }
    std::chrono::steady_clock::time_point clock_{};
};

TEST_F(ManageLetters, ServerTextInTheToolkitsWidgetsIsDrawnFromTheNextFrame) {
    struct Case {
        const char* what;
        std::function<void()> show;
    };
    // Each case in letters of its own: the atlas is shared between them.
    const Case cases[] = {
        {"the provider combo's preview",
         [&] {
             open_tab(screens::ManageTab::Config);
             auto s = state();
             s->providers = {"Жук"};
             s->config = Json{{"llm_provider", "Жук"}};
         }},
        {"a config section's tree node",
         [&] {
             state()->config = Json{{"zones", "東京=1, 大阪=2"}};
         }},
        {"a config value's tooltip",
         [&] {
             state()->config = Json{{"motto", std::string(40, 'a') + " Ἀρχή ἥμισυ"}};
             ui.frames(2);
             ASSERT_TRUE(ui.hover("cfg_value_motto"));
         }},
        {"a server value in a text box not yet touched",
         [&] {
             open_tab(screens::ManageTab::Backends);
             auto s = state();
             s->panel_loading = false;
             s->backend_templates = Json::array();
             s->backend_template_result = Json{{"created", "ქართული"}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        // A screen may show the same letters in two faces in two frames (a
        // combo's preview, then the grid's monospace cell): each face's
        // rebuild comes a gap after the last, so the clock moves a gap a
        // frame.
        for (int i = 0; i < 3; ++i) {
            clock_ += kit::kMinRebuildGap;
            ui.frames(1);
        }
        EXPECT_EQ(ui.replacement_glyphs(), 0);
    }
}

}  // namespace
