/*
 * Exercises the deployments screen in two layers: first the free helper rules it relies on (list
 * figures, module choice, subdomain normalising, byte-safe prefixes, action gating, node
 * configuration choices), then the drawn screen through the frame fixture. Each screen test puts
 * records and flags into the shared app state, shows the Deployments screen, and then clicks or
 * finds items by their ids. It checks two things: the worker commands handed back by sent(), and
 * the window and form state held on the app. A test changes state, draws frames so the change
 * reaches the drawn items, and only then clicks or looks. sent() returns only what was queued
 * since its last call.
 */
#include <optional>
#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/deployments/deployments.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;
using Json = nlohmann::json;

// Builds a record with only the fields these tests read: it defaults to a running production
// deployment with no node count, so a test names only what differs.
DeploymentRecord record(std::string id, std::string subdomain, std::string status = "running",
                        std::string env = "production",
                        std::optional<std::uint64_t> nodes = std::nullopt) {
    DeploymentRecord r;
    r.id = std::move(id);
    r.subdomain = std::move(subdomain);
    r.status = std::move(status);
    r.env_type = std::move(env);
    r.node_count = nodes;
    return r;
}

// Covers the pure helpers that the screen uses to summarise its list and to decide what it offers,
// with no UI involved.
TEST(DeploymentRules, FiguresModulesSubdomainsAndCuts) {
    const std::vector<DeploymentRecord> list = {record("1", "a", "running", "production"),
                                                record("2", "b", "Running", "production"),
                                                record("3", "c", "running", "staging")};
    // Traced for this list: total is 3, running is 2 because only the exact lowercase "running"
    // counts, and environments is 2 because production and staging are the distinct env_type
    // values.
    const auto f = screens::deployment_figures(list);
    EXPECT_EQ(f.total, 3u);
    EXPECT_EQ(f.running, 2u);  // "Running" is not running
    EXPECT_EQ(f.environments, 2u);

    struct ModuleCase {
        const char* subdomain;
        const char* module;
    };
    // The module follows from the subdomain alone, and the match is case-sensitive: "velk-prod"
    // gives ordyn-velk but "Velk-prod" gives ordyn-server.
    for (const auto& c :
         {ModuleCase{"velk", "ordyn-velk"}, ModuleCase{"velk-prod", "ordyn-velk"},
          ModuleCase{"my-agent-1", "ordyn-velk"}, ModuleCase{"Velk-prod", "ordyn-server"},
          ModuleCase{"shop-db", "ordyn-server"}}) {
        EXPECT_EQ(screens::deployment_module(c.subdomain), c.module) << c.subdomain;
    }

    // Normalising trims the outer spaces, lowercases the text and turns inner spaces into hyphens.
    // A tab is left as it is, and non-ASCII capitals are lowercased too, so "ÄBC Ü" becomes
    // "äbc-ü".
    EXPECT_EQ(screens::normalize_subdomain("  My Shop DB  "), "my-shop-db");
    EXPECT_EQ(screens::normalize_subdomain("a\tb c"), "a\tb-c");
    EXPECT_EQ(screens::normalize_subdomain("ÄBC Ü"), "äbc-ü");

    // prefix_bytes keeps at most n bytes without cutting a UTF-8 sequence. With 15, the 14 ASCII
    // bytes fit but é would need bytes 15 and 16, so it is dropped whole. A string shorter than n
    // comes back unchanged.
    EXPECT_EQ(ordyn_velk::utf8::prefix_bytes("0123456789abcdefXYZ", 16), "0123456789abcdef");
    EXPECT_EQ(ordyn_velk::utf8::prefix_bytes("0123456789abcdé", 15),
              "0123456789abcd");  // é is 2 bytes
    EXPECT_EQ(ordyn_velk::utf8::prefix_bytes("short", 16), "short");

    // Only the exact lowercase "deleted" and "deleting" disable the actions; the capitalised
    // "Deleting" still enables them.
    for (const char* s : {"deleted", "deleting"})
        EXPECT_FALSE(screens::deployment_actions_enabled(s));
    EXPECT_TRUE(screens::deployment_actions_enabled("Deleting"));

    // Choices come from node_configurations as (name, id) pairs in list order. The entry whose id
    // is the number 7 is dropped, and an entry without a name is shown as "(unnamed)".
    const Json configs = {
        {"node_configurations",
         Json::array({Json{{"id", "c1"}, {"name", "fast"}}, Json{{"id", 7}}, Json{{"id", "c2"}}})}};
    const std::vector<std::pair<std::string, std::string>> choices = {{"fast", "c1"},
                                                                      {"(unnamed)", "c2"}};
    EXPECT_EQ(screens::node_config_choices(configs), choices);
}

