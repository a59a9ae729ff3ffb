#pragma once
// An App without a GPU, a worker thread or the network: the commands it
// sends stay in the channel for the test to read, and its session file
// lives in a temporary home.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/app.hpp"
#include "fixtures.hpp"
#include "imgui_harness.hpp"
#include "model/state_helpers.hpp"

namespace app_tests {

// A bare toolkit context: enough for App's construction (the theme), far
// cheaper than the harness with its fonts when no frame is drawn.
class BareImGuiContext {
  public:
    BareImGuiContext() : ctx_(ImGui::CreateContext()) { ImGui::GetIO().IniFilename = nullptr; }
    ~BareImGuiContext() { ImGui::DestroyContext(ctx_); }
    BareImGuiContext(const BareImGuiContext&) = delete;
    BareImGuiContext& operator=(const BareImGuiContext&) = delete;

  private:
    ImGuiContext* ctx_;
};

class AppTestBase : public ::testing::Test {
  protected:
    ordyn_testing::TempDir home;
    ordyn_testing::ScopedEnv env_home{"HOME", home.path().string()};
    ordyn_testing::ScopedEnv env_config{"XDG_CONFIG_HOME", (home.path() / "config").string()};
    ordyn_testing::ScopedEnv env_client{"ORDYN_CLIENT_HOME", (home.path() / "client").string()};

    std::optional<ordyn_gui::worker::CommandReceiver> commands;

    std::unique_ptr<ordyn_gui::app::App> make_app(
        std::optional<std::filesystem::path> restored_chat_marker = std::nullopt) {
        ordyn_gui::app::AppOptions options;
        options.restored_chat_marker = std::move(restored_chat_marker);
        options.gpu_textures = false;
        options.install_fonts = false;
        options.background_seed = 7;
        options.start_worker = [this](ordyn_gui::worker::CommandReceiver rx,
                                      ordyn_gui::app::SharedHandle) {
            commands.emplace(std::move(rx));
        };
        options.start_release_check = [](ordyn_gui::app::SharedHandle) {};
        return std::make_unique<ordyn_gui::app::App>(ordyn_gui::app::CreationContext{}, options);
    }

    // Everything sent so far, oldest first.
    std::vector<ordyn_gui::worker::Command> sent() {
        std::vector<ordyn_gui::worker::Command> out;
        if (!commands) return out;
        while (auto c = commands->try_recv())
            out.push_back(std::move(*c));
        return out;
    }
};

// App state and events without drawing.
class AppTest : public AppTestBase {
  protected:
    BareImGuiContext imgui;
};

// Whole frames on the headless harness; App::update opens its own windows.
class AppFrameTest : public AppTestBase {
  protected:
    ordyn_testing::ImGuiHarness ui{ordyn_testing::ImGuiHarness::Options{.root_window = false}};
};

}  // namespace app_tests
