/*
 * Tests the server-sent-events parser and the chat and goal decoders built on it. items_of feeds
 * pieces in order to one SseParser and turns each item into text, either "comment" or "[event]
 * data", so the table cases can compare plain strings. chat_events does the same with a
 * ChatEventDecoder and collects the typed StreamEvents. The tests cover framing, trimming and
 * field rules. They also show that cutting the input anywhere yields the same items, that an item
 * appears only once its blank line is complete, that a sink returning false stops the parser for
 * later feeds too, that unfinished input is capped, and how JSON payloads become typed events and
 * tool-result summaries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/sse_parser.hpp"
#include "client/stream_events.hpp"

namespace {

using namespace ordyn_gui::client;
using nlohmann::json;

// What the parser yielded, written out so tables can compare texts.
std::vector<std::string> items_of(const std::vector<std::string>& pieces,
                                  SseParser::Status* status = nullptr,
                                  std::size_t max_pending = SseParser::kMaxPendingBytes) {
    // One parser serves every piece, so a line or block cut across pieces is finished by later
    // feeds; max_pending is passed straight through as the limit on held-back bytes.
    SseParser parser(max_pending);
    std::vector<std::string> out;
    // Only the status of the last feed is reported, since each loop turn overwrites it; with no
    // pieces it stays Ok.
    SseParser::Status last = SseParser::Status::Ok;
    for (const auto& piece : pieces) {
        last = parser.feed(piece, [&](const SseItem& item) {
            // A comment's own text is dropped and only the word "comment" is kept. A nameless
            // event renders with empty brackets, for example "[] 1".
            out.push_back(item.kind == SseItem::Kind::Comment
                              ? std::string("comment")
                              : "[" + std::string(item.event) + "] " + std::string(item.data));
            // Returning true asks the parser to keep going; StopsWhenTheSinkSaysSo covers the
            // false case.
            return true;
        });
    }
    // status is optional, and a null pointer means the caller only wants the items.
    if (status) *status = last;
    return out;
}

// Like items_of, one decoder lives across all pieces, and each decoded event is moved into the
// result.
std::vector<StreamEvent> chat_events(const std::vector<std::string>& pieces) {
    ChatEventDecoder decoder;
    std::vector<StreamEvent> out;
    for (const auto& piece : pieces) {
        decoder.feed(piece, [&](StreamEvent&& e) {
            out.push_back(std::move(e));
            return true;
        });
    }
    return out;
}

// Each body is fed whole; the splitting test then shows that cutting the body changes nothing.
TEST(SseParser, FramingRules) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> items;
    };
    // The table shows several rules. A name pairs with the next data line only, so a second data
    // line comes out nameless. A name followed by a blank line with no data carries into the next
    // block. Unknown or wrongly cased field names, and lines with no colon, are skipped. A block
    // without its closing blank line yields nothing.
    const Case cases[] = {
        {"lf", "event: chunk\ndata: {\"a\":1}\n\n", {"[chunk] {\"a\":1}"}},
        {"crlf", "event: chunk\r\ndata: {\"a\":1}\r\n\r\n", {"[chunk] {\"a\":1}"}},
        {"lf lines, crlf blank", "event: x\ndata: 1\n\r\n", {"[x] 1"}},
        {"names and data are trimmed", "event:   chunk \t\ndata:\t 2  \n\n", {"[chunk] 2"}},
        {"unicode blanks are trimmed too",
         "event: a\ndata: \xC2\xA0"
         "7\xE3\x80\x80\n\n",
         {"[a] 7"}},
        {"data without a name", "data: 1\n\n", {"[] 1"}},
        {"the name applies to one data line only",
         "event: x\ndata: 1\ndata: 2\n\n",
         {"[x] 1", "[] 2"}},
        {"a name carries into the next block", "event: x\n\ndata: 1\n\n", {"[x] 1"}},
        {"a later name wins", "event: x\nevent: y\ndata: 1\n\n", {"[y] 1"}},
        {"comments", ": keepalive\n\n:\n\n", {"comment", "comment"}},
        {"other lines are ignored", "id: 4\nretry: 10\nevent: x\nbogus\ndata: 1\n\n", {"[x] 1"}},
        {"an unfinished block yields nothing", "event: x\ndata: 1\n", {}},
        {"extra blank lines are harmless", "\n\n\nevent: x\ndata: 1\n\n\n\n", {"[x] 1"}},
        {"field names are case sensitive", "Event: x\nDATA: 1\ndata: 2\n\n", {"[] 2"}},
        {"invalid bytes become U+FFFD",
         "event: x\ndata: a\xFF"
         "b\n\n",
         {"[x] a\xEF\xBF\xBD"
          "b"}},
        {"two blocks", "event: a\ndata: 1\n\nevent: b\ndata: 2\n\n", {"[a] 1", "[b] 2"}},
    };
    // The case name is streamed into the failure message, so a failing row can be told apart from
    // the others.
    for (const Case& c : cases) {
        EXPECT_EQ(items_of({c.body}), c.items) << c.name;
    }
}

TEST(SseParser, SplittingTheBodyAnywhereChangesNothing) {
    // The body mixes LF and CRLF endings, a comment and multi-byte UTF-8 characters, so some cuts
    // fall between CR and LF and some fall inside a character.
    const std::string body =
        ": hello\r\n\r\n"
        "event: chunk\ndata: {\"content\":\"h\xC3\xA9llo \xF0\x9F\x98\x80\"}\n\n"
        "event: thinking\r\ndata: {\"content\":\"hm\"}\r\n\r\n"
        "event: tool_call\ndata: {\"tool\":\"read\",\"params\":{\"path\":\"a\"}}\n\n"
        "event: done\ndata: {\"chat_id\":\"c1\"}\n\n";
    const auto whole = items_of({body});
    // Five items are expected: one comment and four named events.
    ASSERT_EQ(whole.size(), 5u);
    // cut runs up to and including body.size(), so the cases with an empty first piece and an
    // empty second piece are both tried.
    for (size_t cut = 0; cut <= body.size(); ++cut) {
        EXPECT_EQ(items_of({body.substr(0, cut), body.substr(cut)}), whole) << "cut at " << cut;
    }
    // Every byte on its own.
    std::vector<std::string> bytes;
    // One-byte pieces split every CRLF pair and every multi-byte character at once.
    for (char c : body)
        bytes.emplace_back(1, c);
    EXPECT_EQ(items_of(bytes), whole);
}

TEST(SseParser, EventComesOutOnlyOnceItsBlankLineIsComplete) {
    SseParser parser;
    int seen = 0;
    auto count = [&](const SseItem&) {
        ++seen;
        return true;
    };
    // After the final "\r" the blank line is not yet treated as finished, because the next byte
    // may still be its LF.
    for (const char* piece : {"event: chunk\n", "data: {}\n", "\r"}) {
        parser.feed(piece, count);
        EXPECT_EQ(seen, 0) << "after " << piece;
    }
    // Only this LF completes the CRLF blank line, and the single event comes out here.
    parser.feed("\n", count);
    EXPECT_EQ(seen, 1);
}

TEST(SseParser, StopsWhenTheSinkSaysSo) {
    SseParser parser;
    std::vector<std::string> seen;
    const auto status = parser.feed("data: 1\n\ndata: 2\n\ndata: 3\n\n", [&](const SseItem& item) {
        seen.emplace_back(item.data);
        // The sink returns true for the first item (size 1) and false for the second (size 2), so
        // the third block is never delivered.
        return seen.size() < 2;
    });
    EXPECT_EQ(status, SseParser::Status::Stopped);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
    // Once stopped, the parser refuses later input without calling the sink.
    EXPECT_EQ(parser.feed("data: 4\n\n", [&](const SseItem&) { return true; }),
              SseParser::Status::Stopped);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(SseParser, UnfinishedEventHasABoundedSize) {
    // A server that never sends a blank line must not make the client hold
    // everything: past the limit the parser gives up and lets go of it.
    SseParser parser(64);
    auto ignore = [](const SseItem&) { return true; };
    // The three feeds bring 36, 21 and 11 bytes, or 68 in all. None of them completes a block, so
    // only the third feed pushes the held data past the 64-byte limit.
    EXPECT_EQ(parser.feed("data: " + std::string(30, 'x'), ignore), SseParser::Status::Ok);
    EXPECT_EQ(parser.feed(std::string(20, 'y') + "\n", ignore), SseParser::Status::Ok);
    EXPECT_EQ(parser.feed("data: more\n", ignore), SseParser::Status::TooLarge);
    // After TooLarge the held-back block is discarded rather than kept.
    EXPECT_EQ(parser.pending_bytes(), 0u);

    // Complete blocks of any size pass, since nothing is held back.
    SseParser big(64);
    int seen = 0;
    // A 508-byte block ends with its own blank line inside this one feed, so it is emitted despite
    // the 64-byte limit.
    EXPECT_EQ(big.feed("data: " + std::string(500, 'z') + "\n\n",
                       [&](const SseItem&) { return ++seen, true; }),
              SseParser::Status::Ok);
    EXPECT_EQ(seen, 1);

    // Many short lines count as much as one long one.
    SseParser lines(64);
    SseParser::Status status = SseParser::Status::Ok;
    // Each "a\n" is a 2-byte ignored line and no blank line ever arrives, so 40 of them (80 bytes)
    // exceed 64. The loop ends at the first status that is not Ok.
    for (int i = 0; i < 40 && status == SseParser::Status::Ok; ++i)
        status = lines.feed("a\n", ignore);
    EXPECT_EQ(status, SseParser::Status::TooLarge);
}

TEST(SseParser, ChatEventsFromData) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<StreamEvent> events;
    };
    using E = StreamEvent;
    // Several rules show in this table. A field of the wrong type drops the whole event, as with
    // the numeric content. Missing optional fields take defaults. Null params are kept as JSON
    // null, unlike absent params, which give nullopt. confirm_tool needs tool, call_id and
    // chat_id. In "done full" the expected total of 1 equals 4294967297 taken modulo 2^32, and the
    // negative completion count becomes empty. A comment becomes a Heartbeat with fixed values.
    // After done or error, nothing further is emitted, not even later data lines or comments in
    // the same block.
    const Case cases[] = {
        {"chunk", "event: chunk\ndata: {\"content\":\"hi\"}\n\n", {E::Chunk{"hi"}}},
        {"chunk without content", "event: chunk\ndata: {\"content\":5}\n\n", {}},
        {"thinking defaults to empty", "event: thinking\ndata: {}\n\n", {E::Thinking{""}}},
        {"tool call params kept even when null",
         "event: tool_call\ndata: {\"tool\":\"t\",\"params\":null}\n\n",
         {E::ToolCall{"t", json()}}},
        {"tool call without params",
         "event: tool_call\ndata: {\"tool\":\"t\"}\n\n",
         {E::ToolCall{"t", std::nullopt}}},
        {"tool call needs a tool", "event: tool_call\ndata: {}\n\n", {}},
        {"tool result with an error",
         "event: tool_result\ndata: "
         "{\"tool\":\"t\",\"result\":{\"success\":false,\"error\":\"no\"}}\n\n",
         {E::ToolResult{"t", false, "no"}}},
        {"tool result without result object",
         "event: tool_result\ndata: {\"tool\":\"t\"}\n\n",
         {E::ToolResult{"t", false, std::nullopt}}},
        {"tool result string",
         "event: tool_result\ndata: "
         "{\"tool\":\"t\",\"result\":{\"success\":true,\"result\":\"ok\"}}\n\n",
         {E::ToolResult{"t", true, "ok"}}},
        {"confirm needs all three ids",
         "event: confirm_tool\ndata: {\"tool\":\"t\",\"call_id\":\"c\"}\n\n",
         {}},
        {"confirm",
         "event: confirm_tool\ndata: "
         "{\"tool\":\"t\",\"call_id\":\"c\",\"chat_id\":\"h\",\"params\":{\"a\":1}}\n\n",
         {E::ConfirmTool{"t", "c", "h", json{{"a", 1}}}}},
        {"done empty", "event: done\ndata: {}\n\n", {E::Done{}}},
        {"done with empty usage",
         "event: done\ndata: {\"token_usage\":{}}\n\n",
         {E::Done{"", TokenUsage{}, std::nullopt, std::nullopt}}},
        {"done full",
         "event: done\ndata: {\"chat_id\":\"c\",\"token_usage\":{\"prompt_tokens\":3,"
         "\"completion_tokens\":-1,\"total_tokens\":4294967297},\"execution_time_ms\":12,"
         "\"context_window\":1.5}\n\n",
         {E::Done{"c", TokenUsage{3, std::nullopt, 1}, 12, std::nullopt}}},
        {"error defaults to unknown", "event: error\ndata: {}\n\n", {E::Error{"unknown"}}},
        {"error text", "event: error\ndata: {\"error\":\"boom\"}\n\n", {E::Error{"boom"}}},
        {"server heartbeat", "event: heartbeat\ndata: {\"idle_ms\":5}\n\n", {E::Heartbeat{5, 0}}},
        {"retrying defaults",
         "event: retrying\ndata: {}\n\n",
         {E::Retrying{0, 0, std::nullopt, "error"}}},
        {"retrying",
         "event: retrying\ndata: "
         "{\"attempt\":2,\"max_attempts\":3,\"delay_ms\":500,\"reason\":\"429\"}\n\n",
         {E::Retrying{2, 3, 500, "429"}}},
        {"comment is a heartbeat", ": ping\n\n", {E::Heartbeat{0, 300000}}},
        {"malformed json is dropped", "event: chunk\ndata: {nope\n\n", {}},
        {"unknown name is dropped", "event: party\ndata: {}\n\n", {}},
        {"done ends the stream",
         "event: done\ndata: {}\n\nevent: chunk\ndata: {\"content\":\"late\"}\n\n",
         {E::Done{}}},
        {"error ends the stream",
         "event: error\ndata: {}\ndata: {}\n: x\n\n",
         {E::Error{"unknown"}}},
    };
    // chat_events builds a fresh decoder for each case, so a done or error in one case cannot
    // silence the next.
    for (const Case& c : cases) {
        EXPECT_EQ(chat_events({c.body}), c.events) << c.name;
    }
}

TEST(SseParser, ToolResultSummaryIsCutOnACharacterBoundary) {
    // Result strings are returned whole however long they are; only non-string results are cut.
    const std::string long_text(200, 'a');
    // As JSON text ["bbb...€"] the 3-byte character sits at bytes 119..121.
    std::string straddling(117, 'b');
    straddling += "\xE2\x82\xAC";  // U+20AC
    struct Case {
        const char* name;
        json result;
        std::optional<std::string> summary;
    };
    // The 196 characters plus two quotes and two brackets make exactly 200 bytes.
    const json array_200 = json::array({std::string(196, 'x')});  // ["xxx..."] is 200 bytes
    // This guards the byte arithmetic the cut cases below depend on.
    ASSERT_EQ(array_200.dump().size(), 200u);
    // Non-string results are dumped as compact JSON and, past 120 bytes, cut and given "...". The
    // straddling case expects 119 bytes, because a cut at 120 would split the 3-byte character, so
    // the cut backs off to the character's start. An error field wins over result, null is dumped
    // as "null", and a missing result or a non-object input gives nullopt.
    const Case cases[] = {
        {"string is whole", json{{"result", long_text}}, long_text},
        {"array cut to 120 bytes", json{{"result", array_200}},
         array_200.dump().substr(0, 120) + "..."},
        {"short value whole", json{{"result", {{"n", 1}}}}, R"({"n":1})"},
        {"cut before a split character", json{{"result", json::array({straddling})}},
         json::array({straddling}).dump().substr(0, 119) + "..."},
        {"error wins", json{{"error", "bad"}, {"result", "ok"}}, "bad"},
        {"null result is text", json{{"result", nullptr}}, "null"},
        {"no result", json::object(), std::nullopt},
        {"not an object", json(3), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tool_result_summary(c.result), c.summary) << c.name;
    }
}

TEST(SseParser, GoalEventsFromData) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<GoalStreamEvent> events;
    };
    using G = GoalStreamEvent;
    const json goal = {{"id", "g1"}};
    // A missing step_index defaults to 0. Comments yield nothing here, unlike in the chat decoder.
    // done ends the stream even without a goal. Chat-only event names are dropped.
    const Case cases[] = {
        {"step start without index",
         "event: step_start\ndata: {\"goal\":{\"id\":\"g1\"}}\n\n",
         {G::StepStart{goal, 0}}},
        {"step",
         "event: step\ndata: {\"goal\":{\"id\":\"g1\"},\"step_index\":2}\n\n",
         {G::Step{goal, 2}}},
        {"tool call with nothing",
         "event: step_tool_call\ndata: {}\n\n",
         {G::StepToolCall{"", std::nullopt}}},
        {"tool result",
         "event: step_tool_result\ndata: "
         "{\"tool\":\"t\",\"success\":true,\"result_summary\":\"s\"}\n\n",
         {G::StepToolResult{"t", true, "s"}}},
        {"chunk", "event: step_chunk\ndata: {\"content\":\"c\"}\n\n", {G::StepChunk{"c"}}},
        {"comments are ignored", ": ping\n\n", {}},
        {"done without goal ends",
         "event: done\ndata: {}\n\nevent: step_chunk\ndata: {}\n\n",
         {G::Done{json()}}},
        {"error", "event: error\ndata: {}\n\n", {G::Error{"unknown"}}},
        {"chat names mean nothing here", "event: chunk\ndata: {\"content\":\"x\"}\n\n", {}},
    };
    for (const Case& c : cases) {
        // Each case gets a new decoder, because a done in one case would otherwise stop all later
        // ones.
        GoalEventDecoder decoder;
        std::vector<GoalStreamEvent> got;
        decoder.feed(c.body, [&](GoalStreamEvent&& e) {
            got.push_back(std::move(e));
            return true;
        });
        EXPECT_EQ(got, c.events) << c.name;
    }
}

}  // namespace
