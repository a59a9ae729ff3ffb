#pragma once
// Velk server endpoints of server sign-in, chats, tool decisions, agents and
// configuration, as thin functions over ApiClient. The client's own typed
// operations (list_chats, delete_chat, activate_agent, sync_config, ...)
// are not repeated here.
//
// Every id in a path and every query value is encoded as one path segment.
// Provider keys travel in the body only; nothing here logs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/api_client.hpp"
#include "ordyn_velk/api/records.hpp"

namespace ordyn_gui::client::endpoints {

// POST /auth/login {"access_token"}: the session token and the account.
Result<ordyn_velk::api::LoginResponse> login(const ApiClient& api, std::string_view access_token);

// Chats.
Result<ordyn_velk::api::CreateChatResponse> create_chat(const ApiClient& api);
Result<Json> delete_chat_message(const ApiClient& api, std::string_view chat_id,
                                 std::string_view message_id);
Result<Json> rename_chat(const ApiClient& api, std::string_view chat_id, std::string_view title);
Result<Json> switch_chat(const ApiClient& api, std::string_view chat_id);
// The reply's "chat_id" is the new chat.
Result<Json> branch_chat(const ApiClient& api, std::string_view parent_chat_id,
                         std::uint64_t branch_point_idx);
Result<Json> merge_chats(const ApiClient& api, std::string_view target_chat_id,
                         std::string_view source_chat_id, std::string_view strategy);
Result<ordyn_velk::api::CompactChatResponse> compact_chat(const ApiClient& api,
                                                          std::string_view chat_id);

// Tool decisions beyond the client's plain send_tool_result.
struct ClientResult {
    bool success = false;
    std::optional<std::string> output;  // the compact JSON of the tool's result
    std::optional<std::string> error;
};
// The decision together with a local tool's result, one attempt.
Result<void> send_tool_result_with_output(const ApiClient& api, std::string_view call_id,
                                          std::string_view chat_id, std::string_view tool_name,
                                          const Json& params, bool approved, bool allow_always,
                                          const std::optional<std::string>& message,
                                          const ClientResult& result);
// {"call_id", "chat_id", "tool_name", "keepalive": true}.
Result<void> send_tool_keepalive(const ApiClient& api, std::string_view call_id,
                                 std::string_view chat_id, std::string_view tool_name);

// Agents.
Result<Json> create_agent(const ApiClient& api, const Json& agent);
Result<Json> update_agent(const ApiClient& api, std::string_view agent_id, const Json& agent);
Result<Json> delete_agent(const ApiClient& api, std::string_view agent_id);

// Configuration and providers.
// "openai", "anthropic", "gemini", "perplexity" (exact, case-sensitive):
// the only providers whose key may be stored; check before the request.
bool is_key_provider(std::string_view provider);
// PUT /config/ordyn {"{provider}_api_key": api_key}.
Result<Json> set_provider_key(const ApiClient& api, std::string_view provider,
                              std::string_view api_key);
// GET /models?provider=…: the string elements of "models" (others skipped;
// no list when the reply has no such array).
Result<std::vector<std::string>> list_models(const ApiClient& api, std::string_view provider);

}  // namespace ordyn_gui::client::endpoints
