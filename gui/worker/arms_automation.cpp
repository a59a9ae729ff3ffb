// Schedules, triggers, outbound webhooks and inbound receivers, and backend
// templates. The velk server has no endpoints of its own
// for them: each request is a named server tool, and every arm follows one
// pattern: call the tool, report success or failure, then (for changes)
// reload the family's list whatever the outcome.
//
// Schedules report failures in the log and as an error notice; the other
// families only in the log; enabling, disabling and deleting triggers,
// webhooks and receivers drop a failure, since the reload shows the truth.
// Webhook and receiver secrets travel only in the request parameters.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "client/endpoints/server_tools.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "worker/arm_report.hpp"
#include "worker/arms_automation.hpp"
#include "worker/worker.hpp"

namespace ordyn_gui::worker {

namespace {

using app::AppLogLevel;
using app::SharedState;
using client::Json;
using client::Result;
namespace json_read = ordyn_velk::json_read;
namespace tools = client::server_tools;
using tools::ServerToolCall;

const OnFailure kSilent{};
// Schedules also tell their failures in a Failure toast.
OnFailure schedule_failure(std::string_view label) {
    return {.log = std::string(label), .toast = std::string(label)};
}
// A create form's entry the server refused: logged, told in a toast, and the
// form keeps what was typed.
OnFailure refused(std::string_view label, ev::EntryForm form) {
    return {.log = std::string(label), .toast = std::string(label), .form = form};
}

}  // namespace

// Schedules.

void run_arm(Worker& w, cmd::LoadSchedules&) {
    load<ev::SchedulesLoaded>(w, tools::run(w.api(), tools::list_schedules()),
                              {.ends_loading = true, .log = "Schedules", .toast = "Schedules"});
}

void run_arm(Worker& w, cmd::CreateSchedule& c) {
    report(w,
           tools::run(w.api(), tools::create_schedule(c.name, c.cron_expression, c.function_label,
                                                      c.description, c.timezone)),
           refused("Create schedule", ev::EntryForm::Schedule),
           notice("Schedule created: " + c.name, ev::EntryForm::Schedule));
    reload<ev::SchedulesLoaded>(w, tools::run(w.api(), tools::list_schedules()));
}

void run_arm(Worker& w, cmd::UpdateSchedule& c) {
    report(w, tools::run(w.api(), tools::update_schedule(c.id, c.enabled)),
           schedule_failure("Update schedule"));
    reload<ev::SchedulesLoaded>(w, tools::run(w.api(), tools::list_schedules()));
}

void run_arm(Worker& w, cmd::DeleteSchedule& c) {
    report(w, tools::run(w.api(), tools::delete_schedule(c.id)),
           schedule_failure("Delete schedule"));
    reload<ev::SchedulesLoaded>(w, tools::run(w.api(), tools::list_schedules()));
}

// Triggers.

void run_arm(Worker& w, cmd::LoadTriggers&) {
    load<ev::TriggersLoaded>(w, tools::run(w.api(), tools::list_triggers()),
                             list_failure("Triggers"));
}

void run_arm(Worker& w, cmd::CreateTrigger& c) {
    report(w,
           tools::run(w.api(), tools::create_trigger(c.name, c.collection, c.event_type, c.agent_id,
                                                     c.prompt_template)),
           refused("Create trigger", ev::EntryForm::Trigger),
           notice("Trigger created: " + c.name, ev::EntryForm::Trigger));
    reload<ev::TriggersLoaded>(w, tools::run(w.api(), tools::list_triggers()));
}

void run_arm(Worker& w, cmd::UpdateTrigger& c) {
    report(w, tools::run(w.api(), tools::update_trigger(c.id, c.enabled)), kSilent);
    reload<ev::TriggersLoaded>(w, tools::run(w.api(), tools::list_triggers()));
}

void run_arm(Worker& w, cmd::DeleteTrigger& c) {
    report(w, tools::run(w.api(), tools::delete_trigger(c.id)), kSilent);
    reload<ev::TriggersLoaded>(w, tools::run(w.api(), tools::list_triggers()));
}

// Outbound webhooks.

void run_arm(Worker& w, cmd::LoadWebhooks&) {
    load<ev::WebhooksLoaded>(w, tools::run(w.api(), tools::list_webhooks()),
                             list_failure("Webhooks"));
}

void run_arm(Worker& w, cmd::RegisterWebhook& c) {
    report(w,
           tools::run(w.api(),
                      tools::register_webhook(c.name, c.event_type, c.url, c.secret, c.agent_id)),
           refused("Register webhook", ev::EntryForm::Webhook),
           notice("Webhook registered: " + c.name, ev::EntryForm::Webhook));
    reload<ev::WebhooksLoaded>(w, tools::run(w.api(), tools::list_webhooks()));
}

void run_arm(Worker& w, cmd::UpdateWebhook& c) {
    report(w, tools::run(w.api(), tools::update_webhook(c.id, c.enabled)), kSilent);
    reload<ev::WebhooksLoaded>(w, tools::run(w.api(), tools::list_webhooks()));
}

void run_arm(Worker& w, cmd::DeleteWebhook& c) {
    report(w, tools::run(w.api(), tools::delete_webhook(c.id)), kSilent);
    reload<ev::WebhooksLoaded>(w, tools::run(w.api(), tools::list_webhooks()));
}

void run_arm(Worker& w, cmd::TestWebhook& c) {
    report(
        w, tools::run(w.api(), tools::test_webhook(c.id)),
        {.log = "Test webhook", .toast = "Test webhook failed"}, [](SharedState& s, const Json& r) {
            // The status is the webhook's own answer to the test delivery:
            // anything but 2xx means the delivery failed (0: none given).
            const std::uint64_t status = json_read::count_or_zero(r, "status");
            if (status != 0 && (status < 200 || status > 299)) {
                app::push_ui_event(s, ev::Failure{fmt::format(
                                          "Test delivery failed \xE2\x80\x94 status {}", status)});
            } else {
                app::push_ui_event(
                    s, ev::Notice{fmt::format("Test fired \xE2\x80\x94 status {}", status)});
            }
        });
    // The test delivery counts on the webhook (deliveries, failures, last status).
    reload<ev::WebhooksLoaded>(w, tools::run(w.api(), tools::list_webhooks()));
}

// Backend templates.

void run_arm(Worker& w, cmd::LoadBackendTemplates& c) {
    load<ev::BackendTemplatesLoaded>(w,
                                     tools::run(w.api(), tools::list_backend_templates(c.category)),
                                     list_failure("Backend templates"));
}

void run_arm(Worker& w, cmd::LoadBackendTemplate& c) {
    load<ev::BackendTemplateLoaded>(w, tools::run(w.api(), tools::get_backend_template(c.name)),
                                    log_failure("Backend template"));
}

void run_arm(Worker& w, cmd::ApplyBackendTemplate& c) {
    std::string done = fmt::format("{} {}", c.name, c.dry_run ? "preview" : "applied");
    report(w, tools::run(w.api(), tools::apply_backend_template(c.name, c.prefix, c.dry_run)),
           log_failure("Apply template"), [&done](SharedState& s, Json reply) {
               // The Backends tab shows the preview or the result.
               app::push_ui_event(s, ev::BackendTemplateLoaded{std::move(reply)});
               app::push_ui_event(s, ev::Notice{std::move(done)});
           });
}

// Inbound webhook receivers.

void run_arm(Worker& w, cmd::LoadWebhookReceivers&) {
    load<ev::WebhookReceiversLoaded>(w, tools::run(w.api(), tools::list_webhook_receivers()),
                                     list_failure("Webhook receivers"));
}

void run_arm(Worker& w, cmd::RegisterWebhookReceiver& c) {
    report(w,
           tools::run(w.api(), tools::register_webhook_receiver(c.name, c.function_label, c.secret,
                                                                c.signature_header)),
           refused("Register webhook receiver", ev::EntryForm::Receiver),
           notice("Webhook receiver registered: " + c.name, ev::EntryForm::Receiver));
    reload<ev::WebhookReceiversLoaded>(w, tools::run(w.api(), tools::list_webhook_receivers()));
}

void run_arm(Worker& w, cmd::DeleteWebhookReceiver& c) {
    report(w, tools::run(w.api(), tools::delete_webhook_receiver(c.id)), kSilent);
    reload<ev::WebhookReceiversLoaded>(w, tools::run(w.api(), tools::list_webhook_receivers()));
}

}  // namespace ordyn_gui::worker
