// Workspace administration: memory, collections, tools and their direct
// execution, tool and collection permissions, the server configuration,
// status and metrics, and the agent event webhooks. Replies are handed on
// whole; the Manage window reads them.

#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "client/endpoints/management.hpp"
#include "client/percent_encode.hpp"
#include "model/state_helpers.hpp"
#include "worker/arms_workspace.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {
namespace {

using app::AppLogLevel;
using client::Result;
namespace endpoints = client::endpoints;

// A plain load: the reply becomes the event, a failure is an error log.
// Tab loads also give up the Manage window's loading flag on failure, since
// no list event will come to clear it.
enum class TabLoad { No, Yes };

template <class Event>
void finish_load(Worker& worker, Result<Json> reply, std::string_view failure_label,
                 TabLoad tab = TabLoad::No) {
    auto state = app::expect_lock(worker.shared());
    if (reply) {
        app::push_ui_event(*state, Event{std::move(*reply)});
        return;
    }
    app::push_log(*state, AppLogLevel::Error,
                  fmt::format("{}: {}", failure_label, reply.error().to_string()));
    if (tab == TabLoad::Yes) state->panel_loading = false;
}

// A change followed by the reload of its list. The change's reply is
// dropped; a failed reload says nothing.
template <class Event>
void finish_change(Worker& worker, const Result<Json>& change, std::string success_log,
                   std::string_view failure_label, Result<Json> (*reload)(Worker&)) {
    {
        auto state = app::expect_lock(worker.shared());
        if (change) {
            app::push_log(*state, AppLogLevel::Info, std::move(success_log));
        } else {
            app::push_log(*state, AppLogLevel::Error,
                          fmt::format("{}: {}", failure_label, change.error().to_string()));
        }
    }
    if (auto list = reload(worker)) {
        auto state = app::expect_lock(worker.shared());
        app::push_ui_event(*state, Event{std::move(*list)});
    }
}

Result<Json> reload_memory(Worker& worker) {
    return worker.api().get_memory();
}
Result<Json> reload_webhook_configs(Worker& worker) {
    return worker.api().list_webhook_configs();
}

// A change whose reply is the new list.
enum class NoticeFirst { No, Yes };

template <class Event>
void finish_list_change(Worker& worker, Result<Json> reply, std::string notice, NoticeFirst order,
                        std::string_view failure_label, std::string failure_text_prefix) {
    auto state = app::expect_lock(worker.shared());
    if (!reply) {
        const std::string error = reply.error().to_string();
        app::push_log(*state, AppLogLevel::Error, fmt::format("{}: {}", failure_label, error));
        app::push_ui_event(*state, ev::Failure{failure_text_prefix + error});
        return;
    }
    if (order == NoticeFirst::Yes) {
        app::push_ui_event(*state, ev::Notice{std::move(notice)});
        app::push_ui_event(*state, Event{std::move(*reply)});
    } else {
        app::push_ui_event(*state, Event{std::move(*reply)});
        app::push_ui_event(*state, ev::Notice{std::move(notice)});
    }
}

}  // namespace

// Plain loads.

void run_arm(Worker& worker, cmd::LoadMemory& /*command*/) {
    finish_load<ev::MemoryLoaded>(worker, worker.api().get_memory(), "Memory", TabLoad::Yes);
}

void run_arm(Worker& worker, cmd::LoadCollections& /*command*/) {
    finish_load<ev::CollectionsLoaded>(worker, endpoints::get_collections(worker.api()),
                                       "Collections", TabLoad::Yes);
}

void run_arm(Worker& worker, cmd::BrowseCollection& command) {
    finish_load<ev::CollectionBrowseLoaded>(
        worker,
        endpoints::browse_collection(worker.api(), command.collection, command.limit, command.skip),
        "Browse");
}

void run_arm(Worker& worker, cmd::LoadCollectionSchema& command) {
    finish_load<ev::CollectionSchemaLoaded>(
        worker, endpoints::get_collection_schema(worker.api(), command.collection), "Schema fetch");
}

void run_arm(Worker& worker, cmd::LoadTools& /*command*/) {
    finish_load<ev::ToolsLoaded>(worker, endpoints::list_tools(worker.api()), "Tools",
                                 TabLoad::Yes);
}

void run_arm(Worker& worker, cmd::LoadPermissions& /*command*/) {
    finish_load<ev::PermissionsLoaded>(worker, worker.api().get_permissions(), "Permissions",
                                       TabLoad::Yes);
}

void run_arm(Worker& worker, cmd::LoadConfig& /*command*/) {
    finish_load<ev::ConfigLoaded>(worker, worker.api().get_config(), "Config", TabLoad::Yes);
}

void run_arm(Worker& worker, cmd::LoadStatus& /*command*/) {
    finish_load<ev::StatusLoaded>(worker, worker.api().health(), "Status");
}

void run_arm(Worker& worker, cmd::LoadMetrics& /*command*/) {
    finish_load<ev::MetricsLoaded>(worker, worker.api().metrics(), "Metrics");
}

void run_arm(Worker& worker, cmd::LoadWebhookConfigs& /*command*/) {
    finish_load<ev::WebhookConfigsLoaded>(worker, worker.api().list_webhook_configs(), "Webhooks");
}

// Changes followed by a reload.

void run_arm(Worker& worker, cmd::SetMemory& command) {
    finish_change<ev::MemoryLoaded>(
        worker, endpoints::set_memory(worker.api(), command.key, command.value),
        fmt::format("Set memory: {}", command.key), "Set memory", reload_memory);
}

