/*
 * A shared harness for table-driven worker arm tests. run_case builds a fresh worker fixture,
 * scripts its recording server, runs one command, and compares what was sent, logged and emitted
 * against a Case. request_text and describe turn requests and events into single lines.
 * expect_texts then compares them position by position, using text_matches so that a trailing *
 * matches by prefix.
 */
#pragma once
// A table row for one administration arm: the routes the recording server
// scripts, the command, and what the arm must have sent and reported.
//
// Requests are written "METHOD /raw/path?query {compact body}"; log and event
// texts ending in "*" match any text with that beginning (network errors
// carry the transport's own words).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "worker_fixture.hpp"

namespace arm_table {

using Json = nlohmann::json;
using ordyn_gui::app::SharedState;
using ordyn_gui::worker::Command;
using ordyn_gui::worker::WorkerEvent;
using ordyn_testing::Reply;
namespace cmd = ordyn_gui::worker::cmd;
namespace ev = ordyn_gui::worker::ev;

// A base URL where nothing listens: every request fails in transport.
inline constexpr const char* kUnreachable = "http://127.0.0.1:1";
// The reply body that failing rows script; kHttp500 is how that reply reads in the worker's error
// texts, with the status first and then the raw body.
inline constexpr const char* kBoom = R"({"error":"boom"})";
inline const std::string kHttp500 = R"(HTTP 500: {"error":"boom"})";

struct Route {
    std::string method;
    std::string path;
    Reply reply;
};

// offline points the worker at kUnreachable rather than relying on scripted replies. before and
// check may stay null, and run_case then skips them.
struct Case {
    std::string name;
    Command command;
    std::vector<Route> routes;
    std::vector<std::string> requests;
    std::vector<std::string> logs;
    std::vector<std::string> events;
    bool offline = false;
    std::function<void(SharedState&)> before = nullptr;
    std::function<void(const SharedState&)> check = nullptr;
};

// Query and body are appended only when non-empty. A JSON body is dumped again compactly with
// sorted keys, so the worker's spacing and key order don't matter; a non-JSON body is kept as
// sent. Example: a body {"name": "Ada", "llm_model": "m"} on POST /agents reads POST /agents
// {"llm_model":"m","name":"Ada"}.
inline std::string request_text(const ordyn_testing::RecordedRequest& r) {
    std::string out = r.method + " " + r.path;
    if (!r.query.empty()) out += "?" + r.query;
    if (!r.body.empty()) {
        // With allow_exceptions false, bad JSON gives a discarded value instead of a throw.
        auto body = Json::parse(r.body, nullptr, false);
        out += " " + (body.is_discarded() ? r.body : body.dump());
    }
    return out;
}

// One line per event: its name and the part of the payload worth checking.
inline std::string describe(const WorkerEvent& event) {
    // Starts from event_name, then adds what each type shows. ChatsLoaded and AgentsLoaded get
    // their list sizes, so five chats read ChatsLoaded[5]. Other typed branches print JSON or tool
    // fields. Any other event with a text member gets ": text", so a Notice reads "Notice: Saved".
    // The typed branches come first, so their format wins over the text and value fallbacks.
    std::string out(ordyn_gui::worker::event_name(event));
    visit(
        [&out](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ev::ChatsLoaded>) {
                out += "[" + std::to_string(e.chats.size()) + "]";
            } else if constexpr (std::is_same_v<E, ev::HistoryLoaded>) {
                out += " " + Json(e.messages).dump();
                // Each message's tool calls become one "|" group of call names, in message order.
                for (const auto& calls : e.tool_calls) {
                    out += " |";
                    for (const auto& call : calls)
                        out += " " + call.name;
                }
            } else if constexpr (std::is_same_v<E, ev::AgentsLoaded>) {
                out += "[" + std::to_string(e.agents.size()) + "]";
            } else if constexpr (std::is_same_v<E, ev::ModelsLoaded>) {
                out += " " + Json(e.models).dump();
            } else if constexpr (std::is_same_v<E, ev::ProvidersLoaded>) {
                out += " " + Json(e.providers).dump();
            } else if constexpr (std::is_same_v<E, ev::ToolExecuted>) {
                out += " " + e.tool + " " + e.result.dump();
            } else if constexpr (std::is_same_v<E, ev::ToolExecutionFailed>) {
                out += " " + e.tool + ": " + e.error;
            } else if constexpr (requires { e.text; }) {
                out += ": " + e.text;
            } else if constexpr (requires { e.value; }) {
                out += " " + e.value.dump();
            }
        },
        event);
    return out;
}

inline bool text_matches(const std::string& expected, const std::string& actual) {
    // Example: expected "network: *" matches "network: refused", since rfind at position 0 tests
    // for a prefix. Without a trailing * the texts must be equal, and an empty expected text
    // matches only an empty one.
    if (!expected.empty() && expected.back() == '*') {
        return actual.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
    }
    return expected == actual;
}

inline void expect_texts(const std::vector<std::string>& expected,
                         const std::vector<std::string>& actual, const char* what) {
    // Sizes must agree before any position is compared. On a mismatch, both whole lists are
    // printed, one indented item per line.
    bool same = expected.size() == actual.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i) {
        same = text_matches(expected[i], actual[i]);
    }
    if (same) return;
    std::string want, got;
    for (const auto& t : expected)
        want += "\n  " + t;
    for (const auto& t : actual)
        got += "\n  " + t;
    ADD_FAILURE() << what << " differ\nexpected:" << want << "\nactual:" << got;
}

// A worker whose agent list and chat list answer empty unless a case says
// otherwise.
inline void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    ordyn_testing::WorkerFixture w;
    w.velk.on("GET", "/agents", Reply::json(200, R"({"agents":[]})"));
    for (const auto& r : c.routes)
        w.velk.on(r.method, r.path, r.reply);
    // Only the worker's base URL changes; the recording server receives nothing, which is why
    // offline rows expect no requests.
    if (c.offline) w.worker.api().set_base_url(kUnreachable);
    if (c.before) c.before(*w.state());
    w.run(c.command);

    std::vector<std::string> requests;
    for (const auto& r : w.velk.requests())
        requests.push_back(request_text(r));
    expect_texts(c.requests, requests, "requests");
    expect_texts(c.logs, w.logs(), "log entries");
    if (c.check) c.check(*w.state());
    std::vector<std::string> events;
    for (const auto& e : w.events())
        events.push_back(describe(e));
    expect_texts(c.events, events, "events");
}

}  // namespace arm_table
