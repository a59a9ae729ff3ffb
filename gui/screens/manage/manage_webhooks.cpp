// The Manage window's Webhooks tab: outbound platform webhooks with their
// delivery health, and the inbound receivers that call a stored function.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/commands_automation.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/form_answers.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_format.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/manage/manage_webhooks.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// A flag given either as a boolean or as {"type": "bool", "value": …}.
bool enabled_flag(const Json& object) {
    // Goes one level down when "enabled" is an object and reads its "value". Only an actual
    // boolean false disables: a missing member, null, a string or a number all count as enabled.
    // So {"enabled": {"type": "bool", "value": false}} gives false, and {"enabled": "no"} gives
    // true.
    const Json* v = jr::member(object, "enabled");
    if (v && v->is_object()) v = jr::member(*v, "value");
    return !(v && v->is_boolean()) || v->get<bool>();
}

// Shared by the form rows and the card rows so that their items wrap onto further lines when the
// panel is narrower than they are.
constexpr kit::RowOptions kForm{.wrap = true};

// The only events the new-webhook combo offers; the form's starting value "trigger.fired" is one
// of them, and picking one copies its text into the form state's `event`.
constexpr std::array<const char*, 6> kWebhookEvents = {
    "agent.chat.done", "agent.tool.failed",        "agent.paused",
    "trigger.fired",   "customer.session.started", "customer.session.ended",
};

// Trims the buffer so that an all-blank optional field is sent as no value rather than as an empty
// string; otherwise the trimmed text is copied.
std::optional<std::string> optional_text(const std::string& buffer) {
    const std::string_view v = trim(buffer);
    return v.empty() ? std::nullopt : std::optional<std::string>(v);
}

}  // namespace

// One row per element of the answer's items, in order; when items_or_empty finds none, the result
// is an empty vector. Missing fields take fallbacks ("?" for id, event type and url, "(unnamed)"
// for name), and the counts fall back to zero.
std::vector<WebhookRow> parse_webhooks(const Json& answer) {
    std::vector<WebhookRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& item : *items) {
        WebhookRow row;
        row.id = jr::string_or(item, "id", "?");
        // The key is built from the id and the row's position; webhook_list turns it into the
        // prefix of every widget id on that row's card.
        row.key = keys.key(row.id, rows.size());
        row.name = row_string(item, "name", "(unnamed)");
        row.event_type = row_string(item, "event_type", "?", 80);
        row.url = row_string(item, "url", "?");
        // A webhook with no "enabled" member is treated as active, so it gets Test and Pause
        // rather than Resume.
        row.enabled = jr::bool_or(item, "enabled", true);
        row.deliveries = jr::count_or_zero(item, "delivery_count");
        row.failures = jr::count_or_zero(item, "failure_count");
        rows.push_back(std::move(row));
    }
    return rows;
}

// Same shape as parse_webhooks, but the id and name come from value_to_text, so a numeric or other
// non-string id still yields text.
std::vector<ReceiverRow> parse_receivers(const Json& answer) {
    std::vector<ReceiverRow> rows;
    const Json* items = items_or_empty(answer);
    if (!items) return rows;
    RowKeys keys;
    for (const Json& item : *items) {
        ReceiverRow row;
        row.id = value_to_text(jr::member(item, "id"));
        row.key = keys.key(row.id, rows.size());
        row.name = row_text(value_to_text(jr::member(item, "name")));
        // Built from `row.name` after row_text, so the public path shows the name as drawn; a
        // receiver named "gh" shows "url: /api/webhook/gh".
        row.detail =
            row_text(fmt::format("fn: {}  \u2022  header: {}  \u2022  url: /api/webhook/{}",
                                 value_to_text(jr::member(item, "function_label")),
                                 value_to_text(jr::member(item, "signature_header")), row.name));
        // enabled_flag accepts both the plain boolean and the {"type", "value"} object form of the
        // flag.
        row.enabled = enabled_flag(item);
        rows.push_back(std::move(row));
    }
    return rows;
}

// `failing` means failures/(deliveries + failures) >= 1/20. With 19 deliveries and 1 failure, 20
// >= 20 holds and the webhook is failing; with 20 deliveries and 1 failure, 20 >= 21 does not hold
// and it is degraded.
WebhookHealth webhook_health(std::uint64_t deliveries, std::uint64_t failures, bool enabled) {
    // A failure share of 5 % or more of all attempts counts as failing.
    const bool failing = 20 * failures >= deliveries + failures;
    // This branch has to come before `failing` is used: with no deliveries and no failures, 0 >= 0
    // would otherwise mark a new webhook as failing. A paused webhook with failures still takes
    // its tone from the failure share.
    if (failures == 0) {
        return {enabled ? "healthy" : "paused", kit::BadgeTone::Success};
    }
    const kit::BadgeTone tone = failing ? kit::BadgeTone::Error : kit::BadgeTone::Warning;
    if (!enabled) return {"paused", tone};
    return {failing ? "failing" : "degraded", tone};
}