// Fixture for the drawn screen; list() is the common start of every test below.
class Deployments : public frame_tests::FrameTestBase {
  protected:
    // The inner block ends the state handle before show() draws the screen. The trailing sent()
    // discards whatever showing the screen queued, so each test's first sent() holds only the
    // commands it caused itself.
    void list(std::vector<DeploymentRecord> records, bool connecting = false,
              bool loading = false) {
        {
            auto s = state();
            s->deployments = std::move(records);
            s->connecting = connecting;
            s->deployments_loading = loading;
        }
        show(screen::Deployments{});
        sent();
    }
};

// Each list state draws a fixed set of parts: the header (seen through its New Deployment button),
// the cards, and the screen's windows.
TEST_F(Deployments, StatesDrawOnlyWhatTheyShould) {
    struct Case {
        const char* name;
        bool connecting, loading, empty;
        bool header, cards;
    };
    // A connecting session draws nothing. Loading draws the header, and draws cards only if an
    // earlier list is still held. An empty list draws the header alone.
    const Case cases[] = {
        {"connecting", true, false, false, false, false},
        {"loading", false, true, true, true, false},
        // A reload keeps the list it replaces on screen.
        {"reloading", false, true, false, true, true},
        {"empty", false, false, true, true, false},
        {"listing", false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DeploymentRecord> records;
        if (!c.empty) records = {record("d1", "shop-db")};
        list(records, c.connecting, c.loading);
        // A keys window is opened on every pass, so its presence can be checked against whether
        // the header was drawn.
        app->deploy_windows.deploy_keys =
            KeysWindowState{.deployment_id = "d1", .subdomain = "shop-db"};
        ui.frames(2);
        EXPECT_EQ(ui.find("New Deployment").has_value(), c.header);
        EXPECT_EQ(ui.find("server_card_shop-db").has_value(), c.cards);
        // Windows are drawn whenever the screen's actions are (New
        // Deployment on an empty list opens its form at once).
        EXPECT_EQ(ui.find("deploy_keys_window").has_value(), c.header);
        // Closing the window here stops one case's window from carrying into the next.
        app->deploy_windows.deploy_keys.reset();
    }
}

// Each click sends one command. The localhost quick action connects the "local" deployment, and
// each of the two New Deployment clicks loads zones again. The card's action connects d1 by its
// subdomain.
TEST_F(Deployments, QuickActionsAndCardConnect) {
    list({record("d1", "shop-db")});
    ASSERT_TRUE(ui.click("localhost:8080"));
    ASSERT_TRUE(ui.click("New Deployment"));
    ASSERT_TRUE(ui.click("New Deployment"));
    ASSERT_TRUE(ui.click("shop-db/action"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::ConnectDeployment{"local", "localhost:8080"},
                                            cmd::LoadZones{}, cmd::LoadZones{},
                                            cmd::ConnectDeployment{"d1", "shop-db"}}));
    // The form opened by the New Deployment clicks stays open.
    EXPECT_TRUE(app->deploy_form.open);
}

