// ordyn-probe: the application with a frame hook, for looking at it from
// outside. Options:
//   --screenshot PATH  write the window as a PNG after the last frame
//   --frames N         frames to draw before closing (default 30)
//   --shrink           ask for a 300 x 200 window and report the size it got
//   --size WxH         resize the window after the first frame (tall pages)
//   --bg-seed N        the background's seed (7 with --fixed-clock)
//   --report           print when the first frame was shown, the RSS, and
//                      the cores used on average after the first frame
//   --check PATH       check a PNG: window-sized and not blank (no window)
//   --check-plain PATH check a PNG: window-sized and of one colour (no window)
//   --shot MS:PATH     also write a PNG at the first frame MS milliseconds or
//                      more after the first one (repeatable, one a frame, in
//                      the order given); the window stays open until every
//                      such PNG is written
//   --items PATH       keep PATH holding the widgets of a recent frame, one a
//                      line: id, label, min x, min y, max x, max y, enabled
//                      (tab-separated, window coordinates), so that a script
//                      driving the window finds a widget by its id
//   --fixed-clock      frame N starts at N/60 s for the toolkit and the
//                      background, the background has a fixed seed and code
//                      is coloured from the first frame, so two runs draw
//                      the same pixels
//   --wait-diagrams N  keep drawing until N Mermaid diagrams are pictures
//                      (at most five minutes; each render may take two);
//                      fails when one cannot be
// Environment read by the probe alone, never by the application:
//   ORDYN_PROBE_SEED   starts the app on a screen with demonstration state
//                      instead of the sign-in screen: "velk_servers" (servers
//                      and databases discovered), "velk_servers_empty" (none),
//                      "agents" (a deployment's agents), "chat" (a chat with
//                      a tool call waiting for a decision), "chat_screen" (the
//                      chat list, header, composer and prompt filled in),
//                      "login_code", "login_failed", "account_pending",
//                      "account_terms", "account_blocked", "agents_full",
//                      "agent_editor", "settings" (with the logs panel and a
//                      captured turn), "deployments", "provider_keys",
//                      "chat_long" (600 messages), "chat_diagrams" (a
//                      reply with a flowchart and a
//                      sequence diagram);
//                      windows: "deployment_keys", "deployment_upgrade",
//                      "deployment_inactivity", "chat_rename", "chat_history",
//                      "delete_agent", "manage", "manage_permissions",
//                      "manage_goals" (one goal running), "manage_goal_detail",
//                      "manage_goal_reject", "manage_goal_edit",
//                      "manage_goal_plan", "manage_config"
//                      (testing/lib/seeded_screens.cpp)
#include <time.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "assets/embedded.hpp"
#include "assets/image.hpp"
#include "components/chat/mermaid.hpp"
#include "components/registry.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/turn_capture.hpp"
#include "run_report.hpp"
#include "screens/agents/agent_editor.hpp"
#include "seeded_screens.hpp"
#include "ui/gl.hpp"
#include "ui/syntax_highlight.hpp"

namespace {

// True once `wanted` diagrams are pictures and a few more frames have shown
// them, or when waiting is pointless (then `status` says so).
bool diagrams_drawn(int wanted, long elapsed_ms, int& status) {
    using ordyn_gui::components::chat::MermaidRenderer;
    static int frames_since = -1;
    MermaidRenderer& r = ordyn_gui::components::chat::mermaid_renderer();
    const auto c = r.counts();
    const bool unavailable = r.availability() == MermaidRenderer::Availability::No;
    if (unavailable || c.failed > 0 || elapsed_ms > 300'000) {
        std::fprintf(stderr, "ordyn-probe: diagrams not drawn (%s, %zu ready, %zu failed)\n",
                     unavailable ? "no mmdc" : "renderer ran", c.ready, c.failed);
        status = 1;
        return true;
    }
    if (c.ready < static_cast<std::size_t>(wanted)) return false;
    return ++frames_since >= 5;
}

// One line per widget of the frame just drawn; written aside and renamed,
// so a reader never sees half a file.
void write_items(const std::string& path) {
    auto clean = [](std::string text) {
        for (char& c : text) {
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        }
        return text;
    };
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto& item : ordyn_gui::components::recorded_items()) {
            out << clean(item.id) << '\t' << clean(item.label) << '\t' << item.min.x << '\t'
                << item.min.y << '\t' << item.max.x << '\t' << item.max.y << '\t'
                << (item.enabled ? 1 : 0) << '\n';
        }
    }
    std::rename(tmp.c_str(), path.c_str());
}

