// Server values too long for the column or cell they are drawn in: cut to it
// with an ellipsis, and shown whole while the pointer rests on them, in every
// Manage tab and deployment window that draws one.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "frame_fixture.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_collections.hpp"

namespace {

using namespace ordyn_gui::app;
namespace screens = ordyn_gui::screens;
using Json = nlohmann::json;

// A value no cell or window is wide enough for: a few letters that name it,
// then wide ones. Its cut stays shorter than the harness keeps of a text's
// id, so the end of what is drawn can be read there.
std::string long_value(std::string_view name) {
    // For example, "Xtool" gives 5 + 90 = 95 characters. The leading letters make each value's
    // start unique, so `drawn` can tell which item shows it.
    return std::string(name) + std::string(90, 'W');
}

// One value to check: a trace name, a setup that opens the screen, and the full text the screen
// would draw.
struct Case {
    const char* name;
    std::function<void()> open;  // fills a cache or a window and shows it
    std::string drawn;           // the whole text as the screen would draw it
};

// Gives each case a screen to open, finders for the cut text and the hover tooltip, and a check
// that runs a case from start to end.
class CutValues : public frame_tests::FrameTestBase {
  protected:
    void open_tab(screens::ManageTab tab) {
        ui.set_display_size({960, 2400});  // the panel beside the chat, every row in view
        app->manage_open = true;
        // The tab is stored as its enum's underlying index.
        app->manage_tab = static_cast<std::uint8_t>(tab);
        // The Manage panel is drawn beside the chat, so it is the chat screen that is shown.
        show(screen::Chat{});
    }
    void open_window(const std::function<void(DeploymentWindows&)>& fill) {
        ui.set_display_size({340, 900});  // windows narrower than their values
        {
            auto s = state();
            DeploymentRecord r;
            r.id = "d1";
            r.subdomain = "shop";
            r.status = "running";
            // Every deployment window is given one running deployment to belong to.
            s->deployments = {r};
        }
        // Reset before `fill`, so windows opened by earlier cases do not stay open.
        app->deploy_windows = DeploymentWindows{};
        fill(app->deploy_windows);
        show(screen::Deployments{});
    }

    // The run of text, outside any tooltip, that shows the start of `whole`
    // (at least its name), followed by an ellipsis or not.
    std::optional<ordyn_gui::components::ItemRecord> drawn(std::string_view whole) const {
        // Returns the first text item outside a tooltip whose shown run, with any ellipsis
        // removed, is a prefix of `whole` at least four characters long.
        for (const auto& item : ui.all_items()) {
            if (in_tooltip(item.window) || !item.id.starts_with("text:")) continue;
            // Skips the five characters of "text:".
            std::string_view shown = std::string_view(item.id).substr(5);
            // The ellipsis is U+2026, three bytes in UTF-8, so a byte suffix is removed.
            if (shown.ends_with("\u2026")) shown.remove_suffix(std::string_view("\u2026").size());
            // A cut drops the spaces it ends on, and so those it starts with.
            const std::string_view from = whole.substr(whole.find_first_not_of(' '));
            // The four-character minimum keeps very short text items that happen to start a value
            // from being taken as its cut.
            if (shown.size() >= 4 && from.starts_with(shown)) return item;
        }
        return std::nullopt;
    }
    // `whole` (as much of it as an id keeps) drawn in a tooltip.
    bool tooltip_shows(const std::string& whole) const {
        // Only the first 40 characters are compared, as much as an item id holds, so a
        // 95-character value is matched by its start.
        const std::string id = "text:" + whole.substr(0, 40);
        for (const auto& item : ui.all_items())
            if (in_tooltip(item.window) && item.id == id) return true;
        return false;
    }
    static bool in_tooltip(ImGuiID window) {
        // A window id with no window counts as not a tooltip.
        const ImGuiWindow* w = ImGui::FindWindowByID(window);
        return w && (w->Flags & ImGuiWindowFlags_Tooltip);
    }