TEST_F(Deployments, ActionRowOpensWindowsAndLoadsTheirData) {
    list({record("d1", "velk-a", "running", "production", 5u), record("d2", "shop-db"),
          record("d3", "gone", "deleting")});
    // d3 is deleting, so every one of its ten actions is still drawn but disabled.
    for (const char* key : {"restart", "upgrade", "keys", "analytics", "usage", "backups",
                            "inactivity", "cluster", "disks", "delete"}) {
        const auto item = ui.find(std::string("deploy_") + key + "_d3");
        ASSERT_TRUE(item) << key;
        EXPECT_FALSE(item->enabled) << key;
    }

    // Windows open over the list: close each before reaching the next row.
    auto click_action = [&](const std::string& id) {
        // Resetting the three window kinds and redrawing two frames leaves the row uncovered, so
        // the click reaches the action button.
        app->deploy_windows.deploy_keys.reset();
        app->deploy_windows.deploy_upgrade.reset();
        app->deploy_windows.deploy_cluster.reset();
        ui.frames(2);
        ASSERT_TRUE(ui.click(id)) << id;
    };
    click_action("deploy_keys_d1");
    EXPECT_EQ(app->deploy_windows.deploy_keys->deployment_id, "d1");
    ASSERT_TRUE(ui.click("deploy_keys_d2"));  // replaces the open window
    EXPECT_EQ(app->deploy_windows.deploy_keys->deployment_id, "d2");
    click_action("deploy_upgrade_d1");
    // The upgrade window takes its module from the subdomain, "velk-a" giving ordyn-velk, and asks
    // for that module's versions.
    EXPECT_EQ(app->deploy_windows.deploy_upgrade->module, "ordyn-velk");
    click_action("deploy_cluster_d1");
    // Each keys click loads keys for its own deployment, upgrade loads module versions, and
    // cluster loads both the nodes and the node configurations.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::LoadKeys{"d1"}, cmd::LoadKeys{"d2"},
                                            cmd::LoadModuleVersions{"d1", "ordyn-velk"},
                                            cmd::LoadNodes{"d1"}, cmd::LoadNodeConfigs{}}));
    // With a node count of 5, the cluster window starts at 5 nodes, with autoscaling from 1 to 5.
    EXPECT_EQ(app->deploy_windows.deploy_cluster->node_count, 5u);
    EXPECT_EQ(app->deploy_windows.deploy_cluster->autoscale_min, 1);
    EXPECT_EQ(app->deploy_windows.deploy_cluster->autoscale_max, 5);
    click_action("deploy_cluster_d2");  // no node count: 2, 1, 3
    EXPECT_EQ(app->deploy_windows.deploy_cluster->node_count, 2u);
    EXPECT_EQ(app->deploy_windows.deploy_cluster->autoscale_max, 3);
}

// The form sends a normalised task, keeps its choices after success, and keeps what was typed
// after Cancel.
TEST_F(Deployments, DeployFormSendsTheNormalisedTaskAndKeepsChoices) {
    list({record("d1", "shop-db")});
    app->deploy_form.open = true;
    {
        auto s = state();
        s->zones = {"eu-1", "us-2"};
        // With no machine types loaded, Deploy stays disabled even once a subdomain is typed.
        s->machine_types = {};
    }
    ui.frames(2);
    ASSERT_TRUE(ui.click("deploy_form_subdomain"));
    ui.type_text("  My Shop DB ");
    ui.frames(2);
    EXPECT_FALSE(ui.find("Deploy")->enabled);  // no machine types yet

    state()->machine_types = {"small", "large"};
    // Zone index 1 picks "us-2" from the two zones.
    app->deploy_form.zone_index = 1;
    app->deploy_form.instance_index = 5;  // past the list: sent as ""
    // The form's env_type is sent as "development", whatever the listed record's environment is.
    app->deploy_form.module = "ordyn-velk";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Deploy"));
    const Json task = {{"task_type", "deploy"}, {"subdomain", "my-shop-db"},
                       {"instance_type", ""},   {"module_type", "ordyn-velk"},
                       {"zone", "us-2"},        {"env_type", "development"}};
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::CreateDeployment{task}}));
    // Open, with what was typed, until the server has taken it.
    ui.frames(2);
    EXPECT_TRUE(app->deploy_form.open);
    // While the create is in flight, the form stays open and Deploy stays disabled, so the task
    // cannot be sent twice.
    EXPECT_FALSE(ui.find("Deploy")->enabled);
    // A FormAccepted event for the Deployment form closes it and clears the subdomain. The module
    // and zone index are kept for the next deployment.
    push_ui_event(*state(), ordyn_gui::worker::ev::FormAccepted{
                                ordyn_gui::worker::ev::EntryForm::Deployment});
    ui.frames(2);
    EXPECT_FALSE(app->deploy_form.open);
    EXPECT_EQ(app->deploy_form.subdomain, "");
    EXPECT_EQ(app->deploy_form.module, "ordyn-velk");
    EXPECT_EQ(app->deploy_form.zone_index, 1u);

    // Cancel keeps what was typed.
    app->deploy_form.open = true;
    app->deploy_form.subdomain = "keep-me";
    ui.frames(2);
    // Cancel closes the form without clearing any field.
    ASSERT_TRUE(ui.click("Cancel##deploy_form"));
    EXPECT_FALSE(app->deploy_form.open);
    EXPECT_EQ(app->deploy_form.subdomain, "keep-me");
}