void run_arm(Worker& worker, cmd::DeleteMemory& command) {
    finish_change<ev::MemoryLoaded>(worker, endpoints::delete_memory(worker.api(), command.key),
                                    fmt::format("Deleted memory: {}", command.key), "Delete memory",
                                    reload_memory);
}

void run_arm(Worker& worker, cmd::AddWebhookConfig& command) {
    finish_change<ev::WebhookConfigsLoaded>(
        worker, endpoints::add_webhook_config(worker.api(), command.config), "Webhook added",
        "Add webhook", reload_webhook_configs);
}

void run_arm(Worker& worker, cmd::DeleteWebhookConfig& command) {
    finish_change<ev::WebhookConfigsLoaded>(
        worker, endpoints::delete_webhook_config(worker.api(), command.index),
        fmt::format("Webhook {} deleted", command.index), "Delete webhook", reload_webhook_configs);
}

// Changes whose reply is the new list.

void run_arm(Worker& worker, cmd::AddCollection& command) {
    finish_list_change<ev::CollectionsLoaded>(
        worker, endpoints::add_collection(worker.api(), command.name),
        fmt::format("Added collection: {}", command.name), NoticeFirst::Yes, "Add collection",
        fmt::format("Failed to add collection '{}': ", command.name));
}

void run_arm(Worker& worker, cmd::RemoveCollection& command) {
    finish_list_change<ev::CollectionsLoaded>(
        worker, endpoints::remove_collection(worker.api(), command.name),
        fmt::format("Removed collection: {}", command.name), NoticeFirst::Yes, "Remove collection",
        fmt::format("Failed to remove collection '{}': ", command.name));
}

void run_arm(Worker& worker, cmd::SetToolPermission& command) {
    finish_list_change<ev::PermissionsLoaded>(
        worker, endpoints::set_tool_permission(worker.api(), command.tool, command.level),
        fmt::format("Permission updated: {} → {}", command.tool, command.level), NoticeFirst::No,
        "Set permission", fmt::format("Failed to update permission for '{}': ", command.tool));
}

void run_arm(Worker& worker, cmd::ResetToolPermission& command) {
    finish_list_change<ev::PermissionsLoaded>(
        worker, endpoints::reset_tool_permission(worker.api(), command.tool),
        fmt::format("Permission reset to default: {}", command.tool), NoticeFirst::No,
        "Remove tool permission",
        fmt::format("Failed to reset permission for '{}': ", command.tool));
}

void run_arm(Worker& worker, cmd::SetCollectionPermission& command) {
    // All three rights are always sent, null for the ones not given, so the
    // server sees one whole statement of the collection's rights.
    auto right = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
    const Json body{{"read", right(command.read)},
                    {"write", right(command.write)},
                    {"delete", right(command.delete_)}};
    finish_list_change<ev::PermissionsLoaded>(
        worker,
        worker.api().put_json(
            "/permissions/collection/" + client::encode_path_segment(command.collection), body),
        fmt::format("Collection permission updated: {}", command.collection), NoticeFirst::No,
        "Set collection permission",
        fmt::format("Failed to update collection permission for '{}': ", command.collection));
}

void run_arm(Worker& worker, cmd::ResetPermissions& /*command*/) {
    finish_list_change<ev::PermissionsLoaded>(worker, endpoints::reset_permissions(worker.api()),
                                              "Permissions reset to defaults", NoticeFirst::No,
                                              "Reset permissions", "Failed to reset permissions: ");
}

// Configuration.

void run_arm(Worker& worker, cmd::SetConfig& command) {
    const std::string shown =
        admin::is_secret_config_key(command.key) ? std::string("(set)") : command.value;
    auto changed = worker.api().set_config(command.key, command.value);
    {
        auto state = app::expect_lock(worker.shared());
        if (changed) {
            app::push_log(*state, AppLogLevel::Info,
                          fmt::format("Config: {} = {}", command.key, shown));
        } else {
            app::push_log(*state, AppLogLevel::Error,
                          fmt::format("Config update: {}", changed.error().to_string()));
        }
    }
    if (auto config = worker.api().get_config()) {
        auto state = app::expect_lock(worker.shared());
        app::push_ui_event(*state, ev::ConfigLoaded{std::move(*config)});
    }
    if (auto providers = worker.api().list_providers()) {
        auto state = app::expect_lock(worker.shared());
        const bool any = !providers->empty();
        app::push_ui_event(*state, ev::ProvidersLoaded{std::move(*providers)});
        if (any && std::holds_alternative<app::screen::ProviderKeys>(state->screen)) {
            state->screen = app::screen::Agents{};
            app::push_log_str(*state, AppLogLevel::Info,
                              "Provider configured - continuing to agent picker.");
        }
    }
}

// Direct tool execution: the application core logs both outcomes.

void run_arm(Worker& worker, cmd::ExecuteTool& command) {
    app::expect_lock(worker.shared())->tool_running = true;
    auto result = endpoints::execute_tool(worker.api(), command.tool, command.params);
    auto state = app::expect_lock(worker.shared());
    state->tool_running = false;
    if (result) {
        app::push_ui_event(*state, ev::ToolExecuted{std::move(*result), command.tool});
    } else {
        app::push_ui_event(*state,
                           ev::ToolExecutionFailed{command.tool, result.error().to_string()});
    }
}

}  // namespace ordyn_gui::worker
