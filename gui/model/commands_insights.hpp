/*
 * Declares the request types for the audit log, evals and their runs, deployment statistics,
 * per-customer memory, sessions and transcripts, and the orchestration tree, then gathers them
 * into one CommandGroup. Each struct holds a kName string, its request fields, and a defaulted
 * operator== that compares them in declaration order. Customer requests identify their data by
 * agent_id together with customer_id. The command_group declaration at the end maps these types to
 * InsightCommands at compile time.
 */
#pragma once
// Audit log, evals, deployment statistics, customers, orchestration: the commands the screens send
// to this group of worker arms.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/command_sink.hpp"

namespace ordyn_gui::worker {

using Json = nlohmann::json;

namespace cmd {

struct LoadAuditLog {
    static constexpr std::string_view kName = "LoadAuditLog";
    bool operator==(const LoadAuditLog&) const = default;
};
struct LoadAuditLogFiltered {
    static constexpr std::string_view kName = "LoadAuditLogFiltered";
    // All three filters are optional, so LoadAuditLogFiltered{} carries no filter at all and still
    // differs by type from LoadAuditLog.
    std::optional<std::string> target_type;
    std::optional<std::string> target_id;
    std::optional<std::string> action;
    bool operator==(const LoadAuditLogFiltered&) const = default;
};
struct LoadEvals {
    static constexpr std::string_view kName = "LoadEvals";
    bool operator==(const LoadEvals&) const = default;
};
struct CreateEval {
    static constexpr std::string_view kName = "CreateEval";
    std::string name;
    // The cases are one Json value, so equality compares the whole structure.
    Json cases;
    bool operator==(const CreateEval&) const = default;
};
struct DeleteEval {
    static constexpr std::string_view kName = "DeleteEval";
    std::string id;
    bool operator==(const DeleteEval&) const = default;
};
struct RunEval {
    static constexpr std::string_view kName = "RunEval";
    std::string eval_id;
    std::string agent_id;
    bool operator==(const RunEval&) const = default;
};
struct LoadEvalRuns {
    static constexpr std::string_view kName = "LoadEvalRuns";
    // Either filter may be left empty, and an empty filter compares unequal to an empty string.
    std::optional<std::string> eval_id;
    std::optional<std::string> agent_id;
    bool operator==(const LoadEvalRuns&) const = default;
};
struct LoadDeploymentStats {
    static constexpr std::string_view kName = "LoadDeploymentStats";
    bool operator==(const LoadDeploymentStats&) const = default;
};
struct LoadCustomerMemory {
    static constexpr std::string_view kName = "LoadCustomerMemory";
    std::string agent_id;
    std::string customer_id;
    bool operator==(const LoadCustomerMemory&) const = default;
};
struct SetCustomerMemory {
    static constexpr std::string_view kName = "SetCustomerMemory";
    std::string agent_id;
    std::string customer_id;
    std::string key;
    // The value is arbitrary Json under the string key, so an object, array or scalar can be
    // stored.
    Json value;
    bool operator==(const SetCustomerMemory&) const = default;
};
// Identifies one entry by agent, customer and key.
struct DeleteCustomerMemory {
    static constexpr std::string_view kName = "DeleteCustomerMemory";
    std::string agent_id;
    std::string customer_id;
    std::string key;
    bool operator==(const DeleteCustomerMemory&) const = default;
};
struct LoadCustomerSessions {
    static constexpr std::string_view kName = "LoadCustomerSessions";
    std::string agent_id;
    bool operator==(const LoadCustomerSessions&) const = default;
};
struct LoadCustomerTranscript {
    static constexpr std::string_view kName = "LoadCustomerTranscript";
    std::string agent_id;
    std::string customer_id;
    bool operator==(const LoadCustomerTranscript&) const = default;
};
struct ExportCustomerSession {
    static constexpr std::string_view kName = "ExportCustomerSession";
    std::string agent_id;
    std::string customer_id;
    std::string format;
    // Format and path are free strings; this type does not check either one.
    std::string path;
    bool operator==(const ExportCustomerSession&) const = default;
};
struct LoadOrchestrationTree {
    static constexpr std::string_view kName = "LoadOrchestrationTree";
    // The tree is requested from a parent chat id.
    std::string parent_chat_id;
    bool operator==(const LoadOrchestrationTree&) const = default;
};

}  // namespace cmd

// clang-format off
using InsightCommands = CommandGroup<7,
    cmd::LoadAuditLog,
    cmd::LoadAuditLogFiltered,
    cmd::LoadEvals,
    cmd::CreateEval,
    cmd::DeleteEval,
    cmd::RunEval,
    cmd::LoadEvalRuns,
    cmd::LoadDeploymentStats,
    cmd::LoadCustomerMemory,
    cmd::SetCustomerMemory,
    cmd::DeleteCustomerMemory,
    cmd::LoadCustomerSessions,
    cmd::LoadCustomerTranscript,
    cmd::ExportCustomerSession,
    cmd::LoadOrchestrationTree>;

namespace cmd {
// Declared without a body, so it is usable only in unevaluated contexts such as decltype. Lookup
// through a const T* argument finds it in cmd, and the requires clause admits only the types in
// InsightCommands.
template <class T>
    requires InsightCommands::contains<T>
InsightCommands command_group(const T*);
// clang-format on
}  // namespace cmd

}  // namespace ordyn_gui::worker
