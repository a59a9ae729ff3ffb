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
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage.hpp"
#include "screens/manage_format.hpp"
#include "screens/manage_insights.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// Form rows wrap so fields move to a new line when the window is narrower than the row.
constexpr kit::RowOptions kForm{.wrap = true};

// The only events the combo offers; picking one writes its text into webhook_form_event.
constexpr std::array<const char*, 6> kWebhookEvents = {
    "agent.chat.done", "agent.tool.failed",        "agent.paused",
    "trigger.fired",   "customer.session.started", "customer.session.ended",
};

// Trims the buffer and turns a blank result into nullopt, so an optional field left empty is not
// sent, e.g. "  " gives nullopt and " a1 " gives "a1".
std::optional<std::string> optional_text(const std::string& buffer) {
    const std::string_view v = trim(buffer);
    return v.empty() ? std::nullopt : std::optional<std::string>(v);
}

// Null when obj is not an object or lacks key; callers test the pointer before reading it.
const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::string string_or(const Json& obj, const char* key, std::string_view fallback) {
    const Json* v = member(obj, key);
    return v && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

// Accepts unsigned or non-negative signed integers; a negative count such as -3, a float or a
// missing member reads as 0.
std::uint64_t count_or_zero(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (v && v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v && v->is_number_integer() && v->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    }
    return 0;
}

// The items array of a list answer, when it has entries.
const Json* items_of(const std::optional<Json>& cache) {
    // Returns null for no cache, no "items", a non-array or an empty array, so each caller shows
    // one empty message for all of these cases.
    if (!cache) return nullptr;
    const Json* items = member(*cache, "items");
    return items && items->is_array() && !items->empty() ? items : nullptr;
}

}  // namespace

WebhookHealth webhook_health(std::uint64_t deliveries, std::uint64_t failures, bool enabled) {
    // A failure share of 5 % or more of all attempts counts as failing.
    const bool failing = 20 * failures >= deliveries + failures;
    // This check must come first: with no attempts at all, failing is true (0 >= 0), yet zero
    // failures should still read healthy or paused.
    if (failures == 0) {
        return {enabled ? "healthy" : "paused", kit::BadgeTone::Success};
    }
    // The integer test above is a 5 % threshold without division, e.g. 19 deliveries and 1 failure
    // give 20 >= 20 and so failing, while 20 deliveries and 1 failure give 20 >= 21 and so
    // degraded.
    const kit::BadgeTone tone = failing ? kit::BadgeTone::Error : kit::BadgeTone::Warning;
    // A paused webhook that has failures keeps the error or warning tone, so its history stays
    // visible.
    if (!enabled) return {"paused", tone};
    return {failing ? "failing" : "degraded", tone};
}

