/*
 * Tests how chat messages stored on the server, as JSON, become transcript ChatMessage values: the
 * role and content filter, local timestamps from stored_time_text, token counts and durations, and
 * the tool calls attached to a message. extract_tool_calls takes calls and results from the
 * message's metadata arrays when they list calls. Otherwise it uses tool-event objects found in
 * the text by parse_tool_events, or calls recorded in a ToolCallsByText map under reply_text_hash
 * of the cleaned text, which the tests fill as `recorded`. The last test checks that a long
 * assistant reply, once loaded, is cut with the same StreamText cap and closing line it got while
 * streaming, so its hash, and with it the recorded calls, match.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fixtures.hpp"
#include "model/stream_text.hpp"
#include "ordyn_velk/reply_hash.hpp"
#include "worker/stored_messages.hpp"

namespace {

using namespace ordyn_gui;
using app::ChatMessage;
using app::TokenUsage;
using app::ToolCallEntry;
using app::ToolCallStatus;
using Json = nlohmann::json;
using worker::ToolCallsByText;

// Short names for the three statuses used in expected entries.
constexpr auto Running = ToolCallStatus::Running;
constexpr auto Succeeded = ToolCallStatus::Succeeded;
constexpr auto Failed = ToolCallStatus::Failed;

// Builds an expected ToolCallEntry in the struct's order of name, summary, params, status; failed
// calls carry their error text as the summary.
ToolCallEntry entry(std::string name, ToolCallStatus status,
                    std::optional<std::string> summary = std::nullopt,
                    std::optional<Json> params = std::nullopt) {
    return ToolCallEntry{std::move(name), std::move(summary), std::move(params), status};
}

// Local time two hours east of UTC, without daylight saving, for the
// length of one test.
class StoredMessages : public ::testing::Test {
  protected:
    // The tz member is built before this body runs, so tzset here loads the XYZ-2 zone it set.
    StoredMessages() { tzset(); }
    ~StoredMessages() override {
        // TZ is restored first and then reloaded; calling tzset before the reset would reload the
        // test's zone instead of the earlier one.
        tz.reset();
        tzset();
    }
    // POSIX TZ text with the zone name XYZ and an offset of -2, which means two hours east of UTC.
    // It is held in an optional so the destructor can end it before its own tzset.
    std::optional<ordyn_testing::ScopedEnv> tz{std::in_place, "TZ", "XYZ-2"};
    // Stays empty unless a test records calls into it.
    ToolCallsByText recorded;
};

TEST_F(StoredMessages, AMessageBecomesATranscriptMessage) {
    const Json stored = Json::parse(R"({
        "id": "m1", "role": "assistant", "content": "  The answer.  ",
        "created_at": "2026-03-07T21:05:00Z",
        "token_usage": {"prompt_tokens": 10, "completion_tokens": 4, "total_tokens": 14},
        "execution_time_ms": 1234,
        "tool_calls": [{"name": "file_read", "id": "t1", "arguments": {"path": "a"}}],
        "tool_results": [{"tool_call_id": "t1", "success": false, "error": "missing"}]
    })");
    // The content is trimmed of outer spaces, and 21:05Z plus two hours is shown as 11:05 PM.
    const auto converted = worker::convert_chat_message(stored, recorded);
    ASSERT_TRUE(converted);
    ChatMessage expected;
    expected.set_role("assistant");
    expected.content = "The answer.";
    expected.set_timestamp("Mar 07 2026, 11:05 PM");
    // Result t1 has success false, so call t1 is Failed, with the result's error as its summary
    // and the call's arguments as params.
    expected.set_tool_calls({entry("file_read", Failed, "missing", Json{{"path", "a"}})});
    expected.token_usage = TokenUsage{10, 4, 14};
    expected.execution_time_ms = 1234;
    EXPECT_EQ(*converted, expected);
    EXPECT_FALSE(converted->thinking());  // a stored message never has reasoning
}

TEST_F(StoredMessages, MessagesWithoutATextRoleOrContentAreLeftOutInOrder) {
    const std::vector<Json> stored = {
        Json{{"role", "user"}, {"content", "one"}},
        Json{{"role", "assistant"}, {"content", nullptr}},
        Json{{"content", "no role"}},
        Json("not an object"),
        Json{{"role", 3}, {"content", "numeric role"}},
        Json{{"role", "system"}, {"content", "two"}},
    };
    // Kept: the user and system messages. Dropped: null content, a missing role, a value that is
    // not an object, and a numeric role. Order is kept.
    const auto converted = worker::convert_chat_messages(stored, recorded);
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_EQ(converted[0].content, "one");
    EXPECT_EQ(converted[1].role_name(), "system");
    EXPECT_EQ(converted[1].content, "two");
    EXPECT_EQ(converted[1].timestamp(), "");  // no created_at
}

TEST_F(StoredMessages, TimestampsAreShownInLocalTime) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    // Offsets are applied before converting to local time: 23:05+02:00 and 00:35+03:30 (the next
    // day) are both 21:05Z, and 09:05:59.9-10:00 is 19:05:59Z, shown as 09:05 PM with the seconds
    // dropped. Lowercase t and z, a space separator and a fraction are accepted. Text that does
    // not parse, or falls outside what the clock holds, is shown unchanged.
    const Case cases[] = {
        {"2026-03-07T21:05:00Z", "Mar 07 2026, 11:05 PM"},
        {"2026-03-07T23:05:00+02:00", "Mar 07 2026, 11:05 PM"},
        {"2026-03-08T00:35:00+03:30", "Mar 07 2026, 11:05 PM"},
        {"2026-03-07T21:05:00", "Mar 07 2026, 11:05 PM"},  // no offset: UTC
        {"2026-03-07 21:05:00.123456z", "Mar 07 2026, 11:05 PM"},
        {"2026-03-07t09:05:59.9-10:00", "Mar 07 2026, 09:05 PM"},
        {"2026-12-31T22:30:00Z", "Jan 01 2027, 12:30 AM"},
        {"2026-02-30T10:00:00Z", "2026-02-30T10:00:00Z"},  // no such day
        {"2026-03-07T25:00:00Z", "2026-03-07T25:00:00Z"},
        {"2026-03-07T21:05Z", "2026-03-07T21:05Z"},
        // Beyond what the clock holds.
        {"7616-12-14T18:00:01.123+02:00", "7616-12-14T18:00:01.123+02:00"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The same text must come out of the helper and out of a converted message.
        EXPECT_EQ(worker::stored_time_text(c.stored), c.shown);
        const auto converted = worker::convert_chat_message(
            Json{{"role", "user"}, {"content", "x"}, {"created_at", c.stored}}, recorded);
        EXPECT_EQ(converted->timestamp(), c.shown);
    }
}

TEST_F(StoredMessages, TokenCountsAndDurationsAreTakenOnlyFromNonNegativeIntegers) {
    struct Case {
        const char* name;
        Json extra;
        std::optional<TokenUsage> usage;
        std::optional<std::uint64_t> execution_time_ms;
    };
    // A null token_usage still yields a TokenUsage with no counts, unlike an absent one. Negative
    // and fractional values are dropped. 4294967301 is 2^32 + 5, and only its low 32 bits are
    // kept, giving 5. An execution time of 0 is kept, while 1.5 is not.
    const Case cases[] = {
        {"absent", Json::object(), std::nullopt, std::nullopt},
        {"null usage has no counts", Json{{"token_usage", nullptr}}, TokenUsage{}, std::nullopt},
        {"odd counts",
         Json::parse(R"({"token_usage": {"prompt_tokens": -1, "completion_tokens": 2.5,
                         "total_tokens": 7}, "execution_time_ms": -3})"),
         TokenUsage{std::nullopt, std::nullopt, 7}, std::nullopt},
        {"low 32 bits", Json::parse(R"({"token_usage": {"total_tokens": 4294967301},
                                        "execution_time_ms": 1.5})"),
         TokenUsage{std::nullopt, std::nullopt, 5}, std::nullopt},
        {"usage of another type", Json{{"token_usage", "many"}, {"execution_time_ms", 0}},
         TokenUsage{}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json stored = c.extra;
        stored["role"] = "assistant";
        stored["content"] = "x";
        const auto converted = worker::convert_chat_message(stored, recorded);
        ASSERT_TRUE(converted);
        EXPECT_EQ(converted->token_usage, c.usage);
        EXPECT_EQ(converted->execution_time_ms, c.execution_time_ms);
    }
}

TEST_F(StoredMessages, MetadataCallsTakeTheirOutcomeFromTheirResults) {
    struct Case {
        const char* name;
        const char* message;
        std::vector<ToolCallEntry> calls;
    };
    // With a tool_call_history, its calls and results are used and the top-level arrays are
    // ignored. For call 1, arguments win over params. For call 2, the last of its two results
    // decides, overriding its own success. Call 3 has no result and fails on its own error. Call d
    // has no id and counts as succeeded. The entries without a name and the string "junk" are
    // dropped, as is a result without a tool_call_id.
    const Case cases[] = {
        {"history with results by id",
         R"({"tool_call_history": {
               "tool_calls": [
                 {"name": "a", "id": "1", "arguments": {"x": 1}, "params": {"y": 2}},
                 {"name": "b", "id": "2", "params": {"y": 2}, "success": true},
                 {"name": "c", "id": "3", "error": "own failure"},
                 {"name": "d"},
                 {"id": "5"}, "junk"],
               "tool_results": [
                 {"tool_call_id": "1", "success": true},
                 {"tool_call_id": "2", "error": "later failure"},
                 {"tool_call_id": "2", "success": false, "error": "last failure"},
                 {"no_id": true}]},
             "tool_calls": [{"name": "ignored"}]})",
         {entry("a", Succeeded, std::nullopt, Json{{"x", 1}}),
          entry("b", Failed, "last failure", Json{{"y", 2}}), entry("c", Failed, "own failure"),
          entry("d", Succeeded)}},
        {"arguments null is still the arguments",
         R"({"tool_calls": [{"name": "a", "arguments": null, "params": {"y": 2}}]})",
         {entry("a", Succeeded, std::nullopt, Json())}},
        {"top-level arrays",
         R"({"tool_calls": [{"name": "a", "id": "1"}],
             "tool_results": [{"tool_call_id": "1", "error": "no"}]})",
         {entry("a", Failed, "no")}},
        {"history results that are not a list count as none",
         R"({"tool_call_history": {"tool_calls": [{"name": "a", "id": "1", "success": true}],
                                   "tool_results": {"1": {"success": false}}},
             "tool_results": [{"tool_call_id": "1", "success": false}]})",
         {entry("a", Succeeded)}},
        {"history without calls falls back to the top-level calls",
         R"({"tool_call_history": {"tool_results": [{"tool_call_id": "1", "success": false}]},
             "tool_calls": [{"name": "a", "id": "1"}],
             "tool_results": [{"tool_call_id": "1", "success": true}]})",
         {entry("a", Failed)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is empty here, so only the metadata can supply calls.
        EXPECT_EQ(worker::extract_tool_calls(Json::parse(c.message), "", recorded), c.calls);
    }
}

TEST_F(StoredMessages, ToolEventsAreCutOutOfTheText) {
    struct Case {
        const char* name;
        const char* text;
        const char* cleaned;
        std::vector<ToolCallEntry> calls;
    };
    // CRLF becomes \n, lines holding an event are removed, and what is left is trimmed. A result
    // merges into the earlier call of the same name rather than adding an entry, and a call's
    // params are not carried into the entry. Cutting a mid-sentence object leaves its neighbours'
    // spaces, hence the double space in "and  end". Text is only removed when it parses as an
    // object whose marker is a string.
    const Case cases[] = {
        {"a call and its result on lines of their own",
         "Reading.\r\n{\"__tool_event\":\"call\",\"name\":\"file_read\"}\r\nMiddle\n"
         "  {\"__tool_event\":\"result\",\"name\":\"file_read\",\"success\":true}  \nDone.",
         "Reading.\nMiddle\nDone.",
         {entry("file_read", Succeeded)}},
        {"two calls in order of appearance",
         "{\"__tool_event\":\"call\",\"name\":\"b\"}\n{\"__tool_event\":\"call\",\"name\":\"a\"}\n"
         "text",
         "text",
         {entry("b", Running), entry("a", Running)}},
        {"a result without success failed, a nameless event is a tool",
         "{\"__tool_event\":\"result\",\"name\":\"x\"}\n{\"__tool_event\":\"call\"}",
         "",
         {entry("x", Failed), entry("tool", Running)}},
        {"an event of another kind is removed and names nothing",
         "a\n{\"__tool_event\":\"progress\",\"name\":\"x\"}\nb",
         "a\nb",
         {}},
        {"an object in the middle of a sentence is cut out",
         "Before {\"__tool_event\":\"call\",\"name\":\"x\",\"params\":{\"p\":1}}after, "
         "and {\"__tool_event\":\"result\",\"name\":\"x\",\"success\":true} end",
         "Before after, and  end",
         {entry("x", Succeeded)}},
        {"an object whose braces never close stays",
         "Look {\"__tool_event\":\"call\",\"name\":\"x\"",
         "Look {\"__tool_event\":\"call\",\"name\":\"x\"",
         {}},
        // The marker alone does not make a tool event: text that is not one
        // is the reply's own and is kept.
        {"a line with the marker that is not JSON stays",
         "The key is \"__tool_event\" in our protocol.\nok",
         "The key is \"__tool_event\" in our protocol.\nok",
         {}},
        {"an object whose marker is not a text stays",
         "{\"__tool_event\": 1, \"name\": \"x\"}",
         "{\"__tool_event\": 1, \"name\": \"x\"}",
         {}},
        {"plain text", "  just words \n", "just words", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [cleaned, calls] = worker::parse_tool_events(c.text);
        EXPECT_EQ(cleaned, c.cleaned);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(StoredMessages, WithoutMetadataTheCallsComeFromTheTextThenFromWhatWasRecorded) {
    const std::vector<ToolCallEntry> streamed = {
        entry("shell_exec", Succeeded, "exit 0", Json{{"command", "ls"}})};
    // Calls recorded under the hash of the text a streamed reply ended with.
    recorded[ordyn_velk::reply_hash::reply_text_hash("Listed the folder.")] = streamed;

    // An empty list of calls falls through to the text's tool events.
    const Json empty_calls{{"tool_calls", Json::array()}};
    // An empty tool_calls array counts as no metadata, so the text's own event supplies the call.
    EXPECT_EQ(worker::extract_tool_calls(
                  empty_calls, "{\"__tool_event\":\"call\",\"name\":\"dir_list\"}", recorded),
              std::vector<ToolCallEntry>{entry("dir_list", Running)});
    // With no event in the text, the recorded calls for its hash are used.
    EXPECT_EQ(worker::extract_tool_calls(empty_calls, "Listed the folder.", recorded), streamed);

    // A reloaded reply finds the calls recorded for its cleaned text; its
    // own tool-event lines only clean the text.
    const Json stored{
        {"role", "assistant"},
        {"content", "{\"__tool_event\":\"call\",\"name\":\"shell_exec\"}\nListed the folder.\n"}};
    // The event line and the trailing newline are removed, so the cleaned text hashes to the
    // recorded key. The recorded call is returned, not a Running entry from the line.
    const auto converted = worker::convert_chat_message(stored, recorded);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->content, "Listed the folder.");
    EXPECT_EQ(converted->tool_calls(), streamed);

    // After a restart nothing is recorded.
    EXPECT_TRUE(worker::convert_chat_message(stored, ToolCallsByText{})->tool_calls().empty());
}

// A reply longer than the cap reads the same loaded as it did streamed: cut
// where the stream cut it, with the same closing line, so the calls kept
// under the streamed text are found again. Other roles are kept whole.
TEST_F(StoredMessages, ALoadedReplyIsCutAsAStreamedOneIs) {
    // cap - 1 bytes of 'a', then a two-byte é that straddles the cap, so the cut must not split
    // it, then 3 MiB - 1 bytes of 'b'.
    const std::string whole =
        std::string(app::kStreamTextCap - 1, 'a') + "\xc3\xa9" + std::string((3u << 20) - 1, 'b');
    // What the turn kept, had the reply streamed in two pieces.
    app::StreamText streamed;
    // Appended in two pieces, as chunks of a stream would arrive.
    streamed += std::string_view(whole).substr(0, 1000);
    streamed += std::string_view(whole).substr(1000);
    // cut() reports how much was cut off; cut_reply then appends the closing line that names that
    // size.
    const std::uint64_t cut = streamed.cut();
    std::string kept = streamed.take();
    app::cut_reply(kept, cut);
    ASSERT_TRUE(kept.ends_with(
        "_(The rest of this reply, 3.0 MiB, was cut: a reply is kept to at most 4 MiB.)_"));
    const std::vector<ToolCallEntry> calls = {entry("file_read", Succeeded)};
    // Calls are recorded under the hash of the cut text, as a turn would record them.
    recorded[ordyn_velk::reply_hash::reply_text_hash(kept)] = calls;

    const auto reply =
        worker::convert_chat_message(Json{{"role", "assistant"}, {"content", whole}}, recorded);
    ASSERT_TRUE(reply);
    // Sizes are compared first and equality is checked through EXPECT_TRUE, so a failure does not
    // print megabytes of text.
    EXPECT_EQ(reply->content.size(), kept.size());
    EXPECT_TRUE(reply->content == kept);
    EXPECT_EQ(reply->tool_calls(), calls);

    // A reply within the cap, and what the user wrote, stay as they are.
    const std::string short_reply(1000, 'c');
    EXPECT_EQ(worker::convert_chat_message(Json{{"role", "assistant"}, {"content", short_reply}},
                                           recorded)
                  ->content,
              short_reply);
    // A user message of the same length is kept whole.
    EXPECT_EQ(worker::convert_chat_message(Json{{"role", "user"}, {"content", whole}}, recorded)
                  ->content.size(),
              whole.size());
}

}  // namespace