// Deleting needs the typed text to equal the subdomain exactly; restarting needs one confirmation.
TEST_F(Deployments, DeleteNeedsTheExactSubdomainAndRestartAsksOnce) {
    list({record("d1", "shop-db")});
    ASSERT_TRUE(ui.click("deploy_delete_d1"));
    ASSERT_TRUE(ui.click("deploy_delete_typed"));
    // The trailing space is not trimmed, so "shop-db " does not match and the confirm button stays
    // disabled.
    ui.type_text("shop-db ");
    ui.frames(2);
    EXPECT_FALSE(ui.find("Delete##confirm")->enabled);
    app->deployments_page.deploy_delete_typed = "shop-db";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Delete##confirm"));
    // A confirmed delete clears both the target and the typed text, so the next delete starts from
    // nothing.
    EXPECT_FALSE(app->deployments_page.deploy_delete_target);
    EXPECT_EQ(app->deployments_page.deploy_delete_typed, "");

    ASSERT_TRUE(ui.click("deploy_restart_d1"));
    ui.frames(2);
    ASSERT_TRUE(ui.click("Restart##confirm"));
    ui.frames(2);
    // One click on Restart##confirm both sends the restart and closes its window.
    EXPECT_FALSE(ui.find("deploy_restart_window"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::DeleteDeployment{"d1", "shop-db"},
                                            cmd::RestartDeployment{"d1", "shop-db"}}));
}

TEST_F(Deployments, UpgradeOnlyToAnotherVersion) {
    list({record("d1", "shop-db")});
    struct Case {
        const char* current;
        std::vector<std::string> versions;
        std::size_t selected;
        bool enabled;
    };
    // Upgrade is enabled only when the selected version exists and differs from the current one.
    // In the first case index 1 picks "1.3.0" over "1.2.0"; in the second the only version is the
    // current one; in the third the list is empty.
    const Case cases[] = {
        {"1.2.0", {"1.2.0", "1.3.0"}, 1, true}, {"1.3.0", {"1.3.0"}, 0, false}, {"", {}, 0, false}};
    for (const Case& c : cases) {
        app->deploy_windows.deploy_upgrade = UpgradeWindowState{.deployment_id = "d1",
                                                                .subdomain = "shop-db",
                                                                .module = "ordyn-server",
                                                                .current_version = c.current,
                                                                .versions = c.versions,
                                                                .selected = c.selected,
                                                                .loaded = true};
        ui.frames(2);
        ASSERT_TRUE(ui.find("Upgrade"));
        EXPECT_EQ(ui.find("Upgrade")->enabled, c.enabled) << c.current;
    }
    app->deploy_windows.deploy_upgrade->current_version = "1.2.0";
    app->deploy_windows.deploy_upgrade->versions = {"1.2.0", "1.3.0"};
    app->deploy_windows.deploy_upgrade->selected = 1;
    ui.frames(2);
    // The click sends the selected version for the window's own module and closes the window.
    ASSERT_TRUE(ui.click("Upgrade"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::UpgradeModule{"d1", "ordyn-server", "1.3.0"}}));
    EXPECT_FALSE(app->deploy_windows.deploy_upgrade);
}

