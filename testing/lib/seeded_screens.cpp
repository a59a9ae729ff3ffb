/*
 * Fills the app's state with fixed demonstration data for a named scene, so that a screen can be
 * shown without a server. seed_screen is the entry point. Names of the form "manage_tab_N" become
 * the "manage" scene shown on tab N. Any other name is tried first by seed, which writes only
 * SharedState through a lock, and then by seed_windows, which also writes App. For every name one
 * of them accepts, seed_app adds the fields that live only on App, and panel_version is bumped.
 * Several scenes start from a base scene ("chat", "chat_screen", "deployments") and then override
 * parts of it. An unknown name changes nothing and returns false.
 */
#include "seeded_screens.hpp"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/turn_capture.hpp"
#include "screens/agents/agent_editor.hpp"
#include "screens/manage/manage_goals_state.hpp"
#include "screens/manage/manage_orchestrations.hpp"
#include "screens/manage/manage_sessions.hpp"

namespace ordyn_testing {
namespace {

// Builds one discovered record from plain strings; the same helper fills both the server list and
// the database list.
ordyn_velk::api::DiscoveredDatabase record(const char* name, const char* status, const char* type,
                                           const char* zone, const char* env, const char* ip,
                                           const char* url) {
    ordyn_velk::api::DiscoveredDatabase r;
    r.subdomain = name;
    r.status = status;
    r.instance_type = type;
    r.zone = zone;
    r.env_type = env;
    r.external_ip = ip;
    r.full_path = url;
    // A fixed creation time keeps the rendered screen the same on every run.
    r.created_at = "2026-01-12T09:30:00Z";
    return r;
}

// Demonstration state for a screen the sign-in would lead to.
bool seed(ordyn_gui::app::SharedState& s, const std::string& what) {
    namespace app = ordyn_gui::app;
    // Three servers in two different statuses, and two databases whose address and URL are left
    // empty.
    if (what == "velk_servers") {
        s.screen = app::screen::VelkServers{};
        s.user_name = "probe@example.com";
        s.velk_servers = {record("velk-prod", "running", "n2-standard-4", "us-east1-b",
                                 "production", "34.23.10.4", "https://velk-prod.example.com"),
                          record("velk-staging", "deploying", "e2-medium", "us-central1-a",
                                 "staging", "35.192.0.17", "https://velk-staging.example.com"),
                          record("velk-dev", "running", "e2-small", "europe-west1-b", "development",
                                 "34.76.2.9", "https://velk-dev.example.com")};
        s.databases = {
            record("ordyn-main", "running", "n2-standard-2", "us-east1-b", "production", "", ""),
            record("ordyn-test", "running", "e2-small", "us-east1-b", "testing", "", "")};
        return true;
    }
    // Sets only the screen, leaving the server lists as they are; on a fresh state they are empty.
    if (what == "velk_servers_empty") {
        s.screen = app::screen::VelkServers{};
        return true;
    }
    // One provider plus an error text, so the key screen opens in its error state.
    if (what == "provider_keys") {
        s.velk_server_subdomain = "velk-prod";
        s.deployment_subdomain = "ordyn-main";
        s.providers = {"anthropic"};
        s.provider_key_error = "HTTP 400: the key was rejected by the provider";
        s.screen = app::screen::ProviderKeys{};
        return true;
    }
    if (what == "deployments") {
        s.velk_server_subdomain = "velk-prod";
        s.user_name = "probe@example.com";
        auto dep = [](std::string id, std::string sub, std::string status, std::string env,
                      std::optional<std::uint64_t> nodes) {
            app::DeploymentRecord r;
            r.id = std::move(id);
            r.subdomain = std::move(sub);
            r.status = std::move(status);
            r.env_type = std::move(env);
            r.node_count = nodes;
            r.instance_type = "n2-standard-2";
            r.zone = "us-east1-b";
            r.external_ip = "34.23.10.9";
            r.full_path = "https://" + r.subdomain + ".example.com";
            r.created_at = "2026-01-12T09:30:00Z";
            return r;
        };
        // The three deployments are in three different statuses.
        s.deployments = {dep("d-1", "shop-db", "running", "production", 3u),
                         dep("d-2", "analytics", "deploying", "staging", std::nullopt),
                         dep("d-3", "old-db", "deleting", "development", std::nullopt)};
        s.screen = app::screen::Deployments{};
        return true;
    }
    // Transcript: replies with Markdown, code, a table, tool calls and
    // reasoning; "chat_streaming" adds a reply streaming in.
    if (what == "chat" || what == "chat_streaming") {
        // Every message gets the same fixed timestamp, so the output does not depend on the clock.
        auto message = [](const char* role, std::string content) {
            app::ChatMessage m;
            m.set_role(role);
            m.content = std::move(content);
            m.set_timestamp("Dec 14 2026, 06:02 PM");
            return m;
        };
        s.messages.push_back(message("user", "Which orders are late, and how do I query them?"));
        app::ChatMessage reply =
            message("assistant",
                    "## Late orders\n\nThree orders are **past due**; see "
                    "https://docs.example.com/orders for the fields.\n\n"
                    "**Overdue**\n\n| Order | Customer | Days late |\n|---|---|---|\n"
                    "| `A-1001` | Ada Lovelace | **12** |\n| `A-1007` | Alan Turing | 4 |\n"
                    "| `A-1010` | Grace Hopper | 1 |\n\n"
                    "Query them with:\n\n```python\nlate = [o for o in orders if o.due < today]\n"
                    "print(len(late))  # 3\n```\n\n"
                    "- Notify the customers\n- Re-run the *nightly* job\n\n"
                    "> [!TIP]\n> Filter by `status = 'open'` first.");
        reply.set_thinking("The user wants late orders; search the orders collection.");
        // A single tool call that succeeded, carrying JSON arguments and a result text.
        reply.set_tool_calls(
            {app::ToolCallEntry{"ordyn:search", std::string("3 records"),
                                nlohmann::json{{"collection", "orders"}, {"limit", 20}},
                                app::ToolCallStatus::Succeeded}});
        // The third value is the sum of the first two: 812 + 164 = 976.
        reply.token_usage = app::TokenUsage{812, 164, 976};
        reply.execution_time_ms = 2400;
        s.messages.push_back(std::move(reply));
        // "chat_streaming" returns inside this branch, so the agents block further down never runs
        // for it. Plain "chat" does not return here; it falls through to that block, which adds
        // the agents, the Chat screen and a pending tool call.
        if (what == "chat_streaming") {
            s.messages.push_back(message("user", "Draft the e-mail to Ada."));
            s.velk_server_subdomain = "velk-prod";
            s.deployment_subdomain = "ordyn-main";
            s.agent_name = "Nova GPT";
            s.agent_id = "a-1";
            s.chat_id = "chat-1";
            s.streaming = true;
            s.stream_thinking = "Polite, short, mention the order number.";
            s.stream_text = "Dear Ada,\n\nyour order `A-1001` is running late";
            // A running total (20000 ms) kept together with its count (2).
            s.exec_time_total_ms = 20000;
            s.exec_time_count = 2;
            s.screen = app::screen::Chat{};
            return true;
        }
    }
    // A long transcript (600 messages), opened at its end.
    if (what == "chat_long") {
        // Starts from the full "chat" scene, including the fall-through into the agents block, and
        // then removes the pending tool call that scene sets.
        seed(s, "chat");
        s.pending_tool.reset();
        // Copies the two messages of "chat". The loop repeats them 300 times, giving 600 messages,
        // and numbers the user ones "1. ", "2. " and so on. m is a copy, so the pair stays
        // unchanged between passes.
        const app::MessageList::Items pair = s.messages.items();
        app::MessageList::Items items;
        for (int i = 1; i <= 300; ++i) {
            for (app::ChatMessage m : pair) {
                if (m.role == app::MessageRole::User)
                    m.content = std::to_string(i) + ". " + m.content;
                items.push_back(std::move(m));
            }
        }
        s.messages = std::move(items);
        return true;
    }
    // A reply with two Mermaid diagrams, for a look at the rendered pictures.
    if (what == "chat_diagrams") {
        seed(s, "chat");
        // Keeps everything "chat" set except its messages.
        s.messages.clear();
        app::ChatMessage ask;
        ask.set_role("user");
        ask.content = "How does a late order move through the shop?";
        ask.set_timestamp("Dec 14 2026, 06:04 PM");
        // The copy carries the question's timestamp over to the reply, whose role and content are
        // then replaced.
        app::ChatMessage reply = ask;
        reply.set_role("assistant");
        reply.content =
            "The order's path:\n\n```mermaid\nflowchart LR\n  A[Order placed] --> B{Paid?}\n"
            "  B -->|yes| C[Ship]\n  B -->|no| D[Remind customer]\n  D --> B\n"
            "  C --> E[Delivered]\n```\n\nWho talks to whom:\n\n```mermaid\n"
            "sequenceDiagram\n  participant C as Customer\n  participant S as Shop\n"
            "  participant W as Warehouse\n  C->>S: Place order\n  S->>W: Reserve items\n"
            "  W-->>S: Reserved\n  S-->>C: Confirmation\n```";
        s.messages = {ask, reply};
        return true;
    }
    // Reached both by "agents" and by the fall-through from "chat". Two agents, the second without
    // a description.
    if (what == "agents" || what == "chat") {
        s.velk_server_subdomain = "velk-prod";
        s.deployment_subdomain = "ordyn-main";
        s.agents.resize(2);
        s.agents[0].id = "a-1";
        s.agents[0].name = "Nova GPT";
        s.agents[0].description = "General-purpose assistant";
        s.agents[0].tags = {"support", "docs"};
        s.agents[1].id = "a-2";
        s.agents[1].name = "Nova Local";
        s.agents[1].tags = {"dev"};
        s.collection_names = {"users", "orders"};
        s.screen = app::screen::Agents{};
        // The screen is set to Agents first and only then switched to Chat for "chat", so "agents"
        // alone stays on the list.
        if (what == "chat") {
            s.agent_name = "Nova GPT";
            s.agent_id = "a-1";
            s.screen = app::screen::Chat{};
            s.pending_tool = app::PendingToolCall{"shell_exec", "call-1", "chat-1",
                                                  nlohmann::json{{"command", "ls -la"}}};
        }
        return true;
    }
    // A standalone chat scene that does not build on "chat". Its chat list mixes three chats of
    // a-1 (one of them untitled) with one chat of a-2, and the first entry's id equals chat_id.
    if (what == "chat_screen") {
        s.velk_server_subdomain = "velk-prod";
        s.deployment_subdomain = "ordyn-main";
        s.agent_name = "Nova GPT";
        s.agent_id = "a-1";
        s.chat_id = "7f3a9c21-5d4e-4b8a-9e1f-2c6d8b0a4e37";
        s.model = "openai/gpt-4o";
        s.providers = {"openai", "anthropic", "gemini"};
        s.models = {"gpt-4o", "gpt-4o-mini"};
        s.context_window = 128000;
        s.chats = {{{"chat_id", "7f3a9c21-5d4e-4b8a-9e1f-2c6d8b0a4e37"},
                    {"title", "Quarterly report"},
                    {"message_count", 6},
                    {"agent_id", "a-1"}},
                   {{"chat_id", "b81e0f44"},
                    {"title", "Migrating the orders collection"},
                    {"message_count", 12},
                    {"agent_id", "a-1"}},
                   {{"chat_id", "c09d2a17"}, {"message_count", 2}, {"agent_id", "a-1"}},
                   {{"chat_id", "d5500e01"},
                    {"title", "Other agent"},
                    {"message_count", 3},
                    {"agent_id", "a-2"}}};
        app::ChatMessage question;
        question.set_role("user");
        question.content = "Summarise the quarterly report.";
        question.set_timestamp("Dec 14 2026, 09:05 AM");
        app::ChatMessage reply;
        reply.set_role("assistant");
        reply.content = "Revenue grew 12% over the quarter.";
        reply.set_timestamp("Dec 14 2026, 09:05 AM");
        // 12345 prompt-side tokens measured against a context_window of 128000.
        reply.token_usage = app::TokenUsage{12345, 210, 12555};
        s.messages = {question, reply};
        s.last_user_message = question.content;
        s.last_chat_error = "network";
        // A pending file_write call whose arguments carry both a path and content.
        s.pending_tool = app::PendingToolCall{
            "file_write", "call-1", "chat-1",
            nlohmann::json{{"path", "notes/summary.md"}, {"content", "Revenue grew 12%"}}};
        s.screen = app::screen::Chat{};
        return true;
    }
    // Sign-in, account status, agents, agent editor, settings and logs.
    if (what == "login_code" || what == "login_failed") {
        s.screen = app::screen::Login{};
        // Only "login_code" gets a device code prompt to display.
        if (what == "login_code")
            s.device_code = app::DeviceCodePrompt{"WDJB-MJHT", "https://id.example.com/activate"};
        return true;
    }
    // The third field is optional, and only the pending case fills it.
    if (what == "account_pending" || what == "account_terms" || what == "account_blocked") {
        if (what == "account_pending") {
            s.screen = app::screen::AccountStatus{
                "Account Pending Approval",
                "Your account has been created and is waiting for review.", "probe@example.com"};
        } else if (what == "account_terms") {
            s.screen = app::screen::AccountStatus{"Terms of Service Required",
                                                  "Please accept the terms of service to continue.",
                                                  std::nullopt};
        } else {
            s.screen = app::screen::AccountStatus{
                "Account Blocked", "This account has been blocked. Contact support.", std::nullopt};
        }
        return true;
    }
    // Three agents at different levels of detail: the first is fully filled in, the second partly,
    // and the third has only an id and a name. All three scenes share them; "settings" then adds
    // the chat and diagnostics state.
    if (what == "agents_full" || what == "agent_editor" || what == "settings") {
        s.velk_server_subdomain = "velk-prod";
        s.deployment_subdomain = "ordyn-main";
        s.providers = {"openai", "anthropic"};
        s.models = {"gpt-4o", "gpt-4o-mini"};
        s.collection_names = {"users", "orders", "tickets", "docs"};
        s.agents.resize(3);
        auto& a = s.agents[0];
        a.id = "a-1";
        a.name = "Support Analyst";
        a.description = "Answers tickets from the docs and the order history.";
        a.llm_provider = "openai";
        a.llm_model = "gpt-4o";
        a.tags = {"support", "docs", "tier-1", "email", "priority"};
        a.collections = {"users", "orders", "tickets", "docs"};
        a.min_score = 0.5;
        a.max_snippets = 8;
        a.search_fields = {"title", "body"};
        a.permissions = nlohmann::json{{"default", "confirm"}, {"shell_exec", "deny"}};
        s.agents[1].id = "a-2";
        s.agents[1].name = "Release Notes";
        s.agents[1].llm_provider = "anthropic";
        s.agents[1].llm_model = "claude-sonnet";
        s.agents[1].collections = {"docs"};
        s.agents[1].tags = {"docs"};
        s.agents[2].id = "a-3";
        s.agents[2].name = "Scratch";
        s.screen = app::screen::Agents{};
        s.agent_usage = nlohmann::json{
            {"today", {{"token_count", 48210}, {"call_count", 37}, {"cost_usd_micros", 1500000}}}};
        s.agent_traces = nlohmann::json{
            {"items",
             {{{"created_at", "2026-12-14T09:12:03Z"}, {"status", "ok"}, {"token_count", 1840}},
              {{"created_at", "2026-12-14T09:10:41Z"}, {"status", "error"}, {"token_count", 96}}}}};
        if (what == "settings") {
            s.agent_name = "Support Analyst";
            s.agent_id = "a-1";
            s.model = "openai/gpt-4o";
            s.chat_id = "3f2b9c1e-7a4d-4e2b-9a51-0c7d2e8f6b13";
            // Six default-constructed messages, enough for the session to have content.
            s.messages.resize(6);
            s.screen = app::screen::Chat{};
            s.server_metrics = nlohmann::json{{"session",
                                               {{"token_usage",
                                                 {{"prompt_tokens", 5120},
                                                  {"completion_tokens", 880},
                                                  {"total_tokens", 6000}}}}}};
            s.server_status = nlohmann::json{{"status", "ok"},
                                             {"uptime", 86400},
                                             {"version", "0.9.2"},
                                             {"tools_loaded", 42},
                                             {"daemon_enabled", true},
                                             {"provider", "openai"},
                                             {"regions", {"us-east1", "europe-west1"}}};
            // Levels by index: i % 5 == 4 gives Error (i = 4, 9); otherwise i % 3 == 2 gives Warn
            // (2, 5, 8, 11); all others are Info. That makes 2 errors, 4 warnings and 6 info
            // lines.
            for (int i = 0; i < 12; ++i) {
                app::push_log(s,
                              i % 5 == 4   ? app::AppLogLevel::Error
                              : i % 3 == 2 ? app::AppLogLevel::Warn
                                           : app::AppLogLevel::Info,
                              "Probe log line " + std::to_string(i));
            }
            // The time of writing would differ from run to run.
            app::LogList fixed;
            // Entries are copied, given a fixed time, and replace the list as a whole.
            for (app::AppLogEntry entry : s.logs) {
                entry.time = "Dec 14 2026, 06:02 PM";
                fixed.push_back(std::move(entry));
            }
            s.logs = std::move(fixed);
        }
        return true;
    }
    return false;
}

// Demonstration windows of a screen (App state on top of a seeded screen).
bool seed_windows(ordyn_gui::app::App& a, const std::string& what) {
    namespace app = ordyn_gui::app;
    if (what == "deployment_keys") {
        // The lock returned by expect_lock is a temporary here, so it guards only the call to
        // seed; the window state below is written to App.
        seed(*app::expect_lock(a.shared), "deployments");
        app::KeysWindowState k;
        k.deployment_id = "d-1";
        k.subdomain = "shop-db";
        k.new_key = app::CreatedKey{"ci-bot", "ok_live_4f9a2c7e1b"};
        // The third key has only a preview and no id or label, so it exercises entries with
        // missing fields.
        k.keys = nlohmann::json{
            {"keys", nlohmann::json::array(
                         {{{"id", "k1"},
                           {"label", "prod"},
                           {"key_preview", "ok_live_4f9a…"},
                           {"is_admin", true}},
                          {{"id", "k2"}, {"label", "ci-bot"}, {"key_preview", "ok_live_77b1…"}},
                          {{"key_preview", "ok_live_0000…"}}})}};
        k.loaded = true;
        k.label = "staging";
        a.deploy_windows.deploy_keys = std::move(k);
        return true;
    }
    if (what == "manage") {
        // s is kept for the whole block, so every Manage list is written under one lock.
        auto s = app::expect_lock(a.shared);
        seed(*s, "chat");
        s->memory_entries = nlohmann::json{
            {"memory", {{"preferred_name", "Ada"}, {"timezone", "Europe/Paris"}, {"visits", 12}}}};
        // Every list of the Manage tabs, with the long addresses and ids
        // real servers give.
        s->tasks = nlohmann::json::parse(R"({"tasks": [
            {"id": "t1", "name": "Morning briefing for the support team", "status": "running"},
            {"id": "t2", "name": "Weekly export", "status": "paused"}]})");
        s->triggers = nlohmann::json::parse(R"({"items": [
            {"id": "tr1", "name": "Escalate refund requests", "collection": "support_tickets",
             "event_type": "insert", "agent_id": "agent-7f3a9c21-5d4e-4b8a", "enabled": true,
             "invocation_count": 1284}]})");
        s->schedules = nlohmann::json::parse(R"({"items": [
            {"id": "s1", "name": "Nightly purge of expired sessions", "cron_expression": "0 0 3 * * *",
             "function_label": "purge_expired_customer_sessions", "timezone": "Europe/Paris",
             "description": "Removes customer sessions idle for more than thirty days.",
             "enabled": false, "invocation_count": 42}]})");
        s->webhooks = nlohmann::json::parse(R"({"items": [
            {"id": "w1", "name": "Billing events", "event_type": "agent.chat.done",
             "url": "https://hooks.billing.example.com/ordyn/v2/incoming/events?tenant=acme-production",
             "enabled": true, "delivery_count": 120, "failure_count": 3}]})");
        s->webhook_receivers = nlohmann::json::parse(R"({"items": [
            {"id": "r1", "name": "github_push", "function_label": "sync_repository_index",
             "signature_header": "X-Hub-Signature-256", "enabled": true}]})");
        s->customer_sessions = nlohmann::json::parse(R"({"items": [
            {"customer_id": "cus_8f2b4c6d9e1a3f5b7c9d2e4f6a8b0c1d", "message_count": 14,
             "last_activity": "2026-03-02T10:15:00Z"}]})");
        s->backend_templates = nlohmann::json::parse(R"({"templates": [
            {"name": "crm_contacts", "category": "crm",
             "description": "Contacts, companies and deals with a nightly de-duplication."}]})");
        s->backend_template_result = nlohmann::json::parse(R"({"dry_run": true,
            "collections": ["acme_contacts", "acme_companies", "acme_deals"],
            "functions": ["acme_dedupe_contacts"], "schedules": ["acme_nightly_dedupe"]})");
        s->collections_info = nlohmann::json::parse(R"({"active": ["customers", "orders"],
            "available": ["customers", "orders", "inventory_snapshots_2026"]})");
        s->audit_log = nlohmann::json::parse(R"({"items": [
            {"action": "update", "target_type": "webhook", "target_id": "w1",
             "created_at": "2026-03-02T10:15:00Z", "changes": "enabled: false -> true"}]})");
        s->lessons = nlohmann::json::parse(R"({"count": 1, "active": 1, "items": [
            {"eval_id": "eval-refunds", "case_index": 2, "dismissed": false,
             "prompt": "Always quote the refund policy section before approving a refund."}]})");
        s->evals = nlohmann::json::parse(R"({"items": [
            {"id": "eval-refunds", "name": "Refund policy", "case_count": 8}]})");
        s->deployment_stats =
            nlohmann::json::parse(R"({"agents": {"total": 4, "enabled": 3, "paused": 1},
            "spend_today": {"total_tokens": 1234567, "total_calls": 321, "total_cost_usd": 4.25},
            "top_agents_by_cost_today": [{"name": "Ledger assistant", "agent_id": "agent-ledger-7f3a9c21",
              "tokens_today": 845000, "cost_today_usd": 3.1, "enabled": true}],
            "schedules": {"count": 2}, "gemini_caches": {"count": 1}})");
        s->orchestration_tree = nlohmann::json::parse(R"({"traces": [
            {"agent_id": "agent-router", "call_depth": 0, "tokens": 1200, "cost_usd_micros": 1500,
             "turn_at": "2026-03-02T10:15:00Z", "success": true, "tools_used": ["call_agent"]},
            {"agent_id": "agent-ledger-7f3a9c21", "call_depth": 1, "tokens": 800,
             "cost_usd_micros": 900, "turn_at": "2026-03-02T10:15:02Z", "success": false}]})");
        // The agent id matches the one used in deployment_stats and orchestration_tree; the chat
        // id is the one the "chat_screen" scene uses.
        a.tabs.get<ordyn_gui::screens::SessionsTabState>().agent_id = "agent-ledger-7f3a9c21";
        a.tabs.get<ordyn_gui::screens::OrchestrationsTabState>().chat_id =
            "7f3a9c21-5d4e-4b8a-9e1f-2c6d8b0a4e37";
        // The tab is not set here. "manage_tab_N" sets it after this scene has been seeded.
        a.manage_open = true;
        return true;
    }
    if (what == "manage_permissions") {
        auto s = app::expect_lock(a.shared);
        seed(*s, "chat");
        // web_search has no level, and the collection entry mixes three levels.
        s->permissions = nlohmann::json::parse(R"({
            "default": "confirm",
            "tools": [{"name": "file_read", "level": "allow"}, {"name": "shell_exec", "level": "deny"},
                      {"name": "web_search"}],
            "collections": [{"name": "users", "read": "allow", "write": "confirm",
                             "delete_resolved": "deny"}],
            "session_approvals": ["file_read", "dir_list"]})");
        a.manage_open = true;
        a.manage_tab = 16;
        return true;
    }
    // The chat screen's windows and dialogs.
    if (what == "chat_rename" || what == "chat_history" || what == "delete_agent") {
        // All three dialogs start from the "chat_screen" scene.
        seed(*app::expect_lock(a.shared), "chat_screen");
        // The same chat id as chat_screen's current chat.
        if (what == "chat_rename")
            a.rename_chat.rename_chat_id = "7f3a9c21-5d4e-4b8a-9e1f-2c6d8b0a4e37";
        if (what == "chat_history") {
            a.history_window_open = true;
            a.chat_history_window.chat_history = {
                {{"role", "user"},
                 {"content", "Summarise the quarterly report."},
                 {"timestamp", "2026-12-14T09:05:00Z"}},
                {{"role", "assistant"},
                 {"content",
                  "## Summary\n\nRevenue grew **12%**; see the table:\n\n"
                  "| Quarter | Revenue |\n|---|---:|\n| Q3 | 1.2M |\n| Q4 | 1.34M |"},
                 {"timestamp", "2026-12-14T09:05:04Z"}}};
        }
        if (what == "delete_agent") {
            a.pending_confirm = app::confirm::DeleteAgent{"a-1", "Nova GPT", false};
        }
        return true;
    }
    // The deployments screen's windows.
    if (what == "deployment_upgrade" || what == "deployment_inactivity") {
        // Both windows point at deployment d-1 (shop-db) from the "deployments" scene.
        seed(*app::expect_lock(a.shared), "deployments");
        if (what == "deployment_upgrade") {
            app::UpgradeWindowState u;
            u.deployment_id = "d-1";
            u.subdomain = "shop-db";
            u.module = "ordyn-server";
            u.current_version = "0.9.1";
            // The version list includes current_version.
            u.versions = {"0.9.2", "0.9.1", "0.9.0"};
            u.loaded = true;
            a.deploy_windows.deploy_upgrade = std::move(u);
        } else {
            app::DeploymentDataWindowState d;
            d.deployment_id = "d-1";
            d.subdomain = "shop-db";
            d.data = nlohmann::json{{"inactive_days", 3},
                                    {"last_activity", "2026-12-11T17:20:00Z"},
                                    {"auto_stop_after_days", 14}};
            d.loaded = true;
            a.deploy_windows.deploy_inactivity = std::move(d);
        }
        return true;
    }
    if (what == "manage_goals" || what == "manage_goal_detail" || what == "manage_goal_reject" ||
        what == "manage_goal_edit" || what == "manage_goal_plan") {
        auto s = app::expect_lock(a.shared);
        seed(*s, "chat");
        // Six goals in six statuses; only g-1 has steps here, while goal_detail below gives it
        // four.
        s->goals = nlohmann::json::parse(R"({"goals": [
            {"id": "g-1", "title": "Publish the v2 release notes", "status": "in_progress",
             "description": "Collect merged changes and post the notes to the docs site.",
             "steps": [{"index": 0, "description": "List merged pull requests",
                        "status": "completed", "action": {"type": "Tool"}},
                       {"index": 1, "description": "Draft the notes", "status": "running"}]},
            {"id": "g-2", "title": "Clean up stale tickets", "status": "pending_review",
             "description": "Close tickets without activity for 90 days."},
            {"id": "g-3", "title": "Weekly usage digest", "status": "pending"},
            {"id": "g-4", "title": "Re-index the docs collection", "status": "failed",
             "description": "Embedding service timed out."},
            {"id": "g-5", "title": "Onboard Ada", "status": "completed"},
            {"id": "g-6", "title": "Archive Q3 chats", "status": "cancelled"}]})");
        s->running_goal_id = "g-1";
        // Step index 1 is the step marked "running" in both the goal list and the detail.
        s->goal_run_step = 1;
        s->goal_detail = nlohmann::json::parse(R"({"goal": {"id": "g-1",
            "title": "Publish the v2 release notes", "status": "in_progress",
            "description": "Collect merged changes and post the notes to the docs site.",
            "steps": [{"index": 0, "description": "List merged pull requests",
                       "status": "completed", "action": {"type": "Tool"}},
                      {"index": 1, "description": "Draft the notes", "status": "running",
                       "action": {"type": "Chat"}},
                      {"index": 2, "description": "Post to the docs site", "status": "pending",
                       "action": {"type": "Tool"}},
                      {"index": 3, "description": "Announce in #releases", "status": "failed",
                       "error": "channel not found"}]}})");
        a.manage_open = true;
        a.manage_tab = 2;
        return true;
    }
    if (what == "manage_config") {
        auto s = app::expect_lock(a.shared);
        seed(*s, "chat");
        s->providers = {"anthropic", "openai", "gemini"};
        // The first model equals the config's llm_model, so the current choice is among the listed
        // models.
        s->models = {"claude-sonnet-4-5-20250929-extended", "claude-haiku"};
        // region is null and fallback_models is empty, so the config covers null and empty values.
        s->config = nlohmann::json::parse(R"({
            "llm_provider": "anthropic", "llm_model": "claude-sonnet-4-5-20250929-extended",
            "daemon_enabled": false, "discord_bot_token": "probe-secret-token",
            "system_tools": {"enabled": true, "vendor_apis_enabled": true,
                             "local_vendor_tools_enabled": false},
            "tool_policy": "shell=deny,file_write=confirm,file_read=allow",
            "allowed_dirs": ["/srv/data", "/tmp"], "max_turns": 40, "region": null,
            "system_prompt_suffix": "Answer briefly and cite the document you used for each claim.",
            "fallback_models": []})");
        s->webhook_configs = nlohmann::json::parse(R"({"webhooks": [
            {"url": "https://hooks.example.com/velk/hook", "events": ["all"]},
            {"url": "https://ops.example.com/goal-done", "events": ["goal", "task"]}]})");
        a.manage_open = true;
        a.manage_tab = 17;
        return true;
    }
    return false;
}

