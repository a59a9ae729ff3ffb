/*
 * Tests dropdown menus on a page holding two menus and a button behind them. The checks cover
 * where an opened list sits, which clicks choose an item, what closes the menu, that only one menu
 * is open at a time, and the spacing around destructive items. A menu counts as open when its
 * first item, "id/0", was recorded in the last frame. Page keeps the index each menu returned, so
 * a test can see whether a choice was reported exactly once.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "components/icons.hpp"
#include "components/menus.hpp"
#include "imgui_harness.hpp"

namespace {

namespace kit = ordyn_gui::components;
using ordyn_testing::ImGuiHarness;

// Going by the tests, each item's fields are icon, label, destructive and enabled. Export and
// Purge are disabled, and Delete and Purge are destructive.
kit::DropdownMenu demo_menu(const std::string& id) {
    return {id,
            {{kit::icons::kPencil, "Edit", false, true},
             {kit::icons::kCopy, "Clone", false, true},
             {kit::icons::kExport, "Export", false, false},
             {kit::icons::kTrash, "Delete", true, true},
             {"", "Purge", true, false}}};
}

bool menu_open(const ImGuiHarness& ui, const std::string& id) {
    return ui.find(id + "/0").has_value();
}

struct Page {
    std::vector<std::size_t> picked_a, picked_b;
    int behind = 0;
    void draw() {
        // dropdown_menu returns an index only in the frame where an item was chosen; otherwise
        // there is nothing to record.
        if (auto i = kit::dropdown_menu(demo_menu("menu_a"))) picked_a.push_back(*i);
        // menu_b at x 600 and the button at (900, 600) are placed away from where menu_a's list
        // opens.
        ImGui::SetCursorPos({600, 20});
        if (auto i = kit::dropdown_menu(demo_menu("menu_b"))) picked_b.push_back(*i);
        ImGui::SetCursorPos({900, 600});
        if (ImGui::Button("Behind")) ++behind;
        kit::record_last_item("behind");
    }
};

TEST(DropdownMenu, OpensBelowItsTriggerAndReportsAClickOnce) {
    ImGuiHarness ui;
    Page page;
    ui.set_draw([&] { page.draw(); });
    ui.frame();
    EXPECT_FALSE(menu_open(ui, "menu_a"));
    ASSERT_TRUE(ui.click("menu_a"));
    ui.frame();
    ASSERT_TRUE(menu_open(ui, "menu_a"));
    const auto trigger = *ui.rect("menu_a");
    const auto first = *ui.rect("menu_a/0");
    EXPECT_GT(first.Min.y, trigger.Max.y);
    // The list's first item is inset from the trigger's left edge by the window padding and is at
    // least 150 wide.
    EXPECT_NEAR(first.Min.x, trigger.Min.x + ImGui::GetStyle().WindowPadding.x, 1.0f);
    EXPECT_GE(first.GetWidth(), 150.0f);

    ASSERT_TRUE(ui.click("Clone"));
    ui.frames(3);
    // Clone is index 1, and after three more frames it has still been recorded only once.
    EXPECT_EQ(page.picked_a, std::vector<std::size_t>{1});
    EXPECT_FALSE(menu_open(ui, "menu_a"));
}

TEST(DropdownMenu, DisabledItemsIgnoreClicksDestructiveOrNot) {
    ImGuiHarness ui;
    Page page;
    ui.set_draw([&] { page.draw(); });
    ui.frame();
    ui.click("menu_a");
    ui.frame();
    for (const char* label : {"Export", "Purge"}) {
        SCOPED_TRACE(label);
        // Each disabled item must be reported as not enabled; clicking it chooses nothing and
        // leaves the menu open.
        EXPECT_FALSE(ui.find(label)->enabled);
        ASSERT_TRUE(ui.click(label));
        ui.frame();
        EXPECT_TRUE(page.picked_a.empty());
        EXPECT_TRUE(menu_open(ui, "menu_a"));
    }
    ASSERT_TRUE(ui.click("Delete"));
    // The check follows the click with no extra frame, so the harness's click itself already
    // carries the choice. Index 3 is Delete, which is destructive but enabled.
    EXPECT_EQ(page.picked_a, std::vector<std::size_t>{3});
}

TEST(DropdownMenu, ClosesOnEscapeOutsideClickAndItsOwnTrigger) {
    struct Case {
        const char* what;
        std::function<void(ImGuiHarness&)> act;
    };
    const Case cases[] = {
        {"escape", [](ImGuiHarness& ui) { ui.press_key(ImGuiKey_Escape); }},
        {"click outside",
         [](ImGuiHarness& ui) {
             // (300, 500) lies outside both menus and the button.
             ui.click_at({300, 500});
         }},
        {"its trigger", [](ImGuiHarness& ui) { ui.click("menu_a"); }},
        {"a widget behind", [](ImGuiHarness& ui) { ui.click("behind"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImGuiHarness ui;
        Page page;
        ui.set_draw([&] { page.draw(); });
        ui.frame();
        ui.click("menu_a");
        ui.frame();
        ASSERT_TRUE(menu_open(ui, "menu_a"));
        c.act(ui);
        ui.frames(2);
        EXPECT_FALSE(menu_open(ui, "menu_a"));
        EXPECT_TRUE(page.picked_a.empty());
        // The click that closes a menu does not also press what lies below.
        EXPECT_EQ(page.behind, 0);
    }
}

TEST(DropdownMenu, OnlyOneMenuIsOpenAtATime) {
    ImGuiHarness ui;
    Page page;
    ui.set_draw([&] { page.draw(); });
    ui.frame();
    ui.click("menu_a");
    ui.frame();
    ASSERT_TRUE(menu_open(ui, "menu_a"));
    // The first click on another trigger only closes the open menu, so a second click is needed to
    // open menu_b.
    ui.click("menu_b");  // closes the first
    ui.click("menu_b");  // opens the second
    ui.frame();
    EXPECT_FALSE(menu_open(ui, "menu_a"));
    EXPECT_TRUE(menu_open(ui, "menu_b"));
}

TEST(DropdownMenu, DestructiveItemsSitBelowARuleUnlessFirst) {
    // Rows sit 3 px apart; a rule adds its 6 px and another item gap.
    struct Case {
        std::vector<kit::MenuItem> items;
        std::vector<float> gaps;  // between consecutive items
    };
    // Delete first gets no rule, so the gap is the plain 3. After Edit, Delete gets 3 + 6 + 3 =
    // 12, and Purge after Delete also gets 12, so a destructive item that is not first gets its
    // own rule even after another destructive one.
    const Case cases[] = {
        {{{"", "Delete", true, true}, {"", "Edit", false, true}}, {3}},
        {{{"", "Edit", false, true}, {"", "Delete", true, true}, {"", "Purge", true, true}},
         {12, 12}},
    };
    for (const auto& c : cases) {
        ImGuiHarness ui;
        const kit::DropdownMenu menu{"m", c.items};
        ui.set_draw([&] { kit::dropdown_menu(menu); });
        ui.frame();
        ui.click("m");
        ui.frame();
        const auto first = *ui.rect("m/0");
        const float top_gap = first.Min.y - ui.rect("m")->Max.y;
        // A gap under 10 shows that no 6-pixel rule was drawn above the first item.
        EXPECT_LT(top_gap, 10.0f);  // no rule above the first item
        for (std::size_t i = 0; i + 1 < c.items.size(); ++i) {
            const auto a = *ui.rect("m/" + std::to_string(i));
            const auto b = *ui.rect("m/" + std::to_string(i + 1));
            EXPECT_NEAR(b.Min.y - a.Max.y, c.gaps[i], 0.5f) << "after item " << i;
        }
    }
}

}  // namespace
