/*
 * Declares the value types for agent administration and provider-key requests, bundles them into
 * one CommandGroup, and ties each type back to that group. Each struct carries a kName string and
 * only the data its request needs. Each also has a defaulted operator== that compares members in
 * declaration order. The constrained command_group declaration lets other code find a command's
 * group from the type alone.
 */
#pragma once
// Agent administration and provider keys: the commands the screens send to this group of worker
// arms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/command_sink.hpp"

namespace ordyn_gui::worker {

using Json = nlohmann::json;

namespace cmd {

// The agent body is held as raw Json, so equality compares the whole document and any differing
// nested field makes two commands unequal.
struct CreateAgent {
    static constexpr std::string_view kName = "CreateAgent";
    Json agent;
    bool operator==(const CreateAgent&) const = default;
};
struct DeleteAgent {
    static constexpr std::string_view kName = "DeleteAgent";
    std::string agent_id;
    std::string name;
    // Defaults to false unless the sender sets it, so a command built from only an id and a name
    // carries false here.
    bool delete_chats = false;
    bool operator==(const DeleteAgent&) const = default;
};
struct UpdateAgent {
    static constexpr std::string_view kName = "UpdateAgent";
    std::string agent_id;
    Json agent;
    bool operator==(const UpdateAgent&) const = default;
};
struct LoadAgentUsage {
    static constexpr std::string_view kName = "LoadAgentUsage";
    std::string agent_id;
    bool operator==(const LoadAgentUsage&) const = default;
};
struct LoadAgentTraces {
    static constexpr std::string_view kName = "LoadAgentTraces";
    std::string agent_id;
    bool operator==(const LoadAgentTraces&) const = default;
};
struct SetAgentLimits {
    static constexpr std::string_view kName = "SetAgentLimits";
    // Each limit is optional, and an empty optional never equals a zero, so a command setting a
    // limit to 0 differs from one that leaves it unset.
    std::optional<std::uint64_t> max_tokens_per_day;
    std::optional<std::uint64_t> max_calls_per_day;
    std::optional<double> max_cost_usd_per_day;
    std::string agent_id;
    std::optional<bool> enabled;
    bool operator==(const SetAgentLimits&) const = default;
};
struct SetAgentCapabilities {
    static constexpr std::string_view kName = "SetAgentCapabilities";
    std::string agent_id;
    std::optional<bool> gemini_grounding;
    std::optional<bool> accept_attachments;
    bool operator==(const SetAgentCapabilities&) const = default;
};
struct SetAgentPublicConfig {
    static constexpr std::string_view kName = "SetAgentPublicConfig";
    std::string agent_id;
    // Equality is order-sensitive, so the origin lists ["a", "b"] and ["b", "a"] make two
    // otherwise equal commands differ.
    std::vector<std::string> allowed_origins;
    // Both flags default to false, so a default-built config has both off and an empty origin
    // list.
    bool enabled = false;
    bool anonymous_allowed = false;
    bool operator==(const SetAgentPublicConfig&) const = default;
};
struct SetProviderKey {
    static constexpr std::string_view kName = "SetProviderKey";
    std::string provider;
    std::string api_key;
    bool operator==(const SetProviderKey&) const = default;
};

}  // namespace cmd

// clang-format off
using AgentCommands = CommandGroup<3,
    cmd::CreateAgent,
    cmd::DeleteAgent,
    cmd::UpdateAgent,
    cmd::LoadAgentUsage,
    cmd::LoadAgentTraces,
    cmd::SetAgentLimits,
    cmd::SetAgentCapabilities,
    cmd::SetAgentPublicConfig,
    cmd::SetProviderKey>;

namespace cmd {
// Declared but not defined, so it may only appear in unevaluated contexts such as decltype. Given
// a const T*, argument-dependent lookup finds it in cmd beside the command types, and its return
// type names AgentCommands. The requires clause drops it from overload resolution for any type
// outside this group's list.
template <class T>
    requires AgentCommands::contains<T>
AgentCommands command_group(const T*);
// clang-format on
}  // namespace cmd

}  // namespace ordyn_gui::worker