// App state of the seeds above that lives in App rather than SharedState.
void seed_app(ordyn_gui::app::App& a, const std::string& what) {
    namespace app = ordyn_gui::app;
    if (what == "login_failed") a.login_error = "Device authorization failed: HTTP 503";
    // Depends on the "agent_editor" branch of seed having filled s->agents; agents[0] is the fully
    // filled agent.
    if (what == "agent_editor") {
        std::vector<app::AgentEntry> agents;
        std::vector<std::string> names;
        {
            auto s = app::expect_lock(a.shared);
            agents = s->agents;
            names = s->collection_names;
        }
        ordyn_gui::screens::load_agent_into_form(a, agents[0], names);
        a.agents_screen.agents_tab = 1;
        a.agent_admin.agent_limits_tokens = "200000";
        a.agent_admin.agent_public_origins = "https://support.example.com";
    }
    if (what == "settings") {
        a.settings_open = true;
        a.show_logs_panel = true;
        // The captured request and response go through ordyn_velk::turn_capture::append, not
        // through App or SharedState.
        ordyn_velk::turn_capture::TurnCapture c;
        c.url = "https://velk-prod.example.com/chat/stream";
        c.request = R"({"chat_id":"3f2b9c1e","message":"How many open tickets?"})";
        c.response = "event: chunk\ndata: {\"text\":\"There are 14 open tickets.\"}\n";
        c.status = 200;
        c.duration_ms = 2314;
        ordyn_velk::turn_capture::append(std::move(c));
    }
    if (what == "manage_goal_detail") {
        a.tabs.get<ordyn_gui::screens::GoalsTabState>().goal_detail_id = "g-1";
        // Two log entries, one with true and one with false, each with a text.
        a.tabs.get<ordyn_gui::screens::GoalRunState>().log = {
            {"file_read", true, std::string("read 42 lines of CHANGELOG.md")},
            {"web_search", false, std::string(R"({"query":"v2 release"})")}};
        a.tabs.get<ordyn_gui::screens::GoalRunState>().live_output =
            "## v2.0\n\n- Faster start-up\n- Goals can be edited and re-planned\n- ";
    }
    if (what == "manage_goal_reject") {
        // g-2 is the goal in "pending_review" status in the goals list.
        a.tabs.get<ordyn_gui::screens::GoalsTabState>().goal_reject_id = "g-2";
        a.tabs.get<ordyn_gui::screens::GoalsTabState>().goal_reject_reason =
            "Some of these tickets are still waiting on customers.";
    }
    if (what == "manage_goal_edit") {
        // Targets g-3, the goal in "pending" status.
        a.tabs.get<ordyn_gui::screens::GoalsTabState>().goal_edit =
            ordyn_gui::screens::GoalEditState{"g-3", "Weekly usage digest", "",
                                              "Weekly usage digest", "Email it every Monday"};
    }
    if (what == "manage_goal_plan") {
        ordyn_gui::screens::GoalPlanEditState plan;
        plan.goal_id = "g-4";
        // Two steps, the second without an action, given as the JSON text the plan editor holds.
        plan.json_text = R"([
  {
    "description": "Re-embed every document",
    "action": {"type": "Tool", "tool": "reindex"},
    "status": "Pending"
  },
  {
    "description": "Check the search quality",
    "status": "Pending"
  }
])";
        a.tabs.get<ordyn_gui::screens::GoalsTabState>().goal_plan_edit = std::move(plan);
    }
}

}  // namespace

