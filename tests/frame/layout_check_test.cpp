// Every screen, window and dialog, filled with demonstration data, drawn at
// the default window size, at the narrow ones the chat screen gives way at
// and at the smallest one: nothing may lie where it cannot be reached,
// nothing may be drawn over something else, an open side panel shows its
// contents, and nothing moves while no input comes.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "components/alerts.hpp"
#include "components/buttons.hpp"
#include "components/theme.hpp"
#include "frame_fixture.hpp"
#include "layout_check.hpp"
#include "seeded_screens.hpp"

namespace frame_tests {
namespace {

struct Scene {
    std::string name;  // also the test's name
    std::string seed;
    bool settings = false;
    bool logs = false;
    bool manage = false;
    int manage_tab = -1;
    // Widgets (id or label) that must be drawn: an open panel is not a strip.
    std::vector<std::string> shown = {};
};

struct Size {
    const char* name;
    ImVec2 size;
};

const Size kSizes[] = {{"960x640", {960, 640}},
                       {"800x640", {800, 640}},
                       {"720x480", {720, 480}},
                       {"640x420", {640, 420}}};

std::vector<Scene> scenes() {
    std::vector<Scene> out;
    for (const char* seed : {"login_code",
                             "login_failed",
                             "account_pending",
                             "velk_servers",
                             "velk_servers_empty",
                             "provider_keys",
                             "deployments",
                             "deployment_keys",
                             "deployment_upgrade",
                             "deployment_inactivity",
                             "agents_full",
                             "agent_editor",
                             "chat",
                             "chat_streaming",
                             "chat_rename",
                             "chat_history",
                             "delete_agent",
                             "settings",
                             "manage_goal_edit",
                             "manage_goal_plan"}) {
        out.push_back({seed, seed});
    }

    // The chat screen with every combination of its side panels.
    for (int mask = 0; mask < 8; ++mask) {
        Scene s{"chat_screen", "chat_screen", (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
        if (s.settings) s.name += "_settings";
        if (s.logs) s.name += "_logs";
        if (s.manage) s.name += "_manage";
        // The panel opened last shows, beside the chat or over it.
        if (s.manage) {
            s.shown = {"manage_tabs/0"};
        } else if (s.settings) {
            s.shown = {"settings_screen"};
        }
        out.push_back(s);
    }
    for (int tab = 0; tab < 19; ++tab) {
        out.push_back({fmt::format("manage_tab_{}", tab),
                       "manage",
                       false,
                       false,
                       true,
                       tab,
                       {"manage_tabs/0"}});
    }
    return out;
}

struct Param {
    Scene scene;
    Size size;
};

// Where every window and every recorded widget stands, by name.
std::map<std::string, ImRect> placements(const ordyn_testing::ImGuiHarness& ui) {
    std::map<std::string, ImRect> out;
    ImGui::SetCurrentContext(ui.context());
    for (const ImGuiWindow* w : GImGui->Windows) {
        if (w->WasActive) out.emplace(std::string("window ") + w->Name, w->Rect());
    }
    std::map<std::string, int> seen;
    for (const auto& item : ui.all_items()) {
        std::string name = item.id.empty() ? item.label : item.id;
        name += "#" + std::to_string(seen[name]++);
        out.emplace(std::move(name), ImRect(item.min, item.max));
    }
    return out;
}

std::vector<std::string> moved_since(const std::map<std::string, ImRect>& before,
                                     const std::map<std::string, ImRect>& now) {
    std::vector<std::string> out;
    for (const auto& [name, r] : now) {
        const auto it = before.find(name);
        if (it == before.end()) continue;
        const ImRect& b = it->second;
        if (std::abs(b.Min.x - r.Min.x) > 0.5f || std::abs(b.Min.y - r.Min.y) > 0.5f ||
            std::abs(b.Max.x - r.Max.x) > 0.5f || std::abs(b.Max.y - r.Max.y) > 0.5f) {
            out.push_back(
                fmt::format("'{}' [{:.0f},{:.0f} {:.0f}x{:.0f}] -> [{:.0f},{:.0f} {:.0f}x{:.0f}]",
                            name, b.Min.x, b.Min.y, b.GetWidth(), b.GetHeight(), r.Min.x, r.Min.y,
                            r.GetWidth(), r.GetHeight()));
        }
    }
    return out;
}

class LayoutCheck : public FrameTestBase, public ::testing::WithParamInterface<Param> {};

TEST_P(LayoutCheck, NothingOverlapsOrLiesOutOfReach) {
    const Param& p = GetParam();
    ui.set_display_size(p.size.size);
    ASSERT_TRUE(ordyn_testing::seed_screen(*app, p.scene.seed)) << p.scene.seed;
    app->settings_open = app->settings_open || p.scene.settings;
    app->show_logs_panel = app->show_logs_panel || p.scene.logs;
    app->manage_open = app->manage_open || p.scene.manage;
    if (p.scene.manage_tab >= 0) app->manage_tab = static_cast<std::uint8_t>(p.scene.manage_tab);
    // The streaming turn's timers read a clock that stands still here: on a
    // slow run the seconds pass during the frames, and a label that widens
    // ("9s" -> "10s") would read as a move without input.
    const auto frozen = std::chrono::steady_clock::now();
    app->transcript_view_state.clock = [frozen] { return frozen; };
    // Rows measure their items in one frame and place them in the next;
    // the screen transition takes a few more.
    ui.frames(40);
    std::string report;
    for (const auto& f : ordyn_testing::layout_faults(ui.all_items())) {
        report += "\n  " + f.window + ": " + f.text;
    }
    for (const std::string& widget : p.scene.shown) {
        if (!ui.find(widget)) report += "\n  '" + widget + "' is not drawn";
    }
    // Without input, the next frames draw everything where it was.
    const auto before = placements(ui);
    for (int i = 0; i < 3; ++i) {
        ui.frame();
        for (const std::string& moved : moved_since(before, placements(ui)))
            report += "\n  moved without input: " + moved;
    }
    EXPECT_TRUE(report.empty()) << p.scene.name << " at " << p.size.name << ":" << report;
}

std::vector<Param> params() {
    std::vector<Param> out;
    for (const Size& size : kSizes) {
        for (const Scene& s : scenes())
            out.push_back({s, size});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutCheck, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             return info.param.scene.name + "_" + std::string(info.param.size.name);
                         });

// What is drawn reads on what lies beneath it, in every theme: text, muted
// text (on the page as on cards), headings and alerts (the showcase draws
// every kind) and, in the Light theme, scroll bars (a code block's too).
namespace kit = ordyn_gui::components;

struct ContrastScene {
    const char* name;
    const char* seed;  // empty: the showcase
};

const ContrastScene kContrastScenes[] = {
    {"settings", "settings"}, {"chat", "chat"}, {"manage", "manage"}, {"showcase", ""}};

using ContrastParam = std::tuple<kit::ThemeMode, ContrastScene>;

class LayoutContrast : public FrameTestBase, public ::testing::WithParamInterface<ContrastParam> {
  protected:
    ~LayoutContrast() override { kit::apply_theme(kit::ThemeMode::Dark); }
};

TEST_P(LayoutContrast, TextAndScrollBarsReadOnWhatTheyLieOn) {
    const auto& [mode, scene] = GetParam();
    std::optional<ordyn_testing::ScopedEnv> showcase;
    if (*scene.seed == 0) {
        showcase.emplace("ORDYN_SHOWCASE", "true");
        ui.set_display_size({960, 3600});  // the whole page, every demo drawn
    } else {
        ui.set_display_size({960, 640});
        ASSERT_TRUE(ordyn_testing::seed_screen(*app, scene.seed));
    }
    if (std::string_view(scene.name) == "chat") {
        // A code line wider than its block: the block's own scroll bar.
        ordyn_gui::app::ChatMessage wide;
        wide.set_role("assistant");
        wide.content = "```\n" + std::string(400, 'x') + "\n```";
        ordyn_gui::app::expect_lock(app->shared)->messages.push_back(std::move(wide));
    }
    app->theme = mode;
    kit::apply_theme(mode);
    ui.frames(40);
    ImGui::SetCurrentContext(ui.context());
    const kit::Palette& p = kit::palette();
    const auto drawn = [](ImU32 c) {
        ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
        v.w *= ImGui::GetStyle().Alpha;
        return ImGui::ColorConvertFloat4ToU32(v);
    };
    std::vector<ordyn_testing::ContrastRule::Area> alerts, headings;
    for (const auto& item : ui.all_items()) {
        const ImGuiWindow* w = ImGui::FindWindowByID(item.window);
        if (!w) continue;
        if (item.id == "alert") alerts.push_back({ImRect(item.min, item.max), w->DrawList});
        if (item.id == "section_title")
            headings.push_back({ImRect(item.min, item.max), w->DrawList});
    }
    // A disabled button's label needs 3:1 on its fill, like other disabled
    // text; in Dark it has the muted colour.
    const kit::DisabledButtonLook off = kit::disabled_button_look(mode);
    std::vector<ordyn_testing::ContrastRule> rules = {
        {"text", drawn(p.text), 4.5},
        {"muted text", drawn(p.text_muted), 4.5, false, {}, 0, off.fill},
        {"disabled button label", drawn(off.text), 3.0, false, {}, off.fill}};
    if (!headings.empty())
        rules.push_back({"heading", drawn(kit::legible(p.accent)), 4.5, false, headings});
    for (kit::AlertKind k : {kit::AlertKind::Info, kit::AlertKind::Success, kit::AlertKind::Warning,
                             kit::AlertKind::Error}) {
        if (alerts.empty()) break;
        rules.push_back({fmt::format("alert {}", static_cast<int>(k)), drawn(kit::alert_ink(k)),
                         4.5, false, alerts});
    }
    if (mode == kit::ThemeMode::Light) {
        for (ImGuiCol grab : {ImGuiCol_ScrollbarGrab, ImGuiCol_ScrollbarGrabHovered,
                              ImGuiCol_ScrollbarGrabActive}) {
            rules.push_back(
                {fmt::format("scroll bar grab {}", grab), ImGui::GetColorU32(grab), 3.0, true});
        }
    }
    const ImDrawData* data = ImGui::GetDrawData();
    ASSERT_NE(data, nullptr);
    std::string report;
    for (const std::string& fault : ordyn_testing::contrast_faults(*data, rules))
        report += "\n  " + fault;
    EXPECT_TRUE(report.empty()) << scene.name << " in " << kit::theme_name(mode) << ":" << report;
}

INSTANTIATE_TEST_SUITE_P(Themes, LayoutContrast,
                         ::testing::Combine(::testing::Values(kit::ThemeMode::Dark,
                                                              kit::ThemeMode::Light,
                                                              kit::ThemeMode::Retro),
                                            ::testing::ValuesIn(kContrastScenes)),
                         [](const ::testing::TestParamInfo<ContrastParam>& info) {
                             return std::string(kit::theme_name(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace frame_tests
