#pragma once
// The seeded world of the fake velk server: one JSON document holding the
// account, its velk servers and deployments, the agents with their chats,
// and everything the Manage window lists. Every list is non-empty and the
// records refer to each other (agent ids in chats, triggers and traces,
// deployment ids in the cloud records), so the app can walk from sign-in to
// any tab without a dead end.

#include <string>

#include <nlohmann/json.hpp>

namespace ordyn_testing::fake_velk {

// The first agent, its current chat and the first deployment: where a
// written session opens.
inline constexpr const char* kDefaultAgentId = "agent-atlas";
inline constexpr const char* kDefaultAgentName = "Atlas";
inline constexpr const char* kDefaultChatId = "chat-links";
inline constexpr const char* kDefaultDeploymentId = "dep-acme-prod";
inline constexpr const char* kDefaultDeploymentSubdomain = "acme-prod";
inline constexpr const char* kRunningServerSubdomain = "velk-main";
inline constexpr const char* kUserEmail = "ada@example.com";

// The world as a fresh server holds it. `base_url` is the fake's own
// address: the running velk server's full_path.
nlohmann::json seed_world(const std::string& base_url);

// One stored chat message in the server's form.
nlohmann::json stored_message(const std::string& id, const std::string& role,
                              const std::string& content, const std::string& created_at);

}  // namespace ordyn_testing::fake_velk