bool write_png(GLFWwindow* window, const std::string& path) {
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<unsigned char> flipped(pixels.size());
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        std::memcpy(&flipped[static_cast<size_t>(y) * row],
                    &pixels[static_cast<size_t>(h - 1 - y) * row], row);
    }
    for (size_t i = 3; i < flipped.size(); i += 4)
        flipped[i] = 255;
    return stbi_write_png(path.c_str(), w, h, 4, flipped.data(), static_cast<int>(row)) != 0;
}

int check_png(const std::string& path, bool plain = false) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        std::fprintf(stderr, "check: %s is not a readable PNG\n", path.c_str());
        return 1;
    }
    std::set<unsigned> colours;
    for (long i = 0; i < static_cast<long>(w) * h && colours.size() < 64; i += 7) {
        const unsigned char* p = data + i * 4;
        colours.insert((unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | p[2]);
    }
    stbi_image_free(data);
    if (w < 640 || h < 420) {
        std::fprintf(stderr, "check: %s is %dx%d, smaller than the window's minimum\n",
                     path.c_str(), w, h);
        return 1;
    }
    if (plain) {
        if (colours.size() != 1) {
            std::fprintf(stderr, "check: %s is not of one colour (%zu colours)\n", path.c_str(),
                         colours.size());
            return 1;
        }
        std::printf("check: %s %dx%d, one colour\n", path.c_str(), w, h);
        return 0;
    }
    if (colours.size() < 8) {
        std::fprintf(stderr, "check: %s is blank (%zu colours)\n", path.c_str(), colours.size());
        return 1;
    }
    std::printf("check: %s %dx%d, %zu+ colours\n", path.c_str(), w, h, colours.size());
    return 0;
}

