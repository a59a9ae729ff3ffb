#pragma once
// Whole frames of an App on the headless harness, without a GPU, a worker
// thread or the network: the commands it sends stay in the channel for the
// test to read, its settings and session files live in a temporary home,
// and links go to a recorder instead of the system's opener.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "fixtures.hpp"
#include "imgui_harness.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/platform.hpp"
#include "ui/repaint.hpp"

namespace frame_tests {

using ordyn_gui::worker::Command;

class FrameTestBase : public ::testing::Test {
  protected:
    ordyn_testing::TempDir home;
    ordyn_testing::ScopedEnv env_home{"HOME", home.path().string()};
    ordyn_testing::ScopedEnv env_config{"XDG_CONFIG_HOME", (home.path() / "config").string()};
    ordyn_testing::ScopedEnv env_client{"ORDYN_CLIENT_HOME", (home.path() / "client").string()};
    ordyn_testing::ScopedEnv env_log{"LOG_FILE", "off"};
    ordyn_testing::ScopedEnv env_showcase{"ORDYN_SHOWCASE", std::nullopt};

    std::optional<ordyn_gui::worker::CommandReceiver> commands;
    std::vector<std::string> opened;  // links handed to the system

    ordyn_testing::ImGuiHarness ui{ordyn_testing::ImGuiHarness::Options{.root_window = false}};
    std::unique_ptr<ordyn_gui::app::App> app;

    FrameTestBase() : FrameTestBase(false) {}
    // With an atlas of its own: a test of the letters the fonts lack.
    explicit FrameTestBase(bool own_fonts)
        : ui{ordyn_testing::ImGuiHarness::Options{.root_window = false, .own_fonts = own_fonts}} {
        ordyn_velk::platform::set_launcher_for_tests([this](const std::vector<std::string>& argv) {
            opened.push_back(argv.back());
            return true;
        });
        ordyn_gui::app::AppOptions options;
        options.gpu_textures = false;
        options.install_fonts = false;
        options.background_seed = 7;
        options.start_worker = [this](ordyn_gui::worker::CommandReceiver rx,
                                      ordyn_gui::app::SharedHandle) {
            commands.emplace(std::move(rx));
        };
        options.start_release_check = [](ordyn_gui::app::SharedHandle) {};
        app = std::make_unique<ordyn_gui::app::App>(ordyn_gui::app::CreationContext{}, options);
        ui.set_draw([this] { app->update(); });
    }
    ~FrameTestBase() override { ordyn_velk::platform::set_launcher_for_tests(nullptr); }

    // Tests write the panel caches and the waiting tool call directly,
    // without the event that would move their versions: every access counts
    // as a change.
    ordyn_gui::app::StateGuard state() {
        auto s = ordyn_gui::app::expect_lock(app->shared);
        ++s->panel_version;
        ++s->pending_tool_version;
        return s;
    }

    // Everything sent so far, oldest first.
    std::vector<Command> sent() {
        std::vector<Command> out;
        if (!commands) return out;
        while (auto c = commands->try_recv())
            out.push_back(std::move(*c));
        return out;
    }

    // Widgets given an id of their own (not just their label) drawn twice in
    // the last frame, among those `in_scope` keeps (by toolkit window).
    template <class Scope>
    std::vector<std::string> repeated_ids(Scope in_scope) const {
        std::set<std::string> seen;
        std::vector<std::string> repeated;
        for (const auto& item : ui.all_items()) {
            if (item.kind != ordyn_gui::components::ItemKind::Widget) continue;
            if (item.id == item.label || item.id.empty()) continue;
            if (!in_scope(item.window)) continue;
            if (!seen.insert(item.id).second) repeated.push_back(item.id);
        }
        return repeated;
    }
    std::vector<std::string> repeated_ids() const {
        return repeated_ids([](ImGuiID) { return true; });
    }

    // `text` drawn whole in the last frame: as a run of text, or as what a
    // widget shows.
    bool drawn_whole(std::string_view text) const {
        const std::string id = "text:" + std::string(text);
        for (const auto& item : ui.all_items()) {
            if (item.kind == ordyn_gui::components::ItemKind::Text && item.id == id) return true;
            if (item.kind == ordyn_gui::components::ItemKind::Widget && item.label == text)
                return true;
        }
        return false;
    }

    // The server's answer to a create form's entry, as the worker reports
    // it, applied on the next frames.
    void answer_entry(ordyn_gui::worker::ev::EntryForm form, bool accepted) {
        namespace ev = ordyn_gui::worker::ev;
        {
            auto s = ordyn_gui::app::expect_lock(app->shared);
            if (accepted) {
                ordyn_gui::app::push_ui_event(*s, ev::Notice{"created", form});
            } else {
                ordyn_gui::app::push_ui_event(
                    *s, ev::Failure{R"(Create: HTTP 400: {"error":"bad entry"})", false, form});
            }
        }
        ui.frames(2);
    }

    // Sets the screen and draws until its transition has ended.
    void show(ordyn_gui::app::Screen screen) {
        state()->screen = std::move(screen);
        ui.frames(30);
    }
};

// The commands of one kind among `commands`, in order.
template <class T>
std::vector<T> of_kind(const std::vector<Command>& commands) {
    std::vector<T> out;
    for (const auto& c : commands) {
        if (const auto* x = ordyn_velk::get_if<T>(&c)) out.push_back(*x);
    }
    return out;
}

}  // namespace frame_tests
