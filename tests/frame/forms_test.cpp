// Forms against the fake velk server: what the user entered stays until the
// server has taken it, a refusal is said where the form is, and a save
// changes no permission the user did not pick.

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "app_against_fake.hpp"
#include "model/commands_goals.hpp"
#include "screens/agents/agent_form_state.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_collections.hpp"
#include "screens/manage/manage_config.hpp"
#include "screens/manage/manage_goals_state.hpp"
#include "screens/manage/manage_memory.hpp"
#include "screens/manage/manage_migration.hpp"
#include "screens/manage/manage_permissions.hpp"
#include "worker/arms_connection.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace screens = ordyn_gui::screens;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// An agent whose file tools do not share one level: reading is allowed,
// deleting is not, the rest asks.
const Json kSupportBot = {{"name", "Support Bot"},
                          {"llm_provider", "openai"},
                          {"llm_model", "gpt-4.1"},
                          {"collections", Json::array({"tickets"})},
                          {"permissions",
                           {{"default", "confirm"},
                            {"file_read", "allow"},
                            {"file_delete", "deny"},
                            {"insert_record", "confirm"},
                            {"shell_exec", "deny"},
                            {"web_search", "deny"}}}};

using frame_tests::of_kind;

class Forms : public frame_tests::AppAgainstFake {
  protected:
    // Makes the display tall enough that every field and button of each form is drawn, so
    // `ui.find` and `ui.click` can reach them by id without scrolling first.
    Forms() {
        ui.set_display_size({1280, 2600});  // every form without scrolling
        // Seeds the lists the forms offer. The collection names give the agent editor its
        // per-collection checkboxes, which is where `agent_form_collection_invoices` comes from.
        auto s = state();
        s->deployment_subdomain = "acme-prod";
        s->providers = {"openai", "anthropic"};
        s->models = {"gpt-4.1"};
        s->collection_names = {"customers", "invoices", "tickets"};
    }

    // The fake's agents, as the worker loads them, with Support Bot's id.
    std::string seed_support_bot() {
        // Creates the agent on the fake through its control side, not through the app, so the app
        // only learns of it when the agents are loaded below.
        const auto created = control.post_json("/agents", kSupportBot);
        EXPECT_TRUE(created.has_value());
        // Runs the worker's agent load against the fake. The two frames let the app apply the
        // result and draw the list, so the `agent_edit_<id>` button exists for the caller.
        ordyn_gui::worker::load_agents(worker.api(), app->shared);
        ui.frames(2);
        // On a failed create the id is empty. The `EXPECT` above has already reported it, and a
        // caller's click on `agent_edit_` then fails its own `ASSERT`.
        return created ? (*created)["agent"]["id"].get<std::string>() : std::string();
    }

    // Support Bot open in the editor, renamed and given one more collection.
    void edit_support_bot(const std::string& id) {
        show(screen::Agents{});
        ASSERT_TRUE(ui.click("agent_edit_" + id));
        ui.frames(2);
        ASSERT_TRUE(ui.click("agent_form_name"));
        // End puts the cursor after the stored name, so the typed text is appended and the name
        // becomes "Support Bot v2", which the tests compare against.
        ui.press_key(ImGuiKey_End);
        ui.type_text(" v2");
        ui.frames(2);
        // Ticks invoices beside the stored tickets. A save then carries both collections, as the
        // first test checks.
        ASSERT_TRUE(ui.click("agent_form_collection_invoices"));
        ui.frames(1);
        // Drains the models load that opening the editor queued, so what a test reads after its
        // save holds only what the save sent.
        sent();  // the models load of the edit
    }

    // Opens the manage window on `tab` by writing its flags directly. It then runs the requests
    // the window sent while it was first drawn, so the tab's data is there before a case clicks.
    void open_tab(screens::ManageTab tab) {
        app->manage_open = true;
        app->manage_tab = static_cast<std::uint8_t>(tab);
        show(screen::Chat{});
        run_sent();  // what the window asked for
        // Tabs whose list the window loads only on a switch of tab.
        std::optional<ordyn_gui::worker::Command> load;
        if (tab == screens::ManageTab::Goals) load = cmd::LoadGoals{};
        if (tab == screens::ManageTab::Permissions) load = cmd::LoadPermissions{};
        if (tab == screens::ManageTab::Templates) load = cmd::LoadGoalTemplates{};
        if (load) {
            ordyn_gui::worker::run_known_arm(worker, *load);
            ui.frames(3);
        }
    }

