/*
 * Declares the commands for memory, collections, tool and collection permissions, configuration,
 * status, metrics, tool execution and webhook configs as plain value structs, and lists all of
 * them in WorkspaceCommands. Each struct carries a kName string and a defaulted equality, holds
 * only its arguments, and neither sends nor handles anything itself. Because the equality is
 * defaulted, two commands compare equal only when every field matches, flags and JSON values
 * included. The command_group declaration ties each listed struct back to WorkspaceCommands so the
 * group can be found from a command's type.
 */
#pragma once
// Memory, collections, tools and permissions, configuration, server status: the commands the
// screens send to this group of worker arms.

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

// Commands with no fields, like this one, carry only their name, so any two of them compare equal.
struct LoadMemory {
    static constexpr std::string_view kName = "LoadMemory";
    bool operator==(const LoadMemory&) const = default;
};
struct SetMemory {
    static constexpr std::string_view kName = "SetMemory";
    std::string key;
    // Any JSON value; the defaulted equality compares it by content through nlohmann::json.
    Json value;
    bool operator==(const SetMemory&) const = default;
};
struct DeleteMemory {
    static constexpr std::string_view kName = "DeleteMemory";
    std::string key;
    bool operator==(const DeleteMemory&) const = default;
};
struct LoadCollections {
    static constexpr std::string_view kName = "LoadCollections";
    bool operator==(const LoadCollections&) const = default;
};
struct AddCollection {
    static constexpr std::string_view kName = "AddCollection";
    std::string name;
    bool operator==(const AddCollection&) const = default;
};
struct RemoveCollection {
    static constexpr std::string_view kName = "RemoveCollection";
    std::string name;
    bool operator==(const RemoveCollection&) const = default;
};
struct BrowseCollection {
    static constexpr std::string_view kName = "BrowseCollection";
    std::string collection;
    // Both counts default to zero and are unsigned, so a negative limit or skip cannot be
    // expressed.
    std::uint64_t limit = 0;
    std::uint64_t skip = 0;
    bool operator==(const BrowseCollection&) const = default;
};
struct LoadCollectionSchema {
    static constexpr std::string_view kName = "LoadCollectionSchema";
    std::string collection;
    bool operator==(const LoadCollectionSchema&) const = default;
};
struct LoadTools {
    static constexpr std::string_view kName = "LoadTools";
    bool operator==(const LoadTools&) const = default;
};
struct LoadPermissions {
    static constexpr std::string_view kName = "LoadPermissions";
    bool operator==(const LoadPermissions&) const = default;
};
struct SetToolPermission {
    static constexpr std::string_view kName = "SetToolPermission";
    std::string tool;
    std::string level;
    bool operator==(const SetToolPermission&) const = default;
};
struct ResetToolPermission {
    static constexpr std::string_view kName = "ResetToolPermission";
    std::string tool;
    bool operator==(const ResetToolPermission&) const = default;
};
struct SetCollectionPermission {
    static constexpr std::string_view kName = "SetCollectionPermission";
    std::string collection;
    // Each of the three levels is optional on its own, so one command can carry any subset of
    // read, write and delete.
    std::optional<std::string> read;
    std::optional<std::string> write;
    // The trailing underscore is there because delete is a C++ keyword.
    std::optional<std::string> delete_;
    // Sent by the tab's override form, which keeps the name until it is taken.
    bool from_form = false;
    bool operator==(const SetCollectionPermission&) const = default;
};
// Read and write "allow", delete "confirm" for each collection, in order;
// the first refusal ends it.
struct GrantCollections {
    static constexpr std::string_view kName = "GrantCollections";
    // The names are handled in vector order, so the order here decides which collections are
    // granted before a refusal stops the rest.
    std::vector<std::string> names;
    bool operator==(const GrantCollections&) const = default;
};
struct ResetPermissions {
    static constexpr std::string_view kName = "ResetPermissions";
    bool operator==(const ResetPermissions&) const = default;
};
struct LoadConfig {
    static constexpr std::string_view kName = "LoadConfig";
    bool operator==(const LoadConfig&) const = default;
};
struct SetConfig {
    static constexpr std::string_view kName = "SetConfig";
    std::string key;
    std::string value;
    // Sent by the Advanced form, which keeps the pair until it is taken.
    bool from_form = false;
    // from_form takes part in the defaulted equality, so the same key and value sent from the form
    // and from elsewhere are different commands.
    bool operator==(const SetConfig&) const = default;
};
struct LoadStatus {
    static constexpr std::string_view kName = "LoadStatus";
    bool operator==(const LoadStatus&) const = default;
};
struct LoadMetrics {
    static constexpr std::string_view kName = "LoadMetrics";
    bool operator==(const LoadMetrics&) const = default;
};
struct ExecuteTool {
    static constexpr std::string_view kName = "ExecuteTool";
    std::string tool;
    // The parameters travel as a single JSON value rather than as typed fields.
    Json params;
    // Sent by the environment-variable form, which keeps what was typed
    // until it is taken.
    bool from_form = false;
    bool operator==(const ExecuteTool&) const = default;
};
struct LoadWebhookConfigs {
    static constexpr std::string_view kName = "LoadWebhookConfigs";
    bool operator==(const LoadWebhookConfigs&) const = default;
};
struct AddWebhookConfig {
    static constexpr std::string_view kName = "AddWebhookConfig";
    Json config;
    bool operator==(const AddWebhookConfig&) const = default;
};
struct DeleteWebhookConfig {
    static constexpr std::string_view kName = "DeleteWebhookConfig";
    std::uint64_t index = 0;
    bool operator==(const DeleteWebhookConfig&) const = default;
};

}  // namespace cmd

// clang-format off
using WorkspaceCommands = CommandGroup<4,
    cmd::LoadMemory,
    cmd::SetMemory,
    cmd::DeleteMemory,
    cmd::LoadCollections,
    cmd::AddCollection,
    cmd::RemoveCollection,
    cmd::BrowseCollection,
    cmd::LoadCollectionSchema,
    cmd::LoadTools,
    cmd::LoadPermissions,
    cmd::SetToolPermission,
    cmd::ResetToolPermission,
    cmd::SetCollectionPermission,
    cmd::GrantCollections,
    cmd::ResetPermissions,
    cmd::LoadConfig,
    cmd::SetConfig,
    cmd::LoadStatus,
    cmd::LoadMetrics,
    cmd::ExecuteTool,
    cmd::LoadWebhookConfigs,
    cmd::AddWebhookConfig,
    cmd::DeleteWebhookConfig>;

namespace cmd {
// Only declared here, so it is meant for unevaluated use such as decltype: for any T in
// WorkspaceCommands its return type names WorkspaceCommands, and the requires clause removes it
// from overload resolution for every other type.
template <class T>
    requires WorkspaceCommands::contains<T>
WorkspaceCommands command_group(const T*);
// clang-format on
}  // namespace cmd

}  // namespace ordyn_gui::worker
