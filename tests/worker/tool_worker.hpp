#pragma once
// What the insight and deployment tests share: a worker against the
// recording velk server, the server-tool requests it made, and readable
// forms of its reports.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/state_helpers.hpp"
#include "worker_fixture.hpp"

namespace tool_worker {

using Json = nlohmann::json;
using ordyn_gui::app::AppLogLevel;
using ordyn_gui::worker::Command;
using ordyn_gui::worker::WorkerEvent;
using ordyn_testing::RecordedRequest;
using ordyn_testing::Reply;
namespace cmd = ordyn_gui::worker::cmd;
namespace ev = ordyn_gui::worker::ev;

// One server-tool request as the worker sent it.
struct ToolCall {
    std::string tool;
    Json params;
    bool operator==(const ToolCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ToolCall& c) {
    return os << c.tool << " " << c.params.dump();
}

struct LogLine {
    AppLogLevel level;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const LogLine& l) {
    return os << static_cast<int>(l.level) << ":" << l.text;
}

// A worker whose velk server answers each server tool with the reply
// scripted for its name (200 "{}" for the rest).
class ToolWorker {
    // Declared first so that it outlives the server that reads it.
    std::map<std::string, Reply> replies_;

  public:
    ToolWorker() {
        w.velk.server().on("POST", "/ordyn/tools/execute", [this](const RecordedRequest& r) {
            const auto body = Json::parse(r.body, nullptr, false);
            if (body.is_object() && body.contains("tool") && body["tool"].is_string()) {
                if (auto it = replies_.find(body["tool"].get<std::string>());
                    it != replies_.end()) {
                    return it->second;
                }
            }
            return Reply::json(200, "{}");
        });
    }

    // Set before the command runs: the server thread only reads them.
    void reply(const std::string& tool, Reply r) { replies_[tool] = std::move(r); }

    std::vector<ToolCall> calls() const {
        std::vector<ToolCall> out;
        for (const auto& r : w.velk.requests()) {
            auto body = Json::parse(r.body, nullptr, false);
            if (!body.is_object()) body = Json::object();
            out.push_back({r.method + " " + r.path + " " + body.value("tool", std::string{}),
                           body.value("params", Json())});
        }
        return out;
    }

    ordyn_testing::WorkerFixture w;
};

// A tool call as it must have been sent.
inline ToolCall tool(const std::string& name, Json params = Json::object()) {
    return {"POST /ordyn/tools/execute " + name, std::move(params)};
}

inline std::vector<LogLine> log_lines(ordyn_testing::WorkerFixture& w) {
    std::vector<LogLine> out;
    for (const auto& e : w.state()->logs)
        out.push_back({e.level, e.message});
    return out;
}

inline std::vector<std::string> event_names(const std::vector<WorkerEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.emplace_back(ordyn_gui::worker::event_name(e));
    return out;
}

}  // namespace tool_worker
