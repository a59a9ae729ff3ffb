#pragma once
// Mermaid diagrams in chat messages, drawn by the outside renderer `mmdc`
// when it is installed. Nothing here ever waits on the GUI thread: whether
// the renderer works and every picture are found out by one background task,
// and until a picture exists the message shows the diagram's source summary.
//
// Files live in "ordyn-mermaid" under the platform's temporary folder, named
// after a hash of the diagram source ("diagram_{hash}.mmd" / ".png"), so two
// replies never overwrite each other's pictures and an unchanged diagram is
// rendered once per process.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "assets/image.hpp"

namespace ordyn_gui::components::chat {

// Runs a program from an argument list (no shell) and waits at most
// `timeout`; the exit status, or none when it could not start, timed out
// (it is then killed) or the stop token fired.
using MermaidRunner = std::function<std::optional<int>(
    const std::vector<std::string>& argv, std::chrono::milliseconds timeout, std::stop_token)>;

// How long a program that is being ended gets to end what it started (the
// renderer's browser runs in a session of its own) before it is killed.
inline constexpr std::chrono::milliseconds kStopGrace{3'000};

// The runner the program uses: posix_spawn with the standard streams on
// /dev/null, in its own process group, polled until the deadline. A run
// that times out or is stopped gets SIGTERM, and its group SIGKILL once
// `grace` has passed.
std::optional<int> run_program(const std::vector<std::string>& argv,
                               std::chrono::milliseconds timeout, std::stop_token stop,
                               std::chrono::milliseconds grace = kStopGrace);

struct MermaidOptions {
    std::string program = "mmdc";
    // Empty: "ordyn-mermaid" under the platform's temporary folder.
    std::filesystem::path work_dir;
    std::chrono::milliseconds version_timeout{10'000};
    std::chrono::milliseconds render_timeout{30'000};
    std::chrono::milliseconds stop_grace = kStopGrace;
    MermaidRunner runner;  // empty: run_program with stop_grace
};

class MermaidRenderer {
  public:
    enum class Availability { Unknown, Yes, No };
    enum class State { Pending, Ready, Failed };
    struct Diagram {
        State state = State::Pending;
        std::string png_path;  // when Ready
    };

    explicit MermaidRenderer(MermaidOptions options = {});
    ~MermaidRenderer();
    MermaidRenderer(const MermaidRenderer&) = delete;
    MermaidRenderer& operator=(const MermaidRenderer&) = delete;

    // The renderer's version query decides, once; the first call starts it
    // in the background and answers Unknown until it has ended.
    Availability availability();
    // The picture of a diagram source (already trimmed); a source seen for
    // the first time is queued for rendering and answers Pending.
    Diagram diagram(std::string_view source);
    // The decoded picture of a Ready diagram's png path; null otherwise.
    std::shared_ptr<const assets::RgbaImage> picture(const std::string& png_path) const;
    // Counts every finished probe and rendering: a prepared text built with
    // an older value may now read differently.
    std::uint64_t generation() const;
    // True when no job is queued or running (for tests and the benchmark).
    bool idle() const;
    // The diagrams seen so far, by state (for the window probe).
    struct Counts {
        std::size_t pending = 0, ready = 0, failed = 0;
    };
    Counts counts() const;

    const std::filesystem::path& work_dir() const { return work_dir_; }

  private:
    struct Job {
        bool probe = false;
        std::string source;
        std::string key;
    };
    struct Entry {
        State state = State::Pending;
        std::string png_path;
        std::shared_ptr<const assets::RgbaImage> image;
    };

    void enqueue(Job job);  // mutex held
    void run(std::stop_token stop);
    void render(const Job& job, std::stop_token stop);

    MermaidOptions options_;
    std::filesystem::path work_dir_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    Availability availability_ = Availability::Unknown;
    bool probe_started_ = false;
    std::unordered_map<std::string, Entry> diagrams_;  // by key
    std::unordered_map<std::string, std::string> key_of_png_;
    std::uint64_t generation_ = 0;
    std::jthread worker_;  // started with the first job
};

// The process-wide renderer the transcript uses.
MermaidRenderer& mermaid_renderer();
// Its options, when called before its first use (the window probe gives it
// longer time limits on a busy machine); later calls change nothing.
void configure_mermaid_renderer(MermaidOptions options);

// The key of a diagram source: 16 hexadecimal digits.
std::string diagram_key(std::string_view source);

}  // namespace ordyn_gui::components::chat
