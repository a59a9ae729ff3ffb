/*
 * Checks that each endpoint function sends exactly one request to a recording fake server, with
 * the expected method, percent-encoded path, query, JSON body and headers, and that typed replies
 * are read back. Each Row pairs a name with a call that CALL wraps into a predicate, true when the
 * call returns a value. Before every test the fixture points the ApiClient at the fake server and
 * sets a session token. The row loop then inspects only the newest recorded request. Another test
 * scripts replies with velk.on and reads typed fields and errors, and a third checks which
 * provider names accept keys.
 */
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/api_client.hpp"
#include "client/endpoints/chats_agents_config.hpp"
#include "client/endpoints/cloud_account.hpp"
#include "client/endpoints/management.hpp"
#include "client/endpoints/server_tools.hpp"
#include "recording_velk_server.hpp"

namespace {

using ordyn_gui::client::ApiClient;
using ordyn_gui::client::Json;
using ordyn_testing::RecordingVelkServer;
using ordyn_testing::Reply;
namespace ep = ordyn_gui::client::endpoints;
namespace st = ordyn_gui::client::server_tools;

// An id that must stay inside one path segment.
const std::string kOdd = "a/b c";
// The slash becomes %2F and the space %20, so an id holding either still fills a single path
// segment.
const std::string kOddEncoded = "a%2Fb%20c";

// ok turns any call whose result has has_value into a bool predicate, dropping the value itself; f
// is captured by copy, so the predicate can outlive the std::function it was built from.
template <class R>
std::function<bool(const ApiClient&)> ok(std::function<R(const ApiClient&)> f) {
    return [f](const ApiClient& api) { return f(api).has_value(); };
}
// expr is written once. decltype takes its result type from the fixture's api, while inside the
// lambda api names the parameter, so the call runs against whichever client the loop passes. [&]
// lets expr use test-body locals such as d, which live as long as rows does.
#define CALL(expr) ok<decltype(expr)>([&](const ApiClient& api) { return expr; })

struct Row {
    const char* name;
    std::function<bool(const ApiClient&)> call;
    // The HTTP verb exactly as the fake server records it, compared as text.
    const char* method;
    std::string path;   // as sent, encoded
    std::string query;  // as sent, without "?"
    std::string body;   // exact, empty for none
};

// Every test gets a fresh fake server and client, so recorded requests and scripted replies never
// leak between tests.
class Endpoints : public ::testing::Test {
  protected:
    RecordingVelkServer velk;
    ApiClient api;