// The program's start with the app's state seeded before the first frame (as
// the program starts it for an empty name).
int run_seeded(const std::string& what, const ordyn_gui::app::RunOptions& options,
               bool fixed_clock) {
    namespace app = ordyn_gui::app;
    app::prepare_process();
    app::WindowOptions window = app::program_window();
    if (fixed_clock) window.frame_time = [](int frame) { return 1.0 + frame / 60.0; };
    bool known = true;
    auto result = app::run_window(
        window,
        [&](const app::CreationContext& ctx) {
            app::AppOptions app_options;
            app_options.background_seed = options.background_seed;
            app_options.scene_clock = options.scene_clock;
            auto a = std::make_unique<app::App>(ctx, std::move(app_options));
            known = what.empty() || ordyn_testing::seed_screen(*a, what);
            // The streaming turn's timers follow the fixed clock too.
            if (options.scene_clock) {
                a->transcript_view_state.clock = [clock = options.scene_clock] {
                    return std::chrono::steady_clock::time_point(
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(clock())));
                };
            }
            return a;
        },
        [&](GLFWwindow* w, int index) { return !known || options.after_frame(w, index); });
    if (!known) {
        std::fprintf(stderr, "ordyn-probe: unknown ORDYN_PROBE_SEED %s\n", what.c_str());
        return 2;
    }
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string screenshot;
    struct Shot {
        long ms;
        std::string path;
        bool done = false;
    };
    std::vector<Shot> shots;
    int frames = 30;
    int wait_diagrams = 0;
    std::string items_path;
    bool shrink = false, report = false, fixed_clock = false;
    std::optional<std::uint64_t> bg_seed;
    int size_w = 0, size_h = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (a == "--frames" && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (a == "--shrink")
            shrink = true;
        else if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &size_w, &size_h) != 2) {
                std::fprintf(stderr, "ordyn-probe: --size wants WxH\n");
                return 2;
            }
        } else if (a == "--report")
            report = true;
        else if (a == "--fixed-clock")
            fixed_clock = true;
        else if (a == "--items" && i + 1 < argc)
            items_path = argv[++i];
        else if (a == "--bg-seed" && i + 1 < argc)
            bg_seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--wait-diagrams" && i + 1 < argc)
            wait_diagrams = std::atoi(argv[++i]);
        else if (a == "--check" && i + 1 < argc)
            return check_png(argv[++i]);
        else if (a == "--check-plain" && i + 1 < argc)
            return check_png(argv[++i], true);
        else if (a == "--shot" && i + 1 < argc) {
            const std::string shot = argv[++i];
            const auto colon = shot.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "ordyn-probe: --shot wants MS:PATH, got %s\n", shot.c_str());
                return 2;
            }
            shots.push_back({std::atol(shot.substr(0, colon).c_str()), shot.substr(colon + 1)});
        } else {
            std::fprintf(stderr, "ordyn-probe: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    ordyn_testing::RunReport run_report;
    int status_after = 0;
    ordyn_gui::app::RunOptions options;
    std::chrono::steady_clock::time_point first_frame;
    options.background_seed = bg_seed;
    int frames_done = 0;
    if (fixed_clock) {
        // Pictures that must compare show code coloured from the first frame.
        (void)ordyn_gui::ui::load_highlighter();
        if (!bg_seed) options.background_seed = 7;
        options.scene_clock = [&] { return 1.0 + frames_done / 60.0; };
    }
    options.after_frame = [&](GLFWwindow* window, int index) {
        frames_done = index + 1;
        if (index == 0) {
            run_report.first_frame_shown();
            first_frame = std::chrono::steady_clock::now();
        }
        if (shrink && index == 1) glfwSetWindowSize(window, 300, 200);
        if (!items_path.empty() && index % 3 == 0) write_items(items_path);
        if (size_w > 0 && index == 0) glfwSetWindowSize(window, size_w, size_h);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - first_frame)
                                 .count();
        // One shot a frame: when a slow frame passes the times of two, the
        // later one is taken from a later frame, not as a copy of this one.
        bool shots_left = false;
        bool shot_taken = false;
        for (Shot& shot : shots) {
            if (!shot.done && !shot_taken && elapsed >= shot.ms) {
                shot.done = true;
                shot_taken = true;
                if (!write_png(window, shot.path)) {
                    std::fprintf(stderr, "ordyn-probe: could not write %s\n", shot.path.c_str());
                    status_after = 1;
                }
            }
            shots_left = shots_left || !shot.done;
        }
        if (index + 1 < frames || shots_left) return false;
        if (wait_diagrams > 0 && !diagrams_drawn(wait_diagrams, elapsed, status_after))
            return false;
        if (!screenshot.empty() && !write_png(window, screenshot)) {
            std::fprintf(stderr, "ordyn-probe: could not write %s\n", screenshot.c_str());
            status_after = 1;
        }
        if (shrink) {
            int w = 0, h = 0;
            glfwGetWindowSize(window, &w, &h);
            std::printf("size=%dx%d\n", w, h);
            if (w < 640 || h < 420) status_after = 1;
        }
        if (report) run_report.print();
        std::fflush(stdout);
        return true;
    };
    if (!items_path.empty()) ordyn_gui::components::set_item_registry_enabled(true);
    if (wait_diagrams > 0) {
        // A browser per diagram on a busy machine: more time than the app's.
        ordyn_gui::components::chat::MermaidOptions mermaid;
        mermaid.version_timeout = std::chrono::minutes(2);
        mermaid.render_timeout = std::chrono::minutes(2);
        ordyn_gui::components::chat::configure_mermaid_renderer(std::move(mermaid));
    }
    const char* seed_name = std::getenv("ORDYN_PROBE_SEED");
    const bool seeded = seed_name && *seed_name;
    const int status = seeded || fixed_clock
                           ? run_seeded(seeded ? seed_name : "", options, fixed_clock)
                           : ordyn_gui::app::run(options);
    std::fflush(stdout);
    std::_Exit(status != 0 ? status : status_after);
}
