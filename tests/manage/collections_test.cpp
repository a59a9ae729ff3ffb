/*
 * Tests the Collections tab of the manage panel: pure helpers for cell text, schema flags and
 * column choice, then frame-driven checks of the add form, the active and available lists, paged
 * browsing, the schema grid and the record detail. Each frame test changes `state()` or the tab's
 * `CollectionsTabState` directly and runs a few frames so the tab redraws. It then clicks widgets
 * by id and compares `sent()` with the worker commands expected. Removing a collection goes
 * through `pending_confirm` rather than sending a command.
 */
#include <string>
#include <vector>

#include "../frame/frame_fixture.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_collections.hpp"

namespace {

using namespace ordyn_gui::app;
namespace cmd = ordyn_gui::worker::cmd;
namespace screens = ordyn_gui::screens;
using frame_tests::Command;
using Json = nlohmann::json;

// Opens the manage panel on the Collections tab and shows the chat screen. The display is tall, so
// every row is laid out and findable by id.
class ManageCollections : public frame_tests::FrameTestBase {
  protected:
    ManageCollections() {
        app->manage_open = true;
        app->manage_tab = static_cast<std::uint8_t>(screens::ManageTab::Collections);
        ui.set_display_size({1280, 2400});  // the whole page of records fits
        show(screen::Chat{});
        // The result is dropped so that commands queued while the fixture set things up do not
        // show in a test's first `sent()` check.
        sent();
    }
};

TEST(ManageCollectionsText, CellsFlagsAndColumns) {
    // 41 bytes become the first 40 plus an ellipsis; exactly 40 bytes stay whole.
    const Json ascii41(std::string(41, 'a'));
    EXPECT_EQ(screens::collection_cell_text(&ascii41), std::string(40, 'a') + "\u2026");
    const Json ascii40(std::string(40, 'a'));
    EXPECT_EQ(screens::collection_cell_text(&ascii40), std::string(40, 'a'));
    // 39 'a', the two bytes of "é" and "b" make 42 bytes. Cutting at 40 would split "é", so the
    // cut backs off to 39 bytes.
    const Json split(std::string(39, 'a') + "\u00e9b");  // the 40th byte is inside "é"
    EXPECT_EQ(screens::collection_cell_text(&split), std::string(39, 'a') + "\u2026");
    EXPECT_EQ(screens::collection_cell_text(nullptr), "");

    struct Case {
        Json def;
        const char* flags;
    };
    // Flags come out in a fixed order (required, unique, indexed), whatever the key order. Only a
    // boolean true counts, so the string "true" and a non-object definition both give "".
    const Case cases[] = {
        {Json{{"index", true}, {"required", false}}, "indexed"},
        {Json{{"required", true}, {"unique", true}, {"index", true}}, "required, unique, indexed"},
        {Json{{"unique", "true"}}, ""},
        {Json("string"), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screens::schema_field_flags(c.def), c.flags) << c.def.dump();

    // Only the first record's keys become columns, sorted, so "z" from the second record is left
    // out.
    const Json page = Json::array({Json{{"b", 1}, {"a", 2}}, Json{{"z", 3}}});
    EXPECT_EQ(screens::browse_columns(std::nullopt, page), (std::vector<std::string>{"a", "b"}));
    // A first element that is not an object yields no columns.
    EXPECT_TRUE(screens::browse_columns(std::nullopt, Json::array({1})).empty());
    // With a schema, its field names replace the page's keys; both the nested "schema.fields"
    // shape and a flat "fields" shape are read.
    const Json nested{{"schema", {{"fields", {{"y", {}}, {"x", {}}}}}}};
    EXPECT_EQ(screens::browse_columns(nested, page), (std::vector<std::string>{"x", "y"}));
    const Json flat{{"fields", {{"q", {}}}}};
    EXPECT_EQ(screens::browse_columns(flat, page), std::vector<std::string>{"q"});
    // A "schema" key that is not an object yields no columns, even with a usable flat "fields"
    // beside it.
    EXPECT_TRUE(
        screens::browse_columns(Json{{"schema", 1}, {"fields", {{"q", {}}}}}, page).empty());
}

// Before `collections_info` arrives, only the add form is drawn, and Add stays disabled while the
// name is empty.
TEST_F(ManageCollections, AddFormAndListsBeforeAndAfterTheFirstAnswer) {
    ui.frames(3);
    EXPECT_TRUE(ui.find("coll_form"));
    EXPECT_FALSE(ui.find("coll_active_users_remove"));
    EXPECT_FALSE(ui.find("coll_available_logs_browse"));
    EXPECT_FALSE(ui.find("Add##coll_form")->enabled);

    // The name is padded with spaces; Add must send it trimmed.
    app->tabs.get<screens::CollectionsTabState>().form_name = "  orders ";
    // The non-string entries (5 and null) are skipped; the string entries still get rows.
    state()->collections_info = Json{{"active", Json::array({"users", 5, "orders"})},
                                     {"available", Json::array({"orders", "logs", nullptr})}};
    ui.frames(4);
    ASSERT_TRUE(ui.click("Add##coll_form"));
    EXPECT_EQ(sent(), std::vector<Command>{cmd::AddCollection{"orders"}});
    // The form name is emptied only on the entry answer, not at the click.
    answer_entry(ordyn_gui::worker::ev::EntryForm::Collection,
                 true);  // emptied once the server has it
    EXPECT_EQ(app->tabs.get<screens::CollectionsTabState>().form_name, "");
    ui.frames(3);
    EXPECT_TRUE(ui.find("coll_active_users_remove"));
    EXPECT_TRUE(ui.find("coll_available_logs_browse"));
    // "orders" is in both lists but is drawn only once, as active.
    EXPECT_FALSE(ui.find("coll_available_orders_browse"));  // active wins

    // Remove sends nothing yet; it only queues a confirmation naming the collection.
    ASSERT_TRUE(ui.click("coll_active_orders_remove"));
    EXPECT_TRUE(sent().empty());
    ASSERT_TRUE(app->pending_confirm);
    EXPECT_EQ(*app->pending_confirm, PendingConfirm{confirm::RemoveCollection{"orders"}});
    app->pending_confirm.reset();

    // An empty active list and an "available" that is not an array both leave no rows.
    state()->collections_info = Json{{"active", Json::array()}, {"available", "x"}};
    ui.frames(3);
    EXPECT_FALSE(ui.find("coll_active_users_remove"));
    EXPECT_FALSE(ui.find("coll_available_logs_browse"));
}

TEST_F(ManageCollections, BrowsePagesWithPrevAndNext) {
    state()->collections_info = Json{{"available", Json::array({"logs"})}};
    ui.frames(3);
    // Set before browsing, to check that starting a browse does not clear it.
    app->tabs.get<screens::CollectionsTabState>().show_schema = true;
    ASSERT_TRUE(ui.click("coll_available_logs_browse"));
    // Browsing asks for the first page (page size 20, skip 0) and then the schema.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::BrowseCollection{"logs", 20, 0},
                                            cmd::LoadCollectionSchema{"logs"}}));
    EXPECT_TRUE(app->tabs.get<screens::CollectionsTabState>().show_schema);

    // A full page of 20 records makes Next appear. At skip 0 there is no Prev.
    Json full = Json::array();
    for (int i = 0; i < 20; ++i)
        full.push_back(Json{{"n", i}});
    state()->collection_page = full;
    ui.frames(4);
    EXPECT_EQ(ui.find("coll_browse_title")->label, "Browse: logs");
    EXPECT_FALSE(ui.find("Prev##coll"));
    ASSERT_TRUE(ui.click("Next##coll"));
    // Next adds the page size to the skip: 0 becomes 20.
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::BrowseCollection{"logs", 20, 20}}));
    ui.frames(3);
    ASSERT_TRUE(ui.click("Prev##coll"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::BrowseCollection{"logs", 20, 0}}));
    ui.frames(3);
    EXPECT_FALSE(ui.find("Prev##coll"));

    // Skip 10 after the page size grew from 10 to 20: Prev goes back to 0.
    app->tabs.get<screens::CollectionsTabState>().browse_skip = 10;
    // One record is fewer than the page size, so Next is hidden. Prev from skip 10 would go to -10
    // and is clamped to 0.
    state()->collection_page = Json::array({Json{{"n", 1}}});
    ui.frames(3);
    EXPECT_FALSE(ui.find("Next##coll"));
    ASSERT_TRUE(ui.click("Prev##coll"));
    EXPECT_EQ(sent(), (std::vector<Command>{cmd::BrowseCollection{"logs", 20, 0}}));

    // An empty page at a non-zero skip still offers Prev but draws no cells.
    state()->collection_page = Json::array();
    app->tabs.get<screens::CollectionsTabState>().browse_skip = 5;
    ui.frames(3);
    EXPECT_TRUE(ui.find("Prev##coll"));
    EXPECT_FALSE(ui.find("coll_cell_0_0"));
}