    // Returns the body of the last request sent on `route`, such as "PUT /agents/<id>", or an
    // empty optional if none was. After two saves it therefore returns the second.
    std::optional<Json> put_body(const std::string& route) const {
        std::optional<Json> body;
        for (const Sent& s : requests())
            if (s.route == route) body = s.body;
        return body;
    }
};

// The stored permissions hold different levels for the file tools, so the editor's file row has no
// single level. A save must keep each tool's own level, and only a level picked on the row may
// overwrite them all.
TEST_F(Forms, SavingAnAgentKeepsEachToolsStoredLevelUnlessTheRowWasPicked) {
    const std::string id = seed_support_bot();
    edit_support_bot(id);
    // The file tools' row shows no one level and names each tool's own.
    EXPECT_EQ(app->agent_form.perm_files, "");
    ASSERT_TRUE(ui.find("perm_files_mixed"));
    EXPECT_THAT(ui.find("perm_files_mixed")->label, HasSubstr("file_read allow"));
    EXPECT_THAT(ui.find("perm_files_mixed")->label, HasSubstr("file_delete deny"));

    // Saves without touching any permission row, so every level in the body must come from what
    // was stored.
    ASSERT_TRUE(ui.click("Save Agent"));
    run_sent();
    const auto saved = put_body("PUT /agents/" + id);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["name"], "Support Bot v2");
    EXPECT_EQ((*saved)["collections"], Json::array({"invoices", "tickets"}));
    const Json& p = (*saved)["permissions"];
    EXPECT_EQ(p["file_read"], "allow");
    EXPECT_EQ(p["file_delete"], "deny");
    EXPECT_EQ(p["shell_exec"], "deny");
    EXPECT_EQ(p["insert_record"], "confirm");
    // `web_search` has no row on the form, yet its stored deny survives. The save starts from the
    // stored map rather than building a new one from the rows.
    EXPECT_EQ(p["web_search"], "deny");      // a tool the form has no row for
    EXPECT_FALSE(p.contains("file_write"));  // it had none: it still follows the default

    // A level the user picks for the row is every one of its tools' level.
    ordyn_gui::worker::load_agents(worker.api(), app->shared);
    // After the reload, the editor reopens from what the first save stored, not from the list as
    // it was before it.
    ui.frames(2);
    ASSERT_TRUE(ui.click("agent_edit_" + id));
    ui.frames(2);
    // Picking a level on the row is the only change made before this second save.
    ASSERT_TRUE(ui.click("perm_files_confirm"));
    ui.frames(1);
    ASSERT_TRUE(ui.click("Save Agent"));
    run_sent();
    const auto resaved = put_body("PUT /agents/" + id);
    ASSERT_TRUE(resaved);
    const Json& picked = (*resaved)["permissions"];
    // `file_write` and `dir_list` had no stored level, but they now carry confirm too. A picked
    // row level is written for every tool in the row, not only those that had one.
    for (const char* tool : {"file_read", "file_write", "file_delete", "dir_list"})
        EXPECT_EQ(picked[tool], "confirm") << tool;
    // `shell_exec` is outside the file row, so picking the file row leaves it at its stored deny.
    EXPECT_EQ(picked["shell_exec"], "deny");
}

