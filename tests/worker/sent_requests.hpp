#pragma once
// What the goal and automation arms sent and reported, in forms a test can
// compare in one line.

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "worker_fixture.hpp"

namespace sent_requests {

using Json = nlohmann::json;

// One request as the server saw it; a request without a body has null.
struct Sent {
    std::string method;
    std::string path;
    Json body;
    bool operator==(const Sent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << s.method << ' ' << s.path << ' ' << s.body.dump();
}

inline std::vector<Sent> sent(const ordyn_testing::RecordingVelkServer& velk) {
    std::vector<Sent> out;
    for (const auto& r : velk.requests()) {
        out.push_back(Sent{r.method, r.path, r.body.empty() ? Json() : Json::parse(r.body)});
    }
    return out;
}

// Log entries as "I: text", "W: text" or "E: text".
inline std::vector<std::string> leveled_logs(ordyn_testing::WorkerFixture& w) {
    std::vector<std::string> out;
    for (const auto& e : w.state()->logs) {
        const char* level = e.level == ordyn_gui::app::AppLogLevel::Info   ? "I: "
                            : e.level == ordyn_gui::app::AppLogLevel::Warn ? "W: "
                                                                           : "E: ";
        out.push_back(level + e.message);
    }
    return out;
}

inline std::vector<std::string> event_names(
    const std::vector<ordyn_gui::worker::WorkerEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.emplace_back(ordyn_gui::worker::event_name(e));
    return out;
}

}  // namespace sent_requests

// Failure messages name the events (found through the event kinds'
// namespace).
namespace ordyn_gui::worker::ev {
inline void PrintTo(const WorkerEvent& event, std::ostream* os) {
    *os << event_name(event);
}
}  // namespace ordyn_gui::worker::ev
