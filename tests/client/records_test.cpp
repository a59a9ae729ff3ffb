/*
 * Tests for `decode_record`, which turns JSON text into a typed API record or returns an error
 * message. Members that are missing take their defaults, null optional members come out absent,
 * and unknown members are ignored. A repeated member of the record itself fails the decode. Errors
 * name the path to the bad member and the kind of value found, never its text.
 * `decode_record_value` takes an already parsed value and otherwise gives the same result.
 */
#include <gtest/gtest.h>

#include <string>

#include "ordyn_velk/api/records.hpp"

namespace {

using namespace ordyn_velk::api;
using nlohmann::json;

// An entry with only an id must equal a default-constructed entry given that id.
TEST(Records, AgentWithOnlyIdTakesEveryDefault) {
    auto list = decode_record<AgentsListResponse>(R"({"agents": [{"id": "a1"}]})");
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->agents.size(), 1u);
    AgentEntry expected;
    expected.id = "a1";
    EXPECT_EQ(list->agents[0], expected);
}

// `future_member` is unknown and must be skipped along with its nested content; `total` is never
// read back.
TEST(Records, AgentListDecodesEveryMemberAndIgnoresUnknownOnes) {
    const char* text = R"({"agents": [{
        "id": "a1", "name": "Scout", "description": "finds things", "llm_provider": "openai",
        "llm_model": "gpt", "system_prompt": "be brief", "collections": ["docs", "faq"],
        "min_score": 1, "tags": ["x"], "search_fields": ["title"], "max_snippets": 4,
        "permissions": {"allow": []}, "future_member": {"nested": [1, 2]}
    }], "total": 1})";
    auto list = decode_record<AgentsListResponse>(text);
    ASSERT_TRUE(list) << list.error();
    const AgentEntry& a = list->agents.at(0);
    EXPECT_EQ(a.name, "Scout");
    EXPECT_EQ(a.description, "finds things");
    EXPECT_EQ(a.llm_provider, "openai");
    EXPECT_EQ(a.llm_model, "gpt");
    EXPECT_EQ(a.system_prompt, "be brief");
    EXPECT_EQ(a.collections, (std::vector<std::string>{"docs", "faq"}));
    ASSERT_TRUE(a.min_score.has_value());
    EXPECT_DOUBLE_EQ(*a.min_score, 1.0);
    EXPECT_EQ(a.tags, std::vector<std::string>{"x"});
    EXPECT_EQ(a.search_fields, std::vector<std::string>{"title"});
    EXPECT_EQ(a.max_snippets, 4u);
    EXPECT_EQ(a.permissions, json::parse(R"({"allow": []})"));
}

// For optional members, null means absent rather than a type error.
TEST(Records, NullOptionalMembersAreAbsent) {
    auto list = decode_record<AgentsListResponse>(
        R"({"agents": [{"id": "a", "description": null, "system_prompt": null,
            "min_score": null, "max_snippets": null, "permissions": null}]})");
    ASSERT_TRUE(list) << list.error();
    const AgentEntry& a = list->agents.at(0);
    EXPECT_FALSE(a.description || a.system_prompt || a.min_score || a.max_snippets ||
                 a.permissions);
}

// A missing `agents` member decodes like an empty list, and whitespace around the object is
// accepted.
TEST(Records, EmptyOrMissingAgentListIsEmpty) {
    for (const char* text : {R"({"agents": []})", "{}", " { } \n"}) {
        auto list = decode_record<AgentsListResponse>(text);
        ASSERT_TRUE(list) << text << ": " << list.error();
        EXPECT_TRUE(list->agents.empty()) << text;
    }
}

// Any bad member fails the whole list. Where the path is checked, the message holds an index path
// such as `agents[1].max_snippets`. `max_snippets` rejects negative and fractional numbers, and
// `collections` is not optional, so null is refused there.
TEST(Records, BadMembersFailTheWholeListNamingTheMember) {
    struct Case {
        const char* text;
        const char* must_mention;  // member or what the message names
    };
    const Case cases[] = {
        {R"({"agents": [{"id": "a"}, {"id": "b", "max_snippets": -1}]})", "agents[1].max_snippets"},
        {R"({"agents": [{"max_snippets": 2.5}]})", "max_snippets"},
        {R"({"agents": [{"id": 7}]})", "agents[0].id"},
        {R"({"agents": [{"name": "a", "name": "b"}]})", "duplicate field `name`"},
        {R"({"agents": [{"tags": ["ok", 3]}]})", "agents[0].tags[1]"},
        {R"({"agents": [{"collections": null}]})", "agents[0].collections"},
        {R"({"agents": [{"min_score": "high"}]})", "min_score"},
        {R"({"agents": [1]})", "struct AgentEntry"},
        {R"({"agents": {}})", "agents"},
        {R"({"agents": [], "agents": []})", "duplicate field `agents`"},
        {R"([])", "struct AgentsListResponse"},
        {R"(null)", "struct AgentsListResponse"},
        {R"({"agents": []} x)", "parse error"},
        {R"()", "parse error"},
    };
    for (const Case& c : cases) {
        auto list = decode_record<AgentsListResponse>(c.text);
        ASSERT_FALSE(list) << c.text;
        EXPECT_NE(list.error().find(c.must_mention), std::string::npos)
            << c.text << " -> " << list.error();
    }
}

