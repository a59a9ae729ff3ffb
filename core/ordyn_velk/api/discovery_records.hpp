#pragma once
// What discovery and the cloud account tell about the user's servers and
// deployments, as the request worker keeps it. Plain values, copied freely.

#include <cstdint>
#include <optional>
#include <string>

namespace ordyn_velk::api {

// One velk server or database of the discovery reply. A member that is
// absent or not a string reads as the empty text.
struct DiscoveredDatabase {
    std::string subdomain;  // the name shown and saved
    std::string status;     // "running" when it can be used
    std::string full_path;  // the server's base URL
    std::string instance_type;
    std::string zone;
    std::string env_type;
    std::string external_ip;
    std::string domain;
    std::string created_at;

    bool operator==(const DiscoveredDatabase&) const = default;
};

// One deployment of the cloud account. Texts are never absent: a missing or
// non-string member gives the empty text.
struct DeploymentRecord {
    std::optional<std::uint64_t> node_count;
    std::string id;         // used in /auth/deployments/{id} paths
    std::string subdomain;  // the name shown and selected
    std::string status;
    std::string instance_type;
    std::string zone;
    std::string env_type;
    std::string external_ip;
    std::string domain;
    std::string full_path;
    std::string created_at;
    std::string updated_at;

    bool operator==(const DeploymentRecord&) const = default;
};

}  // namespace ordyn_velk::api
