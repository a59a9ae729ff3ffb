// Workspace administration arms against the recording velk server.
#include <gtest/gtest.h>

#include "arm_table.hpp"
#include "ordyn_velk/config_keys.hpp"

namespace {

using namespace arm_table;
using ordyn_gui::app::Screen;
namespace screen = ordyn_gui::app::screen;

// Returns a setup step that raises panel_loading before the arm runs, so the check afterwards can
// tell whether a failure dropped the flag or left it up.
std::function<void(SharedState&)> loading() {
    return [](SharedState& s) { s.panel_loading = true; };
}
// Returns a check that panel_loading ends up equal to on; the load table passes !tab, so tab loads
// must end with the flag down and the others must leave it up.
std::function<void(const SharedState&)> expect_loading(bool on) {
    return [on](const SharedState& s) { EXPECT_EQ(s.panel_loading, on); };
}

// The plain loads: one GET, the reply as the event, a failure logged; the
// five Manage tab loads also drop the loading flag when they fail.
TEST(WorkerWorkspace, PlainLoadsPassTheReplyOnOrLogTheFailure) {
    // One row per read-only load: the command to run, the single request it must send, the event
    // name that carries the reply, the label that leads its failure log, and whether it is a
    // Manage tab load.
    struct Load {
        Command command;
        std::string request;  // method and raw path, query included
        std::string event;
        std::string failure;
        // Chooses the expected loading flag after a failure: true rows must clear it, false rows
        // must leave the value set by loading() untouched.
        bool tab;
    };
    // Path segments built from user text are percent-encoded in the expected requests, so a space
    // becomes %20 and a slash becomes %2F and cannot open a new path level; the browse row also
    // shows limit and skip carried as query parameters.
    const std::vector<Load> loads = {
        {cmd::LoadMemory{}, "GET /memory", "MemoryLoaded", "Memory", true},
        {cmd::LoadCollections{}, "GET /collections", "CollectionsLoaded", "Collections", true},
        {cmd::BrowseCollection{"my docs", 20, 40},
         "GET /collections/my%20docs/browse?limit=20&skip=40", "CollectionBrowseLoaded", "Browse",
         false},
        {cmd::LoadCollectionSchema{"a/b"}, "GET /collections/a%2Fb/schema",
         "CollectionSchemaLoaded", "Schema fetch", false},
        {cmd::LoadTools{}, "GET /tools", "ToolsLoaded", "Tools", true},
        {cmd::LoadPermissions{}, "GET /permissions", "PermissionsLoaded", "Permissions", true},
        {cmd::LoadConfig{}, "GET /config", "ConfigLoaded", "Config", true},
        {cmd::LoadStatus{}, "GET /health", "StatusLoaded", "Status", false},
        {cmd::LoadMetrics{}, "GET /metrics", "MetricsLoaded", "Metrics", false},
        {cmd::LoadWebhookConfigs{}, "GET /webhook-configs", "WebhookConfigsLoaded", "Webhooks",
         false},
    };
    for (const Load& l : loads) {
        // Strips the method and any query so the stub can be keyed on the bare path, e.g. "GET
        // /collections/my%20docs/browse?limit=20&skip=40" gives "/collections/my%20docs/browse";
        // with no '?' find returns npos, the length wraps to a huge value and substr takes the
        // rest, so "GET /memory" gives "/memory".
        const std::string path = l.request.substr(4, l.request.find('?') - 4);
        // Any JSON value is passed on, null included.
        run_case({l.event + " ok",
                  l.command,
                  {{"GET", path, Reply::json(200, "null")}},
                  {l.request},
                  {},
                  {l.event + " null"}});
        // A 500 reply must yield no event and exactly one log, the row's failure label followed by
        // the HTTP error text, e.g. "Memory: " + kHttp500.
        run_case({l.event + " refused",
                  l.command,
                  {{"GET", path, Reply::json(500, kBoom)}},
                  {l.request},
                  {l.failure + ": " + kHttp500},
                  {},
                  false,
                  loading(),
                  expect_loading(!l.tab)});
        // With the server unreachable no request is recorded and the log ends in "network: *", the
        // star covering whatever network error text follows; the loading flag rule is the same as
        // for a refused reply.
        run_case({l.event + " away",
                  l.command,
                  {},
                  {},
                  {l.failure + ": network: *"},
                  {},
                  true,
                  loading(),
                  expect_loading(!l.tab)});
    }
}

// Each change command with its stubbed replies, the requests in the order they must be sent, the
// logs and the events. Memory and webhook changes always reload their list with a GET, even after
// a refused change. Collection and permission changes send no GET and take the change's own reply
// as the new list. Where no reply is stubbed, the expected events show {} as the reply. The
// expected bodies list keys in alphabetical order, so {"url","events"} is sent as
// {"events","url"}.
std::vector<Case> change_cases() {
    return {
        {"set memory, then the memory list",
         cmd::SetMemory{"k/1", Json{{"a", 1}}},
         {{"GET", "/memory", Reply::json(200, R"({"k":1})")}},
         {R"(PUT /memory/k%2F1 {"value":{"a":1}})", "GET /memory"},
         {"Set memory: k/1"},
         {"FormAccepted", R"(MemoryLoaded {"k":1})"}},
        {"set memory refused: reloaded all the same",
         cmd::SetMemory{"k", Json(3)},
         {{"PUT", "/memory/k", Reply::json(500, kBoom)}},
         {R"(PUT /memory/k {"value":3})", "GET /memory"},
         {"Set memory: " + kHttp500},
         // The form keeps the entry and says which one was refused.
         {"Failure: Set memory 'k' failed: " + kHttp500, "MemoryLoaded {}"}},
        {"delete memory whose reload fails: silent about the reload",
         cmd::DeleteMemory{"k"},
         {{"GET", "/memory", Reply::json(500, kBoom)}},
         {"DELETE /memory/k", "GET /memory"},
         {"Deleted memory: k"},
         {}},
        {"delete memory with the server away",
         cmd::DeleteMemory{"k"},
         {},
         {},
         {"Delete memory: network: *"},
         {},
         true},
        {"add a webhook: the config is the whole body",
         cmd::AddWebhookConfig{Json{{"url", "https://h.example"}, {"events", {"all"}}}},
         {{"GET", "/webhook-configs", Reply::json(200, "[1]")}},
         {R"(POST /webhook-configs {"events":["all"],"url":"https://h.example"})",
          "GET /webhook-configs"},
         {"Webhook added"},
         {"FormAccepted", "WebhookConfigsLoaded [1]"}},
        {"add a webhook refused",
         cmd::AddWebhookConfig{Json::object()},
         {{"POST", "/webhook-configs", Reply::json(500, kBoom)}},
         {"POST /webhook-configs {}", "GET /webhook-configs"},
         {"Add webhook: " + kHttp500},
         {"Failure: Add webhook failed: " + kHttp500, "WebhookConfigsLoaded {}"}},
        {"delete webhook 3",
         cmd::DeleteWebhookConfig{3},
         {},
         {"DELETE /webhook-configs/3", "GET /webhook-configs"},
         {"Webhook 3 deleted"},
         {"WebhookConfigsLoaded {}"}},
        {"delete webhook refused",
         cmd::DeleteWebhookConfig{0},
         {{"DELETE", "/webhook-configs/0", Reply::json(500, kBoom)}},
         {"DELETE /webhook-configs/0", "GET /webhook-configs"},
         {"Delete webhook: " + kHttp500},
         {"WebhookConfigsLoaded {}"}},

        {"add collection: its reply is the list, whatever its shape; no GET",
         cmd::AddCollection{"docs"},
         {{"POST", "/collections", Reply::json(200, R"(["docs"])")}},
         {R"(POST /collections {"name":"docs"})"},
         {},
         {"Notice: Added collection: docs", R"(CollectionsLoaded ["docs"])"}},
        {"add collection refused",
         cmd::AddCollection{"docs"},
         {{"POST", "/collections", Reply::json(500, kBoom)}},
         {R"(POST /collections {"name":"docs"})"},
         {"Add collection: " + kHttp500},
         {"Failure: Failed to add collection 'docs': " + kHttp500}},
        {"remove collection",
         cmd::RemoveCollection{"my docs"},
         {},
         {"DELETE /collections/my%20docs"},
         {},
         {"Notice: Removed collection: my docs", "CollectionsLoaded {}"}},
        {"remove collection with the server away",
         cmd::RemoveCollection{"d"},
         {},
         {},
         {"Remove collection: network: *"},
         {"Failure: Failed to remove collection 'd': network: *"},
         true},
        {"tool permission: the list first, then the notice",
         cmd::SetToolPermission{"shell_exec", "deny"},
         {{"PUT", "/permissions/shell_exec", Reply::json(200, R"({"default":"ask"})")}},
         {R"(PUT /permissions/shell_exec {"level":"deny"})"},
         {},
         {R"(PermissionsLoaded {"default":"ask"})",
          "Notice: Permission updated: shell_exec → deny"}},
        {"tool permission refused",
         cmd::SetToolPermission{"t", "allow"},
         {{"PUT", "/permissions/t", Reply::json(500, kBoom)}},
         {R"(PUT /permissions/t {"level":"allow"})"},
         {"Set permission: " + kHttp500},
         {"Failure: Failed to update permission for 't': " + kHttp500}},
        {"reset a tool permission",
         cmd::ResetToolPermission{"a b"},
         {},
         {"DELETE /permissions/a%20b"},
         {},
         {"PermissionsLoaded {}", "Notice: Permission reset to default: a b"}},
        {"reset a tool permission refused",
         cmd::ResetToolPermission{"t"},
         {{"DELETE", "/permissions/t", Reply::json(500, kBoom)}},
         {"DELETE /permissions/t"},
         {"Remove tool permission: " + kHttp500},
         {"Failure: Failed to reset permission for 't': " + kHttp500}},
        {"collection permission: all three rights, null where not given",
         cmd::SetCollectionPermission{"docs/x", "allow", std::nullopt, std::nullopt},
         {},
         {R"(PUT /permissions/collection/docs%2Fx {"delete":null,"read":"allow","write":null})"},
         {},
         {"PermissionsLoaded {}", "Notice: Collection permission updated: docs/x"}},
        {"collection permission refused",
         cmd::SetCollectionPermission{"d", "a", "b", "c"},
         {{"PUT", "/permissions/collection/d", Reply::json(500, kBoom)}},
         {R"(PUT /permissions/collection/d {"delete":"c","read":"a","write":"b"})"},
         {"Set collection permission: " + kHttp500},
         {"Failure: Failed to update collection permission for 'd': " + kHttp500}},
        {"grant: each collection read and write, delete asks",
         cmd::GrantCollections{{"orders", "invoices"}},
         {},
         {R"(PUT /permissions/collection/orders {"delete":"confirm","read":"allow","write":"allow"})",
          R"(PUT /permissions/collection/invoices {"delete":"confirm","read":"allow","write":"allow"})"},
         {},
         {"Notice: Collection access granted: orders, invoices"}},
        {"grant refused: the first refusal ends it and says which",
         cmd::GrantCollections{{"orders", "invoices", "refunds"}},
         {{"PUT", "/permissions/collection/invoices", Reply::json(500, kBoom)}},
         {R"(PUT /permissions/collection/orders {"delete":"confirm","read":"allow","write":"allow"})",
          R"(PUT /permissions/collection/invoices {"delete":"confirm","read":"allow","write":"allow"})"},
         {"Grant collection access: " + kHttp500},
         {"Failure: Granting access to 'invoices' failed: " + kHttp500}},
        {"reset all permissions",
         cmd::ResetPermissions{},
         {},
         {"POST /permissions/reset {}"},
         {},
         {"PermissionsLoaded {}", "Notice: Permissions reset to defaults"}},
        {"reset all permissions with the server away",
         cmd::ResetPermissions{},
         {},
         {},
         {"Reset permissions: network: *"},
         {"Failure: Failed to reset permissions: network: *"},
         true},
    };
}

// Runs every change case through the same table runner; a failing row names itself by its first
// field.
TEST(WorkerWorkspace, ChangesReportAndReloadTheirList) {
    for (const Case& c : change_cases())
        run_case(c);
}

// Returns a setup step that puts the shared state on screen s before the arm runs.
std::function<void(SharedState&)> on_screen(Screen s) {
    return [s](SharedState& st) { st.screen = s; };
}
// Returns a check that the arm left the shared state on screen s, used both to prove a screen
// change and to prove that none happened.
std::function<void(const SharedState&)> expect_screen(Screen s) {
    return [s](const SharedState& st) { EXPECT_EQ(st.screen, s); };
}

// A config change is a PATCH followed by a reload of /config and then /providers, even when the
// PATCH is refused. Only a non-empty provider list while on the provider-keys screen moves the
// user on to the agent picker.
TEST(WorkerWorkspace, ConfigChangeHidesSecretsAndMovesOnFromProviderKeys) {
    // One provider named openai; the expected ProvidersLoaded event carries only the names, here
    // ["openai"].
    const Reply providers = Reply::json(200, R"({"providers":[{"name":"openai"}]})");
    // An empty providers array, which must not move the user off the provider-keys screen.
    const Reply no_providers = Reply::json(200, R"({"providers":[]})");
    // Values of keys judged secret are logged as "(set)" and never in clear, while an ordinary key
    // such as gui_browse_page_size logs its value "50". When the server is away a single error is
    // logged, with no reload requests and no events.
    const std::vector<Case> cases = {
        {"a secret key's value is logged as (set)",
         cmd::SetConfig{"openai_api_key", "sk-hidden"},
         {{"GET", "/providers", providers}},
         {R"(PATCH /config {"key":"openai_api_key","value":"sk-hidden"})", "GET /config",
          "GET /providers"},
         {"Config: openai_api_key = (set)"},
         {"ConfigLoaded {}", R"(ProvidersLoaded ["openai"])"}},
        {"the page size is shown, and the new configuration follows",
         cmd::SetConfig{"gui_browse_page_size", "50"},
         {{"GET", "/config", Reply::json(200, R"({"gui_browse_page_size":50})")},
          {"GET", "/providers", no_providers}},
         {R"(PATCH /config {"key":"gui_browse_page_size","value":"50"})", "GET /config",
          "GET /providers"},
         {"Config: gui_browse_page_size = 50"},
         {R"(ConfigLoaded {"gui_browse_page_size":50})", "ProvidersLoaded []"}},
        {"on the provider-keys screen a non-empty provider list moves on to the agents",
         cmd::SetConfig{"anthropic-key", "x"},
         {{"GET", "/providers", providers}},
         {R"(PATCH /config {"key":"anthropic-key","value":"x"})", "GET /config", "GET /providers"},
         {"Config: anthropic-key = (set)", "Provider configured - continuing to agent picker."},
         {"ConfigLoaded {}", R"(ProvidersLoaded ["openai"])"},
         false,
         on_screen(screen::ProviderKeys{}),
         expect_screen(screen::Agents{})},
        {"an empty provider list stays put",
         cmd::SetConfig{"a_token", "x"},
         {{"GET", "/providers", no_providers}},
         {R"(PATCH /config {"key":"a_token","value":"x"})", "GET /config", "GET /providers"},
         {"Config: a_token = (set)"},
         {"ConfigLoaded {}", "ProvidersLoaded []"},
         false,
         on_screen(screen::ProviderKeys{}),
         expect_screen(screen::ProviderKeys{})},
        {"refused change: both lists still reloaded, other screens untouched",
         cmd::SetConfig{"k", "v"},
         {{"PATCH", "/config", Reply::json(500, kBoom)}, {"GET", "/providers", providers}},
         {R"(PATCH /config {"key":"k","value":"v"})", "GET /config", "GET /providers"},
         {"Config update: " + kHttp500},
         {"ConfigLoaded {}", R"(ProvidersLoaded ["openai"])"},
         false,
         on_screen(screen::Chat{}),
         expect_screen(screen::Chat{})},
        {"server away: one error, nothing else",
         cmd::SetConfig{"k", "v"},
         {},
         {},
         {"Config update: network: *"},
         {},
         true,
         on_screen(screen::ProviderKeys{}),
         expect_screen(screen::ProviderKeys{})},
    };
    // Runs each config case in order; the provider-keys rows rely on their setup step to place the
    // state on that screen first.
    for (const Case& c : cases)
        run_case(c);
}

// The table pins the suffix rule down case by case: a key is secret only when it ends in _key,
// -key, _token or -token with something before the separator, so "apikey" and "monkey" lack the
// separator, "_key" and "token" have nothing before it, and "tokens" ends in neither suffix.
TEST(WorkerWorkspace, SecretConfigKeysAreRecognisedBySuffix) {
    // One key name with whether it must be treated as secret.
    struct KeyCase {
        const char* key;
        bool secret;
    };
    const KeyCase cases[] = {
        {"openai_api_key", true}, {"slack-token", true}, {"gh-key", true},
        {"bot_token", true},      {"apikey", false},     {"monkey", false},
        {"_key", false},          {"token", false},      {"gui_browse_page_size", false},
        {"tokens", false},
    };
    // Streams the key into the failure message, so a broken row says which key failed.
    for (const auto& c : cases) {
        EXPECT_EQ(ordyn_velk::config_keys::is_secret_config_key(c.key), c.secret) << c.key;
    }
}

// The running flag must be down after success, a refusal or an unreachable server. The second half
// of the test proves the flag is up while the request is in flight.
TEST(WorkerWorkspace, ToolExecutionClearsTheRunningFlagEitherWay) {
    // Shared by all three rows as the after-check; none of the rows needs a setup step, hence the
    // nullptr before it.
    auto not_running = [](const SharedState& s) { EXPECT_FALSE(s.tool_running); };
    // The params value is sent as given, null and {} included, under "params" beside "tool". A
    // failure comes back as a ToolExecutionFailed event naming the tool, not as a log line, so the
    // logs stay empty.
    const std::vector<Case> cases = {
        {"success",
         cmd::ExecuteTool{"echo", Json{{"x", 1}}},
         {{"POST", "/tools/execute", Reply::json(200, R"({"out":"hi"})")}},
         {R"(POST /tools/execute {"params":{"x":1},"tool":"echo"})"},
         {},
         {R"(ToolExecuted echo {"out":"hi"})"},
         false,
         nullptr,
         not_running},
        {"refused",
         cmd::ExecuteTool{"echo", nullptr},
         {{"POST", "/tools/execute", Reply::json(500, kBoom)}},
         {R"(POST /tools/execute {"params":null,"tool":"echo"})"},
         {},
         {"ToolExecutionFailed echo: " + kHttp500},
         false,
         nullptr,
         not_running},
        {"server away",
         cmd::ExecuteTool{"echo", Json::object()},
         {},
         {},
         {},
         {"ToolExecutionFailed echo: network: *"},
         true,
         nullptr,
         not_running},
    };
    for (const Case& c : cases)
        run_case(c);

    // While the request is out, the flag is up.
    ordyn_testing::WorkerFixture w;
    // Written from inside the server handler while the worker is waiting for the reply.
    bool seen_running = false;
    // Reads the shared state at the moment the request arrives; the worker must raise tool_running
    // before sending the POST, or this captures false.
    w.velk.server().on("POST", "/tools/execute", [&](const ordyn_testing::RecordedRequest&) {
        seen_running = w.state()->tool_running;
        return Reply::json(200, "{}");
    });
    // run returns only after the arm has finished, so the check on the next lines sees the final
    // state.
    w.run(cmd::ExecuteTool{"echo", Json::object()});
    EXPECT_TRUE(seen_running);
    // After the reply the flag must be down again.
    EXPECT_FALSE(w.state()->tool_running);
}

}  // namespace