    // The token set here is the one every request must carry as "Bearer session-1".
    void SetUp() override {
        api.set_base_url(velk.base_url());
        api.set_token("session-1");
    }
};

TEST_F(Endpoints, EveryCatalogueFunctionSendsItsRequest) {
    // d is the shared prefix of the per-deployment rows, with the odd id already encoded.
    const std::string d = "/auth/deployments/" + kOddEncoded;
    // Expected bodies list object keys in sorted order. Bodyless POST and PUT calls still send
    // "{}", while GET and DELETE send no body. Some empty optionals are sent as null, such as
    // message and write, while others are left out, such as update_goal's description and
    // create_goal's empty steps. Query values are percent-encoded too, and the webhook URL loses
    // its surrounding whitespace. Server tools share one execute path, with the tool name and its
    // params in the body.
    const std::vector<Row> rows = {
        // Server sign-in and status.
        {"login", CALL(ep::login(api, "at-1")), "POST", "/auth/login", "",
         R"({"access_token":"at-1"})"},
        {"health", CALL(api.health()), "GET", "/health", "", ""},
        {"metrics", CALL(api.metrics()), "GET", "/metrics", "", ""},
        // Chats.
        {"list_chats", CALL(api.list_chats()), "GET", "/chats", "", ""},
        {"create_chat", CALL(ep::create_chat(api)), "POST", "/chats", "", "{}"},
        {"delete_chat", CALL(api.delete_chat(kOdd)), "DELETE", "/chats/" + kOddEncoded, "", ""},
        {"get_chat_messages", CALL(api.get_chat_messages(kOdd)), "GET",
         "/chats/" + kOddEncoded + "/messages", "", ""},
        {"delete_chat_message", CALL(ep::delete_chat_message(api, kOdd, "m/1")), "DELETE",
         "/chats/" + kOddEncoded + "/messages/m%2F1", "", ""},
        {"rename_chat", CALL(ep::rename_chat(api, kOdd, "Plans \"Q3\"")), "PUT",
         "/chats/" + kOddEncoded + "/title", "", R"({"title":"Plans \"Q3\""})"},
        {"switch_chat", CALL(ep::switch_chat(api, kOdd)), "PUT", "/chats/switch", "",
         R"({"chat_id":"a/b c"})"},
        {"branch_chat", CALL(ep::branch_chat(api, "c1", 4)), "POST", "/chats/branch", "",
         R"({"branch_point_idx":4,"parent_chat_id":"c1"})"},
        {"merge_chats", CALL(ep::merge_chats(api, "t1", "s1", "append")), "POST", "/chats/merge",
         "", R"({"source_chat_id":"s1","strategy":"append","target_chat_id":"t1"})"},
        {"compact_chat", CALL(ep::compact_chat(api, kOdd)), "POST",
         "/chats/" + kOddEncoded + "/compact", "", "{}"},
        // Tool decisions.
        {"send_tool_result",
         CALL(api.send_tool_result("k1", "c1", "shell", Json{{"cmd", "ls"}}, false, false,
                                   std::nullopt)),
         "POST", "/chat/tool-result", "",
         R"({"allow_always":false,"approved":false,"call_id":"k1","chat_id":"c1",)"
         R"("message":null,"params":{"cmd":"ls"},"tool_name":"shell"})"},
        {"send_tool_result_with_output",
         CALL(ep::send_tool_result_with_output(api, "k1", "c1", "file_read", Json{{"path", "a"}},
                                               true, true, "ok",
                                               ep::ClientResult{true, R"({"n":1})", std::nullopt})),
         "POST", "/chat/tool-result", "",
         R"({"allow_always":true,"approved":true,"call_id":"k1","chat_id":"c1",)"
         R"("client_result":{"error":null,"output":"{\"n\":1}","success":true},)"
         R"("message":"ok","params":{"path":"a"},"tool_name":"file_read"})"},
        {"send_tool_keepalive", CALL(ep::send_tool_keepalive(api, "k1", "c1", "shell")), "POST",
         "/chat/tool-result", "",
         R"({"call_id":"k1","chat_id":"c1","keepalive":true,"tool_name":"shell"})"},
        // Agents.
        {"list_agents", CALL(api.list_agents()), "GET", "/agents", "", ""},
        {"list_agents by tag", CALL(api.list_agents(std::string("ops team"))), "GET", "/agents",
         "tag=ops%20team", ""},
        {"create_agent", CALL(ep::create_agent(api, Json{{"name", "Helper"}})), "POST", "/agents",
         "", R"({"name":"Helper"})"},
        {"update_agent", CALL(ep::update_agent(api, kOdd, Json{{"name", "H2"}})), "PUT",
         "/agents/" + kOddEncoded, "", R"({"name":"H2"})"},
        {"delete_agent", CALL(ep::delete_agent(api, kOdd)), "DELETE", "/agents/" + kOddEncoded, "",
         ""},
        {"activate_agent", CALL(api.activate_agent(kOdd)), "POST",
         "/agents/" + kOddEncoded + "/activate", "", "{}"},
        // Configuration and providers.
        {"get_config", CALL(api.get_config()), "GET", "/config", "", ""},
        {"set_config", CALL(api.set_config("provider", "openai")), "PATCH", "/config", "",
         R"({"key":"provider","value":"openai"})"},
        {"sync_config", CALL(api.sync_config()), "POST", "/config/sync", "", "{}"},
        {"set_provider_key", CALL(ep::set_provider_key(api, "gemini", "g-key")), "PUT",
         "/config/ordyn", "", R"({"gemini_api_key":"g-key"})"},
        {"list_providers", CALL(api.list_providers()), "GET", "/providers", "", ""},
        {"list_models", CALL(ep::list_models(api, "open/ai")), "GET", "/models",
         "provider=open%2Fai", ""},
        // Memory.
        {"get_memory", CALL(api.get_memory()), "GET", "/memory", "", ""},
        {"set_memory", CALL(ep::set_memory(api, "a b/c", Json{{"x", 1}})), "PUT",
         "/memory/a%20b%2Fc", "", R"({"value":{"x":1}})"},
        {"delete_memory", CALL(ep::delete_memory(api, "a b/c")), "DELETE", "/memory/a%20b%2Fc", "",
         ""},
        // Collections.
        {"get_collections", CALL(ep::get_collections(api)), "GET", "/collections", "", ""},
        {"list_collections", CALL(api.list_collections()), "GET", "/collections", "", ""},
        {"add_collection", CALL(ep::add_collection(api, "orders")), "POST", "/collections", "",
         R"({"name":"orders"})"},
        {"remove_collection", CALL(ep::remove_collection(api, kOdd)), "DELETE",
         "/collections/" + kOddEncoded, "", ""},
        {"browse_collection", CALL(ep::browse_collection(api, kOdd, 20, 40)), "GET",
         "/collections/" + kOddEncoded + "/browse", "limit=20&skip=40", ""},
        {"get_collection_schema", CALL(ep::get_collection_schema(api, kOdd)), "GET",
         "/collections/" + kOddEncoded + "/schema", "", ""},
        // Goals and templates.
        {"list_goals", CALL(api.list_goals()), "GET", "/goals", "", ""},
        {"create_goal", CALL(api.create_goal("Ship", "v1", {Json{{"title", "s1"}}})), "POST",
         "/goals", "", R"({"description":"v1","steps":[{"title":"s1"}],"title":"Ship"})"},
        {"create_goal without steps", CALL(api.create_goal("Ship", "v1", {})), "POST", "/goals", "",
         R"({"description":"v1","title":"Ship"})"},
        {"get_goal", CALL(ep::get_goal(api, kOdd)), "GET", "/goals/" + kOddEncoded, "", ""},
        {"update_goal title only", CALL(ep::update_goal(api, kOdd, "New", std::nullopt)), "PUT",
         "/goals/" + kOddEncoded, "", R"({"title":"New"})"},
        {"update_goal both", CALL(ep::update_goal(api, "g1", "New", "")), "PUT", "/goals/g1", "",
         R"({"description":"","title":"New"})"},
        {"delete_goal", CALL(ep::delete_goal(api, "g1")), "DELETE", "/goals/g1", "", ""},
        {"approve_goal", CALL(ep::approve_goal(api, "g1")), "PUT", "/goals/g1/approve", "", "{}"},
        {"reject_goal", CALL(ep::reject_goal(api, "g1", "too vague")), "PUT", "/goals/g1/reject",
         "", R"({"reason":"too vague"})"},
        {"update_goal_plan", CALL(ep::update_goal_plan(api, "g1", {Json{{"t", 1}}})), "PUT",
         "/goals/g1/plan", "", R"({"tasks":[{"t":1}]})"},
        {"list_goal_templates", CALL(api.list_goal_templates()), "GET", "/goal-templates", "", ""},
        {"delete_goal_template", CALL(ep::delete_goal_template(api, kOdd)), "DELETE",
         "/goal-templates/" + kOddEncoded, "", ""},
        // Tasks.
        {"list_tasks", CALL(api.list_tasks()), "GET", "/tasks", "", ""},
        {"create_task",
         CALL(ep::create_task(
             api, Json{{"name", "n"}, {"trigger", "cron:* * * * *"}, {"action", "shell:ls"}})),
         "POST", "/tasks", "", R"({"action":"shell:ls","name":"n","trigger":"cron:* * * * *"})"},
        {"delete_task", CALL(ep::delete_task(api, kOdd)), "DELETE", "/tasks/" + kOddEncoded, "",
         ""},
        {"pause_task", CALL(ep::pause_task(api, "t1")), "PUT", "/tasks/t1/pause", "", "{}"},
        {"resume_task", CALL(ep::resume_task(api, "t1")), "PUT", "/tasks/t1/resume", "", "{}"},
        // Permissions.
        {"get_permissions", CALL(api.get_permissions()), "GET", "/permissions", "", ""},
        {"set_tool_permission", CALL(ep::set_tool_permission(api, "ordyn:shell", "allow")), "PUT",
         "/permissions/ordyn%3Ashell", "", R"({"level":"allow"})"},
        {"reset_tool_permission", CALL(ep::reset_tool_permission(api, "shell")), "DELETE",
         "/permissions/shell", "", ""},
        {"set_collection_permission",
         CALL(ep::set_collection_permission(api, kOdd, "allow", std::nullopt, "deny")), "PUT",
         "/permissions/collection/" + kOddEncoded, "",
         R"({"delete":"deny","read":"allow","write":null})"},
        {"reset_permissions", CALL(ep::reset_permissions(api)), "POST", "/permissions/reset", "",
         "{}"},
        // Tools.
        {"list_tools", CALL(ep::list_tools(api)), "GET", "/tools", "", ""},
        {"execute_tool", CALL(ep::execute_tool(api, "echo", Json{{"x", true}})), "POST",
         "/tools/execute", "", R"({"params":{"x":true},"tool":"echo"})"},
        // Agent event webhooks.
        {"list_webhook_configs", CALL(api.list_webhook_configs()), "GET", "/webhook-configs", "",
         ""},
        {"add_webhook_config",
         CALL(ep::add_webhook_config(api, ep::webhook_config("  https://hook.example/x \n"))),
         "POST", "/webhook-configs", "", R"({"events":["all"],"url":"https://hook.example/x"})"},
        {"delete_webhook_config", CALL(ep::delete_webhook_config(api, 0)), "DELETE",
         "/webhook-configs/0", "", ""},
        // Cloud account: deployments and tasks.
        {"list_deployments", CALL(ep::list_deployments(api)), "GET", "/auth/deployments", "", ""},
        {"connect_deployment", CALL(api.connect_deployment(kOdd)), "POST", d + "/connect", "",
         "{}"},
        {"deploy task",
         CALL(api.create_auth_task(ep::deploy_task("shop", "small", "graph", "eu-1", "prod"))),
         "POST", "/auth/tasks", "",
         R"({"env_type":"prod","instance_type":"small","module_type":"graph","subdomain":"shop",)"
         R"("task_type":"deploy","zone":"eu-1"})"},
        {"restart_deployment", CALL(ep::restart_deployment(api, "dep-1")), "POST", "/auth/tasks",
         "", R"({"deployment_id":"dep-1","task_type":"restart"})"},
        {"delete_deployment", CALL(ep::delete_deployment(api, "dep-1")), "POST", "/auth/tasks", "",
         R"({"deployment_id":"dep-1","task_type":"delete"})"},
        {"list_zones", CALL(ep::list_zones(api)), "GET", "/auth/zones", "", ""},
        {"list_machines", CALL(ep::list_machines(api)), "GET", "/auth/machines", "", ""},
        // Cloud account: per deployment.
        {"list_keys", CALL(ep::list_keys(api, kOdd)), "GET", d + "/keys", "", ""},
        {"create_key", CALL(ep::create_key(api, kOdd, "ci", "pipeline", true)), "POST", d + "/keys",
         "", R"({"description":"pipeline","is_admin":true,"label":"ci"})"},
        {"revoke_key", CALL(ep::revoke_key(api, kOdd, "k/1")), "DELETE", d + "/keys/k%2F1", "", ""},
        {"deployment_metrics", CALL(ep::deployment_metrics(api, kOdd)), "GET", d + "/metrics", "",
         ""},
        {"deployment_usage", CALL(ep::deployment_usage(api, kOdd)), "GET", d + "/usage", "", ""},
        {"deployment_inactivity", CALL(ep::deployment_inactivity(api, kOdd)), "GET",
         d + "/inactivity", "", ""},
        {"list_backups", CALL(ep::list_backups(api, kOdd)), "GET", d + "/backups", "", ""},
        {"create_backup", CALL(ep::create_backup(api, kOdd, "full", "before upgrade")), "POST",
         d + "/backup", "", R"({"description":"before upgrade","type":"full"})"},
        {"restore_backup", CALL(ep::restore_backup(api, kOdd, "b1")), "POST", d + "/restore", "",
         R"({"backup_id":"b1"})"},
        {"list_nodes", CALL(ep::list_nodes(api, kOdd)), "GET", d + "/nodes", "", ""},
        {"scale_deployment", CALL(ep::scale_deployment(api, kOdd, 3)), "POST", d + "/scale", "",
         R"({"node_count":3})"},
        {"set_autoscaling", CALL(ep::set_autoscaling(api, kOdd, 1, 5)), "PUT", d + "/autoscaling",
         "", R"({"max_nodes":5,"min_nodes":1})"},
        {"apply_node_config", CALL(ep::apply_node_config(api, kOdd, "10.0.0.2", "cfg-1")), "POST",
         d + "/nodes/configure", "", R"({"configuration_id":"cfg-1","node_ip":"10.0.0.2"})"},
        {"list_managed_disks", CALL(ep::list_managed_disks(api, kOdd)), "GET", d + "/managed-disks",
         "", ""},
        {"deployment_module_versions", CALL(ep::deployment_module_versions(api, kOdd, "graph db")),
         "GET", d + "/modules/versions", "module=graph%20db", ""},
        {"upgrade_module", CALL(ep::upgrade_module(api, kOdd, "graph", "2.1.0")), "POST",
         d + "/modules", "", R"({"module":"graph","version":"2.1.0"})"},
        // Cloud account: account-wide.
        {"module_versions", CALL(ep::module_versions(api, "graph db")), "GET",
         "/auth/modules/versions", "module=graph%20db", ""},
        {"list_node_configs", CALL(ep::list_node_configs(api)), "GET", "/auth/node-configurations",
         "", ""},
        {"create_node_config", CALL(ep::create_node_config(api, Json{{"name", "big"}})), "POST",
         "/auth/node-configurations", "", R"({"name":"big"})"},
        {"delete_node_config", CALL(ep::delete_node_config(api, kOdd)), "DELETE",
         "/auth/node-configurations/" + kOddEncoded, "", ""},
        {"delete_backup", CALL(ep::delete_backup(api, kOdd)), "DELETE",
         "/auth/backups/" + kOddEncoded, "", ""},
        {"delete_managed_disk", CALL(ep::delete_managed_disk(api, kOdd)), "DELETE",
         "/auth/managed-disks/" + kOddEncoded, "", ""},
        // Server tools travel in one envelope.
        {"server tool", CALL(st::run(api, st::list_audit_log(std::nullopt, std::nullopt, "x"))),
         "POST", "/ordyn/tools/execute", "",
         R"({"params":{"action":"x"},"tool":"list_audit_log"})"},
        {"server tool without params", CALL(st::run(api, st::list_schedules())), "POST",
         "/ordyn/tools/execute", "", R"({"params":{},"tool":"list_schedules"})"},
    };

