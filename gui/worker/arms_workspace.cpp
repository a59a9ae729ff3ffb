// Workspace administration: memory, collections, tools and their direct
// execution, tool and collection permissions, the server configuration,
// status and metrics, and the agent event webhooks. Replies are handed on
// whole; the Manage window reads them.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "client/endpoints/management.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/config_keys.hpp"
#include "ordyn_velk/json_read.hpp"
#include "worker/arm_report.hpp"
#include "worker/arms_workspace.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {
namespace {

using app::AppLogLevel;
using client::Result;
namespace endpoints = client::endpoints;

// A change whose reply is the new list: the list's event and a notice, in
// the order the change's tab expects.
enum class NoticeFirst { No, Yes };

// Builds the success handler for a change whose reply is the new list: a callable taking the
// shared state and that list, pushing `Event{list}` and an `ev::Notice` carrying `accepted`.
// `order` only decides which of the two comes first. With NoticeFirst::Yes the collections tab
// gets the Notice, then CollectionsLoaded. With NoticeFirst::No the permissions tab gets
// PermissionsLoaded, then the Notice.
template <class Event>
auto list_and_notice(std::string notice, NoticeFirst order,
                     std::optional<ev::EntryForm> accepted = std::nullopt) {
    return
        [notice = std::move(notice), order, accepted](app::SharedState& state, Json list) mutable {
            // Exactly one of the two order checks is true, so the notice is pushed once, either
            // before or after the list event.
            if (order == NoticeFirst::Yes)
                app::push_ui_event(state, ev::Notice{std::move(notice), accepted});
            app::push_ui_event(state, Event{std::move(list)});
            if (order == NoticeFirst::No)
                app::push_ui_event(state, ev::Notice{std::move(notice), accepted});
        };
}

}  // namespace

// Plain loads.

void run_arm(Worker& worker, cmd::LoadMemory& /*command*/) {
    // Plain loads differ only in the event and the failure handler. The list tabs pass
    // list_failure with the tab's name, while browse, schema, status, metrics and webhooks pass
    // log_failure.
    load<ev::MemoryLoaded>(worker, worker.api().get_memory(), list_failure("Memory"));
}

void run_arm(Worker& worker, cmd::LoadCollections& /*command*/) {
    load<ev::CollectionsLoaded>(worker, endpoints::get_collections(worker.api()),
                                list_failure("Collections"));
}

void run_arm(Worker& worker, cmd::BrowseCollection& command) {
    // The limit and skip of the command go to the server unchanged, so paging is driven entirely
    // by the command's values.
    load<ev::CollectionBrowseLoaded>(
        worker,
        endpoints::browse_collection(worker.api(), command.collection, command.limit, command.skip),
        log_failure("Browse"));
}

void run_arm(Worker& worker, cmd::LoadCollectionSchema& command) {
    load<ev::CollectionSchemaLoaded>(
        worker, endpoints::get_collection_schema(worker.api(), command.collection),
        log_failure("Schema fetch"));
}

void run_arm(Worker& worker, cmd::LoadTools& /*command*/) {
    load<ev::ToolsLoaded>(worker, endpoints::list_tools(worker.api()), list_failure("Tools"));
}

void run_arm(Worker& worker, cmd::LoadPermissions& /*command*/) {
    load<ev::PermissionsLoaded>(worker, worker.api().get_permissions(),
                                list_failure("Permissions"));
}

void run_arm(Worker& worker, cmd::LoadConfig& /*command*/) {
    load<ev::ConfigLoaded>(worker, worker.api().get_config(), list_failure("Config"));
}

void run_arm(Worker& worker, cmd::LoadStatus& /*command*/) {
    // The status tab is filled from the health endpoint's reply.
    load<ev::StatusLoaded>(worker, worker.api().health(), log_failure("Status"));
}

void run_arm(Worker& worker, cmd::LoadMetrics& /*command*/) {
    load<ev::MetricsLoaded>(worker, worker.api().metrics(), log_failure("Metrics"));
}

void run_arm(Worker& worker, cmd::LoadWebhookConfigs& /*command*/) {
    load<ev::WebhookConfigsLoaded>(worker, worker.api().list_webhook_configs(),
                                   log_failure("Webhooks"));
}

// Changes followed by a reload.

void run_arm(Worker& worker, cmd::SetMemory& command) {
    // The outcome of report is not checked, so the memory list below is reloaded after a refusal
    // too. The tab therefore shows what the server now holds, not what was typed.
    report(worker, endpoints::set_memory(worker.api(), command.key, command.value),
           refused_form("Set memory", fmt::format("Set memory '{}' failed", command.key),
                        ev::EntryForm::Memory),
           accepted_log(fmt::format("Set memory: {}", command.key), ev::EntryForm::Memory));
    reload<ev::MemoryLoaded>(worker, worker.api().get_memory());
}

