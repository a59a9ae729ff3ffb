// Every screen, window and dialog, filled with demonstration data, drawn at
// the default window size and at the smallest one: nothing may lie where it
// cannot be reached, and nothing may be drawn over something else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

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
};

struct Size {
    const char* name;
    ImVec2 size;
};

const Size kSizes[] = {{"960x640", {960, 640}}, {"640x420", {640, 420}}};

std::vector<Scene> scenes() {
    std::vector<Scene> out;
    for (const char* seed :
         {"login_code", "login_failed", "account_pending", "velk_servers", "velk_servers_empty",
          "provider_keys", "deployments", "deployment_keys", "deployment_upgrade",
          "deployment_inactivity", "agents_full", "agent_editor", "chat", "chat_streaming",
          "chat_rename", "chat_history", "delete_agent", "settings"}) {
        out.push_back({seed, seed});
    }
    // The chat screen with every combination of its side panels.
    for (int mask = 0; mask < 8; ++mask) {
        Scene s{"chat_screen", "chat_screen", (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
        if (s.settings) s.name += "_settings";
        if (s.logs) s.name += "_logs";
        if (s.manage) s.name += "_manage";
        out.push_back(s);
    }
    for (int tab = 0; tab < 19; ++tab) {
        out.push_back({fmt::format("manage_tab_{}", tab), "manage", false, false, true, tab});
    }
    return out;
}

struct Param {
    Scene scene;
    Size size;
};

class LayoutCheck : public FrameTestBase, public ::testing::WithParamInterface<Param> {};

TEST_P(LayoutCheck, NothingOverlapsOrLiesOutOfReach) {
    const Param& p = GetParam();
    ui.set_display_size(p.size.size);
    ASSERT_TRUE(ordyn_testing::seed_screen(*app, p.scene.seed)) << p.scene.seed;
    app->settings_open = app->settings_open || p.scene.settings;
    app->show_logs_panel = app->show_logs_panel || p.scene.logs;
    app->manage_open = app->manage_open || p.scene.manage;
    if (p.scene.manage_tab >= 0) app->manage_tab = static_cast<std::uint8_t>(p.scene.manage_tab);
    // Rows measure their items in one frame and place them in the next;
    // the screen transition takes a few more.
    ui.frames(40);
    std::string report;
    for (const auto& f : ordyn_testing::layout_faults(ui.all_items())) {
        report += "\n  " + f.window + ": " + f.text;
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

}  // namespace
}  // namespace frame_tests