    void check(const Case& c) {
        SCOPED_TRACE(c.name);
        // Moving the pointer off-screen first clears any tooltip left over from the previous case.
        ui.move_mouse({-1, -1});
        c.open();
        ui.frames(3);
        const auto item = drawn(c.drawn);
        ASSERT_TRUE(item) << c.drawn.substr(0, 12);
        EXPECT_TRUE(item->id.ends_with("\u2026")) << item->id;
        // Inside the window it is drawn in, not clipped at its edge.
        const ImGuiWindow* w = ImGui::FindWindowByID(item->window);
        ASSERT_TRUE(w);
        // One pixel of slack allows for rounding. A larger overrun means the text ran past the
        // window and was clipped rather than cut.
        EXPECT_LE(item->max.x, w->InnerClipRect.Max.x + 1) << item->id;
        // Before hovering, no tooltip may show the value, so the later hover check proves that the
        // hover is what shows it.
        EXPECT_FALSE(tooltip_shows(c.drawn));
        ui.move_mouse(item->center());
        ui.frames(2);
        EXPECT_TRUE(tooltip_shows(c.drawn)) << "the whole value on hover";
        // The pointer is moved away and one more frame is drawn, so this case's tooltip is gone
        // before the next case starts.
        ui.move_mouse({-1, -1});
        ui.frames(1);
    }
};

TEST_F(CutValues, ManageTabsCutLongValuesWithAnEllipsisAndShowThemWholeOnHover) {
    using Tab = screens::ManageTab;
    const std::string tool = long_value("Xtool"), perm = long_value("Xperm"),
                      coll = long_value("Xcoll"), title = long_value("Xtitle"),
                      goal = long_value("Xgoal"), when = long_value("Xwhen"),
                      field = long_value("Xfield"), hook = "https://" + long_value("Xhook"),
                      result = long_value("Xresult"), event = long_value("Xevent"),
                      action = long_value("Xaction"), active = long_value("Xactive");
    const Case cases[] = {
        {"tool name",
         [&] {
             state()->tools =
                 Json{{"tools", Json::array({{{"name", tool}, {"source", "server"}}})}};
             open_tab(Tab::Tools);
         },
         tool},
        {"tool permission",
         [&] {
             state()->permissions =
                 Json{{"default", "confirm"},
                      {"tools", Json::array({{{"name", perm}, {"level", "allow"}}})}};
             open_tab(Tab::Permissions);
         },
         perm},
        {"collection permission",
         [&] {
             state()->permissions =
                 Json{{"default", "confirm"}, {"collections", Json::array({{{"name", coll}}})}};
             open_tab(Tab::Permissions);
         },
         coll},
        {"template title",
         [&] {
             state()->goal_templates =
                 Json{{"templates",
                       Json::array({{{"id", "t1"}, {"title", title}, {"category", "ops"}}})}};
             open_tab(Tab::Templates);
         },
         title},
        {"audit entry time",
         [&] {
             state()->audit_log = Json{{"items", Json::array({{{"action", "create"},
                                                               {"target_type", "agent"},
                                                               {"target_id", "a1"},
                                                               {"created_at", when}}})}};
             open_tab(Tab::Audit);
         },
         when},
        {"collection in use",
         [&] {
             state()->collections_info = Json{{"active", {active}}, {"available", Json::array()}};
             open_tab(Tab::Collections);
         },
         active},
        {"schema field",
         [&] {
             // The schema is drawn only for a browsed collection with `show_schema` set. The field
             // name is a key of "fields", not a value.
             auto& tab = app->tabs.get<screens::CollectionsTabState>();
             tab.browse_name = "tickets";
             tab.show_schema = true;
             tab.collection_schema = Json{{"fields", {{field, {{"type", "string"}}}}}};
             open_tab(Tab::Collections);
         },
         field},
        {"agent event webhook",
         [&] {
             // Each webhook case sets an empty config besides the webhook list before opening the
             // Config tab.
             state()->config = Json::object();
             state()->webhook_configs =
                 Json{{"webhooks", Json::array({{{"url", hook}, {"events", {"all"}}}})}};
             open_tab(Tab::Config);
         },
         hook},
        {"agent event webhook's event",
         [&] {
             state()->config = Json::object();
             state()->webhook_configs = Json{
                 {"webhooks", Json::array({{{"url", "https://x.example"}, {"events", {event}}}})}};
             open_tab(Tab::Config);
         },
         event},
        {"audit action",
         [&] {
             // This entry has no "created_at", so only the action can be the cut value.
             state()->audit_log =
                 Json{{"items", Json::array({{{"action", action}, {"target_type", "agent"}}})}};
             open_tab(Tab::Audit);
         },
         action},
        {"migration result",
         [&] {
             // The migration result is an object whose single value is the long string.
             state()->tool_result = Json{{"k", result}};
             open_tab(Tab::Migration);
         },
         result},
    };
    for (const Case& c : cases)
        check(c);

    // A goal's title is a link to its detail: its label is what it shows.
    state()->goals =
        Json{{"goals", Json::array({{{"id", "g1"}, {"title", goal}, {"status", "x"}}})}};
    open_tab(Tab::Goals);
    ui.frames(3);
    const auto link = ui.find("goal_g1_title");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->label.ends_with("\u2026")) << link->label;
    // The label must be strictly shorter than the full title, so an ellipsis added to the whole
    // title would fail.
    EXPECT_LT(link->label.size(), goal.size());
    ui.move_mouse(link->center());
    ui.frames(2);
    EXPECT_TRUE(tooltip_shows(goal));
}