// A form refused by the server: what was typed stays, the refusal is said
// on the form naming what was refused and why; sent again and taken, the
// form empties (a window closes).
TEST_F(Forms, ARefusedFormKeepsItsFieldsAndSaysWhy) {
    // One form under test. `fill` opens it and enters values, `submit` presses its button, `kept`
    // checks the values after the refusal, and `taken` checks the form after the accepted resend.
    struct Case {
        const char* name;
        std::function<void()> fill;  // opens the form and enters the values
        const char* method;
        std::string path;
        const char* reason;
        std::function<void()> submit;
        std::function<void()> kept;  // the values are still there
        const char* refusal_id;
        const char* action;           // what the refusal names
        std::function<void()> taken;  // after the accepted second try
    };
    // Set by the agent case's `fill` when the loop reaches it, after the array below is built.
    // That is why that case's path cannot name the id.
    std::string agent_id;
    // Each accessor looks the tab state up in `app->tabs` at the moment of the call, so a check
    // reads the state as it stands after the frames it follows.
    auto memory = [&]() -> screens::MemoryTabState& {
        return app->tabs.get<screens::MemoryTabState>();
    };
    auto goals = [&]() -> screens::GoalsTabState& {
        return app->tabs.get<screens::GoalsTabState>();
    };
    auto config = [&]() -> screens::ConfigTabState& {
        return app->tabs.get<screens::ConfigTabState>();
    };
    auto migration = [&]() -> screens::MigrationTabState& {
        return app->tabs.get<screens::MigrationTabState>();
    };
    auto use_template = [&]() -> screens::UseTemplateState& {
        return app->tabs.get<screens::UseTemplateState>();
    };
    // Written straight into the plan editor's text, so the kept check can compare it with the
    // exact same string.
    const std::string edited_plan = R"([{"description":"Measure twice","status":"Pending"}])";
    const Case cases[] = {
        {"memory",
         [&] {
             // `ASSERT`s inside these lambdas return only from the lambda. A failed one stops that
             // step, but the loop goes on, and later checks of the same case then report the
             // failure too.
             open_tab(screens::ManageTab::Memory);
             ASSERT_TRUE(ui.click("mem_form_key"));
             ui.type_text("project");
             ui.frames(2);
             ASSERT_TRUE(ui.click("mem_form_value"));
             ui.type_text("apollo");
             ui.frames(2);
         },
         "PUT", "/memory/*", R"({"error":"memory store is read-only"})",
         [&] { ASSERT_TRUE(ui.click("Set##mem_form")); },
         [&] {
             // Both fields still hold what was typed after the refusal. After the accepted resend,
             // `taken` expects both to be empty.
             EXPECT_EQ(memory().key, "project");
             EXPECT_EQ(memory().value, "apollo");
         },
         "mem_form_refusal", "Set memory 'project' failed",
         [&] {
             EXPECT_EQ(memory().key, "");
             EXPECT_EQ(memory().value, "");
         }},
        {"edit plan",
         [&] {
             open_tab(screens::ManageTab::Goals);
             ASSERT_TRUE(ui.click("goal_goal-index-orders_plan"));
             ui.frames(2);
             // The plan text is set in the state instead of typed, and the two frames then draw
             // the editor with it.
             goals().goal_plan_edit->json_text = edited_plan;
             ui.frames(2);
         },
         "PUT", "/goals/goal-index-orders/plan", R"({"error":"task 1 has no action"})",
         [&] { ASSERT_TRUE(ui.click("Save##goal_plan")); },
         [&] {
             // A refused plan keeps both the edit state and its window open, with the edited text
             // unchanged.
             ASSERT_TRUE(goals().goal_plan_edit);
             EXPECT_EQ(goals().goal_plan_edit->json_text, edited_plan);
             EXPECT_TRUE(ui.find("goal_plan_window"));
         },
         "goal_plan_refusal", "Update plan failed",
         [&] {
             // Once accepted, the plan edit is reset and its window is no longer drawn.
             EXPECT_FALSE(goals().goal_plan_edit);
             EXPECT_FALSE(ui.find("goal_plan_window"));
         }},
        {"agent editor",
         [&] {
             // Seeds the agent and opens it in the editor renamed to "Support Bot v2". The refused
             // save is then about that name.
             agent_id = seed_support_bot();
             edit_support_bot(agent_id);
         },
         "PUT", "/agents/*", R"({"error":"an agent named 'Support Bot v2' exists"})",
         [&] { ASSERT_TRUE(ui.click("Save Agent")); },
         [&] {
             EXPECT_EQ(app->agent_form.name, "Support Bot v2");
             EXPECT_EQ(app->agents_screen.editing_agent_id, agent_id);
             // Tab 1 with `editing_agent_id` set is the editor still open on this agent. After
             // acceptance the checks below expect tab 0 and no id.
             EXPECT_EQ(app->agents_screen.agents_tab, 1u);
             // Besides the refusal shown on the form, the agent editor's refusal is also pushed as
             // the newest toast.
             EXPECT_THAT(app->toasts.back().message,
                         HasSubstr("Failed to update agent 'Support Bot v2'"));
         },
         "agent_form_refusal", "Failed to update agent 'Support Bot v2'",
         [&] {
             EXPECT_EQ(app->agent_form.name, "");
             EXPECT_FALSE(app->agents_screen.editing_agent_id);
             EXPECT_EQ(app->agents_screen.agents_tab, 0u);
         }},
        {"new goal",
         [&] {
             // The goals tab is opened again for each goal case. Each `open_tab` call also reruns
             // the goals load.
             open_tab(screens::ManageTab::Goals);
             ASSERT_TRUE(ui.click("goal_form_title"));
             ui.type_text("Ship v3");
             ui.frames(2);
         },
         "POST", "/goals", R"({"error":"goal quota reached"})",
         [&] { ASSERT_TRUE(ui.click("Create##goal_form")); },
         [&] { EXPECT_EQ(goals().goal_form_title, "Ship v3"); }, "goal_form_refusal",
         "Create goal 'Ship v3' failed", [&] { EXPECT_EQ(goals().goal_form_title, ""); }},
        {"new collection",
         [&] {
             open_tab(screens::ManageTab::Collections);
             ASSERT_TRUE(ui.click("coll_form_name"));
             ui.type_text("refunds");
             ui.frames(2);
         },
         "POST", "/collections", R"({"error":"name is reserved"})",
         [&] { ASSERT_TRUE(ui.click("Add##coll_form")); },
         [&] { EXPECT_EQ(app->tabs.get<screens::CollectionsTabState>().form_name, "refunds"); },
         "coll_form_refusal", "Failed to add collection 'refunds'",
         [&] { EXPECT_EQ(app->tabs.get<screens::CollectionsTabState>().form_name, ""); }},
        {"edit goal",
         [&] {
             open_tab(screens::ManageTab::Goals);
             ASSERT_TRUE(ui.click("goal_goal-index-orders_edit"));
             ui.frames(2);
             // The edit state must exist before its title can be set. If the click did not open
             // it, this lambda stops here.
             ASSERT_TRUE(goals().goal_edit);
             goals().goal_edit->title = "Index orders by day";
             ui.frames(2);
         },
         "PUT", "/goals/goal-index-orders", R"({"error":"title is taken"})",
         [&] { ASSERT_TRUE(ui.click("Save##goal_edit")); },
         [&] {
             ASSERT_TRUE(goals().goal_edit);
             EXPECT_EQ(goals().goal_edit->title, "Index orders by day");
         },
         "goal_edit_refusal", "Update goal failed", [&] { EXPECT_FALSE(goals().goal_edit); }},
        {"reject goal",
         [&] {
             open_tab(screens::ManageTab::Goals);
             ASSERT_TRUE(ui.click("goal_goal-index-orders_reject"));
             ui.frames(2);
             // The reason is written in the state. The kept check then needs it unchanged, and the
             // refusal must not clear it.
             goals().goal_reject_reason = "Too risky this week";
             ui.frames(2);
         },
         "PUT", "/goals/goal-index-orders/reject", R"({"error":"goal is running"})",
         [&] { ASSERT_TRUE(ui.click("Reject##goal_reject")); },
         [&] {
             // The refused reject keeps naming its goal. The accepted one resets `goal_reject_id`,
             // which closes the reject form.
             EXPECT_EQ(goals().goal_reject_id, "goal-index-orders");
             EXPECT_EQ(goals().goal_reject_reason, "Too risky this week");
         },
         "goal_reject_refusal", "Reject goal failed",
         [&] { EXPECT_FALSE(goals().goal_reject_id); }},
        {"collection override",
         [&] {
             open_tab(screens::ManageTab::Permissions);
             ASSERT_TRUE(ui.click("perm_collection_name"));
             ui.type_text("refunds");
             ui.frames(2);
         },
         "PUT", "/permissions/collection/refunds", R"({"error":"no such collection"})",
         [&] { ASSERT_TRUE(ui.click("Add Override")); },
         [&] {
             // The typed collection name stays in the permissions form until an override for it is
             // taken.
             EXPECT_EQ(app->tabs.get<screens::PermissionsTabState>().collection_name, "refunds");
         },
         "perm_form_refusal", "Failed to update collection permission for 'refunds'",
         [&] { EXPECT_EQ(app->tabs.get<screens::PermissionsTabState>().collection_name, ""); }},
        {"advanced config",
         [&] {
             open_tab(screens::ManageTab::Config);
             // The key and value are set directly. The refusal text is expected to name the key.
             config().form_key = "gui_browse_page_size";
             config().form_value = "50";
             ui.frames(2);
         },
         "PATCH", "/config", R"({"error":"value out of range"})",
         [&] { ASSERT_TRUE(ui.click("Set##config_form")); },
         [&] {
             EXPECT_EQ(config().form_key, "gui_browse_page_size");
             EXPECT_EQ(config().form_value, "50");
         },
         "config_form_refusal", "Set config 'gui_browse_page_size' failed",
         [&] {
             EXPECT_EQ(config().form_key, "");
             EXPECT_EQ(config().form_value, "");
         }},
        {"use template",
         [&] {
             open_tab(screens::ManageTab::Templates);
             ASSERT_TRUE(ui.click("tmpl_tmpl-release_use"));
             ui.frames(2);
             // Fills the template's variable in the state. After the refusal, the template stays
             // selected and the value stays in place.
             use_template().tmpl_variables["version"] = "2.6.0";
             ui.frames(2);
         },
         "POST", "/goals", R"({"error":"goal quota reached"})",
         [&] { ASSERT_TRUE(ui.click("Create Goal")); },
         [&] {
             ASSERT_TRUE(use_template().tmpl_selected);
             EXPECT_EQ(use_template().tmpl_variables["version"], "2.6.0");
         },
         "tmpl_use_refusal", "Create goal 'Release notes' failed",
         [&] { EXPECT_FALSE(use_template().tmpl_selected); }},
        {"environment variable",
         [&] {
             open_tab(screens::ManageTab::Migration);
             // Picks the last entry of `migration_tools`, the tool named in the comment. The case
             // depends on that entry staying last.
             migration().tool = screens::migration_tools.size() - 1;  // set_env_var
             migration().env_name = "STRIPE_KEY";
             migration().env_value = "sk_live_1";
             ui.frames(2);
         },
         "POST", "/tools/execute", R"({"error":"variables are read-only here"})",
         [&] { ASSERT_TRUE(ui.click("Set##migration_env")); },
         [&] { EXPECT_EQ(migration().env_value, "sk_live_1"); }, "migration_env_refusal",
         "Set variable 'STRIPE_KEY' failed",
         [&] {
             EXPECT_EQ(migration().env_value, "");
             // Only the value is cleared after acceptance. The name stays in the field.
             EXPECT_EQ(migration().env_name, "STRIPE_KEY");  // for List and Delete
         }},
        {"rename chat",
         [&] {
             // Closes the manage window that the earlier cases left open, before drawing the chat
             // screen.
             app->manage_open = false;
             show(screen::Chat{});
             // Naming a chat in `rename_chat_id` is how the test brings up the rename dialog,
             // whose title field is then typed into.
             app->rename_chat.rename_chat_id = "chat-tour";
             ui.frames(2);
             ASSERT_TRUE(ui.click("rename_title"));
             ui.type_text("Tour v2");
             ui.frames(2);
         },
         "PUT", "/chats/chat-tour/title", R"({"error":"title too similar"})",
         [&] { ASSERT_TRUE(ui.click("Save")); },
         [&] {
             EXPECT_EQ(app->rename_chat.rename_chat_id, "chat-tour");
             EXPECT_EQ(app->rename_chat.rename_text, "Tour v2");
         },
         "rename_refusal", "Rename chat to 'Tour v2' failed",
         [&] { EXPECT_FALSE(app->rename_chat.rename_chat_id); }},
        {"deploy",
         [&] {
             app->manage_open = false;
             show(screen::Deployments{});
             // Runs the requests the deployments screen sent when shown, before the test sets the
             // form's choices.
             run_sent();
             {
                 auto s = state();
                 // Gives the deploy form one zone and one machine type to offer.
                 s->zones = {"eu-west-1"};
                 s->machine_types = {"standard"};
             }
             // Opens the deploy form directly, and the frames draw it so its subdomain field can
             // be clicked.
             app->deploy_form.open = true;
             ui.frames(2);
             ASSERT_TRUE(ui.click("deploy_form_subdomain"));
             ui.type_text("shop-eu");
             ui.frames(2);
         },
         "POST", "/auth/tasks", R"({"error":"subdomain is taken"})",
         [&] { ASSERT_TRUE(ui.click("Deploy")); },
         [&] {
             // The refused deploy leaves the form open with the typed subdomain. The accepted one
             // closes it and empties the field.
             EXPECT_TRUE(app->deploy_form.open);
             EXPECT_EQ(app->deploy_form.subdomain, "shop-eu");
         },
         "deploy_form_refusal", "Deploy failed",
         [&] {
             EXPECT_FALSE(app->deploy_form.open);
             EXPECT_EQ(app->deploy_form.subdomain, "");
         }},
        {"new key",
         [&] {
             app->manage_open = false;
             show(screen::Deployments{});
             // The keys window is set up as already loaded, with an empty key list, for the
             // deployment whose key route is refused.
             app->deploy_windows.deploy_keys =
                 KeysWindowState{.deployment_id = "dep-acme-prod",
                                 .subdomain = "acme-prod",
                                 .keys = Json{{"keys", Json::array()}},
                                 .loaded = true};
             ui.frames(2);
             ASSERT_TRUE(ui.click("deploy_key_label"));
             ui.type_text("ci-bot");
             ui.frames(2);
         },
         "POST", "/auth/deployments/dep-acme-prod/keys", R"({"error":"key limit reached"})",
         [&] { ASSERT_TRUE(ui.click("Create key")); },
         [&] {
             ASSERT_TRUE(app->deploy_windows.deploy_keys);
             EXPECT_EQ(app->deploy_windows.deploy_keys->label, "ci-bot");
         },
         "deploy_key_refusal", "Create key 'ci-bot' failed",
         [&] {
             ASSERT_TRUE(app->deploy_windows.deploy_keys);
             EXPECT_EQ(app->deploy_windows.deploy_keys->label, "");
             // After acceptance the window holds `new_key`. The window is then reset so the next
             // case starts without it.
             EXPECT_TRUE(app->deploy_windows.deploy_keys->new_key);
             app->deploy_windows.deploy_keys.reset();
         }},
        {"cluster scale",
         [&] {
             app->manage_open = false;
             show(screen::Deployments{});
             // A node count of 4 is the value the refusal must name: "Scale to 4 nodes failed".
             app->deploy_windows.deploy_cluster =
                 ClusterWindowState{.deployment_id = "dep-acme-prod",
                                    .subdomain = "acme-prod",
                                    .nodes = Json{{"nodes", Json::array()}},
                                    .configurations = Json{{"configurations", Json::array()}},
                                    .node_count = 4,
                                    .nodes_loaded = true,
                                    .configurations_loaded = true};
             ui.frames(2);
         },
         "POST", "/auth/deployments/dep-acme-prod/scale", R"({"error":"quota allows 3 nodes"})",
         [&] { ASSERT_TRUE(ui.click("Apply scale")); },
         [&] {
             ASSERT_TRUE(app->deploy_windows.deploy_cluster);
             EXPECT_EQ(app->deploy_windows.deploy_cluster->node_count, 4u);
         },
         "deploy_cluster_refusal", "Scale to 4 nodes failed",
         [&] { ASSERT_TRUE(app->deploy_windows.deploy_cluster); }},
    };
    // All cases share one app and run in order, so a case's `fill` sets up whatever an earlier
    // case may have left, such as an open manage window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fill();
        // The test relies on this refusal answering only the first send, because the second
        // `submit` below must be taken.
        fail(c.method, c.path, 400, c.reason);
        c.submit();
        run_sent();
        c.kept();
        const auto refusal = ui.find(c.refusal_id);
        ASSERT_TRUE(refusal);
        EXPECT_THAT(refusal->label, HasSubstr(c.action));
        // The refusal label must hold both the action and the server's own error text, parsed here
        // from the case's body.
        EXPECT_THAT(refusal->label, HasSubstr(Json::parse(c.reason)["error"].get<std::string>()));

        // Resends the same kept values unchanged, so `taken` checks the form after a send that is
        // accepted.
        c.submit();
        run_sent();
        c.taken();
        // An accepted send also removes the earlier refusal from the form.
        EXPECT_FALSE(ui.find(c.refusal_id));
    }
}

