/*
 * Checks the showcase page, drawn on a display tall enough to hold every demo on screen. Theme
 * buttons must apply the theme at once and save it. Demo buttons may change only showcase state
 * and toasts and queue no worker command. The page must carry each section's sample items.
 */
#include <chrono>
#include <string>

#include "app/gui_settings.hpp"
#include "components/theme.hpp"
#include "frame_fixture.hpp"
#include "screens/settings/showcase.hpp"

namespace {

using namespace ordyn_gui::app;
namespace kit = ordyn_gui::components;
namespace screens = ordyn_gui::screens;

// The whole page fits the display, so every demo can be clicked.
class Showcase : public frame_tests::FrameTestBase {
  protected:
    // Members are built after the FrameTestBase base, so ORDYN_SHOWCASE is set before the
    // constructor body draws its three frames.
    ordyn_testing::ScopedEnv on{"ORDYN_SHOWCASE", "true"};
    Showcase() {
        ui.set_display_size(ImVec2(1280, 4200));
        ui.frames(3);
    }
    // The theme is process-wide, so it is put back to Dark before later tests run.
    ~Showcase() override { kit::apply_theme(kit::ThemeMode::Dark); }
};

TEST_F(Showcase, ThemeSwitchAppliesAtOnceAndSavesTheChoice) {
    // show_thinking is cleared so the saved settings must read exactly {mode, false}.
    app->show_thinking = false;
    struct Case {
        const char* id;
        kit::ThemeMode mode;
    };
    // Retro is clicked twice so a repeat click is shown to keep the mode and the saved choice.
    for (const Case& c : {Case{"showcase_theme_Light", kit::ThemeMode::Light},
                          Case{"showcase_theme_Retro", kit::ThemeMode::Retro},
                          Case{"showcase_theme_Retro", kit::ThemeMode::Retro},
                          Case{"showcase_theme_Dark", kit::ThemeMode::Dark}}) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(ui.click(c.id));
        EXPECT_EQ(kit::current_theme(), c.mode);
        EXPECT_EQ(app->theme, c.mode);
        EXPECT_EQ(load_gui_settings(), (GuiSettings{c.mode, false}));
    }
}

TEST_F(Showcase, DemosChangeOnlyTheirOwnFields) {
    // Toasts: each click one toast with its own id and its kind's duration.
    ASSERT_TRUE(ui.click("Toast: Error"));
    ASSERT_TRUE(ui.click("Toast: Error"));
    ASSERT_TRUE(ui.click("Toast: Info"));
    ASSERT_EQ(app->toasts.size(), 3u);
    EXPECT_EQ(app->toasts[0].message, "Connection to server lost");
    EXPECT_EQ(app->toasts[0].kind, kit::ToastKind::Error);
    EXPECT_EQ(app->toasts[0].duration, std::chrono::seconds(6));
    EXPECT_NE(app->toasts[0].id, app->toasts[1].id);
    EXPECT_EQ(app->toasts[2].message, "Syncing data from server...");

    // The tab demo stores the clicked tab and names it in the card.
    ASSERT_TRUE(ui.click("showcase_tabs/3"));
    EXPECT_EQ(app->showcase.tab, 3u);

    // The select box shows the chosen option, "Select..." past the list.
    EXPECT_EQ(ui.find("showcase_index_type")->label, "Hash");
    EXPECT_EQ(screens::index_type_face(2), "Unique");
    EXPECT_EQ(screens::index_type_face(3), "Select...");

    // The demo confirm dialog: Cancel closes it quietly, Delete with a toast.
    app->toasts.clear();
    ASSERT_TRUE(ui.click("Show Confirm Dialog"));
    EXPECT_TRUE(app->showcase.confirm_open);
    // A frame between opening and clicking lets the dialog be drawn, so its buttons can be found;
    // the same holds before Delete.
    ui.frame();
    ASSERT_TRUE(ui.click("Cancel"));
    EXPECT_FALSE(app->showcase.confirm_open);
    EXPECT_TRUE(app->toasts.empty());
    ASSERT_TRUE(ui.click("Show Confirm Dialog"));
    ui.frame();
    ASSERT_TRUE(ui.click("Delete"));
    EXPECT_FALSE(app->showcase.confirm_open);
    ASSERT_EQ(app->toasts.size(), 1u);
    EXPECT_EQ(app->toasts[0].message, "Agent deleted (demo)");
    EXPECT_EQ(app->toasts[0].kind, kit::ToastKind::Success);

    // Nothing reaches the worker.
    EXPECT_TRUE(sent().empty());
}

TEST_F(Showcase, PageHoldsEverySectionWithItsDemoData) {
    for (const char* id : {"Primary",
                           "Gradient",
                           "Secondary",
                           "Ghost",
                           "Destructive",
                           "Outline",
                           "Success",
                           "Small",
                           "Large",
                           "Disabled",
                           "Add",
                           "Edit",
                           "Delete",
                           "Retry",
                           "Send",
                           "basic",
                           "hover",
                           "selected",
                           "tab_content",
                           "showcase_name",
                           "showcase_menu",
                           "empty_1",
                           "empty_2",
                           "empty_3",
                           "Invite Users",
                           "agent_1",
                           "agent_2",
                           "agent_menu_agent_1",
                           "agent_menu_agent_2",
                           "server_card_ordyn-prod-us-east",
                           "server_card_ordyn-staging",
                           "server_card_ordyn-dev-local",
                           "Toast: Success",
                           "Toast: Warning"}) {
        EXPECT_TRUE(ui.find(id)) << id;
    }
    EXPECT_FALSE(ui.find("Disabled")->enabled);
    const auto calls = screens::sample_tool_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].status, ToolCallStatus::Failed);
    EXPECT_EQ(calls.data(), screens::sample_tool_calls().data());  // built once
}

}  // namespace
