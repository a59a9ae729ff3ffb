#pragma once
// The velk server replies that travel as records rather than JSON values:
// the agent list, the new-chat reply, the compaction reply and the server
// sign-in reply.
//
// Decoding rules, shared by all of them: one JSON object, members in any
// order, unknown members ignored, no member required (absent ones take the
// defaults below; for optional members null is the same as absent). A known
// member given twice, or of the wrong type, fails the whole decoding with a
// message naming the member (one bad agent fails the whole list).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ordyn_velk/expected.hpp"

namespace ordyn_velk::api {

// One agent as the server lists it.
struct AgentEntry {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    std::string llm_provider;
    std::string llm_model;
    std::optional<std::string> system_prompt;
    std::vector<std::string> collections;  // the collections the agent may use
    std::optional<double> min_score;
    std::vector<std::string> tags;
    std::vector<std::string> search_fields;
    std::optional<std::uint64_t> max_snippets;
    std::optional<nlohmann::json> permissions;  // the server's permission defaults, as given
    // Not read from JSON: the worker sets it on the agent whose name is the
    // selected agent's name when it loads the list.
    bool active = false;
    bool operator==(const AgentEntry&) const = default;
};

// GET /agents.
struct AgentsListResponse {
    std::vector<AgentEntry> agents;
    bool operator==(const AgentsListResponse&) const = default;
};

// POST /chats.
struct CreateChatResponse {
    std::string chat_id;
    bool operator==(const CreateChatResponse&) const = default;
};

// POST /chats/{chat_id}/compact.
struct CompactChatResponse {
    std::uint64_t kept_recent = 0;  // messages kept verbatim
    std::uint64_t folded = 0;       // messages folded into the summary
    std::optional<std::string> summary_message_id;
    bool already_compact = false;
    std::uint64_t summary_chars = 0;
    bool operator==(const CompactChatResponse&) const = default;
};

// POST /auth/login at the velk server.
struct LoginResponse {
    std::optional<std::string> token;  // the session token
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::optional<std::string> error;
    std::optional<std::string> app_url;
    std::optional<std::string> user_role;
    std::optional<bool> terms_accepted;
    bool operator==(const LoginResponse&) const = default;
};

// Decodes a record from the reply text (valid UTF-8). Repeated members are
// caught here; the error is the one-line reason.
template <class T>
Expected<T, std::string> decode_record(std::string_view text);

// Decodes a record from a JSON value already parsed. A parsed value no longer
// shows repeated members (the last one won), so prefer the text form.
template <class T>
Expected<T, std::string> decode_record_value(const nlohmann::json& value);

template <>
Expected<AgentEntry, std::string> decode_record<AgentEntry>(std::string_view text);
template <>
Expected<AgentsListResponse, std::string> decode_record<AgentsListResponse>(std::string_view text);
template <>
Expected<CreateChatResponse, std::string> decode_record<CreateChatResponse>(std::string_view text);
template <>
Expected<CompactChatResponse, std::string> decode_record<CompactChatResponse>(
    std::string_view text);
template <>
Expected<LoginResponse, std::string> decode_record<LoginResponse>(std::string_view text);

template <>
Expected<AgentEntry, std::string> decode_record_value<AgentEntry>(const nlohmann::json& value);
template <>
Expected<AgentsListResponse, std::string> decode_record_value<AgentsListResponse>(
    const nlohmann::json& value);
template <>
Expected<CreateChatResponse, std::string> decode_record_value<CreateChatResponse>(
    const nlohmann::json& value);
template <>
Expected<CompactChatResponse, std::string> decode_record_value<CompactChatResponse>(
    const nlohmann::json& value);
template <>
Expected<LoginResponse, std::string> decode_record_value<LoginResponse>(
    const nlohmann::json& value);

}  // namespace ordyn_velk::api
