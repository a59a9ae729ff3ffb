/*
 * Drives small toolkit widgets through the ImGui harness. Items are clicked by label and each
 * call's return value is checked. The draw lambda runs again each frame, so state it captures by
 * reference, such as selected or enabled, changes what the next frame draws. Each test builds its
 * own harness.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "components/color.hpp"
#include "components/small_widgets.hpp"
#include "components/tabs.hpp"
#include "imgui_harness.hpp"
#include "ui/repaint.hpp"

namespace {

namespace kit = ordyn_gui::components;
using ordyn_testing::ImGuiHarness;

// tab_bar returns an index only for a click on a tab other than selected. Storing the index back
// into selected is what makes the second click on Analytics return nothing.
TEST(TabBar, ReportsOnlyAChange) {
    ImGuiHarness ui;
    std::size_t selected = 0;
    std::vector<std::size_t> reported;
    ui.set_draw([&] {
        if (auto i = kit::tab_bar("showcase_tabs", {"Database", "Logs", "Analytics"}, selected)) {
            reported.push_back(*i);
            selected = *i;
        }
    });
    ui.frame();
    ASSERT_TRUE(ui.click("Database"));  // the selected one
    EXPECT_TRUE(reported.empty());
    ASSERT_TRUE(ui.click("Analytics"));
    ASSERT_TRUE(ui.click("Analytics"));  // now selected: nothing more
    // Reaches the tab at index 1 (Logs) through the bar's id and position, so reported ends as {2,
    // 1}.
    ASSERT_TRUE(ui.click("showcase_tabs/1"));
    EXPECT_EQ(reported, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(selected, 1u);
}

// An empty label span submits no items and returns no index.
TEST(TabBar, WithoutLabelsDrawsOnlyItsFrame) {
    ImGuiHarness ui;
    std::optional<std::size_t> r;
    ui.frame([&] { r = kit::tab_bar("empty", std::span<const std::string_view>{}, 0); });
    EXPECT_FALSE(r);
    EXPECT_TRUE(ui.items().empty());
}

// One chip is drawn for each segment that is present, so chips counts the non-empty optionals.
TEST(Breadcrumb, ChipsReportTheirSegment) {
    struct Case {
        std::optional<std::string_view> server, deployment, agent;
        const char* click;
        kit::BreadcrumbSegment expected;
        int chips;
    };
    const Case cases[] = {
        {"velk-prod", "ordyn-main", "Nova GPT", "ordyn-main", kit::BreadcrumbSegment::Deployment,
         3},
        {"velk-prod", "ordyn-main", "Nova GPT", "Nova GPT", kit::BreadcrumbSegment::Agent, 3},
        {"velk-staging", std::nullopt, std::nullopt, "velk-staging", kit::BreadcrumbSegment::Server,
         1},
        {std::nullopt, "only##deployment", std::nullopt, "only##deployment",
         kit::BreadcrumbSegment::Deployment, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.click);
        // A fresh harness for each case keeps chips from one case out of the next case's items.
        ImGuiHarness ui;
        kit::BreadcrumbSegment got = kit::BreadcrumbSegment::None;
        ui.set_draw([&] {
            const auto s = kit::breadcrumb(c.server, c.deployment, c.agent);
            // Only non-None results are kept. Frames without a click return None and would
            // otherwise erase the segment that was reported.
            if (s != kit::BreadcrumbSegment::None) got = s;
        });
        ui.frame();
        EXPECT_EQ(static_cast<int>(ui.items().size()), c.chips);
        ASSERT_TRUE(ui.click(c.click));  // text shown whole, "##" and all
        EXPECT_EQ(got, c.expected);
    }
}

// The text names each field whose flag is set, joined by ", " after a leading newline. It is
// nullopt when no flag is set, and that includes an empty list. The hint returns true exactly when
// there is no text.
TEST(SmallWidgets, RequiredFieldsHintListsWhatIsMissing) {
    using F = kit::RequiredField;
    struct Case {
        std::vector<F> fields;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{F{"Name", false}, F{"Model", false}}, std::nullopt},
        {{F{"Name", true}}, "\nRequired: Name"},
        {{F{"Name", true}, F{"Provider", false}, F{"Model", true}}, "\nRequired: Name, Model"},
    };
    ImGuiHarness ui;
    for (const auto& c : cases) {
        EXPECT_EQ(kit::required_fields_text(c.fields), c.text);
        bool complete = false;
        ui.frame([&] { complete = kit::required_fields_hint(c.fields); });
        EXPECT_EQ(complete, !c.text.has_value());
    }
}

// to_upper also changes "é" to "É", so it handles more than ASCII.
TEST(SmallWidgets, SectionHeaderShowsUpperCaseAndReportsItsAction) {
    EXPECT_EQ(kit::to_upper("agents"), "AGENTS");
    EXPECT_EQ(kit::to_upper("Velk Servers é"), "VELK SERVERS É");
    ImGuiHarness ui;
    int clicks = 0;
    bool enabled = true;
    ui.set_draw([&] {
        if (kit::section_header("agents", kit::SectionAction{"Refresh", enabled})) ++clicks;
    });
    ui.frame();
    ui.click("Refresh");
    enabled = false;
    // Redraws with the action disabled before clicking, so the second click hits a disabled button
    // and clicks stays at 1.
    ui.frame();
    ui.click("Refresh");
    EXPECT_EQ(clicks, 1);
}

// Traced: at t = 0, sin 0 = 0 gives o = 0.45 and 114.75, rounded to 115. At π/4, sin 2t = 1 gives
// 0.6 and 153. At 3π/4, sin 2t = −1 gives 0.3 and 76.5, rounded to 77.
TEST(SmallWidgets, SkeletonsPulseBetweenThirtyAndSixtyPercent) {
    struct Case {
        double t;
        int alpha;
    };
    // o = 0.3 + 0.15 (1 + sin 2t); the outline is opaque, so alpha = 255 o.
    for (const Case c : {Case{0, 115}, Case{3.14159265 / 4, 153}, Case{3 * 3.14159265 / 4, 77}}) {
        EXPECT_EQ(kit::unpack(kit::skeleton_color(c.t)).a, c.alpha) << c.t;
    }
    ImGuiHarness ui;
    // Takes and discards any pending wait first, so the reading after the frame covers only what
    // this frame asked for.
    ordyn_gui::ui::take_wait_seconds(ordyn_gui::ui::Clock::now());
    ImVec2 bar_size;
    ui.frame([&] {
        // A list of zero rows must draw without trouble beside a list of three.
        kit::skeleton_list(0);
        kit::skeleton_list(3);
        kit::skeleton_bar(40, 12);
        bar_size = ImGui::GetItemRectSize();
    });
    // The bar's item rectangle matches the size it was asked for.
    EXPECT_EQ(bar_size.x, 40);
    EXPECT_EQ(bar_size.y, 12);
    EXPECT_GE(ordyn_gui::ui::take_wait_seconds(ordyn_gui::ui::Clock::now()), 0.0);
}

}  // namespace