// Repeats are refused only among the record's own members.
TEST(Records, RepeatedUnknownOrNestedMembersAreTolerated) {
    // Only the record's own members are checked; inside the permissions value
    // and among unknown members the last one wins, as for any JSON value.
    auto list = decode_record<AgentsListResponse>(
        R"({"agents": [{"id": "a", "extra": 1, "extra": 2, "permissions": {"k": 1, "k": 2}}]})");
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->agents.at(0).permissions, json::parse(R"({"k": 2})"));
}

TEST(Records, SmallRecordsDecodeWithDefaults) {
    auto compact = decode_record<CompactChatResponse>("{}");
    ASSERT_TRUE(compact) << compact.error();
    EXPECT_EQ(*compact, CompactChatResponse{});

    compact = decode_record<CompactChatResponse>(
        R"({"kept_recent": 4, "folded": 10, "summary_message_id": "m9", "already_compact": true,
            "summary_chars": 300})");
    ASSERT_TRUE(compact) << compact.error();
    // The values follow the member order of `CompactChatResponse`.
    EXPECT_EQ(*compact, (CompactChatResponse{4, 10, "m9", true, 300}));

    auto chat = decode_record<CreateChatResponse>(R"({"chat_id": "c1", "title": "t"})");
    ASSERT_TRUE(chat) << chat.error();
    EXPECT_EQ(chat->chat_id, "c1");
    // A missing `chat_id` becomes an empty string, not an error.
    EXPECT_EQ(decode_record<CreateChatResponse>("{}")->chat_id, "");

    auto login = decode_record<LoginResponse>(
        R"({"token": "t", "email": null, "terms_accepted": false, "user_role": "admin"})");
    ASSERT_TRUE(login) << login.error();
    EXPECT_EQ(login->token, "t");
    EXPECT_FALSE(login->email);
    EXPECT_EQ(login->terms_accepted, false);
    EXPECT_EQ(login->user_role, "admin");
}

TEST(Records, SmallRecordsRejectWrongTypesAndRepeats) {
    struct Case {
        std::string error;
        const char* must_mention;
    };
    // A negative count and a null flag are both refused, and a value that is not an object is
    // refused naming the struct.
    const Case cases[] = {
        {decode_record<CompactChatResponse>(R"({"folded": -2})").error(), "folded"},
        {decode_record<CompactChatResponse>(R"({"already_compact": null})").error(),
         "already_compact"},
        {decode_record<CompactChatResponse>("[]").error(), "struct CompactChatResponse"},
        {decode_record<CreateChatResponse>(R"({"chat_id": 5})").error(), "chat_id"},
        {decode_record<CreateChatResponse>("null").error(), "struct CreateChatResponse"},
        {decode_record<LoginResponse>(R"({"token": "a", "token": "b"})").error(),
         "duplicate field `token`"},
        {decode_record<LoginResponse>(R"({"terms_accepted": "yes"})").error(), "terms_accepted"},
        {decode_record<LoginResponse>("7").error(), "struct LoginResponse"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.error.find(c.must_mention), std::string::npos) << c.error;
    }
}

// The two errors are joined so that a single search covers both messages.
TEST(Records, TypeErrorsNameTheKindButNeverQuoteTheText) {
    // The text of a reply may be a secret: the message says it was a
    // string, not what it said.
    const std::string error =
        decode_record<CreateChatResponse>(R"({"chat_id": ["sk-live-123"]})").error() +
        decode_record<AgentsListResponse>(R"({"agents": [{"max_snippets": "sk-live-456"}]})")
            .error();
    EXPECT_NE(error.find("invalid type: sequence"), std::string::npos) << error;
    EXPECT_NE(error.find("invalid type: string,"), std::string::npos) << error;
    EXPECT_EQ(error.find("sk-live"), std::string::npos) << error;
}

// A parsed value holds no repeated keys, so there are none for it to report; bad values are still
// refused.
TEST(Records, ParsedValueFormAgreesExceptForRepeats) {
    const json value = json::parse(R"({"agents": [{"id": "a", "min_score": 0.5}]})");
    auto list = decode_record_value<AgentsListResponse>(value);
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->agents.at(0).min_score, 0.5);
    EXPECT_FALSE(decode_record_value<AgentsListResponse>(
        json::parse(R"({"agents": [{"max_snippets": -1}]})")));
}

}  // namespace
