// ordyn-probe: the application with a frame hook, for looking at it from
// outside. Options:
//   --screenshot PATH  write the window as a PNG after the last frame
//   --frames N         frames to draw before closing (default 30)
//   --shrink           ask for a 300 x 200 window and report the size it got
//   --size WxH         resize the window after the first frame (tall pages)
//   --report           print when the first frame was shown and the RSS
//   --check PATH       check a PNG: window-sized and not blank (no window)
//   --shot MS:PATH     also write a PNG at the first frame MS milliseconds or
//                      more after the first one (repeatable); the window stays
//                      open until every such PNG is written
// Environment read by the probe alone, never by the application:
//   ORDYN_PROBE_SEED   starts the app on a screen with demonstration state
//                      instead of the sign-in screen: "velk_servers" (servers
//                      and databases discovered), "velk_servers_empty" (none),
//                      "agents" (a deployment's agents), "chat" (a chat with
//                      a tool call waiting for a decision)
#include <time.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "app/app.hpp"
#include "app/startup.hpp"
#include "app/state_helpers.hpp"
#include "assets/embedded.hpp"
#include "assets/image.hpp"
#include "ui/gl.hpp"

namespace {

long rss_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

long long now_unix_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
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
        std::memcpy(&flipped[static_cast<size_t>(y) * row], &pixels[static_cast<size_t>(h - 1 - y) * row], row);
    }
    for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    return stbi_write_png(path.c_str(), w, h, 4, flipped.data(), static_cast<int>(row)) != 0;
}

int check_png(const std::string& path) {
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
        std::fprintf(stderr, "check: %s is %dx%d, smaller than the window's minimum\n", path.c_str(), w, h);
        return 1;
    }
    if (colours.size() < 8) {
        std::fprintf(stderr, "check: %s is blank (%zu colours)\n", path.c_str(), colours.size());
        return 1;
    }
    std::printf("check: %s %dx%d, %zu+ colours\n", path.c_str(), w, h, colours.size());
    return 0;
}

ordyn_velk::api::DiscoveredDatabase record(const char* name, const char* status, const char* type,
                                           const char* zone, const char* env, const char* ip,
                                           const char* url) {
    ordyn_velk::api::DiscoveredDatabase r;
    r.subdomain = name;
    r.status = status;
    r.instance_type = type;
    r.zone = zone;
    r.env_type = env;
    r.external_ip = ip;
    r.full_path = url;
    r.created_at = "2026-01-12T09:30:00Z";
    return r;
}

// Demonstration state for a screen the sign-in would lead to.
bool seed(ordyn_gui::app::SharedState& s, const std::string& what) {
    namespace app = ordyn_gui::app;
    if (what == "velk_servers") {
        s.screen = app::screen::VelkServers{};
        s.user_name = "probe@example.com";
        s.velk_servers = {
            record("velk-prod", "running", "n2-standard-4", "us-east1-b", "production",
                   "34.23.10.4", "https://velk-prod.example.com"),
            record("velk-staging", "deploying", "e2-medium", "us-central1-a", "staging",
                   "35.192.0.17", "https://velk-staging.example.com"),
            record("velk-dev", "running", "e2-small", "europe-west1-b", "development",
                   "34.76.2.9", "https://velk-dev.example.com")};
        s.databases = {record("ordyn-main", "running", "n2-standard-2", "us-east1-b",
                              "production", "", ""),
                       record("ordyn-test", "running", "e2-small", "us-east1-b", "testing", "",
                              "")};
        return true;
    }
    if (what == "velk_servers_empty") {
        s.screen = app::screen::VelkServers{};
        return true;
    }
    if (what == "provider_keys") {
        s.velk_server_subdomain = "velk-prod";
        s.deployment_subdomain = "ordyn-main";
        s.providers = {"anthropic"};
        s.provider_key_error = "HTTP 400: the key was rejected by the provider";
        s.screen = app::screen::ProviderKeys{};
        return true;
    }
    // Transcript: replies with Markdown, code, a table, tool calls and
    // reasoning; "chat_streaming" adds a reply streaming in.
    if (what == "chat" || what == "chat_streaming") {
        auto message = [](const char* role, std::string content) {
            app::ChatMessage m;
            m.role = role;
            m.content = std::move(content);
            m.timestamp = "Dec 14 2026, 06:02 PM";
            return m;
        };
        s.messages.push_back(message("user", "Which orders are late, and how do I query them?"));
        app::ChatMessage reply = message(
            "assistant",
            "## Late orders\n\nThree orders are **past due**; see "
            "https://docs.example.com/orders for the fields.\n\n"
            "**Overdue**\n\n| Order | Customer | Days late |\n|---|---|---|\n"
            "| `A-1001` | Ada Lovelace | **12** |\n| `A-1007` | Alan Turing | 4 |\n"
            "| `A-1010` | Grace Hopper | 1 |\n\n"
            "Query them with:\n\n```python\nlate = [o for o in orders if o.due < today]\n"
            "print(len(late))  # 3\n```\n\n"
            "- Notify the customers\n- Re-run the *nightly* job\n\n"
            "> [!TIP]\n> Filter by `status = 'open'` first.");
        reply.thinking = "The user wants late orders; search the orders collection.";
        reply.tool_calls = {
            app::ToolCallEntry{"ordyn:search", std::string("3 records"),
                               nlohmann::json{{"collection", "orders"}, {"limit", 20}},
                               app::ToolCallStatus::Succeeded}};
        reply.token_usage = app::TokenUsage{812, 164, 976};
        reply.execution_time_ms = 2400;
        s.messages.push_back(std::move(reply));
        if (what == "chat_streaming") {
            s.messages.push_back(message("user", "Draft the e-mail to Ada."));
            s.velk_server_subdomain = "velk-prod";
            s.deployment_subdomain = "ordyn-main";
            s.agent_name = "Nova GPT";
            s.agent_id = "a-1";
            s.chat_id = "chat-1";
            s.streaming = true;
            s.stream_thinking = "Polite, short, mention the order number.";
            s.stream_text = "Dear Ada,\n\nyour order `A-1001` is running late";
            s.exec_time_total_ms = 20000;
            s.exec_time_count = 2;
            s.screen = app::screen::Chat{};
            return true;
        }
    }
    if (what == "agents" || what == "chat") {
        s.velk_server_subdomain = "velk-prod";
        s.deployment_subdomain = "ordyn-main";
        s.agents.resize(2);
        s.agents[0].id = "a-1";
        s.agents[0].name = "Nova GPT";
        s.agents[0].description = "General-purpose assistant";
        s.agents[0].tags = {"support", "docs"};
        s.agents[1].id = "a-2";
        s.agents[1].name = "Nova Local";
        s.agents[1].tags = {"dev"};
        s.collection_names = {"users", "orders"};
        s.screen = app::screen::Agents{};
        if (what == "chat") {
            s.agent_name = "Nova GPT";
            s.agent_id = "a-1";
            s.screen = app::screen::Chat{};
            s.pending_tool = app::PendingToolCall{
                "shell_exec", "call-1", "chat-1", nlohmann::json{{"command", "ls -la"}}};
        }
        return true;
    }
    return false;
}