TEST_F(CutValues, DeploymentWindowsCutLongValuesWithAnEllipsisAndShowThemWholeOnHover) {
    const std::string sub = long_value("Xsub"), label = long_value("Xlabel"),
                      preview = long_value("Xpreview"), type = long_value("Xtype"),
                      node = long_value("Xnode"), disk = long_value("Xdisk"),
                      usage = long_value("Xusage"), module = long_value("Xmodule");
    // Shared by the label case and the preview case, which open the same loaded keys window and
    // look for different values.
    const Json loaded_keys = {
        {"keys", Json::array({{{"id", "k1"}, {"label", label}, {"key_preview", preview}}})}};
    const auto open_loaded_keys = [&] {
        open_window([&](DeploymentWindows& w) {
            w.deploy_keys = KeysWindowState{
                .deployment_id = "d1", .subdomain = "shop", .keys = loaded_keys, .loaded = true};
        });
    };
    const Case cases[] = {
        {"deployment's card",
         [&] {
             // The card is opened with a short subdomain, which is then made long. The two extra
             // frames draw the card with the new value before `check` draws more.
             open_window([](DeploymentWindows&) {});
             state()->deployments[0].subdomain = sub;
             ui.frames(2);
         },
         sub},
        {"window heading",
         [&] {
             open_window([&](DeploymentWindows& w) {
                 // A keys window that is not loaded still draws its heading, which puts
                 // "Deployment: " before the subdomain.
                 w.deploy_keys = KeysWindowState{.deployment_id = "d1", .subdomain = sub};
             });
         },
         "Deployment: " + sub},
        {"key label", open_loaded_keys, label},
        {"key preview", open_loaded_keys, preview},
        {"backup type",
         [&] {
             open_window([&](DeploymentWindows& w) {
                 // The backup type is drawn after a space, so the expected text starts with one.
                 // `drawn` skips leading spaces before matching.
                 w.deploy_backups = BackupsWindowState{
                     .deployment_id = "d1",
                     .subdomain = "shop",
                     .backups = {{"backups", Json::array({{{"backup_id", "b1"},
                                                           {"type", type},
                                                           {"status", "completed"}}})}},
                     .loaded = true};
             });
         },
         " " + type},
        {"node address",
         [&] {
             open_window([&](DeploymentWindows& w) {
                 // Both loaded flags are set so the cluster window draws its node rows.
                 w.deploy_cluster = ClusterWindowState{
                     .deployment_id = "d1",
                     .subdomain = "shop",
                     .nodes = {{"nodes", Json::array({{{"node_ip", node}, {"status", "up"}}})}},
                     .configurations = {{"configurations", Json::array()}},
                     .nodes_loaded = true,
                     .configurations_loaded = true};
             });
         },
         node},
        {"disk status",
         [&] {
             open_window([&](DeploymentWindows& w) {
                 // The disk status is also drawn after a space, so the expected text starts with
                 // one.
                 w.deploy_disks = DisksWindowState{
                     .deployment_id = "d1",
                     .subdomain = "shop",
                     .disks = {{"disks", Json::array({{{"id", "disk1"}, {"status", disk}}})}},
                     .loaded = true};
             });
         },
         " " + disk},
        {"usage value",
         [&] {
             open_window([&](DeploymentWindows& w) {
                 w.deploy_usage = DeploymentDataWindowState{.deployment_id = "d1",
                                                            .subdomain = "shop",
                                                            .data = {{"plan", usage}},
                                                            .loaded = true};
             });
         },
         usage},
        {"module to upgrade",
         [&] {
             open_window([&](DeploymentWindows& w) {
                 // The module is drawn after the prefix "Module: ", so the expected text includes
                 // it.
                 w.deploy_upgrade = UpgradeWindowState{
                     .deployment_id = "d1", .subdomain = "shop", .module = module, .loaded = true};
             });
         },
         "Module: " + module},
    };
    for (const Case& c : cases)
        check(c);
}

}  // namespace