// A deployment window's answer goes to the window only while it still
// shows the deployment the entry was for: the user may have moved it to
// another deployment before the server answered.
TEST_F(Forms, ADeploymentWindowsAnswerForAnotherDeploymentIsDropped) {
    // One deployment window. `open` sets it up for a given deployment, `path` is refused for
    // dep-acme-prod, and `submission` reads the window's send state.
    struct Case {
        const char* name;
        std::function<void(const std::string& deployment)> open;  // for this deployment
        std::string path;                                         // refused for acme-prod
        const char* submit;
        const char* refusal_id;
        std::function<screens::FormSubmission()> submission;
    };
    const Case cases[] = {
        {"keys",
         [&](const std::string& deployment) {
             // `substr(4)` drops the first four characters of the id. For example,
             // "dep-acme-staging" gives the subdomain "acme-staging".
             app->deploy_windows.deploy_keys = KeysWindowState{
                 .deployment_id = deployment,
                 .subdomain = deployment.substr(4),
                 .label = "ci-bot",
                 .keys = Json{{"keys", Json::array()}},
                 .loaded = true,
             };
         },
         "/auth/deployments/dep-acme-prod/keys", "Create key", "deploy_key_refusal",
         [&] { return app->deploy_windows.deploy_keys->submission; }},
        {"cluster",
         [&](const std::string& deployment) {
             app->deploy_windows.deploy_cluster =
                 ClusterWindowState{.deployment_id = deployment,
                                    .subdomain = deployment.substr(4),
                                    .nodes = Json{{"nodes", Json::array()}},
                                    .configurations = Json{{"configurations", Json::array()}},
                                    .node_count = 4,
                                    .nodes_loaded = true,
                                    .configurations_loaded = true};
         },
         "/auth/deployments/dep-acme-prod/scale", "Apply scale", "deploy_cluster_refusal",
         [&] { return app->deploy_windows.deploy_cluster->submission; }},
    };
    // Both windows are drawn on the deployments screen, with the manage window closed.
    app->manage_open = false;
    show(screen::Deployments{});
    run_sent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open("dep-acme-prod");
        ui.frames(2);
        fail("POST", c.path, 400, R"({"error":"quota reached"})");
        // Sends the entry while the window still shows dep-acme-prod.
        ASSERT_TRUE(ui.click(c.submit));
        // Reopened for another deployment before the refusal comes back.
        c.open("dep-acme-staging");
        ui.frames(2);
        run_sent();
        // The request for the first deployment did go out, so the dropped answer was a real
        // refusal and not a send that never happened.
        EXPECT_TRUE(sent_route("POST " + c.path));
        // The refusal is not put on the window now showing dep-acme-staging. That window is not
        // left waiting, shows no refusal widget, and can still submit.
        EXPECT_EQ(c.submission().refusal, std::nullopt);
        EXPECT_FALSE(c.submission().sending);
        EXPECT_FALSE(ui.find(c.refusal_id));
        EXPECT_TRUE(ui.find(c.submit)->enabled);
    }
}

