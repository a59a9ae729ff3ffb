/*
 * Table-driven tests that check each server_tools builder returns a ServerToolCall with the
 * expected tool name and parameter object. Each row pairs a call built up front with the expected
 * tool string and the exact text of params.dump(). A loop compares both fields and tags any
 * failure with the row's name. The first test gives every argument. The second pins how each
 * optional argument is handled: nullopt is left out, some builders also leave out empty or blank
 * text, the template prefix is trimmed, ids are sent untrimmed, and orchestration_tree refuses
 * blank chat ids.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "client/endpoints/server_tools.hpp"

namespace {

namespace st = ordyn_gui::client::server_tools;
using st::Json;
using st::ServerToolCall;

// One table row: name labels failures, call is built when the array is initialised (before any
// check runs), and tool and params are the expected results.
struct Case {
    const char* name;
    // Held by value; the orchestration_tree rows dereference the optional the builder returns, so
    // those rows expect a value to be present.
    ServerToolCall call;
    const char* tool;
    const char* params;  // compact JSON, keys sorted as they go out
};

// Several builders share one server tool: the three backend template builders all go to
// "app_template" and differ by "op", the lesson builders go to agent_lesson_list and
// agent_lesson_dismiss, and orchestration_tree reuses get_agent_trace with parent_chat_id and a
// fixed limit of 100.
TEST(ServerTools, EveryBuilderNamesItsToolAndParameters) {
    // Where the call type takes JSON, as create_eval's cases and customer_memory_set's value do,
    // it comes out nested unchanged inside params. apply_backend_template puts the prefix under
    // "variables" as {"prefix": ...}.
    const Case cases[] = {
        {"list_schedules", st::list_schedules(), "list_schedules", "{}"},
        {"create_schedule full",
         st::create_schedule("nightly", "0 2 * * *", "cleanup", "tidy up", "Europe/Oslo"),
         "create_schedule",
         R"({"cron_expression":"0 2 * * *","description":"tidy up","function_label":"cleanup",)"
         R"("name":"nightly","timezone":"Europe/Oslo"})"},
        {"update_schedule", st::update_schedule("s1", false), "update_schedule",
         R"({"enabled":false,"id":"s1"})"},
        {"delete_schedule", st::delete_schedule("s1"), "delete_schedule", R"({"id":"s1"})"},
        {"list_triggers", st::list_triggers(), "list_triggers", "{}"},
        {"create_trigger", st::create_trigger("t", "orders", "insert", "a1", "New: {{doc}}"),
         "create_trigger",
         R"({"agent_id":"a1","collection":"orders","event_type":"insert","name":"t",)"
         R"("prompt_template":"New: {{doc}}"})"},
        {"update_trigger", st::update_trigger("t1", true), "update_trigger",
         R"({"enabled":true,"id":"t1"})"},
        {"delete_trigger", st::delete_trigger("t1"), "delete_trigger", R"({"id":"t1"})"},
        {"list_webhooks", st::list_webhooks(), "list_webhooks", "{}"},
        {"register_webhook with agent",
         st::register_webhook("hook", "chat.done", "https://h.example", "s3cret", "a1"),
         "register_webhook",
         R"({"agent_id":"a1","event_type":"chat.done","name":"hook","secret":"s3cret",)"
         R"("url":"https://h.example"})"},
        {"update_webhook", st::update_webhook("w1", true), "update_webhook",
         R"({"enabled":true,"id":"w1"})"},
        {"delete_webhook", st::delete_webhook("w1"), "delete_webhook", R"({"id":"w1"})"},
        {"test_webhook", st::test_webhook("w1"), "test_webhook", R"({"id":"w1"})"},
        {"list_webhook_receivers", st::list_webhook_receivers(), "list_webhook_receivers", "{}"},
        {"register_webhook_receiver with header",
         st::register_webhook_receiver("in", "ingest", "k", "X-Sig"), "register_webhook_receiver",
         R"({"function_label":"ingest","name":"in","secret":"k","signature_header":"X-Sig"})"},
        {"delete_webhook_receiver", st::delete_webhook_receiver("r1"), "delete_webhook_receiver",
         R"({"id":"r1"})"},
        {"list_backend_templates", st::list_backend_templates("auth"), "app_template",
         R"({"category":"auth","op":"list"})"},
        {"get_backend_template", st::get_backend_template("crm"), "app_template",
         R"({"name":"crm","op":"get"})"},
        {"apply_backend_template", st::apply_backend_template("crm", "acme_", false),
         "app_template", R"({"name":"crm","op":"apply","variables":{"prefix":"acme_"}})"},
        {"list_lessons", st::list_lessons("a1", true), "agent_lesson_list",
         R"({"agent_id":"a1","include_dismissed":true})"},
        {"dismiss_lesson", st::dismiss_lesson("e1", 3), "agent_lesson_dismiss",
         R"({"case_index":3,"eval_id":"e1"})"},
        {"list_audit_log filtered", st::list_audit_log("agent", "a1", "update"), "list_audit_log",
         R"({"action":"update","target_id":"a1","target_type":"agent"})"},
        {"list_evals", st::list_evals(), "list_evals", "{}"},
        {"create_eval", st::create_eval("qa", Json::parse(R"([{"input":"hi"}])")), "create_eval",
         R"({"cases":[{"input":"hi"}],"name":"qa"})"},
        {"delete_eval", st::delete_eval("e1"), "delete_eval", R"({"id":"e1"})"},
        {"run_eval", st::run_eval("e1", "a1"), "run_eval", R"({"agent_id":"a1","eval_id":"e1"})"},
        {"list_eval_runs both", st::list_eval_runs("e1", "a1"), "list_eval_runs",
         R"({"agent_id":"a1","eval_id":"e1"})"},
        {"get_deployment_stats", st::get_deployment_stats(), "get_deployment_stats", "{}"},
        {"customer_memory_list", st::customer_memory_list("a1", "c1"), "customer_memory_list",
         R"({"agent_id":"a1","customer_id":"c1"})"},
        {"customer_memory_set", st::customer_memory_set("a1", "c1", "tier", Json{{"level", 2}}),
         "customer_memory_set",
         R"({"agent_id":"a1","customer_id":"c1","key":"tier","value":{"level":2}})"},
        {"customer_memory_delete", st::customer_memory_delete("a1", "c1", "tier"),
         "customer_memory_delete", R"({"agent_id":"a1","customer_id":"c1","key":"tier"})"},
        {"list_customer_sessions", st::list_customer_sessions("a1"), "list_customer_sessions",
         R"({"agent_id":"a1"})"},
        {"get_customer_session_messages", st::get_customer_session_messages("a1", "c1"),
         "get_customer_session_messages", R"({"agent_id":"a1","customer_id":"c1"})"},
        {"export_customer_session", st::export_customer_session("a1", "c1", "markdown"),
         "export_customer_session", R"({"agent_id":"a1","customer_id":"c1","format":"markdown"})"},
        {"get_agent_usage", st::get_agent_usage("a1"), "get_agent_usage", R"({"agent_id":"a1"})"},
        {"get_agent_trace", st::get_agent_trace("a1"), "get_agent_trace", R"({"agent_id":"a1"})"},
        {"orchestration_tree", *st::orchestration_tree("chat-1"), "get_agent_trace",
         R"({"limit":100,"parent_chat_id":"chat-1"})"},
        {"set_agent_limits full", st::set_agent_limits("a1", 1000, 50, 2.5, true),
         "set_agent_limits",
         R"({"agent_id":"a1","enabled":true,"max_calls_per_day":50,"max_cost_usd_per_day":2.5,)"
         R"("max_tokens_per_day":1000})"},
        {"set_agent_capabilities full", st::set_agent_capabilities("a1", true, false),
         "set_agent_capabilities",
         R"({"accept_attachments":false,"agent_id":"a1","gemini_grounding":true})"},
        {"set_agent_public_config",
         st::set_agent_public_config("a1", true, false, {"https://a.example", "https://b.example"}),
         "set_agent_public_config",
         R"({"agent_id":"a1","allowed_origins":["https://a.example","https://b.example"],)"
         R"("anonymous_allowed":false,"enabled":true})"},
    };
    for (const auto& c : cases) {
        // Labels every failure in this iteration with the row's name, so a mismatch points to its
        // builder and not only to the loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call.tool, c.tool);
        // dump() with no indent writes compact text with no spaces, so the expected strings must
        // match byte for byte. For example, update_schedule("s1", false) has to read
        // {"enabled":false,"id":"s1"}, with "enabled" first because keys come out sorted.
        EXPECT_EQ(c.call.params.dump(), c.params);
    }
}

// The builders use different rules for optional text. Some leave out only nullopt and send "" as
// given (register_webhook's agent). Some also leave out the empty string but send whitespace
// (create_schedule's description). Some leave out anything made only of whitespace but send padded
// text unchanged (signature header, template category). The template prefix is the one value that
// is trimmed before it is sent.
TEST(ServerTools, OptionalMembersFollowTheirRule) {
    // The numeric and boolean optionals in set_agent_limits and set_agent_capabilities follow the
    // plain rule: each nullopt member is left out, so only agent_id and the given values remain,
    // and false is sent like any other value.
    const Case cases[] = {
        // Plain options: absent is left out, any given text is sent.
        {"webhook agent absent", st::register_webhook("h", "e", "u", "s", std::nullopt),
         "register_webhook", R"({"event_type":"e","name":"h","secret":"s","url":"u"})"},
        {"webhook agent empty", st::register_webhook("h", "e", "u", "s", ""), "register_webhook",
         R"({"agent_id":"","event_type":"e","name":"h","secret":"s","url":"u"})"},
        {"audit log unfiltered", st::list_audit_log(), "list_audit_log", "{}"},
        {"audit log action only", st::list_audit_log(std::nullopt, std::nullopt, "delete"),
         "list_audit_log", R"({"action":"delete"})"},
        {"eval runs of one eval", st::list_eval_runs("e1", std::nullopt), "list_eval_runs",
         R"({"eval_id":"e1"})"},
        {"eval runs unfiltered", st::list_eval_runs(std::nullopt, std::nullopt), "list_eval_runs",
         "{}"},
        {"limits: cost only",
         st::set_agent_limits("a1", std::nullopt, std::nullopt, 0.75, std::nullopt),
         "set_agent_limits", R"({"agent_id":"a1","max_cost_usd_per_day":0.75})"},
        {"capabilities: none", st::set_agent_capabilities("a1", std::nullopt, std::nullopt),
         "set_agent_capabilities", R"({"agent_id":"a1"})"},
        {"capabilities: attachments off", st::set_agent_capabilities("a1", std::nullopt, false),
         "set_agent_capabilities", R"({"accept_attachments":false,"agent_id":"a1"})"},
        // Non-empty options: the empty text is left out, blanks are sent.
        {"schedule without extras", st::create_schedule("n", "* * * * *", "f", "", std::nullopt),
         "create_schedule", R"({"cron_expression":"* * * * *","function_label":"f","name":"n"})"},
        {"schedule with blank description", st::create_schedule("n", "c", "f", " ", "UTC"),
         "create_schedule",
         R"({"cron_expression":"c","description":" ","function_label":"f","name":"n",)"
         R"("timezone":"UTC"})"},
        // Non-blank options: blanks are left out, a sent text keeps its blanks.
        {"receiver blank header", st::register_webhook_receiver("r", "f", "k", " \t "),
         "register_webhook_receiver", R"({"function_label":"f","name":"r","secret":"k"})"},
        {"receiver padded header", st::register_webhook_receiver("r", "f", "k", " X-Sig "),
         "register_webhook_receiver",
         R"({"function_label":"f","name":"r","secret":"k","signature_header":" X-Sig "})"},
        {"templates blank category", st::list_backend_templates("  "), "app_template",
         R"({"op":"list"})"},
        {"templates padded category", st::list_backend_templates(" auth "), "app_template",
         R"({"category":" auth ","op":"list"})"},
        // The template prefix is trimmed; dry_run only for a dry run.
        {"apply dry run padded prefix", st::apply_backend_template("crm", "  acme_  ", true),
         "app_template",
         R"({"dry_run":true,"name":"crm","op":"apply","variables":{"prefix":"acme_"}})"},
        {"apply without prefix", st::apply_backend_template("crm", " \n", false), "app_template",
         R"({"name":"crm","op":"apply"})"},
        // Ids go out untrimmed.
        {"lessons of a padded agent id", st::list_lessons(" a1", false), "agent_lesson_list",
         R"({"agent_id":" a1","include_dismissed":false})"},
        {"tree of a padded chat id", *st::orchestration_tree(" c1 "), "get_agent_trace",
         R"({"limit":100,"parent_chat_id":" c1 "})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call.tool, c.tool);
        // The same exact-text comparison as the first test. Here the point is which keys are
        // present: a wrongly sent option appears as an extra key in the dump.
        EXPECT_EQ(c.call.params.dump(), c.params);
    }
    // orchestration_tree returns an empty optional when the chat id is only whitespace. The padded
    // " c1 " row above still sends its id untrimmed, so the trim only decides whether to refuse,
    // not what is sent.
    EXPECT_FALSE(st::orchestration_tree("   "));
    // The empty chat id is refused the same way.
    EXPECT_FALSE(st::orchestration_tree(""));
}

}  // namespace
