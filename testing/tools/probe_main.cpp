// ordyn-probe: the application with a frame hook, for looking at it from
// outside. Options:
//   --screenshot PATH  write the window as a PNG after the last frame
//   --frames N         frames to draw before closing (default 30)
//   --shrink           ask for a 300 x 200 window and report the size it got
//   --size WxH         resize the window after the first frame (tall pages)
//   --bg-seed N        the background's seed (pictures that must compare)
//   --fixed-time       the background painted as if every frame came 1/60 s
//                      after the one before (pictures that must compare)
//   --report           print when the first frame was shown, the RSS, and
//                      the cores used on average after the first frame
//   --check PATH       check a PNG: window-sized and not blank (no window)
//   --shot MS:PATH     also write a PNG at the first frame MS milliseconds or
//                      more after the first one (repeatable); the window stays
//                      open until every such PNG is written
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
//                      "chat_diagrams" (a reply with a flowchart and a
//                      sequence diagram);
//                      windows: "deployment_keys", "manage",
//                      "manage_permissions"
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
#include "model/state_helpers.hpp"
#include "ordyn_velk/turn_capture.hpp"
#include "screens/agent_editor.hpp"
#include "ui/gl.hpp"
#include "ui/syntax_highlight.hpp"

namespace {

long rss_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// CPU time of every thread of the process (the software rasteriser's too).
double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long long now_unix_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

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
    if (what == "deployments") {
        s.velk_server_subdomain = "velk-prod";
        s.user_name = "probe@example.com";
        auto dep = [](std::string id, std::string sub, std::string status, std::string env,
                      std::optional<std::uint64_t> nodes) {
            app::DeploymentRecord r;
            r.id = std::move(id);
            r.subdomain = std::move(sub);
            r.status = std::move(status);
            r.env_type = std::move(env);
            r.node_count = nodes;
            r.instance_type = "n2-standard-2";
            r.zone = "us-east1-b";
            r.external_ip = "34.23.10.9";
            r.full_path = "https://" + r.subdomain + ".example.com";
            r.created_at = "2026-01-12T09:30:00Z";
            return r;
        };
        s.deployments = {dep("d-1", "shop-db", "running", "production", 3u),
                         dep("d-2", "analytics", "deploying", "staging", std::nullopt),
                         dep("d-3", "old-db", "deleting", "development", std::nullopt)};
        s.screen = app::screen::Deployments{};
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
    // A reply with two Mermaid diagrams, for a look at the rendered pictures.
    if (what == "chat_diagrams") {
        seed(s, "chat");
        s.messages.clear();
        app::ChatMessage ask;
        ask.role = "user";
        ask.content = "How does a late order move through the shop?";
        ask.timestamp = "Dec 14 2026, 06:04 PM";
        app::ChatMessage reply = ask;
        reply.role = "assistant";
        reply.content =
            "The order's path:\n\n```mermaid\nflowchart LR\n  A[Order placed] --> B{Paid?}\n"
            "  B -->|yes| C[Ship]\n  B -->|no| D[Remind customer]\n  D --> B\n"
            "  C --> E[Delivered]\n```\n\nWho talks to whom:\n\n```mermaid\n"
            "sequenceDiagram\n  participant C as Customer\n  participant S as Shop\n"
            "  participant W as Warehouse\n  C->>S: Place order\n  S->>W: Reserve items\n"
            "  W-->>S: Reserved\n  S-->>C: Confirmation\n```";
        s.messages = {ask, reply};
        return true;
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
    if (what == "chat_screen") {
        s.velk_server_subdomain = "velk-prod";
        s.deployment_subdomain = "ordyn-main";
        s.agent_name = "Nova GPT";
        s.agent_id = "a-1";
        s.chat_id = "7f3a9c21-5d4e-4b8a-9e1f-2c6d8b0a4e37";
        s.model = "openai/gpt-4o";
        s.providers = {"openai", "anthropic", "gemini"};
        s.models = {"gpt-4o", "gpt-4o-mini"};
        s.context_window = 128000;
        s.chats = {
            {{"chat_id", "7f3a9c21-5d4e-4b8a-9e1f-2c6d8b0a4e37"}, {"title", "Quarterly report"},
             {"message_count", 6}, {"agent_id", "a-1"}},
            {{"chat_id", "b81e0f44"}, {"title", "Migrating the orders collection"},
             {"message_count", 12}, {"agent_id", "a-1"}},
            {{"chat_id", "c09d2a17"}, {"message_count", 2}, {"agent_id", "a-1"}},
            {{"chat_id", "d5500e01"}, {"title", "Other agent"}, {"message_count", 3},
             {"agent_id", "a-2"}}};
        app::ChatMessage question;
        question.role = "user";
        question.content = "Summarise the quarterly report.";
        question.timestamp = "Dec 14 2026, 09:05 AM";
        app::ChatMessage reply;
        reply.role = "assistant";
        reply.content = "Revenue grew 12% over the quarter.";
        reply.timestamp = "Dec 14 2026, 09:05 AM";
        reply.token_usage = app::TokenUsage{12345, 210, 12555};
        s.messages = {question, reply};
        s.last_user_message = question.content;
        s.last_chat_error = "network";
        s.pending_tool = app::PendingToolCall{
            "file_write", "call-1", "chat-1",
            nlohmann::json{{"path", "notes/summary.md"}, {"content", "Revenue grew 12%"}}};
        s.screen = app::screen::Chat{};
        return true;
    }
    // Sign-in, account status, agents, agent editor, settings and logs.
    if (what == "login_code" || what == "login_failed") {
        s.screen = app::screen::Login{};
        if (what == "login_code")
            s.device_code = app::DeviceCodePrompt{"WDJB-MJHT", "https://id.example.com/activate"};
        return true;
    }
    if (what == "account_pending" || what == "account_terms" || what == "account_blocked") {
        if (what == "account_pending") {
            s.screen = app::screen::AccountStatus{
                "Account Pending Approval", "Your account has been created and is waiting for review.",
                "probe@example.com"};
        } else if (what == "account_terms") {
            s.screen = app::screen::AccountStatus{
                "Terms of Service Required", "Please accept the terms of service to continue.",
                std::nullopt};
        } else {
            s.screen = app::screen::AccountStatus{
                "Account Blocked", "This account has been blocked. Contact support.", std::nullopt};
        }
        return true;
    }
    if (what == "agents_full" || what == "agent_editor" || what == "settings") {
        s.velk_server_subdomain = "velk-prod";
        s.deployment_subdomain = "ordyn-main";
        s.providers = {"openai", "anthropic"};
        s.models = {"gpt-4o", "gpt-4o-mini"};
        s.collection_names = {"users", "orders", "tickets", "docs"};
        s.agents.resize(3);
        auto& a = s.agents[0];
        a.id = "a-1";
        a.name = "Support Analyst";
        a.description = "Answers tickets from the docs and the order history.";
        a.llm_provider = "openai";
        a.llm_model = "gpt-4o";
        a.tags = {"support", "docs", "tier-1", "email", "priority"};
        a.collections = {"users", "orders", "tickets", "docs"};
        a.min_score = 0.5;
        a.max_snippets = 8;
        a.search_fields = {"title", "body"};
        a.permissions = nlohmann::json{{"default", "confirm"}, {"shell_exec", "deny"}};
        s.agents[1].id = "a-2";
        s.agents[1].name = "Release Notes";
        s.agents[1].llm_provider = "anthropic";
        s.agents[1].llm_model = "claude-sonnet";
        s.agents[1].collections = {"docs"};
        s.agents[1].tags = {"docs"};
        s.agents[2].id = "a-3";
        s.agents[2].name = "Scratch";
        s.screen = app::screen::Agents{};
        s.agent_usage = nlohmann::json{
            {"today", {{"token_count", 48210}, {"call_count", 37}, {"cost_usd_micros", 1500000}}}};
        s.agent_traces = nlohmann::json{
            {"items", {{{"created_at", "2026-12-14T09:12:03Z"}, {"status", "ok"}, {"token_count", 1840}},
                       {{"created_at", "2026-12-14T09:10:41Z"}, {"status", "error"}, {"token_count", 96}}}}};
        if (what == "settings") {
            s.agent_name = "Support Analyst";
            s.agent_id = "a-1";
            s.model = "openai/gpt-4o";
            s.chat_id = "3f2b9c1e-7a4d-4e2b-9a51-0c7d2e8f6b13";
            s.messages.resize(6);
            s.screen = app::screen::Chat{};
            s.server_metrics = nlohmann::json{
                {"session", {{"token_usage", {{"prompt_tokens", 5120}, {"completion_tokens", 880},
                                              {"total_tokens", 6000}}}}}};
            s.server_status = nlohmann::json{{"status", "ok"},
                                             {"uptime", 86400},
                                             {"version", "0.9.2"},
                                             {"tools_loaded", 42},
                                             {"daemon_enabled", true},
                                             {"provider", "openai"},
                                             {"regions", {"us-east1", "europe-west1"}}};
            for (int i = 0; i < 12; ++i) {
                app::push_log(s, i % 5 == 4 ? app::AppLogLevel::Error
                                 : i % 3 == 2 ? app::AppLogLevel::Warn
                                              : app::AppLogLevel::Info,
                              "Probe log line " + std::to_string(i));
            }
        }
        return true;
    }
    return false;
}

// Demonstration windows of a screen (App state on top of a seeded screen).
bool seed_windows(ordyn_gui::app::App& a, const std::string& what) {
    namespace app = ordyn_gui::app;
    if (what == "deployment_keys") {
        seed(*app::expect_lock(a.shared), "deployments");
        app::KeysWindowState k;
        k.deployment_id = "d-1";
        k.subdomain = "shop-db";
        k.new_key = app::CreatedKey{"ci-bot", "ok_live_4f9a2c7e1b"};
        k.keys = nlohmann::json{
            {"keys", nlohmann::json::array(
                         {{{"id", "k1"}, {"label", "prod"}, {"key_preview", "ok_live_4f9a…"},
                           {"is_admin", true}},
                          {{"id", "k2"}, {"label", "ci-bot"}, {"key_preview", "ok_live_77b1…"}},
                          {{"key_preview", "ok_live_0000…"}}})}};
        k.loaded = true;
        k.label = "staging";
        a.deploy_keys = std::move(k);
        return true;
    }
    if (what == "manage") {
        auto s = app::expect_lock(a.shared);
        seed(*s, "chat");
        s->memory_entries = nlohmann::json{
            {"memory", {{"preferred_name", "Ada"}, {"timezone", "Europe/Paris"}, {"visits", 12}}}};
        a.manage_open = true;
        return true;
    }
    if (what == "manage_permissions") {
        auto s = app::expect_lock(a.shared);
        seed(*s, "chat");
        s->permissions = nlohmann::json::parse(R"({
            "default": "confirm",
            "tools": [{"name": "file_read", "level": "allow"}, {"name": "shell_exec", "level": "deny"},
                      {"name": "web_search"}],
            "collections": [{"name": "users", "read": "allow", "write": "confirm",
                             "delete_resolved": "deny"}],
            "session_approvals": ["file_read", "dir_list"]})");
        a.manage_open = true;
        a.manage_tab = 16;
        return true;
    }
    return false;
}

// App state of the seeds above that lives in App rather than SharedState.
void seed_app(ordyn_gui::app::App& a, const std::string& what) {
    namespace app = ordyn_gui::app;
    if (what == "login_failed") a.login_error = "Device authorization failed: HTTP 503";
    if (what == "agent_editor") {
        std::vector<app::AgentEntry> agents;
        std::vector<std::string> names;
        {
            auto s = app::expect_lock(a.shared);
            agents = s->agents;
            names = s->collection_names;
        }
        ordyn_gui::screens::load_agent_into_form(a, agents[0], names);
        a.agents_tab = 1;
        a.agent_limits_tokens = "200000";
        a.agent_public_origins = "https://support.example.com";
    }
    if (what == "settings") {
        a.settings_open = true;
        a.show_logs_panel = true;
        ordyn_velk::turn_capture::TurnCapture c;
        c.url = "https://velk-prod.example.com/chat/stream";
        c.request = R"({"chat_id":"3f2b9c1e","message":"How many open tickets?"})";
        c.response = "event: chunk\ndata: {\"text\":\"There are 14 open tickets.\"}\n";
        c.status = 200;
        c.duration_ms = 2314;
        ordyn_velk::turn_capture::append(std::move(c));
    }
}

// The program's start with the app's state seeded before the first frame.
int run_seeded(const std::string& what, const ordyn_gui::app::RunOptions& options) {
    namespace app = ordyn_gui::app;
    app::prepare_process();
    app::WindowOptions window;
    auto logo = ordyn_gui::assets::decode_image(ordyn_gui::assets::logo_png());
    if (logo) window.icons = ordyn_gui::assets::icon_sizes(*logo);
    bool known = true;
    auto result = app::run_window(
        window,
        [&](const app::CreationContext& ctx) {
            app::AppOptions app_options;
            app_options.background_seed = options.background_seed;
            app_options.scene_clock = options.scene_clock;
            app_options.logo = std::move(logo);
            auto a = std::make_unique<app::App>(ctx, std::move(app_options));
            known = seed(*app::expect_lock(a->shared), what);
            if (!known) known = seed_windows(*a, what);
            seed_app(*a, what);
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
    bool shrink = false, report = false, fixed_time = false;
    std::optional<std::uint64_t> bg_seed;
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
        else if (a == "--bg-seed" && i + 1 < argc) bg_seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--fixed-time") fixed_time = true;
        else if (a == "--wait-diagrams" && i + 1 < argc) wait_diagrams = std::atoi(argv[++i]);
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
    double first_frame_cpu = 0;
    options.background_seed = bg_seed;
    // Pictures that must compare show code coloured from the first frame.
    if (fixed_time) (void)ordyn_gui::ui::load_highlighter();
    int frames_done = 0;
    if (fixed_time) options.scene_clock = [&] { return frames_done / 60.0; };
    options.after_frame = [&](GLFWwindow* window, int index) {
        frames_done = index + 1;
        if (index == 0) {
            first_frame_ns = now_unix_ns();
            first_frame = std::chrono::steady_clock::now();
            first_frame_cpu = cpu_seconds();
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
        if (report) {
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                              first_frame)
                                    .count();
            const double cores = wall > 0 ? (cpu_seconds() - first_frame_cpu) / wall : 0;
            std::printf("first_frame_unix_ns=%lld rss_kb=%ld idle_cores=%.3f\n", first_frame_ns,
                        rss_kb(), cores);
        }
        std::fflush(stdout);
        return true;
    };
    if (wait_diagrams > 0) {
        // A browser per diagram on a busy machine: more time than the app's.
        ordyn_gui::components::chat::MermaidOptions mermaid;
        mermaid.version_timeout = std::chrono::minutes(2);
        mermaid.render_timeout = std::chrono::minutes(2);
        ordyn_gui::components::chat::configure_mermaid_renderer(std::move(mermaid));
    }
    const char* seed_name = std::getenv("ORDYN_PROBE_SEED");
    const int status = seed_name && *seed_name ? run_seeded(seed_name, options)
                                               : ordyn_gui::app::run(options);
    std::fflush(stdout);
    std::_Exit(status != 0 ? status : status_after);
}
