#pragma once
// Stand-ins for records that the service-client and session-file code will
// own; removed when those arrive.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ordyn_velk::api {

struct AgentEntry {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    std::string llm_provider;
    std::string llm_model;
    std::optional<std::string> system_prompt;
    std::vector<std::string> collections;
    std::optional<double> min_score;
    std::vector<std::string> tags;
    std::vector<std::string> search_fields;
    std::optional<std::uint64_t> max_snippets;
    std::optional<nlohmann::json> permissions;
    bool operator==(const AgentEntry&) const = default;
};

}  // namespace ordyn_velk::api

namespace ordyn_gui::app {

struct SessionState {
    std::optional<std::string> velk_server_url;
    std::optional<std::string> velk_server_subdomain;
    std::optional<std::string> session_token;
    std::optional<std::string> deployment_id;
    std::optional<std::string> deployment_subdomain;
    std::optional<std::string> agent_id;
    std::optional<std::string> agent_name;
    std::optional<std::string> chat_id;
    std::optional<std::string> user_name;
    std::optional<std::string> auth0_refresh_token;
    bool operator==(const SessionState&) const = default;
};

}  // namespace ordyn_gui::app