namespace {

// Redrawn every frame from the WebhookFormState that app.tabs keeps. That object is made the first
// time get is called, so the typed text survives between frames.
void webhook_form(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::card({.id = "webhook_form"}, [&] {
        kit::text_wrapped("Register a URL to receive HMAC-signed POSTs on platform events.",
                          kit::text_scale::label, pal.text_muted);
        kit::space(2);
        {
            kit::Row row("webhook_form_row1", kForm);
            row.item([&] {
                manage_text_field("##webhook_form_name", "Webhook name", 120,
                                  app.tabs.get<WebhookFormState>().name);
            });
            row.item([&] {
                fit_next_item_width(180);
                // The combo's preview is the current event, and each option is highlighted when it
                // equals the stored one.
                if (kit::im::begin_combo("##webhook_form_event",
                                         app.tabs.get<WebhookFormState>().event.c_str())) {
                    for (const char* event : kWebhookEvents) {
                        if (kit::im::selectable(event,
                                                app.tabs.get<WebhookFormState>().event == event)) {
                            app.tabs.get<WebhookFormState>().event = event;
                        }
                        // Each option is recorded under a key derived from its text, such as
                        // "webhook_form_event_trigger.fired"; the closed combo is recorded under
                        // "webhook_form_event" with the current value.
                        kit::record_last_item(fmt::format("webhook_form_event_{}", event), event);
                    }
                    ImGui::EndCombo();
                }
                kit::record_last_item("webhook_form_event", app.tabs.get<WebhookFormState>().event);
            });
        }
        // The URL gets the whole remaining width on its own line instead of sharing a row with
        // other fields.
        manage_text_field("##webhook_form_url", "https://example.com/hooks/ordyn",
                          ImGui::GetContentRegionAvail().x, app.tabs.get<WebhookFormState>().url);
        {
            kit::Row row("webhook_form_row2", kForm);
            row.item([&] {
                // The Password flag masks the HMAC secret as it is typed.
                manage_text_field("##webhook_form_secret", "Shared secret (HMAC key)", 180,
                                  app.tabs.get<WebhookFormState>().secret,
                                  ImGuiInputTextFlags_Password);
            });
            row.item([&] {
                manage_text_field("##webhook_form_agent_id", "agent_id filter (optional)", 180,
                                  app.tabs.get<WebhookFormState>().agent_id);
            });
        }
        // The order here matches the `fields[0..2]` checks below, and required_fields_hint uses
        // the same array to show which fields are still blank.
        const kit::RequiredField fields[] = {
            {"name", blank(app.tabs.get<WebhookFormState>().name)},
            {"url", blank(app.tabs.get<WebhookFormState>().url)},
            {"secret", blank(app.tabs.get<WebhookFormState>().secret)}};
        // Register stays disabled while an earlier entry is `sending`, so a second click cannot
        // send the same form twice.
        const bool complete = !fields[0].missing && !fields[1].missing && !fields[2].missing &&
                              !app.tabs.get<WebhookFormState>().sending;
        const bool register_clicked = kit::button("Register webhook", kit::ButtonVariant::Primary,
                                                  kit::ButtonSize::Small, complete);
        kit::required_fields_hint(fields);
        // Name, url and secret are sent trimmed, and a blank agent_id goes as no value. `sending`
        // is set here and is not reset anywhere in this file, and the last refusal is cleared so
        // that a stale message does not stay under the new attempt.
        if (register_clicked && complete) {
            app.send(
                cmd::RegisterWebhook{std::string(trim(app.tabs.get<WebhookFormState>().name)),
                                     app.tabs.get<WebhookFormState>().event,
                                     std::string(trim(app.tabs.get<WebhookFormState>().url)),
                                     std::string(trim(app.tabs.get<WebhookFormState>().secret)),
                                     optional_text(app.tabs.get<WebhookFormState>().agent_id)});
            app.tabs.get<WebhookFormState>().sending = true;
            app.tabs.get<WebhookFormState>().refusal.reset();
        }
        refusal_line("webhook_form_refusal", app.tabs.get<WebhookFormState>().refusal);
    });
}

// read_rows takes the webhooks answer from the shared state and parses it with parse_webhooks into
// the form state's `rows`. No answer and an empty list both show "No webhooks".
void webhook_list(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    const auto& webhooks =
        read_rows(app.shared, app.tabs.get<WebhookFormState>().rows, &app::SharedState::webhooks,
                  [](const Json& answer) { return parse_webhooks(answer); });
    if (!webhooks || webhooks->empty()) {
        kit::text("No webhooks", kit::text_scale::label, pal.text_dim);
        kit::record_last_item("webhooks_none", "No webhooks");
        return;
    }
    for (const WebhookRow& w : *webhooks) {
        const WebhookHealth health = webhook_health(w.deliveries, w.failures, w.enabled);
        const std::string id = "webhook_" + w.key;
        // The buttons only set these flags while the card is drawn; the commands are sent after
        // the card closes, and at most one per row per frame, with Delete winning over Test and
        // Test over Pause/Resume.
        bool del = false, test = false, toggle = false;
        kit::card({.id = id, .hoverable = true}, [&] {
            kit::text_elided(w.name, ImGui::GetContentRegionAvail().x, kit::kDefaultTextSize,
                             pal.text, kit::FontFace::Bold);
            {
                kit::Row row(id + "_row", kForm);
                row.item([&] {
                    kit::badge({.text = health.text, .tone = health.tone});
                    kit::record_last_item(id + "_health", health.text);
                });
                // Scopes the three buttons' ImGui ids to this card, because every card has buttons
                // with the same labels. The matching PopID comes after row.end().
                ImGui::PushID(id.c_str());
                row.item_right([&] {
                    del = kit::button("Delete", kit::ButtonVariant::Destructive,
                                      kit::ButtonSize::Small);
                    kit::record_last_item(id + "_delete", "Delete");
                });
                row.item_right([&] {
                    // Test is disabled for a paused webhook, and the send below checks `w.enabled`
                    // again as well.
                    test = kit::button("Test", kit::ButtonVariant::Secondary,
                                       kit::ButtonSize::Small, w.enabled);
                    kit::record_last_item(id + "_test", "Test", w.enabled);
                });
                row.item_right([&] {
                    // The label follows the current state, and the UpdateWebhook sent below
                    // carries its opposite.
                    const char* label = w.enabled ? "Pause" : "Resume";
                    toggle =
                        kit::button(label, kit::ButtonVariant::Secondary, kit::ButtonSize::Small);
                    kit::record_last_item(id + "_toggle", label);
                });
                row.end();
                ImGui::PopID();
            }
            // The address on lines of its own: it is often longer than the
            // panel is wide.
            const std::string detail = fmt::format("{} \u2192 {}", w.event_type, w.url);
            kit::text_wrapped(detail, kit::text_scale::label, pal.text_muted);
            kit::record_last_item(id + "_detail", detail);
            // Shows the raw counts that webhook_health used for the badge.
            const std::string counts =
                fmt::format("deliveries: {} \u00b7 failures: {}", w.deliveries, w.failures);
            kit::text(counts, kit::text_scale::detail, pal.text_dim);
            kit::record_last_item(id + "_counts", counts);
        });
        if (del) {
            app.send(cmd::DeleteWebhook{w.id});
        } else if (test && w.enabled) {
            app.send(cmd::TestWebhook{w.id});
        } else if (toggle) {
            app.send(cmd::UpdateWebhook{w.id, !w.enabled});
        }
    }
}

// Follows the same pattern as webhook_form, with ReceiverFormState. A blank signature header is
// sent as no value, and the hint names the header used in that case.
void receiver_form(WindowState& app) {
    kit::card({.id = "webhook_receiver_form"}, [&] {
        {
            kit::Row row("webhook_receiver_form_row1", kForm);
            row.item([&] {
                manage_text_field("##receiver_form_name", "Receiver name (URL-safe)", 160,
                                  app.tabs.get<ReceiverFormState>().name);
            });
            row.item([&] {
                manage_text_field("##receiver_form_function_label",
                                  "function_label (existing stored function)", 220,
                                  app.tabs.get<ReceiverFormState>().function_label);
            });
        }
        {
            kit::Row row("webhook_receiver_form_row2", kForm);
            row.item([&] {
                manage_text_field("##receiver_form_secret", "Shared secret (HMAC key)", 180,
                                  app.tabs.get<ReceiverFormState>().secret,
                                  ImGuiInputTextFlags_Password);
            });
            row.item([&] {
                manage_text_field("##receiver_form_signature_header",
                                  "Signature header (optional \u2014 default X-Hub-Signature-256)",
                                  280, app.tabs.get<ReceiverFormState>().signature_header);
            });
        }
        const kit::RequiredField fields[] = {
            {"name", blank(app.tabs.get<ReceiverFormState>().name)},
            {"function_label", blank(app.tabs.get<ReceiverFormState>().function_label)},
            {"secret", blank(app.tabs.get<ReceiverFormState>().secret)}};
        // Name, function_label and secret must be non-blank and no entry may be in flight before
        // Register is enabled.
        const bool complete = !fields[0].missing && !fields[1].missing && !fields[2].missing &&
                              !app.tabs.get<ReceiverFormState>().sending;
        const bool register_clicked = kit::button("Register receiver", kit::ButtonVariant::Primary,
                                                  kit::ButtonSize::Small, complete);
        kit::required_fields_hint(fields);
        // Sends the trimmed values, marks the form as sending and clears the previous refusal.
        if (register_clicked && complete) {
            app.send(cmd::RegisterWebhookReceiver{
                std::string(trim(app.tabs.get<ReceiverFormState>().name)),
                std::string(trim(app.tabs.get<ReceiverFormState>().function_label)),
                std::string(trim(app.tabs.get<ReceiverFormState>().secret)),
                optional_text(app.tabs.get<ReceiverFormState>().signature_header)});
            app.tabs.get<ReceiverFormState>().sending = true;
            app.tabs.get<ReceiverFormState>().refusal.reset();
        }
        refusal_line("receiver_form_refusal", app.tabs.get<ReceiverFormState>().refusal);
    });
}

// Reads the receivers answer through read_rows and parse_receivers, just as webhook_list does, and
// shows "No inbound receivers" when there is no answer or no rows.
void receiver_list(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    const auto& receivers = read_rows(app.shared, app.tabs.get<ReceiverFormState>().rows,
                                      &app::SharedState::webhook_receivers,
                                      [](const Json& answer) { return parse_receivers(answer); });
    if (!receivers || receivers->empty()) {
        kit::text("No inbound receivers", kit::text_scale::label, pal.text_dim);
        kit::record_last_item("webhook_receivers_none", "No inbound receivers");
        return;
    }
    for (const ReceiverRow& r : *receivers) {
        const std::string id = "webhook_receiver_" + r.key;
        bool del = false;
        kit::card({.id = id}, [&] {
            kit::text_elided(r.name, ImGui::GetContentRegionAvail().x, kit::kDefaultTextSize,
                             pal.text, kit::FontFace::MonoBold);
            {
                kit::Row row(id + "_row", kForm);
                row.item([&] {
                    // The badge is green for enabled and a warning tone for disabled, recorded
                    // under the card's "_state" key.
                    const char* text = r.enabled ? "enabled" : "disabled";
                    kit::badge(
                        {.text = text,
                         .tone = r.enabled ? kit::BadgeTone::Success : kit::BadgeTone::Warning,
                         .small = true});
                    kit::record_last_item(id + "_state", text);
                });
                row.item_right([&] {
                    // Here the id scope wraps only the Delete button, the only widget on this card
                    // that needs a unique ImGui id.
                    ImGui::PushID(id.c_str());
                    del = kit::button("Delete", kit::ButtonVariant::Destructive,
                                      kit::ButtonSize::Small);
                    kit::record_last_item(id + "_delete", "Delete");
                    ImGui::PopID();
                });
            }
            kit::text_wrapped(r.detail, kit::text_scale::detail, pal.text_dim, kit::FontFace::Mono);
            kit::record_last_item(id + "_detail", r.detail);
        });
        kit::space(2);
        // The delete is sent after the card closes, using the id as the server gave it.
        if (del) app.send(cmd::DeleteWebhookReceiver{r.id});
    }
}

}  // namespace

// Lays the tab out from top to bottom: the outbound form and list, then a heading and explanation,
// then the inbound form and list.
void webhooks_tab(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    webhook_form(app);
    kit::space(8);
    webhook_list(app);
    kit::space(12);
    kit::text("Inbound webhook receivers", kit::kDefaultTextSize, pal.text, kit::FontFace::Bold);
    kit::text_wrapped(
        "Expose /api/webhook/{name} URLs that external services POST signed events to. Ordyn "
        "verifies HMAC-SHA256 and invokes a stored function with the body.",
        kit::text_scale::label, pal.text_muted);
    kit::space(4);
    receiver_form(app);
    kit::space(4);
    receiver_list(app);
}

}  // namespace ordyn_gui::screens