void run_arm(Worker& worker, cmd::DeleteMemory& command) {
    report(worker, endpoints::delete_memory(worker.api(), command.key),
           log_failure("Delete memory"), info_log(fmt::format("Deleted memory: {}", command.key)));
    reload<ev::MemoryLoaded>(worker, worker.api().get_memory());
}

void run_arm(Worker& worker, cmd::AddWebhookConfig& command) {
    report(worker, endpoints::add_webhook_config(worker.api(), command.config),
           refused_form("Add webhook", "Add webhook failed", ev::EntryForm::AgentEventWebhook),
           accepted_log("Webhook added", ev::EntryForm::AgentEventWebhook));
    reload<ev::WebhookConfigsLoaded>(worker, worker.api().list_webhook_configs());
}

void run_arm(Worker& worker, cmd::DeleteWebhookConfig& command) {
    // Webhooks are deleted by their position in the list. The reload that follows refreshes the
    // positions the tab shows, so a later delete uses current indices.
    report(worker, endpoints::delete_webhook_config(worker.api(), command.index),
           log_failure("Delete webhook"),
           info_log(fmt::format("Webhook {} deleted", command.index)));
    reload<ev::WebhookConfigsLoaded>(worker, worker.api().list_webhook_configs());
}

// Changes whose reply is the new list.

void run_arm(Worker& worker, cmd::AddCollection& command) {
    // The server's reply to the change is itself the new collection list, so it goes straight into
    // CollectionsLoaded and no second request is made.
    report(
        worker, endpoints::add_collection(worker.api(), command.name),
        refused_form("Add collection", fmt::format("Failed to add collection '{}'", command.name),
                     ev::EntryForm::Collection),
        list_and_notice<ev::CollectionsLoaded>(fmt::format("Added collection: {}", command.name),
                                               NoticeFirst::Yes, ev::EntryForm::Collection));
}

void run_arm(Worker& worker, cmd::RemoveCollection& command) {
    // No .form is given, so a refused removal is only logged and toasted and does not point at any
    // entry form.
    report(worker, endpoints::remove_collection(worker.api(), command.name),
           {.log = "Remove collection",
            .toast = fmt::format("Failed to remove collection '{}'", command.name)},
           list_and_notice<ev::CollectionsLoaded>(
               fmt::format("Removed collection: {}", command.name), NoticeFirst::Yes));
}

void run_arm(Worker& worker, cmd::SetToolPermission& command) {
    // The notice follows the refreshed list (NoticeFirst::No); for tool T set to level L it reads
    // "Permission updated: T → L".
    report(worker, endpoints::set_tool_permission(worker.api(), command.tool, command.level),
           {.log = "Set permission",
            .toast = fmt::format("Failed to update permission for '{}'", command.tool)},
           list_and_notice<ev::PermissionsLoaded>(
               fmt::format("Permission updated: {} → {}", command.tool, command.level),
               NoticeFirst::No));
}

void run_arm(Worker& worker, cmd::ResetToolPermission& command) {
    report(worker, endpoints::reset_tool_permission(worker.api(), command.tool),
           {.log = "Remove tool permission",
            .toast = fmt::format("Failed to reset permission for '{}'", command.tool)},
           list_and_notice<ev::PermissionsLoaded>(
               fmt::format("Permission reset to default: {}", command.tool), NoticeFirst::No));
}

void run_arm(Worker& worker, cmd::SetCollectionPermission& command) {
    // The same optional form goes to both the refusal and the success notice. A change that did
    // not come from the override form therefore leaves that form untouched either way.
    const auto form = command.from_form
                          ? std::optional<ev::EntryForm>(ev::EntryForm::CollectionOverride)
                          : std::nullopt;
    report(worker,
           endpoints::set_collection_permission(worker.api(), command.collection, command.read,
                                                command.write, command.delete_),
           {.log = "Set collection permission",
            .toast =
                fmt::format("Failed to update collection permission for '{}'", command.collection),
            .form = form},
           list_and_notice<ev::PermissionsLoaded>(
               fmt::format("Collection permission updated: {}", command.collection),
               NoticeFirst::No, form));
}