TEST_F(Deployments, KeysWindowRowsAndCreateForm) {
    list({record("d1", "shop-db")});
    // The second key has no id and no label, and its is_admin is the string "yes" rather than a
    // bool.
    app->deploy_windows.deploy_keys = KeysWindowState{
        .deployment_id = "d1",
        .subdomain = "shop-db",
        .keys =
            Json{{"keys", Json::array({Json{{"id", "k1"}, {"label", "prod"}, {"is_admin", true}},
                                       Json{{"key_preview", "ab…"}, {"is_admin", "yes"}}})}},
        .loaded = true};
    ui.frames(2);
    // A key without a label is shown as "(unlabeled)". The find_if checks that only k1 gets a
    // revoke button, since the other key has no id to revoke.
    EXPECT_EQ(ui.find("deploy_key_0")->label, "prod");
    EXPECT_EQ(ui.find("deploy_key_1")->label, "(unlabeled)");
    EXPECT_TRUE(ui.find("deploy_revoke_k1"));
    EXPECT_EQ(ui.items().end(), std::find_if(ui.items().begin(), ui.items().end(), [](auto& i) {
                  return i.id.rfind("deploy_revoke_", 0) == 0 && i.id != "deploy_revoke_k1";
              }));
    // An empty label keeps Create key disabled.
    EXPECT_FALSE(ui.find("Create key")->enabled);

    // The label and description are trimmed before sending, and the key is created without admin
    // rights.
    app->deploy_windows.deploy_keys->label = "  ci-bot ";
    app->deploy_windows.deploy_keys->description = " nightly ";
    ui.frames(2);
    ASSERT_TRUE(ui.click("Create key"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::CreateKey{"d1", "ci-bot", "nightly", false}}));

    // Revoking asks first, naming the key; only the dialog's Revoke sends.
    ASSERT_TRUE(ui.click("deploy_revoke_k1"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    // The pending confirmation carries the key's label and its is_admin true, taken from the first
    // row.
    EXPECT_EQ(*app->pending_confirm, PendingConfirm(confirm::RevokeKey{"d1", "k1", "prod", true}));
    ui.frames(2);
    ASSERT_TRUE(ui.find("revoke_key_confirm"));
    // The dialog's button is the last "Revoke" drawn, over the rows.
    std::optional<ImVec2> confirm_at;
    for (const auto& item : ui.items()) {
        if (item.label == "Revoke") confirm_at = item.center();
    }
    ASSERT_TRUE(confirm_at);
    // The dialog's button is clicked by its position, because a find by the label "Revoke" could
    // hit a row button.
    ui.click_at(*confirm_at);
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::RevokeKey{"d1", "k1", "prod"}}));
    EXPECT_FALSE(app->pending_confirm);
    // Close##keys drops the whole keys window state.
    ASSERT_TRUE(ui.click("Close##keys"));
    EXPECT_FALSE(app->deploy_windows.deploy_keys);
}

// The one-time secret of a new key can be copied, and leaves the window
// with its key: a revoked key's secret opens nothing.
TEST_F(Deployments, ANewKeysSecretIsCopiedAndGoesWhenTheKeyIsRevoked) {
    list({record("d1", "shop-db")});
    const std::string secret = "ordk_0123456789abcdef";
    // new_key ties the one-time secret to key id k9, which also appears among the listed keys.
    app->deploy_windows.deploy_keys = KeysWindowState{
        .deployment_id = "d1",
        .subdomain = "shop-db",
        .new_key = CreatedKey{"ci-bot", secret, "k9"},
        .keys = Json{{"keys", Json::array({Json{{"id", "k1"}, {"label", "prod"}},
                                           Json{{"id", "k9"}, {"label", "ci-bot"}}})}},
        .loaded = true};
    ui.frames(2);
    ASSERT_TRUE(ui.find("deploy_new_key"));
    ASSERT_TRUE(ui.click("deploy_new_key_copy"));
    // The copy button writes the secret to the ImGui clipboard.
    EXPECT_STREQ(ImGui::GetClipboardText(), secret.c_str());

    // Pushes a KeyRevoked event as the worker would, then redraws two frames so the window reacts.
    auto revoked = [&](const char* key_id, const char* label) {
        push_ui_event(*state(), ordyn_gui::worker::ev::KeyRevoked{"d1", key_id, label});
        ui.frames(2);
    };
    // Revoking another key leaves the secret panel in place. Only revoking k9, the new key itself,
    // removes it, while the keys window stays open.
    revoked("k1", "prod");
    EXPECT_TRUE(ui.find("deploy_new_key"));
    revoked("k9", "ci-bot");
    EXPECT_FALSE(ui.find("deploy_new_key"));
    EXPECT_FALSE(ui.find("deploy_new_key_copy"));
    ASSERT_TRUE(app->deploy_windows.deploy_keys);
    EXPECT_FALSE(app->deploy_windows.deploy_keys->new_key);
}