namespace {

void webhook_form(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    kit::card({.id = "webhook_form"}, [&] {
        kit::text_wrapped("Register a URL to receive HMAC-signed POSTs on platform events.", 11,
                          pal.text_muted);
        kit::space(2);
        {
            kit::Row row("webhook_form_row1", kForm);
            row.item([&] {
                manage_text_field("##webhook_form_name", "Webhook name", 120, app.webhook_form_name);
            });
            row.item([&] {
                ImGui::SetNextItemWidth(180);
                // The combo preview shows the current event; EndCombo is called only when
                // BeginCombo returned true.
                if (ImGui::BeginCombo("##webhook_form_event", app.webhook_form_event.c_str())) {
                    for (const char* event : kWebhookEvents) {
                        if (ImGui::Selectable(event, app.webhook_form_event == event)) {
                            app.webhook_form_event = event;
                        }
                        // Each option is recorded under its own id built from the event name.
                        kit::record_last_item(fmt::format("webhook_form_event_{}", event), event);
                    }
                    ImGui::EndCombo();
                }
                kit::record_last_item("webhook_form_event", app.webhook_form_event);
            });
        }
        // The URL field takes the full remaining width of the card rather than a fixed one.
        manage_text_field("##webhook_form_url", "https://example.com/hooks/ordyn",
                   ImGui::GetContentRegionAvail().x, app.webhook_form_url);
        {
            kit::Row row("webhook_form_row2", kForm);
            row.item([&] {
                manage_text_field("##webhook_form_secret", "Shared secret (HMAC key)", 180,
                           app.webhook_form_secret, ImGuiInputTextFlags_Password);
            });
            row.item([&] {
                manage_text_field("##webhook_form_agent_id", "agent_id filter (optional)", 180,
                           app.webhook_form_agent_id);
            });
        }
        // The three fields the register button needs; a field is missing when blank reports its
        // buffer blank, and the hint lists the missing ones.
        const kit::RequiredField fields[] = {{"name", blank(app.webhook_form_name)},
                                             {"url", blank(app.webhook_form_url)},
                                             {"secret", blank(app.webhook_form_secret)}};
        const bool complete = !fields[0].missing && !fields[1].missing && !fields[2].missing;
        const bool register_clicked = kit::button("Register webhook", kit::ButtonVariant::Primary,
                                                  kit::ButtonSize::Small, complete);
        kit::required_fields_hint(fields);
        // Completeness is checked again here, not only through the button's enabled flag.
        if (register_clicked && complete) {
            // Name, URL and secret are sent trimmed and the event as chosen; an empty agent_id
            // filter becomes nullopt.
            app.send(cmd::RegisterWebhook{
                std::string(trim(app.webhook_form_name)), app.webhook_form_event,
                std::string(trim(app.webhook_form_url)), std::string(trim(app.webhook_form_secret)),
                optional_text(app.webhook_form_agent_id)});
            // The text buffers are cleared after sending, but the chosen event is kept for the
            // next registration.
            app.webhook_form_name.clear();
            app.webhook_form_url.clear();
            app.webhook_form_secret.clear();
            app.webhook_form_agent_id.clear();
        }
    });
}

void webhook_list(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    // Copied under the lock, which is released at the end of the block before any drawing.
    std::optional<Json> cache;
    {
        auto s = app::expect_lock(app.shared);
        cache = s->webhooks;
    }
    const Json* items = items_of(cache);
    if (!items) {
        kit::text("No webhooks", 11, pal.text_dim);
        kit::record_last_item("webhooks_none", "No webhooks");
        return;
    }
    for (const Json& item : *items) {
        const std::string wid = string_or(item, "id", "?");
        const std::string name = string_or(item, "name", "(unnamed)");
        const std::string detail = fmt::format("{} \u2192 {}", string_or(item, "event_type", "?"),
                                               string_or(item, "url", "?"));
        const Json* enabled_v = member(item, "enabled");
        // A missing or non-boolean "enabled" counts as enabled.
        const bool enabled = !(enabled_v && enabled_v->is_boolean()) || enabled_v->get<bool>();
        const std::uint64_t deliveries = count_or_zero(item, "delivery_count");
        const std::uint64_t failures = count_or_zero(item, "failure_count");
        const WebhookHealth health = webhook_health(deliveries, failures, enabled);
        // The card id, built from the webhook id, prefixes every recorded item id inside the card.
        const std::string id = "webhook_" + wid;
        // The button results are set inside the card's lambdas and acted on only after the card
        // has been drawn.
        bool del = false, test = false, toggle = false;
        kit::card({.id = id, .hoverable = true}, [&] {
            {
                kit::Row row(id + "_row", kForm);
                row.item(
                    [&] { kit::text(name, kit::kDefaultTextSize, pal.text, kit::FontFace::Bold); });
                row.item([&] {
                    kit::badge({.text = health.text, .tone = health.tone});
                    kit::record_last_item(id + "_health", health.text);
                });
                row.item([&] { kit::text(detail, 11, pal.text_muted); });
                // All cards have Delete, Test and Pause/Resume buttons with the same labels, so
                // the card id is pushed before them and popped after row.end().
                ImGui::PushID(id.c_str());
                row.item_right([&] {
                    del = kit::button("Delete", kit::ButtonVariant::Destructive,
                                      kit::ButtonSize::Small);
                    kit::record_last_item(id + "_delete", "Delete");
                });
                row.item_right([&] {
                    // Test is disabled for a paused webhook.
                    test = kit::button("Test", kit::ButtonVariant::Secondary,
                                       kit::ButtonSize::Small, enabled);
                    kit::record_last_item(id + "_test", "Test", enabled);
                });
                row.item_right([&] {
                    const char* label = enabled ? "Pause" : "Resume";
                    toggle =
                        kit::button(label, kit::ButtonVariant::Secondary, kit::ButtonSize::Small);
                    kit::record_last_item(id + "_toggle", label);
                });
                row.end();
                ImGui::PopID();
            }
            const std::string counts =
                fmt::format("deliveries: {} \u00b7 failures: {}", deliveries, failures);
            kit::text(counts, 9, pal.text_dim);
            kit::record_last_item(id + "_counts", counts);
        });
        // At most one command per card per frame: Delete wins over Test, and Test is sent only
        // when the webhook is enabled.
        if (del) {
            app.send(cmd::DeleteWebhook{wid});
        } else if (test && enabled) {
            app.send(cmd::TestWebhook{wid});
        } else if (toggle) {
            // Sends the opposite of the current state, so Pause disables and Resume enables.
            app.send(cmd::UpdateWebhook{wid, !enabled});
        }
    }
}

void receiver_form(WindowState& app) {
    kit::card({.id = "webhook_receiver_form"}, [&] {
        {
            kit::Row row("webhook_receiver_form_row1", kForm);
            row.item([&] {
                manage_text_field("##receiver_form_name", "Receiver name (URL-safe)", 160,
                           app.receiver_form_name);
            });
            row.item([&] {
                manage_text_field("##receiver_form_function_label",
                           "function_label (existing stored function)", 220,
                           app.receiver_form_function_label);
            });
        }
        {
            kit::Row row("webhook_receiver_form_row2", kForm);
            row.item([&] {
                manage_text_field("##receiver_form_secret", "Shared secret (HMAC key)", 180,
                           app.receiver_form_secret, ImGuiInputTextFlags_Password);
            });
            row.item([&] {
                manage_text_field("##receiver_form_signature_header",
                           "Signature header (optional \u2014 default X-Hub-Signature-256)", 280,
                           app.receiver_form_signature_header);
            });
        }
        // Name, function label and secret are required; the signature header is optional.
        const kit::RequiredField fields[] = {
            {"name", blank(app.receiver_form_name)},
            {"function_label", blank(app.receiver_form_function_label)},
            {"secret", blank(app.receiver_form_secret)}};
        const bool complete = !fields[0].missing && !fields[1].missing && !fields[2].missing;
        const bool register_clicked = kit::button("Register receiver", kit::ButtonVariant::Primary,
                                                  kit::ButtonSize::Small, complete);
        kit::required_fields_hint(fields);
        if (register_clicked && complete) {
            // The three required values are sent trimmed; a blank signature header becomes
            // nullopt.
            app.send(
                cmd::RegisterWebhookReceiver{std::string(trim(app.receiver_form_name)),
                                             std::string(trim(app.receiver_form_function_label)),
                                             std::string(trim(app.receiver_form_secret)),
                                             optional_text(app.receiver_form_signature_header)});
            app.receiver_form_name.clear();
            app.receiver_form_function_label.clear();
            app.receiver_form_secret.clear();
            app.receiver_form_signature_header.clear();
        }
    });
}

bool receiver_enabled(const Json& item) {
    const Json* v = member(item, "enabled");
    // "enabled" may be a plain boolean or an object holding the boolean under "value", e.g.
    // {"enabled": {"value": false}} reads as disabled.
    if (v && v->is_object()) v = member(*v, "value");
    // A missing or non-boolean value counts as enabled.
    return !(v && v->is_boolean()) || v->get<bool>();
}

void receiver_list(WindowState& app) {
    const kit::Palette& pal = kit::palette();
    std::optional<Json> cache;
    {
        auto s = app::expect_lock(app.shared);
        cache = s->webhook_receivers;
    }
    const Json* items = items_of(cache);
    if (!items) {
        kit::text("No inbound receivers", 11, pal.text_dim);
        kit::record_last_item("webhook_receivers_none", "No inbound receivers");
        return;
    }
    for (const Json& item : *items) {
        // value_to_text receives the member pointer, which is null when the key is absent.
        const std::string rid = value_to_text(member(item, "id"));
        const std::string name = value_to_text(member(item, "name"));
        // The URL path shown is built from the receiver's name.
        const std::string line =
            fmt::format("fn: {}  \u2022  header: {}  \u2022  url: /api/webhook/{}",
                        value_to_text(member(item, "function_label")),
                        value_to_text(member(item, "signature_header")), name);
        const bool enabled = receiver_enabled(item);
        const std::string id = "webhook_receiver_" + rid;
        bool del = false;
        kit::card({.id = id}, [&] {
            {
                kit::Row row(id + "_row", kForm);
                row.item([&] {
                    kit::text(name, kit::kDefaultTextSize, pal.text, kit::FontFace::MonoBold);
                });
                row.item([&] {
                    const char* text = enabled ? "enabled" : "disabled";
                    kit::badge({.text = text,
                                .tone = enabled ? kit::BadgeTone::Success : kit::BadgeTone::Warning,
                                .small = true});
                    kit::record_last_item(id + "_state", text);
                });
                row.item([&] {
                    // Pushed only around the Delete button, which is the one widget here whose
                    // label repeats across cards.
                    ImGui::PushID(id.c_str());
                    del = kit::button("Delete", kit::ButtonVariant::Destructive,
                                      kit::ButtonSize::Small);
                    kit::record_last_item(id + "_delete", "Delete");
                    ImGui::PopID();
                });
            }
            kit::text(line, 9, pal.text_dim, kit::FontFace::Mono);
            kit::record_last_item(id + "_detail", line);
        });
        kit::space(2);
        // Deletion is sent after the card is drawn, with no confirmation step.
        if (del) app.send(cmd::DeleteWebhookReceiver{rid});
    }
}

}  // namespace

// Draws the outbound form and list, then the inbound section's heading, form and list, from top to
// bottom.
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
        11, pal.text_muted);
    kit::space(4);
    receiver_form(app);
    kit::space(4);
    receiver_list(app);
}

}  // namespace ordyn_gui::screens
