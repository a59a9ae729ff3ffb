// Tool-event markers under arbitrary bytes, on both roads: streamed chunks
// applied to the application as the stream delivers them (a chunk holding a
// "__tool_event" object adds or settles a live tool call), and a stored
// reply's text, whose marker lines and inline objects become tool calls.
// Besides not crashing: a chunk adds at most one call, and the stored text
// keeps no marker that was read as one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <unistd.h>

#include "app/app.hpp"
#include "app/event_application.hpp"
#include "fuzz_input.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "worker/stored_messages.hpp"

namespace {

using namespace ordyn_gui;

struct World {
    std::optional<worker::CommandReceiver> commands;
    std::unique_ptr<app::App> app;

    World() {
        // The application reads its settings from a home of its own.
        const auto home = std::filesystem::temp_directory_path() /
                          ("ordyn-tool-events-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home / "config");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ::setenv("ORDYN_CLIENT_HOME", (home / "client").c_str(), 1);
        ::setenv("LOG_FILE", "off", 1);
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        app::AppOptions options;
        options.gpu_textures = false;
        options.install_fonts = false;
        options.background_seed = 7;
        options.start_worker = [this](worker::CommandReceiver rx, app::SharedHandle) {
            commands.emplace(std::move(rx));
        };
        options.start_release_check = [](app::SharedHandle) {};
        app = std::make_unique<app::App>(app::CreationContext{}, options);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = ordyn_fuzz::split_plan(data, size);
    if (!input) return 0;
    World& w = ordyn_fuzz::kept<World>();
    {
        auto s = app::expect_lock(w.app->shared);
        s->streaming = true;
        s->stream_text.clear();
        s->stream_tool_calls.clear();
    }
    for (const std::string_view piece : ordyn_fuzz::cut(input->body, input->plan)) {
        const std::size_t calls_before = app::expect_lock(w.app->shared)->stream_tool_calls.size();
        worker::WorkerEvent event = worker::ev::StreamChunk{std::string(piece)};
        app::apply_chat_turn_event(*w.app, event);
        if (app::expect_lock(w.app->shared)->stream_tool_calls.size() > calls_before + 1)
            __builtin_trap();
    }
    while (w.commands && w.commands->try_recv()) {
    }

    // Stored replies arrive as JSON strings: valid UTF-8.
    const std::string stored = ordyn_velk::utf8::to_valid_lossy(input->body);
    const auto [text, calls] = worker::parse_tool_events(stored);
    if (!calls.empty() && text.size() >= stored.size()) __builtin_trap();
    return 0;
}
