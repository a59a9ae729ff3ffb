// Agent lessons: eval failures the velk server keeps in an agent's system
// prompt, listed and dismissed through named server tools. A dismissal
// reloads the agent's lessons whatever its outcome.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "client/endpoints/server_tools.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "worker/arm_report.hpp"
#include "worker/arms_lessons.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

namespace {

using app::SharedState;
using client::Json;
namespace json_read = ordyn_velk::json_read;
namespace tools = client::server_tools;
using tools::ServerToolCall;

std::string dismiss_notice(const Json& reply, std::string_view eval_id, std::int64_t case_index) {
    if (json_read::bool_or(reply, "dismissed", false)) {
        return fmt::format("Lesson retired: {}#{}", eval_id, case_index);
    }
    return fmt::format("No-op: {} ({}#{})",
                       json_read::string_or(reply, "reason", "already retired"), eval_id,
                       case_index);
}

}  // namespace

void run_arm(Worker& w, cmd::LoadLessons& c) {
    if (ordyn_velk::utf8::blank(c.agent_id)) {
        // No agent, no lessons: nothing to ask the server.
        auto s = app::expect_lock(w.shared());
        s->lessons.reset();
        s->panel_loading = false;
        return;
    }
    load<ev::LessonsLoaded>(
        w, tools::run(w.api(), tools::list_lessons(c.agent_id, c.include_dismissed)),
        list_failure("Agent lessons"));
}

void run_arm(Worker& w, cmd::DismissLesson& c) {
    // The case index goes out as the signed number the command carries.
    ServerToolCall call = tools::dismiss_lesson(c.eval_id, 0);
    call.params["case_index"] = c.case_index;
    report(w, tools::run(w.api(), call), log_failure("Dismiss lesson"),
           [&c](SharedState& s, Json reply) {
               app::push_ui_event(s, ev::Notice{dismiss_notice(reply, c.eval_id, c.case_index)});
           });
    if (!c.agent_id.empty()) {
        reload<ev::LessonsLoaded>(
            w, tools::run(w.api(), tools::list_lessons(c.agent_id, c.include_dismissed)));
    }
}

}  // namespace ordyn_gui::worker