// The program's start with the app's state seeded before the first frame.
int run_seeded(const std::string& what, const ordyn_gui::app::RunOptions& options) {
    namespace app = ordyn_gui::app;
    app::prepare_process();
    app::WindowOptions window;
    window.icon = ordyn_gui::assets::decode_image(ordyn_gui::assets::logo_png());
    bool known = true;
    auto result = app::run_window(
        window,
        [&](const app::CreationContext& ctx) {
            auto a = std::make_unique<app::App>(ctx);
            known = seed(*app::expect_lock(a->shared), what);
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
    bool shrink = false, report = false;
    int size_w = 0, size_h = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--screenshot" && i + 1 < argc) screenshot = argv[++i];
        else if (a == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
        else if (a == "--shrink") shrink = true;
        else if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &size_w, &size_h) != 2) {
                std::fprintf(stderr, "ordyn-probe: --size wants WxH\n");
                return 2;
            }
        }
        else if (a == "--report") report = true;
        else if (a == "--check" && i + 1 < argc) return check_png(argv[++i]);
        else if (a == "--shot" && i + 1 < argc) {
            const std::string shot = argv[++i];
            const auto colon = shot.find(':');
            if (colon == std::string::npos) {
                std::fprintf(stderr, "ordyn-probe: --shot wants MS:PATH, got %s\n", shot.c_str());
                return 2;
            }
            shots.push_back({std::atol(shot.substr(0, colon).c_str()), shot.substr(colon + 1)});
        }
        else {
            std::fprintf(stderr, "ordyn-probe: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    long long first_frame_ns = 0;
    int status_after = 0;
    ordyn_gui::app::RunOptions options;
    std::chrono::steady_clock::time_point first_frame;
    options.after_frame = [&](GLFWwindow* window, int index) {
        if (index == 0) {
            first_frame_ns = now_unix_ns();
            first_frame = std::chrono::steady_clock::now();
        }
        if (shrink && index == 1) glfwSetWindowSize(window, 300, 200);
        if (size_w > 0 && index == 0) glfwSetWindowSize(window, size_w, size_h);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - first_frame)
                                 .count();
        bool shots_left = false;
        for (Shot& shot : shots) {
            if (!shot.done && elapsed >= shot.ms) {
                shot.done = true;
                if (!write_png(window, shot.path)) {
                    std::fprintf(stderr, "ordyn-probe: could not write %s\n", shot.path.c_str());
                    status_after = 1;
                }
            }
            shots_left = shots_left || !shot.done;
        }
        if (index + 1 < frames || shots_left) return false;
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
        if (report) std::printf("first_frame_unix_ns=%lld rss_kb=%ld\n", first_frame_ns, rss_kb());
        std::fflush(stdout);
        return true;
    };
    const char* seed_name = std::getenv("ORDYN_PROBE_SEED");
    const int status = seed_name && *seed_name ? run_seeded(seed_name, options)
                                               : ordyn_gui::app::run(options);
    std::fflush(stdout);
    std::_Exit(status != 0 ? status : status_after);
}
