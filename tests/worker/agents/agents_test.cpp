// Agent administration arms against the recording velk server.
#include <gtest/gtest.h>

#include <limits>

#include "arm_table.hpp"

namespace {

using namespace arm_table;

// The exact request both usage rows expect: the agent id is the only parameter, and params comes
// before tool because request_text dumps bodies again with nlohmann's sorted object keys.
const std::string kUsage =
    R"(POST /ordyn/tools/execute {"params":{"agent_id":"a1"},"tool":"get_agent_usage"})";

// Each row follows Case's field order: name, command, scripted routes, expected requests in order,
// expected log texts, expected event descriptions, and a trailing true on rows run against the
// unreachable address. Some rows script no route for the call under test and still expect success,
// so an unscripted reply from the recording server counts as success for these arms. run_case
// itself answers GET /agents with an empty list, which is where each AgentsLoaded[0] comes from.
std::vector<Case> agent_cases() {
    // One payload shared by the create and update rows. Its dump, {"llm_model":"m","name":"Ada"},
    // is the body those rows expect, and its name is the one quoted in their notices and failures.
    const Json ada{{"name", "Ada"}, {"llm_model", "m"}};
    // How the less obvious rows trace through. The id "a/1 x" goes out as a%2F1%20x, so slash and
    // space cannot split the path. In the delete-with-chats row, of the five listed chats only
    // those with agent_id a1 and a chat_id or id are deleted (c1, c2, c4-long-id). The failed one
    // is logged as c4-long-, its id cut to eight characters. The closing GET /chats returns the
    // same five entries, hence ChatsLoaded[5]. In the limits rows, a nullopt limit is left out of
    // params, while an infinite cost is sent as null.
    return {
        {"create: notice, then the agent list",
         cmd::CreateAgent{ada},
         {{"POST", "/agents", Reply::json(200, R"({"id":"a1"})")}},
         {R"(POST /agents {"llm_model":"m","name":"Ada"})", "GET /agents"},
         {},
         {"Notice: Created agent: Ada", "AgentsLoaded[0]"}},
        {"create without a name: the agent is called 'agent' and the list is not reloaded",
         cmd::CreateAgent{Json{{"llm_model", "m"}}},
         {{"POST", "/agents", Reply::json(500, kBoom)}},
         {R"(POST /agents {"llm_model":"m"})"},
         {"Create agent failed: " + kHttp500},
         {"Failure: Failed to create agent 'agent': " + kHttp500}},
        {"create with the server away",
         cmd::CreateAgent{ada},
         {},
         {},
         {"Create agent failed: network: *"},
         {"Failure: Failed to create agent 'Ada': network: *"},
         true},
        {"update: the id is one encoded path segment",
         cmd::UpdateAgent{"a/1 x", ada},
         {},
         {R"(PUT /agents/a%2F1%20x {"llm_model":"m","name":"Ada"})", "GET /agents"},
         {},
         {"Notice: Updated agent: Ada", "AgentsLoaded[0]"}},
        {"update refused: the list is reloaded all the same",
         cmd::UpdateAgent{"a1", ada},
         {{"PUT", "/agents/a1", Reply::json(500, kBoom)}},
         {R"(PUT /agents/a1 {"llm_model":"m","name":"Ada"})", "GET /agents"},
         {"Update agent failed: " + kHttp500},
         {"Failure: Failed to update agent 'Ada': " + kHttp500, "AgentsLoaded[0]"}},
        {"update with the server away: the reload fails as a warning",
         cmd::UpdateAgent{"a1", ada},
         {},
         {},
         {"Update agent failed: network: *", "Agents: network: *"},
         {"Failure: Failed to update agent 'Ada': network: *"},
         true},
        {"delete answered 204 without a body",
         cmd::DeleteAgent{"a1", "Ada", false},
         {{"DELETE", "/agents/a1", Reply::text(204, "")}},
         {"DELETE /agents/a1", "GET /agents", "GET /chats"},
         {},
         {"Notice: Deleted agent: Ada", "AgentsLoaded[0]", "ChatsLoaded[0]"}},
        {"delete answered 200 with a body that is not JSON",
         cmd::DeleteAgent{"a1", "Ada", false},
         {{"DELETE", "/agents/a1", Reply::text(200, "deleted")}},
         {"DELETE /agents/a1", "GET /agents", "GET /chats"},
         {},
         {"Notice: Deleted agent: Ada", "AgentsLoaded[0]", "ChatsLoaded[0]"}},
        {"delete with chats: the agent's chats go first, failures are warnings",
         cmd::DeleteAgent{"a1", "Ada", true},
         {{"GET", "/chats", Reply::json(200, R"({"chats":[
             {"chat_id":"c1","agent_id":"a1"},
             {"id":"c2","agent_id":"a1"},
             {"agent_id":"a1"},
             {"chat_id":"c3","agent_id":"other"},
             {"chat_id":"c4-long-id","agent_id":"a1"}]})")},
          {"DELETE", "/chats/c4-long-id", Reply::json(500, kBoom)}},
         {"GET /chats", "DELETE /chats/c1", "DELETE /chats/c2", "DELETE /chats/c4-long-id",
          "DELETE /agents/a1", "GET /agents", "GET /chats"},
         {"Failed to delete chat c4-long-: " + kHttp500, "Deleted 4 chat(s) for agent 'Ada'"},
         {"Notice: Deleted agent: Ada", "AgentsLoaded[0]", "ChatsLoaded[5]"}},
        {"delete with chats when the agent has none",
         cmd::DeleteAgent{"a1", "Ada", true},
         {{"GET", "/chats", Reply::json(200, R"({"chats":[{"chat_id":"c3","agent_id":"b"}]})")}},
         {"GET /chats", "DELETE /agents/a1", "GET /agents", "GET /chats"},
         {},
         {"Notice: Deleted agent: Ada", "AgentsLoaded[0]", "ChatsLoaded[1]"}},
        {"delete with chats when the chat listing fails: the agent still goes",
         cmd::DeleteAgent{"a1", "Ada", true},
         {{"GET", "/chats", Reply::json(500, kBoom)}},
         {"GET /chats", "DELETE /agents/a1", "GET /agents", "GET /chats"},
         {},
         {"Notice: Deleted agent: Ada", "AgentsLoaded[0]"}},
        {"delete refused: both lists are reloaded",
         cmd::DeleteAgent{"a 1", "Ada", false},
         {{"DELETE", "/agents/a%201", Reply::json(500, kBoom)}},
         {"DELETE /agents/a%201", "GET /agents", "GET /chats"},
         {"Delete agent failed: " + kHttp500},
         {"Failure: Failed to delete agent 'Ada': " + kHttp500, "AgentsLoaded[0]",
          "ChatsLoaded[0]"}},
        {"usage",
         cmd::LoadAgentUsage{"a1"},
         {{"POST", "/ordyn/tools/execute", Reply::json(200, R"({"tokens":5})")}},
         {kUsage},
         {},
         {R"(AgentUsageLoaded {"tokens":5})"}},
        {"usage refused: a log entry only",
         cmd::LoadAgentUsage{"a1"},
         {{"POST", "/ordyn/tools/execute", Reply::json(500, kBoom)}},
         {kUsage},
         {"Agent usage: " + kHttp500},
         {}},
        {"traces",
         cmd::LoadAgentTraces{"a1"},
         {{"POST", "/ordyn/tools/execute", Reply::json(200, "[1]")}},
         {R"(POST /ordyn/tools/execute {"params":{"agent_id":"a1"},"tool":"get_agent_trace"})"},
         {},
         {"AgentTracesLoaded [1]"}},
        {"traces with the server away",
         cmd::LoadAgentTraces{"a1"},
         {},
         {},
         {"Agent traces: network: *"},
         {},
         true},
        {"limits: every one given",
         cmd::SetAgentLimits{1000, 10, 1.5, "a1", false},
         {},
         {R"(POST /ordyn/tools/execute {"params":{"agent_id":"a1","enabled":false,"max_calls_per_day":10,"max_cost_usd_per_day":1.5,"max_tokens_per_day":1000},"tool":"set_agent_limits"})"},
         {},
         {"Notice: Limits updated"}},
        {"limits: none given sends the agent alone",
         cmd::SetAgentLimits{std::nullopt, std::nullopt, std::nullopt, "a1", std::nullopt},
         {},
         {R"(POST /ordyn/tools/execute {"params":{"agent_id":"a1"},"tool":"set_agent_limits"})"},
         {},
         {"Notice: Limits updated"}},
        {"limits: a cost that is not finite goes out as null",
         cmd::SetAgentLimits{std::nullopt, std::nullopt, std::numeric_limits<double>::infinity(),
                             "a1", std::nullopt},
         {},
         {R"(POST /ordyn/tools/execute {"params":{"agent_id":"a1","max_cost_usd_per_day":null},"tool":"set_agent_limits"})"},
         {},
         {"Notice: Limits updated"}},
        {"limits refused",
         cmd::SetAgentLimits{1, std::nullopt, std::nullopt, "a1", true},
         {{"POST", "/ordyn/tools/execute", Reply::json(500, kBoom)}},
         {R"(POST /ordyn/tools/execute {"params":{"agent_id":"a1","enabled":true,"max_tokens_per_day":1},"tool":"set_agent_limits"})"},
         {"Set limits: " + kHttp500},
         {}},
        {"capabilities: only the given flag",
         cmd::SetAgentCapabilities{"a1", true, std::nullopt},
         {},
         {R"(POST /ordyn/tools/execute {"params":{"agent_id":"a1","gemini_grounding":true},"tool":"set_agent_capabilities"})"},
         {},
         {"Notice: Capabilities updated"}},
        {"capabilities with the server away",
         cmd::SetAgentCapabilities{"a1", std::nullopt, false},
         {},
         {},
         {"Set capabilities: network: *"},
         {},
         true},
        {"public config: an empty origin list is an empty array",
         cmd::SetAgentPublicConfig{"a1", {}, false, true},
         {},
         {R"(POST /ordyn/tools/execute {"params":{"agent_id":"a1","allowed_origins":[],"anonymous_allowed":true,"enabled":false},"tool":"set_agent_public_config"})"},
         {},
         {"Notice: Public config updated"}},
        {"public config refused: origins in order",
         cmd::SetAgentPublicConfig{"a1", {"https://b.example", "https://a.example"}, true, false},
         {{"POST", "/ordyn/tools/execute", Reply::json(500, kBoom)}},
         {R"(POST /ordyn/tools/execute {"params":{"agent_id":"a1","allowed_origins":["https://b.example","https://a.example"],"anonymous_allowed":false,"enabled":true},"tool":"set_agent_public_config"})"},
         {"Set public config: " + kHttp500},
         {}},
    };
}

// Runs the rows in table order; run_case builds a fresh fixture for each, so no row's routes,
// requests or events carry into the next.
TEST(WorkerAgents, EachArmSendsItsRequestAndReportsItsOutcome) {
    for (const Case& c : agent_cases())
        run_case(c);
}

// The provider key travels in the request body and nowhere else.
TEST(WorkerAgents, ProviderKeyIsCheckedStoredAndNeverReported) {
    // A distinctive text, so finding it anywhere in a log message or event description can only
    // mean the key itself was copied there.
    const std::string key = "sk-very-secret-0123";
    // Pairs a table row with the provider_key_error the state must hold afterwards. nullopt means
    // the key was accepted; otherwise it is a pattern for text_matches, where a trailing * accepts
    // any ending.
    struct KeyCase {
        Case base;
        std::optional<std::string> key_error;
    };
    // Accepted names become "<provider>_api_key" in the PUT /config/ordyn body. "OpenAI" is
    // refused before any request because the name check is case-sensitive. A 500 leaves the error
    // as exactly boom, the reply's error field, and skips the provider reload. With the server
    // away, the error must start with "Could not". In the perplexity row the reload fails, yet no
    // event is expected and the key still counts as configured.
    const std::vector<KeyCase> cases = {
        {{"accepted provider: the error clears and providers reload",
          cmd::SetProviderKey{"anthropic", key},
          {{"GET", "/providers", Reply::json(200, R"({"providers":[{"name":"anthropic"}]})")}},
          {R"(PUT /config/ordyn {"anthropic_api_key":")" + key + R"("})", "GET /providers"},
          {"anthropic API key configured"},
          {R"(ProvidersLoaded ["anthropic"])"}},
         std::nullopt},
        {{"perplexity is accepted although the interface does not list it",
          cmd::SetProviderKey{"perplexity", key},
          {{"GET", "/providers", Reply::json(500, kBoom)}},
          {R"(PUT /config/ordyn {"perplexity_api_key":")" + key + R"("})", "GET /providers"},
          {"perplexity API key configured"},
          {}},
         std::nullopt},
        {{"a capitalised name is unknown: no request",
          cmd::SetProviderKey{"OpenAI", key},
          {},
          {},
          {"unknown provider: OpenAI"},
          {}},
         "unknown provider: OpenAI"},
        {{"refused: the error is kept, providers are not reloaded",
          cmd::SetProviderKey{"openai", key},
          {{"PUT", "/config/ordyn", Reply::json(500, kBoom)}},
          {R"(PUT /config/ordyn {"openai_api_key":")" + key + R"("})"},
          {"openai: " + kHttp500},
          {}},
         "boom"},
        {{"server away",
          cmd::SetProviderKey{"gemini", key},
          {},
          {},
          {"gemini: network: *"},
          {},
          true},
         "Could not *"},
    };
    for (const KeyCase& kc : cases) {
        // A copy, so the hooks can be attached without changing the const table.
        Case c = kc.base;
        // Seeds a stale error, so each row shows whether the arm clears it (accepted key) or
        // replaces it with its own (unknown, refused or offline).
        c.before = [](SharedState& s) { s.provider_key_error = "an older failure"; };
        // Captures kc and key by reference. This holds because run_case calls check before this
        // loop iteration ends.
        c.check = [&](const SharedState& s) {
            // For a refused key, the new error must be present and match the row's pattern, and
            // provider_key_saved must stay unset.
            if (kc.key_error) {
                // ASSERT returns from the lambda before an empty optional could be dereferenced
                // below.
                ASSERT_TRUE(s.provider_key_error.has_value());
                EXPECT_TRUE(text_matches(*kc.key_error, *s.provider_key_error))
                    << *s.provider_key_error;
                EXPECT_FALSE(s.provider_key_saved);  // the field keeps the key
            } else {
                EXPECT_FALSE(s.provider_key_error.has_value());
                // Its row lets go of the typed key.
                const auto* sent = ordyn_velk::get_if<cmd::SetProviderKey>(&kc.base.command);
                ASSERT_TRUE(sent);
                EXPECT_EQ(s.provider_key_saved, sent->provider);
            }
            // Whatever the outcome, no log message may contain the key, and no event may either,
            // as far as describe prints its payload.
            for (const auto& e : s.logs)
                EXPECT_EQ(e.message.find(key), std::string::npos);
            for (const auto& e : s.events)
                EXPECT_EQ(describe(e).find(key), std::string::npos);
        };
        // before runs once the routes are scripted and before the command. check runs after the
        // request and log comparisons and before the event comparison.
        run_case(c);
    }
}

}  // namespace
