/*
 * Wraps the velk server's sign-in, chat, tool-decision, agent and provider-configuration endpoints
 * as free functions, each building one path and JSON body and making a single ApiClient call. Ids
 * placed in paths go through seg, while values sent in bodies go as plain strings. Most functions
 * return the reply as the server gives it or as a typed record. The two tool-result senders reduce
 * the reply to success or error through drop_reply, and list_models reduces it to a list of names.
 * No state is kept between calls, so they can be made in any order.
 */
#include "client/endpoints/chats_agents_config.hpp"

#include <utility>

#include "client/percent_encode.hpp"

namespace ordyn_gui::client::endpoints {
namespace {

// Every id placed in a path in this file goes through here; values sent in bodies are not encoded.
std::string seg(std::string_view id) {
    return encode_path_segment(id);
}

// An absent value becomes JSON null rather than a missing key, so the key is always in the body
// and an empty string stays distinct from no value.
Json optional_text(const std::optional<std::string>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Keeps only the outcome: a failed reply's error is moved into the returned Result, and a
// successful reply's body is discarded.
Result<void> drop_reply(Result<Json> reply) {
    if (!reply) return ordyn_velk::unexpected(std::move(reply).error());
    return {};
}

}  // namespace

// The token travels in the POST body, not the path or query, and post_typed parses the reply into
// LoginResponse.
Result<ordyn_velk::api::LoginResponse> login(const ApiClient& api, std::string_view access_token) {
    return api.post_typed<ordyn_velk::api::LoginResponse>(
        "/auth/login", Json{{"access_token", std::string(access_token)}});
}

Result<ordyn_velk::api::CreateChatResponse> create_chat(const ApiClient& api) {
    return api.post_typed<ordyn_velk::api::CreateChatResponse>("/chats", Json::object());
}

Result<Json> delete_chat_message(const ApiClient& api, std::string_view chat_id,
                                 std::string_view message_id) {
    return api.delete_json("/chats/" + seg(chat_id) + "/messages/" + seg(message_id));
}

Result<Json> rename_chat(const ApiClient& api, std::string_view chat_id, std::string_view title) {
    return api.put_json("/chats/" + seg(chat_id) + "/title", Json{{"title", std::string(title)}});
}

// The chat id goes in the body here, so unlike rename_chat it is not passed through seg.
Result<Json> switch_chat(const ApiClient& api, std::string_view chat_id) {
    return api.put_json("/chats/switch", Json{{"chat_id", std::string(chat_id)}});
}

Result<Json> branch_chat(const ApiClient& api, std::string_view parent_chat_id,
                         std::uint64_t branch_point_idx) {
    return api.post_json("/chats/branch", Json{{"parent_chat_id", std::string(parent_chat_id)},
                                               {"branch_point_idx", branch_point_idx}});
}

Result<Json> merge_chats(const ApiClient& api, std::string_view target_chat_id,
                         std::string_view source_chat_id, std::string_view strategy) {
    return api.post_json("/chats/merge", Json{{"target_chat_id", std::string(target_chat_id)},
                                              {"source_chat_id", std::string(source_chat_id)},
                                              {"strategy", std::string(strategy)}});
}

Result<ordyn_velk::api::CompactChatResponse> compact_chat(const ApiClient& api,
                                                          std::string_view chat_id) {
    return api.post_typed<ordyn_velk::api::CompactChatResponse>(
        "/chats/" + seg(chat_id) + "/compact", Json::object());
}

Result<void> send_tool_result_with_output(const ApiClient& api, std::string_view call_id,
                                          std::string_view chat_id, std::string_view tool_name,
                                          const Json& params, bool approved, bool allow_always,
                                          const std::optional<std::string>& message,
                                          const ClientResult& result) {
    // "message" and the nested "output" and "error" are null when absent, so every key is always
    // present; params is placed into the body as given.
    const Json body{{"call_id", std::string(call_id)},
                    {"chat_id", std::string(chat_id)},
                    {"tool_name", std::string(tool_name)},
                    {"params", params},
                    {"approved", approved},
                    {"allow_always", allow_always},
                    {"message", optional_text(message)},
                    {"client_result",
                     {{"success", result.success},
                      {"output", optional_text(result.output)},
                      {"error", optional_text(result.error)}}}};
    // One POST with no retry; only success or the error comes back.
    return drop_reply(api.post_json("/chat/tool-result", body));
}

Result<void> send_tool_keepalive(const ApiClient& api, std::string_view call_id,
                                 std::string_view chat_id, std::string_view tool_name) {
    // Same endpoint as the full result, but with only the three ids and "keepalive": true, and no
    // decision or client_result fields.
    return drop_reply(api.post_json("/chat/tool-result", Json{{"call_id", std::string(call_id)},
                                                              {"chat_id", std::string(chat_id)},
                                                              {"tool_name", std::string(tool_name)},
                                                              {"keepalive", true}}));
}

Result<Json> create_agent(const ApiClient& api, const Json& agent) {
    return api.post_json("/agents", agent);
}

Result<Json> update_agent(const ApiClient& api, std::string_view agent_id, const Json& agent) {
    return api.put_json("/agents/" + seg(agent_id), agent);
}

Result<Json> delete_agent(const ApiClient& api, std::string_view agent_id) {
    return api.delete_json("/agents/" + seg(agent_id));
}

bool is_key_provider(std::string_view provider) {
    // Exact, case-sensitive comparison: "OpenAI" or " openai" returns false.
    return provider == "openai" || provider == "anthropic" || provider == "gemini" ||
           provider == "perplexity";
}

Result<Json> set_provider_key(const ApiClient& api, std::string_view provider,
                              std::string_view api_key) {
    // The key name is built from provider as given, e.g. "gemini" gives "gemini_api_key"; this
    // function does not call is_key_provider, so that check belongs to the caller.
    return api.put_json("/config/ordyn",
                        Json{{std::string(provider) + "_api_key", std::string(api_key)}});
}

Result<std::vector<std::string>> list_models(const ApiClient& api, std::string_view provider) {
    // The provider is a query value but goes through the same segment encoding as ids.
    auto reply = api.get_json("/models?provider=" + seg(provider));
    if (!reply) return ordyn_velk::unexpected(std::move(reply).error());
    std::vector<std::string> models;
    // A reply that is not an object, or lacks a "models" array, gives an empty list as a success
    // rather than an error; e.g. {"models": ["a", 3, "b"]} gives ["a", "b"].
    if (reply->is_object()) {
        if (auto it = reply->find("models"); it != reply->end() && it->is_array()) {
            for (const auto& m : *it) {
                if (m.is_string()) models.push_back(m.get<std::string>());
            }
        }
    }
    return models;
}

}  // namespace ordyn_gui::client::endpoints
