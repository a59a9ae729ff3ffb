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

// The saved session record now lives with the session file.
#include "app/session_file.hpp"
