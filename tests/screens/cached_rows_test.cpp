// The cards and tabs that draw typed rows show what their cache held when
// the last list event was applied: a new answer shows on the next frame,
// and a frame in between reads no JSON at all (a cache written behind the
// event application's back stays unseen until the next event).

#include <functional>
#include <string>
#include <string_view>

#include <imgui_internal.h>

#include "../frame/frame_fixture.hpp"
#include "screens/manage/manage.hpp"
#include "seeded_screens.hpp"

namespace {

namespace app = ordyn_gui::app;
namespace ev = ordyn_gui::worker::ev;
namespace screens = ordyn_gui::screens;
using Json = nlohmann::json;

class CachedRows : public frame_tests::FrameTestBase {
  public:
    CachedRows() { ui.set_display_size(ImVec2(1280, 2600)); }

    void open_manage_tab(screens::ManageTab tab) {
        show(app::screen::Chat{});
        app->manage_open = true;
        app->manage_tab = static_cast<std::uint8_t>(tab);
    }

    using FrameTestBase::app;
    using FrameTestBase::drawn_whole;

    // Wheel steps over the middle of the Manage panel, then one frame.
    void wheel_over_manage(float steps) {
        for (ImGuiWindow* w : ui.context()->Windows) {
            if (std::string_view(w->Name).find("manage_panel") == std::string_view::npos) continue;
            ui.move_mouse(w->Rect().GetCenter());
            ui.frame();  // hovered first, as a pointer resting there is
            ui.wheel(steps);
            ui.frame();
            return;
        }
        FAIL() << "no Manage panel";
    }

    // The label of `id` in the last frame; "(none)" when it was not drawn.
    std::string label_of(const std::string& id) const {
        const auto item = ui.find(id);
        return item ? item->label : "(none)";
    }
};

template <class E>
ordyn_gui::worker::WorkerEvent loaded(Json value) {
    return E{std::move(value)};
}

TEST_F(CachedRows, ShownRowsFollowTheLastAppliedEvent) {
    using Shows = std::function<bool(const CachedRows&, const std::string& text)>;
    struct Case {
        const char* name;
        std::function<void(CachedRows&)> open;
        std::function<Json(const std::string& text)> answer;  // an answer that shows `text`
        ordyn_gui::worker::WorkerEvent (*event)(Json);
        std::optional<Json> app::SharedState::*cache;
        Shows shows;
    };
    auto drawn = [](const CachedRows& t, const std::string& text) { return t.drawn_whole(text); };
    auto label_is = [](std::string id) -> Shows {
        return
            [id](const CachedRows& t, const std::string& text) { return t.label_of(id) == text; };
    };
    auto manage_tab = [](screens::ManageTab tab) {
        return [tab](CachedRows& t) { t.open_manage_tab(tab); };
    };
    auto seeded = [](const char* what) {
        return [what](CachedRows& t) { ASSERT_TRUE(ordyn_testing::seed_screen(*t.app, what)); };
    };
    const Case cases[] = {
        {"tools tab", manage_tab(screens::ManageTab::Tools),
         [](const std::string& text) {
             return Json{{"tools", {{{"name", "t"}, {"description", text}}}}};
         },
         &loaded<ev::ToolsLoaded>, &app::SharedState::tools, drawn},
        {"migration tool description", manage_tab(screens::ManageTab::Migration),
         [](const std::string& text) {
             return Json{{"tools", {{{"name", "repo_scan"}, {"description", text}}}}};
         },
         &loaded<ev::ToolsLoaded>, &app::SharedState::tools, label_is("migration_description")},
        {"templates tab", manage_tab(screens::ManageTab::Templates),
         [](const std::string& text) {
             return Json{{"templates", {{{"title", text}}}}};
         },
         &loaded<ev::GoalTemplatesLoaded>, &app::SharedState::goal_templates, drawn},
        {"agent usage", seeded("agent_editor"),
         [](const std::string& text) {
             return Json{{"today", {{"call_count", std::stoi(text)}}}};
         },
         &loaded<ev::AgentUsageLoaded>, &app::SharedState::agent_usage,
         [](const CachedRows& t, const std::string& text) {
             return t.label_of("agent_usage_text") ==
                    "today  ·  tokens 0  ·  calls " + text + "  ·  cost $0.000000";
         }},
        {"agent traces", seeded("agent_editor"),
         [](const std::string& text) {
             return Json{{"items", {{{"created_at", text}}}}};
         },
         &loaded<ev::AgentTracesLoaded>, &app::SharedState::agent_traces,
         label_is("agent_trace_0_time")},
        {"server status", seeded("settings"),
         [](const std::string& text) {
             return Json{{"version", text}};
         },
         &loaded<ev::StatusLoaded>, &app::SharedState::server_status,
         label_is("settings_status_version")},
        {"session usage", seeded("settings"),
         [](const std::string& text) {
             return Json{{"session", {{"token_usage", {{"total_tokens", std::stoi(text)}}}}}};
         },
         &loaded<ev::MetricsLoaded>, &app::SharedState::server_metrics,
         label_is("settings_total_tokens")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open(*this);
        // Numbers, so that the counting cards can show them too.
        const std::string first = "101";
        const std::string second = "202";
        app::push_ui_event(*app::expect_lock(app->shared), c.event(c.answer(first)));
        ui.frames(3);
        EXPECT_TRUE(c.shows(*this, first));

        // Written without an event: the frames keep the rows they read.
        (*app::expect_lock(app->shared)).*c.cache = c.answer(second);
        ui.frames(2);
        EXPECT_TRUE(c.shows(*this, first));
        EXPECT_FALSE(c.shows(*this, second));

        app::push_ui_event(*app::expect_lock(app->shared), c.event(c.answer(second)));
        ui.frames(2);
        EXPECT_TRUE(c.shows(*this, second));
    }
}

// A server may offer hundreds of tools or templates: the cards in view are
// drawn, the others only counted, and scrolling brings each into view.
TEST_F(CachedRows, LongCardListsDrawTheCardsInView) {
    struct Case {
        screens::ManageTab tab;
        std::optional<Json> app::SharedState::*cache;
        const char* member;
        const char* id_member;
        const char* card;  // the card id before the entry's id
    };
    const Case cases[] = {
        {screens::ManageTab::Tools, &app::SharedState::tools, "tools", "name", "tool_"},
        {screens::ManageTab::Templates, &app::SharedState::goal_templates, "templates", "id",
         "tmpl_"},
    };
    constexpr int kEntries = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        open_manage_tab(c.tab);
        Json list = Json::array();
        for (int i = 0; i < kEntries; ++i)
            list.push_back({{c.id_member, "e" + std::to_string(i)}, {"description", "about"}});
        (*state()).*c.cache = Json{{c.member, list}};
        ui.frames(3);
        // The panel keeps its scroll across tabs: back to the top first.
        wheel_over_manage(1000);
        ui.frames(2);
        const std::string first = std::string(c.card) + "e0";
        const std::string last = std::string(c.card) + "e" + std::to_string(kEntries - 1);
        ASSERT_TRUE(ui.find(first));
        EXPECT_FALSE(ui.find(last));

        for (int i = 0; i < 200 && !ui.find(last); ++i)
            wheel_over_manage(-20);
        EXPECT_TRUE(ui.find(last));
        EXPECT_FALSE(ui.find(first));
    }
}

}  // namespace