TEST_F(Deployments, BackupsShowShortIdsAndConfirmWithTheFullOne) {
    list({record("d1", "shop-db")});
    // The 36-character id is shown cut to its first 16 characters.
    const std::string id = "0123456789abcdef0123456789abcdef0123";  // 36
    app->deploy_windows.deploy_backups = BackupsWindowState{
        .deployment_id = "d1",
        .subdomain = "shop-db",
        .backups =
            Json{{"backups",
                  Json::array({Json{{"backup_id", id}, {"type", "manual"}, {"status", "completed"}},
                               Json{{"id", "b2"}}})}},
        .loaded = true};
    ui.frames(2);
    EXPECT_EQ(ui.find("deploy_backup_0")->label, "0123456789abcdef");
    // b2 is keyed by "id" rather than "backup_id", and its delete button still takes that id. The
    // restore click then replaces the pending delete question.
    ASSERT_TRUE(ui.click("deploy_backup_delete_b2"));
    ASSERT_TRUE(ui.click("deploy_backup_restore_" + id));  // replaces the first question
    ui.frames(2);
    // The question names the short id, while the RestoreBackup command sent below carries the full
    // 36-character one.
    EXPECT_EQ(ui.find("deploy_backup_question")->label,
              "Restore shop-db from backup 0123456789abcdef ? Current data will be replaced.");
    ASSERT_TRUE(ui.click("Restore##confirm"));
    ui.frames(2);
    EXPECT_FALSE(ui.find("deploy_backup_confirm"));
    // Create backup sends the "manual" type with an empty third field.
    ASSERT_TRUE(ui.click("Create backup"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::RestoreBackup{"d1", "shop-db", id},
                                            cmd::CreateBackup{"d1", "manual", ""}}));
}

// A backup still being made (or one that failed) has nothing to restore
// from: only a finished one offers Restore. Every one can be deleted.
TEST_F(Deployments, RestoreIsOfferedOnlyForAFinishedBackup) {
    struct Case {
        const char* status;
        bool restorable;
    };
    // Finished statuses match without regard to case ("Completed"). Every status still in
    // progress, failed, deleting or empty gives no Restore button.
    const Case cases[] = {
        {"completed", true}, {"Completed", true},    {"succeeded", true}, {"success", true},
        {"available", true}, {"ready", true},        {"queued", false},   {"pending", false},
        {"running", false},  {"in_progress", false}, {"failed", false},   {"deleting", false},
        {"", false},
    };
    Json backups = Json::array();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        backups.push_back({{"backup_id", "bkp-" + std::to_string(i)}, {"status", cases[i].status}});
    // A backup with no status at all must get a delete button but no Restore.
    backups.push_back({{"backup_id", "bkp-no-status"}});
    list({record("d1", "shop-db")});
    // The tall display keeps all fourteen backup rows on screen, so each one can be found.
    ui.set_display_size({1280, 2000});
    app->deploy_windows.deploy_backups = BackupsWindowState{.deployment_id = "d1",
                                                            .subdomain = "shop-db",
                                                            .backups = {{"backups", backups}},
                                                            .loaded = true};
    ui.frames(2);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].status);
        const std::string id = "bkp-" + std::to_string(i);
        EXPECT_TRUE(ui.find("deploy_backup_delete_" + id));
        EXPECT_EQ(ui.find("deploy_backup_restore_" + id).has_value(), cases[i].restorable);
    }
    EXPECT_FALSE(ui.find("deploy_backup_restore_bkp-no-status"));
}

// The question stands over the list it is about: the form and "Create
// backup" stay in view.
TEST_F(Deployments, TheRestoreQuestionLeavesCreateBackupInView) {
    ui.set_display_size({960, 640});  // the window's first size
    list({record("d1", "shop-db")});
    app->deploy_windows.deploy_backups = BackupsWindowState{
        .deployment_id = "d1",
        .subdomain = "shop-db",
        .backups = {{"backups", Json::array({Json{{"backup_id", "b1"}, {"status", "completed"}},
                                             Json{{"backup_id", "b2"}, {"status", "completed"}},
                                             Json{{"backup_id", "b3"}, {"status", "completed"}},
                                             Json{{"backup_id", "b4"}, {"status", "running"}}})}},
        .loaded = true};
    ui.frames(2);
    ASSERT_TRUE(ui.click("deploy_backup_restore_b1"));
    ui.frames(2);
    // Nothing of the form, from its first field to its button, is under it.
    const auto question = ui.rect("deploy_backup_confirm");
    const auto form_top = ui.rect("deploy_backup_type");
    const auto create = ui.rect("Create backup");
    ASSERT_TRUE(question && form_top && create);
    EXPECT_LT(question->Max.y, form_top->Min.y);
    EXPECT_FALSE(question->Overlaps(*create));
}