// Returns whether the name was recognised. A recognised name may leave earlier state in place
// wherever its scene does not overwrite it.
bool seed_screen(ordyn_gui::app::App& app, const std::string& what) {
    // "manage_tab_N": the Manage panel's lists shown on its tab N.
    constexpr std::string_view kTabSeed = "manage_tab_";
    if (what.starts_with(kTabSeed)) {
        const std::string_view digits = std::string_view(what).substr(kTabSeed.size());
        int tab = -1;
        const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), tab);
        // from_chars must consume every digit and the value must lie in 0..18: "manage_tab_7"
        // gives 7, while "manage_tab_7x", "manage_tab_" and "manage_tab_19" all return false.
        if (err != std::errc() || end != digits.data() + digits.size() || tab < 0 || tab > 18)
            return false;
        // The recursion goes through seed_windows ("manage" is not a seed name) and bumps
        // panel_version; the tab is set afterwards because that scene leaves it alone.
        seed_screen(app, "manage");
        app.manage_tab = static_cast<std::uint8_t>(tab);
        return true;
    }
    // As in seed_windows, the temporary lock covers only this call, so seed_windows can take its
    // own lock next.
    bool known = seed(*ordyn_gui::app::expect_lock(app.shared), what);
    if (!known) known = seed_windows(app, what);
    if (known) {
        seed_app(app, what);
        // The seed replaced panel caches behind the event application's back.
        ++ordyn_gui::app::expect_lock(app.shared)->panel_version;
    }
    return known;
}

}  // namespace ordyn_testing
