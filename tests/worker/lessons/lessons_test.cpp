// The lessons arms: an agent's lessons listed and dismissed, each a named
// server tool behind POST /ordyn/tools/execute. The arms' requests and
// events beside the other server-tool arms are in the automation tables.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sent_requests.hpp"

namespace {

using namespace ordyn_gui;
using ordyn_testing::RecordedRequest;
using ordyn_testing::Reply;
using ordyn_testing::WorkerFixture;
using sent_requests::Json;
namespace cmd = worker::cmd;
namespace ev = worker::ev;

// The notice reads "Lesson retired" only when "dismissed" is the JSON boolean true. Otherwise a
// string "reason" is shown, and anything else reads as already retired: a string "true", a numeric
// reason, an empty object or an array. The label is the lesson source, '#', and the index, so -1
// is printed as it is and is not rejected.
TEST(WorkerLessons, DismissLessonNoticeFollowsTheReply) {
    struct Case {
        const char* reply;
        std::int64_t case_index;
        const char* notice;
    };
    const Case cases[] = {
        {R"({"dismissed":true})", 4, "Lesson retired: ev1#4"},
        {R"({"dismissed":false,"reason":"not found"})", 4, "No-op: not found (ev1#4)"},
        {R"({"dismissed":"true"})", 4, "No-op: already retired (ev1#4)"},
        {R"({"reason":7})", 4, "No-op: already retired (ev1#4)"},
        {R"({})", 4, "No-op: already retired (ev1#4)"},
        {R"([true])", 4, "No-op: already retired (ev1#4)"},
        {R"({"dismissed":true})", -1, "Lesson retired: ev1#-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // A fresh fixture for each case keeps earlier cases' events and recorded requests out of
        // the counts.
        WorkerFixture w;
        const std::string reply = c.reply;
        // The handler keeps its own copy of the reply text for the server to return.
        w.velk.server().on("POST", "/ordyn/tools/execute",
                           [reply](const RecordedRequest&) { return Reply::json(200, reply); });
        w.run(cmd::DismissLesson{"ev1", "", c.case_index, false});
        const std::vector<worker::WorkerEvent> expected{ev::Notice{c.notice}};
        EXPECT_EQ(w.events(), expected);
        // The index goes out as the command's signed number.
        const auto requests = sent_requests::sent(w.velk);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].body.at("tool"), "agent_lesson_dismiss");
        // Comparing with Json(case_index) checks that -1 goes out as a negative integer.
        EXPECT_EQ(requests[0].body.at("params").at("case_index"), Json(c.case_index));
    }
}

// An agent name that is empty or only whitespace counts as no agent. No request is made, the old
// lessons and the loading flag are cleared, and nothing is logged or emitted.
TEST(WorkerLessons, LoadLessonsWithoutAnAgentAsksNothingAndClearsTheLessons) {
    for (const char* agent : {"", "   ", "\t\n"}) {
        SCOPED_TRACE(testing::PrintToString(agent));
        WorkerFixture w;
        {
            auto s = w.state();
            s->lessons = Json::array({"old"});
            s->panel_loading = true;
        }
        w.run(cmd::LoadLessons{agent, true});
        EXPECT_TRUE(w.velk.requests().empty());
        auto s = w.state();
        EXPECT_FALSE(s->lessons);
        EXPECT_FALSE(s->panel_loading);
        EXPECT_TRUE(s->events.empty());
        EXPECT_TRUE(s->logs.empty());
    }
}

}  // namespace
