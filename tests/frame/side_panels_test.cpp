// Settings and Manage in windows too narrow to give them room beside the
// chat: each collapses to an icon at the right edge, and the panel shows
// over the chat (opened from the top bar, or from its icon), where every
// control of it can be used. Its close button, Escape and its icon hide it
// again; the chat beside it stays as it was.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui_internal.h>

#include "app/top_bar.hpp"
#include "frame_fixture.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_memory.hpp"
#include "seeded_screens.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace kit = ordyn_gui::components;
using frame_tests::Command;

struct Size {
    const char* name;
    ImVec2 size;
};

class NarrowSidePanels : public frame_tests::FrameTestBase,
                         public ::testing::WithParamInterface<Size> {
  protected:
    NarrowSidePanels() {
        ui.set_display_size(GetParam().size);
        EXPECT_TRUE(ordyn_testing::seed_screen(*app, "chat_screen"));
        ui.frames(30);
        sent();
    }

    // The panel shown over the chat, if any.
    std::optional<kit::ItemRecord> overlay(std::string_view title) const {
        return ui.find("side_panel_overlay/" + std::string(title));
    }

    // The scrolling part of the panel shown over the chat.
    std::optional<ImRect> overlay_view(std::string_view title) const {
        const auto panel = overlay(title);
        if (!panel) return std::nullopt;
        ImGui::SetCurrentContext(ui.context());
        for (const ImGuiWindow* w : GImGui->Windows) {
            if (w->WasActive && (w->Flags & ImGuiWindowFlags_ChildWindow) &&
                w->ParentWindow->Rect().Contains(ImRect(panel->min, panel->max)) &&
                std::string_view(w->Name).find("/scroll") != std::string_view::npos) {
                return w->InnerRect;
            }
        }
        return std::nullopt;
    }

    // Scrolls the panel shown over the chat until `id` is wholly in view
    // there, then clicks it; false when it never comes into view.
    bool click_over(std::string_view title, std::string_view id) {
        for (int step = 0; step < 60; ++step) {
            const auto view = overlay_view(title);
            const auto item = ui.find(id);
            if (!view || !item) return false;
            if (view->Contains(ImRect(item->min, item->max))) return ui.click(id);
            ui.move_mouse(view->GetCenter());
            ui.wheel(item->min.y < view->Min.y ? 1.0f : -1.0f);
            ui.frame();
            ui.frames(2);
        }
        return false;
    }

    bool sent_compact() {
        const std::vector<Command> all = sent();
        return std::find(all.begin(), all.end(), Command(cmd::CompactChat{})) != all.end();
    }
};

TEST_P(NarrowSidePanels, SettingsShowsOverTheChatAndEveryControlWorks) {
    ASSERT_TRUE(ui.click(kSettingsLabel));
    ui.frames(3);
    EXPECT_TRUE(app->settings_open);
    ASSERT_TRUE(ui.find("side_panel_strip/Settings")) << "the chat keeps its room";
    ASSERT_TRUE(overlay("Settings")) << "opened from the top bar, it shows at once";

    ASSERT_TRUE(click_over("Settings", "Light"));
    EXPECT_EQ(app->theme, kit::ThemeMode::Light);
    ASSERT_TRUE(click_over("Settings", "Dark"));
    EXPECT_EQ(app->theme, kit::ThemeMode::Dark);

    // Hidden by its close button, shown again from its icon.
    ASSERT_TRUE(ui.click("side_panel_overlay_close/Settings"));
    ui.frames(2);
    EXPECT_FALSE(overlay("Settings"));
    EXPECT_TRUE(app->settings_open);
    ASSERT_TRUE(ui.click("side_panel_strip/Settings"));
    ui.frames(2);
    ASSERT_TRUE(overlay("Settings"));

    ASSERT_TRUE(click_over("Settings", "settings_show_logs"));
    ui.frames(2);
    EXPECT_TRUE(app->show_logs_panel);
    sent();
    ASSERT_TRUE(click_over("Settings", "Compact now"));
    EXPECT_TRUE(sent_compact());

    // Escape hides it, and so does a second click on its icon.
    ui.press_key(ImGuiKey_Escape);
    ui.frames(2);
    EXPECT_FALSE(overlay("Settings"));
    ASSERT_TRUE(ui.click("side_panel_strip/Settings"));
    ui.frames(2);
    ASSERT_TRUE(overlay("Settings"));
    ASSERT_TRUE(ui.click("side_panel_strip/Settings"));
    ui.frames(2);
    EXPECT_FALSE(overlay("Settings"));
    EXPECT_TRUE(app->settings_open);
}

TEST_P(NarrowSidePanels, ManageShowsOverTheChatAndItsTabsAndFormsWork) {
    // Settings is open too: each icon shows its own panel, one at a time.
    app->settings_open = true;
    ui.frames(3);
    ASSERT_TRUE(ui.click(std::string(kManageLabel)));
    ui.frames(3);
    ASSERT_TRUE(app->manage_open);
    ASSERT_TRUE(ui.find("side_panel_strip/Manage"));
    ASSERT_TRUE(overlay("Manage"));
    EXPECT_FALSE(overlay("Settings"));

    ASSERT_TRUE(click_over("Manage", "manage_tabs/3"));
    EXPECT_EQ(app->manage_tab, 3);
    ASSERT_TRUE(click_over("Manage", "manage_tabs/0"));
    EXPECT_EQ(app->manage_tab, 0);
    ASSERT_TRUE(click_over("Manage", "mem_form_key"));
    ui.type_text("timezone");
    ui.frames(2);
    EXPECT_EQ(app->tabs.get<ordyn_gui::screens::MemoryTabState>().key, "timezone");

    ASSERT_TRUE(ui.click("side_panel_strip/Settings"));
    ui.frames(2);
    EXPECT_TRUE(overlay("Settings"));
    EXPECT_FALSE(overlay("Manage"));
}

TEST_P(NarrowSidePanels, TheChatKeepsItsWidthAndAWiderWindowDocksThePanels) {
    app->settings_open = true;
    app->manage_open = true;
    ui.frames(3);
    // The strips take the right edge; the chat keeps a usable width, the
    // panel lies over it.
    ASSERT_TRUE(ui.find("side_panel_strip/Settings") && ui.find("side_panel_strip/Manage"));
    ASSERT_TRUE(overlay("Manage"));
    const auto composer = ui.rect("composer_input");
    ASSERT_TRUE(composer);
    EXPECT_GE(composer->GetWidth(), 320.0f);
    EXPECT_GE(ui.rect("chat_side_panel/resize")->Min.x, 150.0f);

    // With room again the panels stand beside the chat and none lies over it.
    ui.set_display_size(ImVec2(1400, 640));
    ui.frames(3);
    EXPECT_FALSE(overlay("Manage"));
    EXPECT_FALSE(app->side_panel_overlay);
    EXPECT_TRUE(ui.find("settings_screen"));
    EXPECT_TRUE(ui.find("manage_tabs/0"));
}

const Size kNarrow[] = {{"720x480", {720, 480}}, {"640x420", {640, 420}}};

INSTANTIATE_TEST_SUITE_P(Sizes, NarrowSidePanels, ::testing::ValuesIn(kNarrow),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