TEST_F(Deployments, DisksListEitherKeyAndDeleteAfterConfirming) {
    list({record("d1", "shop-db")});
    const std::string id = "disk-0123456789abcdef0123456789abcdef0123";
    app->deploy_windows.deploy_disks = DisksWindowState{
        .deployment_id = "d1",
        .subdomain = "shop-db",
        .disks = Json{{"disks", Json::array({Json{{"disk_id", id}, {"size_gb", 100}},
                                             Json{{"size_gb", 99.5}}, Json{{"size_gb", -3}}})}},
        .loaded = true};
    ui.frames(2);
    // A whole size_gb is shown as "100". The fractional 99.5 and the negative -3 are both shown as
    // "-".
    EXPECT_EQ(ui.find("deploy_disk_size_0")->label, "100");
    EXPECT_EQ(ui.find("deploy_disk_size_1")->label, "-");
    EXPECT_EQ(ui.find("deploy_disk_size_2")->label, "-");
    // The delete button is keyed by disk_id. The Delete##disk_confirm click sends it, and then
    // pending_delete is cleared.
    ASSERT_TRUE(ui.click("deploy_disk_delete_" + id));
    ui.frames(2);
    ASSERT_TRUE(ui.click("Delete##disk_confirm"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::DeleteManagedDisk{"d1", id}}));
    EXPECT_FALSE(app->deploy_windows.deploy_disks->pending_delete);
}

TEST_F(Deployments, ClusterAppliesTheChosenConfigurationPerNode) {
    list({record("d1", "shop-db")});
    app->deploy_windows.deploy_cluster = ClusterWindowState{
        .deployment_id = "d1",
        .subdomain = "shop-db",
        .nodes = Json{{"nodes", Json::array({Json{{"node_ip", "10.0.0.1"}},
                                             Json{{"node_ip", "10.0.0.2"}}})}},
        .configurations =
            Json{{"configurations", Json::array({Json{{"id", "c1"}, {"name", "a"}},
                                                 Json{{"id", "c2"}, {"name", "b"}}})}},
        .nodes_loaded = true,
        .configurations_loaded = true};
    app->deploy_windows.deploy_cluster->chosen_configuration["10.0.0.2"] =
        9;  // past the end: the last one
    // With a minimum of 6 above the maximum of 4, Apply autoscaling is disabled.
    app->deploy_windows.deploy_cluster->autoscale_min = 6;
    app->deploy_windows.deploy_cluster->autoscale_max = 4;
    ui.frames(2);
    EXPECT_EQ(ui.find("deploy_node_cfg_10.0.0.1")->label, "a");
    EXPECT_EQ(ui.find("deploy_node_cfg_10.0.0.2")->label, "b");
    EXPECT_FALSE(ui.find("Apply autoscaling")->enabled);
    ASSERT_TRUE(ui.click("deploy_node_apply_10.0.0.2"));
    // Apply scale sends a ScaleDeployment of 2 for this two-node window.
    ASSERT_TRUE(ui.click("Apply scale"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::ApplyNodeConfig{"d1", "10.0.0.2", "c2"},
                                            cmd::ScaleDeployment{"d1", "shop-db", 2}}));
}

}  // namespace

namespace {

TEST_F(Deployments, ASettlingStatusReloadsTheListUntilItSettles) {
    // "upgrading" counts as settling; "running" does not.
    EXPECT_TRUE(screens::deployment_settling("upgrading"));
    EXPECT_FALSE(screens::deployment_settling("running"));
    DeploymentRecord r = record("d1", "shop-db");
    r.status = "upgrading";
    list({r});
    // Each frame advances one second. Nine frames send nothing and three more send one reload, so
    // the timer fires after more than nine and no more than twelve simulated seconds.
    ui.set_delta_time(1.0f);
    ui.frames(9);
    EXPECT_TRUE(sent().empty());
    ui.frames(3);
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::RefreshDeployments{}}));
    // While it reloads, the row stays where the pointer may be.
    state()->deployments_loading = true;
    ui.frames(2);
    // The card stays drawn while the reload runs, because a loading screen keeps the list it
    // holds.
    EXPECT_TRUE(ui.find("server_card_shop-db"));
    state()->deployments_loading = false;

    // Finished: no more reloads.
    state()->deployments[0].status = "running";
    ui.frames(30);
    EXPECT_TRUE(sent().empty());
}

}  // namespace