void run_arm(Worker& worker, cmd::GrantCollections& command) {
    // Each collection in turn; the first refusal ends the grant, and the
    // dialog that asked for it says why.
    std::string granted;
    for (const std::string& name : command.names) {
        auto reply =
            endpoints::set_collection_permission(worker.api(), name, "allow", "allow", "confirm");
        // On the first refusal the arm returns without a summary notice. Collections granted
        // earlier in the loop keep their new permission.
        if (!report(worker, std::move(reply),
                    refused_form("Grant collection access",
                                 fmt::format("Granting access to '{}' failed", name),
                                 ev::EntryForm::CollectionGrant))) {
            return;
        }
        // The names are joined with ", ", so granting "a" then "b" builds "a, b".
        if (!granted.empty()) granted += ", ";
        granted += name;
    }
    // An empty name list skips the loop and still reports success, with the notice "Collection
    // access granted: " and nothing after it.
    report_success(worker, std::nullopt,
                   {ev::Notice{fmt::format("Collection access granted: {}", granted),
                               ev::EntryForm::CollectionGrant}});
}

void run_arm(Worker& worker, cmd::ResetPermissions& /*command*/) {
    report(
        worker, endpoints::reset_permissions(worker.api()),
        {.log = "Reset permissions", .toast = "Failed to reset permissions"},
        list_and_notice<ev::PermissionsLoaded>("Permissions reset to defaults", NoticeFirst::No));
}

// Configuration.

void run_arm(Worker& worker, cmd::SetConfig& command) {
    // For a key the config helper marks secret, the log text shows "(set)" instead of the value.
    // The real value still goes to set_config.
    const std::string shown = ordyn_velk::config_keys::is_secret_config_key(command.key)
                                  ? std::string("(set)")
                                  : command.value;
    const std::string taken = fmt::format("Config: {} = {}", command.key, shown);
    // Only a change typed into the config form uses the form-aware handlers; other sets just log
    // the failure or the taken value.
    if (command.from_form) {
        report(worker, worker.api().set_config(command.key, command.value),
               refused_form("Config update", fmt::format("Set config '{}' failed", command.key),
                            ev::EntryForm::ConfigEntry),
               accepted_log(taken, ev::EntryForm::ConfigEntry));
    } else {
        report(worker, worker.api().set_config(command.key, command.value),
               log_failure("Config update"), info_log(taken));
    }
    // The config is reloaded whether the set succeeded or not, since report's outcome is not
    // checked.
    reload<ev::ConfigLoaded>(worker, worker.api().get_config());
    // Providers are listed again after every config set. When the listing fails, nothing is pushed
    // and the screen is left as it is.
    if (auto providers = worker.api().list_providers()) {
        // One lock covers the provider event and the screen change, so the UI sees both together.
        auto state = app::expect_lock(worker.shared());
        const bool any = !providers->empty();
        app::push_ui_event(*state, ev::ProvidersLoaded{std::move(*providers)});
        // The app only leaves the ProviderKeys screen for the agent picker when at least one
        // provider is listed; an empty list keeps the user there.
        if (any && std::holds_alternative<app::screen::ProviderKeys>(state->screen)) {
            state->screen = app::screen::Agents{};
            app::push_log_str(*state, AppLogLevel::Info,
                              "Provider configured - continuing to agent picker.");
        }
    }
}

// Direct tool execution: the application core logs both outcomes.

void run_arm(Worker& worker, cmd::ExecuteTool& command) {
    // This lock lasts only for this statement, so the request below runs without holding the
    // shared state. Taking it again later depends on that.
    app::expect_lock(worker.shared())->tool_running = true;
    auto result = endpoints::execute_tool(worker.api(), command.tool, command.params);
    auto state = app::expect_lock(worker.shared());
    // The running flag is cleared before either outcome is reported, so it never stays set after a
    // failure.
    state->tool_running = false;
    if (result) {
        app::push_ui_event(*state, ev::ToolExecuted{std::move(*result), command.tool});
        // Only a form-started run reports the EnvVar form as accepted.
        if (command.from_form) app::push_ui_event(*state, ev::FormAccepted{ev::EntryForm::EnvVar});
    } else if (command.from_form) {
        // The form says the refusal; the value typed stays in it.
        report_failure(
            *state,
            refused_form(fmt::format("Tool '{}' failed", command.tool),
                         fmt::format("Set variable '{}' failed",
                                     ordyn_velk::json_read::string_or(command.params, "name", "")),
                         ev::EntryForm::EnvVar),
            result.error());
    } else {
        // A failure of a run not started from a form becomes ToolExecutionFailed, carrying the
        // tool name and the error's text.
        app::push_ui_event(*state,
                           ev::ToolExecutionFailed{command.tool, result.error().to_string()});
    }
}

}  // namespace ordyn_gui::worker