TEST_F(ManageCollections, SchemaGridAndRecordDetail) {
    app->tabs.get<screens::CollectionsTabState>().browse_name = "users";
    app->tabs.get<screens::CollectionsTabState>().show_schema = true;
    state()->collection_page =
        Json::array({Json{{"name", "Ada"}, {"age", 36}}, Json{{"name", std::string(41, 'x')}}});
    ui.frames(3);
    // Without a schema, the columns come from the first record's sorted keys: "age" is column 0
    // and "name" is column 1.
    EXPECT_EQ(ui.find("coll_cell_0_0")->label, "36");  // columns in byte order: age, name
    EXPECT_EQ(ui.find("coll_cell_1_1")->label, std::string(40, 'x') + "\u2026");
    // The second record has no "age", so its cell is empty.
    EXPECT_EQ(ui.find("coll_cell_1_0")->label, "");

    // The schema's single field "email" becomes the only column. Record 0 has no email, so its
    // cell is "".
    app->tabs.get<screens::CollectionsTabState>().collection_schema =
        Json{{"schema", {{"fields", {{"email", {{"type", "string"}, {"unique", true}}}}}}}};
    ui.frames(3);
    EXPECT_EQ(ui.find("schema_flags_email")->label, "unique");
    EXPECT_EQ(ui.find("coll_cell_0_0")->label, "");  // the schema's columns now

    // A schema with no fields shows a "none" note instead of the grid.
    app->tabs.get<screens::CollectionsTabState>().collection_schema = Json{{"nothing", 1}};
    ui.frames(3);
    EXPECT_TRUE(ui.find("schema_none"));
    EXPECT_FALSE(ui.find("coll_cell_0_0"));

    app->tabs.get<screens::CollectionsTabState>().collection_schema.reset();
    ui.frames(3);
    // Once the schema is cleared, the grid is back to age and name. The "name" cell of row 0
    // selects the whole record.
    ASSERT_TRUE(ui.click("coll_cell_0_1"));
    ASSERT_TRUE(app->tabs.get<screens::CollectionsTabState>().selected_record);
    EXPECT_EQ((*app->tabs.get<screens::CollectionsTabState>().selected_record)["name"], "Ada");

    // Closing the browse clears the collection name and the schema toggle but keeps the selected
    // record, whose detail is still drawn.
    ASSERT_TRUE(ui.click("Close browse"));
    EXPECT_EQ(app->tabs.get<screens::CollectionsTabState>().browse_name, "");
    EXPECT_FALSE(app->tabs.get<screens::CollectionsTabState>().show_schema);
    ui.frames(3);
    EXPECT_EQ(ui.find("record_value_name")->label, "Ada");
    ASSERT_TRUE(ui.click("Close##record_detail"));
    EXPECT_FALSE(app->tabs.get<screens::CollectionsTabState>().selected_record);
    // None of the browsing, selecting or closing above queues a command.
    EXPECT_TRUE(sent().empty());
}

}  // namespace