TEST_F(Forms, AFailedGrantSendsNoTurnAndTheDialogOffersRetry) {
    {
        auto s = state();
        s->chat_id = "chat-links";
        s->last_user_message = "Total the open invoices";
    }
    // Opens the dialog that asks to grant the invoices collection before the last message is sent
    // again.
    app->pending_confirm = confirm::GrantCollections{{"invoices"}};
    show(screen::Chat{});
    // The fake answers the grant with a server error, so the permission is never changed.
    fail("PUT", "/permissions/collection/invoices", 500, R"({"error":"permission store down"})");

    ASSERT_TRUE(ui.click("Grant & retry"));
    // Neither the commands run after the click nor any left in the channel afterwards include a
    // chat turn.
    EXPECT_THAT(of_kind<cmd::SendMessage>(run_sent()), ::testing::IsEmpty());
    EXPECT_THAT(of_kind<cmd::SendMessage>(sent()), ::testing::IsEmpty());
    EXPECT_TRUE(sent_route("PUT /permissions/collection/invoices"));
    EXPECT_FALSE(sent_route("POST /chat/stream"));
    // The dialog stays open and shows the server's error inside it, under its own error id.
    ASSERT_TRUE(app->pending_confirm);
    ASSERT_TRUE(ui.find("grant_collections_confirm/error"));
    EXPECT_THAT(ui.find("grant_collections_confirm/error")->label,
                HasSubstr("permission store down"));

    // Retried and taken: the turn is asked again, once.
    ASSERT_TRUE(ui.click("Retry"));
    // No turn is among the commands this run returns. The one turn is instead found left in the
    // channel, as the next checks show.
    EXPECT_THAT(of_kind<cmd::SendMessage>(run_sent()), ::testing::IsEmpty());
    EXPECT_FALSE(app->pending_confirm);
    // Exactly one turn is sent, carrying the chat's last user message and chat id seeded at the
    // start.
    EXPECT_EQ(of_kind<cmd::SendMessage>(sent()),
              (std::vector<cmd::SendMessage>{{"Total the open invoices", "chat-links"}}));
}

}  // namespace
