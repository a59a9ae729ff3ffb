#pragma once
// A runnable stand-in for a velk server, its identity provider and the
// dashboard's discovery, all on one loopback port, with a seeded world
// (world.hpp) and scripted chat turns and goal runs (turns.hpp).
//
//   FakeVelk velk({.approve_after = 0ms, .pace = 0ms});
//   ... point the app at velk.environment() ...
//   velk.base_url() + "/__fake/requests"   // what the app sent
//
// The control interface lives under kControlPrefix, a path the app never
// uses; control_help() lists it. Requests on it are not recorded.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_http_server.hpp"
#include "fake_velk/turns.hpp"

namespace ordyn_testing::fake_velk {

inline constexpr const char* kControlPrefix = "/__fake";
inline constexpr const char* kClientId = "fake-velk-client";

struct Options {
    int port = 0;  // 0: a free port
    // A device code is approved this long after it was asked for.
    std::chrono::milliseconds approve_after{1000};
    // One tick of a scripted stream; 0 streams without pauses.
    std::chrono::milliseconds pace{30};
};

struct Call;  // one matched request, as a handler sees it

// The control routes, one line each, for --help and GET /__fake.
std::string control_help();

class FakeVelk {
  public:
    explicit FakeVelk(Options options = {});
    ~FakeVelk();
    FakeVelk(const FakeVelk&) = delete;
    FakeVelk& operator=(const FakeVelk&) = delete;

    std::string base_url() const { return server_.base_url(); }
    int port() const { return server_.port(); }

    // What to set for the app: discovery, the identity provider and its
    // client id; with `direct`, also VELK_API_URL (discovery is skipped).
    std::vector<std::pair<std::string, std::string>> environment(bool direct) const;

    // A session file body that opens the default agent's chat with a token
    // issued now.
    std::string session_json();
    // Writes session.json into `settings_dir` (created when missing), readable
    // by the user alone. False with a reason on failure.
    bool write_session(const std::filesystem::path& settings_dir, std::string& error);

    // True once POST /__fake/stop arrived (waits at most `timeout`).
    bool wait_stop_requested(std::chrono::milliseconds timeout);

    // The requests the app sent, oldest first, secrets masked.
    nlohmann::json requests_json(std::size_t since = 0) const;

  private:
    struct Route;
    using Handler = std::function<Reply(Call&)>;
    struct Runner {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    struct InjectedFailure {
        std::string method;  // "*" for any
        std::string path;    // exact, or a prefix when it ends in "*"
        int status = 500;
        std::string body;
        int times = 1;  // 0: until reset
    };

    Reply handle(const RecordedRequest& request);
    Reply control(const RecordedRequest& request, const std::vector<std::string>& segments,
                  const nlohmann::json& body);
    std::optional<Reply> injected_failure(const RecordedRequest& request);
    bool authorized(const RecordedRequest& request) const;

    // GET /pictures/...: the pictures of the chat "Pictures" (pictures.hpp).
    Reply picture(const RecordedRequest& request);
    Reply chat_stream(const nlohmann::json& body);
    Reply goal_stream(const std::string& goal_id);
    Reply tool_result(const nlohmann::json& body);
    void play(std::shared_ptr<SseStream> stream, Turn turn, std::string chat_id,
              std::string goal_id, std::stop_token stop);
    // Stores a finished turn's reply in its chat, or a goal run's status.
    void record_outcome(const std::string& chat_id, const std::string& goal_id,
                        const std::optional<std::string>& goal_status, const std::string& content,
                        const nlohmann::json& usage, const nlohmann::json& calls,
                        const nlohmann::json& results);
    void start_runner(std::function<void(std::stop_token)> body);
    bool pause_for(int ticks, const SseStream& stream, std::stop_token stop);

    std::string issue(std::set<std::string>& into, const char* prefix);
    void install_routes();
    void install_management_routes();
    void install_cloud_routes();
    void add_route(const char* method, const char* path, Handler handler, bool open = false);
    // DELETE `path`: removes the element of world[list] whose `key` is the
    // path's one parameter.
    void delete_route(const char* path, const char* list, const char* key, const char* what);
    // Runs `f` on the world under the lock.
    Reply with_world(const std::function<Reply(nlohmann::json&)>& f);

    Options options_;
    std::vector<Route> routes_;

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    nlohmann::json world_;
    std::set<std::string> session_tokens_;
    std::set<std::string> access_tokens_;
    std::set<std::string> refresh_tokens_;
    std::map<std::string, std::chrono::steady_clock::time_point> device_codes_;
    std::vector<InjectedFailure> failures_;
    std::optional<std::string> next_turn_;
    std::optional<std::string> next_command_;  // for the next `shell` turn
    // For the next `long` turn: its size and chunk size, when flooded.
    std::size_t next_flood_bytes_ = 0;
    std::size_t next_flood_chunk_bytes_ = 24;
    double next_flood_rate_ = 0;
    std::optional<std::string> next_goal_run_;
    std::map<std::string, std::optional<Decision>> decisions_;
    std::uint64_t counter_ = 0;
    bool stop_requested_ = false;
    bool pictures_released_ = false;  // the slow picture answers
    bool closing_ = false;
    std::list<Runner> runners_;

    // Last: destroyed first, so no request reaches a half-destroyed object.
    FakeHttpServer server_;
};

}  // namespace ordyn_testing::fake_velk
