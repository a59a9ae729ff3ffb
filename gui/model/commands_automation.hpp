/*
 * Declares the request types for schedules, triggers, outgoing webhooks, webhook receivers and
 * backend templates, then gathers them into one CommandGroup. Every struct pairs a kName string
 * with the fields its request carries and a defaulted operator== over those fields. Load requests
 * mostly carry nothing, or an optional filter. Update requests carry an id plus the enabled flag.
 * The command_group declaration at the end maps each of these types to the group at compile time.
 */
#pragma once
// Schedules, triggers, webhooks, backend templates: the commands the screens send to this group of
// worker arms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/command_sink.hpp"

namespace ordyn_gui::worker {

using Json = nlohmann::json;

namespace cmd {

// Carries no data, so the defaulted equality makes any two instances equal, and only the type and
// kName tell this request apart.
struct LoadSchedules {
    static constexpr std::string_view kName = "LoadSchedules";
    bool operator==(const LoadSchedules&) const = default;
};
struct CreateSchedule {
    static constexpr std::string_view kName = "CreateSchedule";
    std::string name;
    std::string cron_expression;
    std::string function_label;
    // Description and timezone are optional, so a schedule can be built from name, cron expression
    // and function label alone; an empty optional compares unequal to an empty string.
    std::optional<std::string> description;
    std::optional<std::string> timezone;
    bool operator==(const CreateSchedule&) const = default;
};
// The only change carried is the enabled flag, which defaults to false, so an UpdateSchedule built
// with just an id carries enabled false.
struct UpdateSchedule {
    static constexpr std::string_view kName = "UpdateSchedule";
    std::string id;
    bool enabled = false;
    bool operator==(const UpdateSchedule&) const = default;
};
struct DeleteSchedule {
    static constexpr std::string_view kName = "DeleteSchedule";
    std::string id;
    bool operator==(const DeleteSchedule&) const = default;
};
struct LoadTriggers {
    static constexpr std::string_view kName = "LoadTriggers";
    bool operator==(const LoadTriggers&) const = default;
};
struct CreateTrigger {
    static constexpr std::string_view kName = "CreateTrigger";
    std::string name;
    std::string collection;
    std::string event_type;
    std::string agent_id;
    std::string prompt_template;
    bool operator==(const CreateTrigger&) const = default;
};
// Same shape as UpdateSchedule: an id plus enabled defaulting to false.
struct UpdateTrigger {
    static constexpr std::string_view kName = "UpdateTrigger";
    std::string id;
    bool enabled = false;
    bool operator==(const UpdateTrigger&) const = default;
};
struct DeleteTrigger {
    static constexpr std::string_view kName = "DeleteTrigger";
    std::string id;
    bool operator==(const DeleteTrigger&) const = default;
};
struct LoadWebhooks {
    static constexpr std::string_view kName = "LoadWebhooks";
    bool operator==(const LoadWebhooks&) const = default;
};
// The secret travels as a plain std::string inside the command and takes part in equality like
// every other field.
struct RegisterWebhook {
    static constexpr std::string_view kName = "RegisterWebhook";
    std::string name;
    std::string event_type;
    std::string url;
    std::string secret;
    // Optional, so a webhook can be registered with no agent attached; std::nullopt and an empty
    // string compare as different values.
    std::optional<std::string> agent_id;
    bool operator==(const RegisterWebhook&) const = default;
};
// Carries only the enabled flag, defaulting to false, like the other update requests in this
// group.
struct UpdateWebhook {
    static constexpr std::string_view kName = "UpdateWebhook";
    std::string id;
    bool enabled = false;
    bool operator==(const UpdateWebhook&) const = default;
};
struct DeleteWebhook {
    static constexpr std::string_view kName = "DeleteWebhook";
    std::string id;
    bool operator==(const DeleteWebhook&) const = default;
};
struct TestWebhook {
    static constexpr std::string_view kName = "TestWebhook";
    std::string id;
    bool operator==(const TestWebhook&) const = default;
};
struct LoadBackendTemplates {
    static constexpr std::string_view kName = "LoadBackendTemplates";
    // An empty optional and a set category are distinct values, so LoadBackendTemplates{} differs
    // from one filtered to any category, including an empty string.
    std::optional<std::string> category;
    bool operator==(const LoadBackendTemplates&) const = default;
};
struct LoadBackendTemplate {
    static constexpr std::string_view kName = "LoadBackendTemplate";
    std::string name;
    bool operator==(const LoadBackendTemplate&) const = default;
};
struct ApplyBackendTemplate {
    static constexpr std::string_view kName = "ApplyBackendTemplate";
    std::string name;
    std::string prefix;
    // Defaults to false, so an ApplyBackendTemplate built with only name and prefix carries
    // dry_run false.
    bool dry_run = false;
    bool operator==(const ApplyBackendTemplate&) const = default;
};
struct LoadWebhookReceivers {
    static constexpr std::string_view kName = "LoadWebhookReceivers";
    bool operator==(const LoadWebhookReceivers&) const = default;
};
struct RegisterWebhookReceiver {
    static constexpr std::string_view kName = "RegisterWebhookReceiver";
    std::string name;
    std::string function_label;
    std::string secret;
    // The header name is optional, so a receiver can be registered from name, function label and
    // secret alone.
    std::optional<std::string> signature_header;
    bool operator==(const RegisterWebhookReceiver&) const = default;
};
struct DeleteWebhookReceiver {
    static constexpr std::string_view kName = "DeleteWebhookReceiver";
    std::string id;
    bool operator==(const DeleteWebhookReceiver&) const = default;
};

}  // namespace cmd

// clang-format off
using AutomationCommands = CommandGroup<6,
    cmd::LoadSchedules,
    cmd::CreateSchedule,
    cmd::UpdateSchedule,
    cmd::DeleteSchedule,
    cmd::LoadTriggers,
    cmd::CreateTrigger,
    cmd::UpdateTrigger,
    cmd::DeleteTrigger,
    cmd::LoadWebhooks,
    cmd::RegisterWebhook,
    cmd::UpdateWebhook,
    cmd::DeleteWebhook,
    cmd::TestWebhook,
    cmd::LoadBackendTemplates,
    cmd::LoadBackendTemplate,
    cmd::ApplyBackendTemplate,
    cmd::LoadWebhookReceivers,
    cmd::RegisterWebhookReceiver,
    cmd::DeleteWebhookReceiver>;

namespace cmd {
// Declared without a body, so it is usable only in unevaluated contexts such as decltype. Lookup
// through a const T* argument finds it in cmd, and the requires clause admits only types listed in
// AutomationCommands.
template <class T>
    requires AutomationCommands::contains<T>
AutomationCommands command_group(const T*);
// clang-format on
}  // namespace cmd

}  // namespace ordyn_gui::worker