    for (const auto& row : rows) {
        // SCOPED_TRACE adds the row name to every failure inside this iteration.
        SCOPED_TRACE(row.name);
        // Counting before and after proves each call sent exactly one request, no more and no
        // fewer.
        const auto before = velk.requests().size();
        // No reply is scripted for these routes, so this relies on the fake server answering
        // unscripted requests with success.
        EXPECT_TRUE(row.call(api));
        // The recorded list is copied, and the request under test is its last entry.
        const auto all = velk.requests();
        ASSERT_EQ(all.size(), before + 1);
        const auto& r = all.back();
        EXPECT_EQ(r.method, row.method);
        EXPECT_EQ(r.path, row.path);
        EXPECT_EQ(r.query, row.query);
        EXPECT_EQ(r.body, row.body);
        EXPECT_EQ(r.header("Authorization"), "Bearer session-1");
        // Content-Type is checked only for rows with a body; bodyless requests are not checked
        // either way.
        if (!row.body.empty()) EXPECT_EQ(r.header("Content-Type"), "application/json");
    }
}

TEST_F(Endpoints, TypedRepliesAreRead) {
    velk.on(
        "POST", "/auth/login",
        Reply::json(200, R"({"token":"sess","email":"ann@example.com","terms_accepted":true})"));
    velk.on("POST", "/chats", Reply::json(200, R"({"chat_id":"c-new"})"));
    // The reply mixes strings with a number and a null, and only the two strings are expected to
    // survive.
    velk.on("GET", "/models", Reply::json(200, R"({"models":["gpt-x",3,null,"gpt-y"]})"));

    auto login = ep::login(api, "at");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->token, "sess");
    EXPECT_EQ(login->email, "ann@example.com");
    EXPECT_EQ(login->terms_accepted, true);

    auto chat = ep::create_chat(api);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chat_id, "c-new");

    auto models = ep::list_models(api, "openai");
    ASSERT_TRUE(models);
    EXPECT_EQ(*models, (std::vector<std::string>{"gpt-x", "gpt-y"}));

    // Scripting the same route again replaces the earlier reply. A models value that is not an
    // array gives an empty list rather than an error.
    velk.on("GET", "/models", Reply::json(200, R"({"models":{}})"));
    models = ep::list_models(api, "openai");
    ASSERT_TRUE(models);
    EXPECT_TRUE(models->empty());

    // A refused request comes back as the client's error, not swallowed.
    velk.on("PUT", "/config/ordyn", Reply::text(422, "bad key"));
    auto key = ep::set_provider_key(api, "openai", "sk-1");
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().to_string(), "HTTP 422: bad key");
}

TEST_F(Endpoints, OnlyKnownProvidersTakeKeys) {
    // Only these four exact lowercase names are accepted.
    for (const char* p : {"openai", "anthropic", "gemini", "perplexity"}) {
        EXPECT_TRUE(ep::is_key_provider(p)) << p;
    }
    // Matching is case sensitive, with no trimming, and the empty name is rejected.
    for (const char* p : {"OpenAI", "Gemini", "mistral", "", "openai "}) {
        EXPECT_FALSE(ep::is_key_provider(p)) << p;
    }
}

}  // namespace
