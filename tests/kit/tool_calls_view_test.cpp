/*
 * Checks the chat view of tool calls. It covers grouping of repeated failures followed by
 * successes, parameter signatures, character-based truncation, display names, parameter previews,
 * expand buttons, theme-dependent status looks and the exit-status badge for shell runs. Pure
 * helpers such as group_tool_calls, truncate_chars and param_preview are checked on values
 * directly. tool_calls_view is drawn through the ImGui harness, and its buttons are found by ids
 * built with expand_id and group_expand_id from the same message index passed to the view.
 * apply_theme changes what tool_status_look and tool_call_colors return, so theme checks depend on
 * call order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/chat/tool_call.hpp"
#include "components/theme.hpp"
#include "imgui_harness.hpp"

namespace {

namespace chat = ordyn_gui::components::chat;
namespace kit = ordyn_gui::components;
using chat::Json;
using chat::ToolCallEntry;
using chat::ToolCallStatus;
using Entry = chat::ToolViewEntry;

// One-letter aliases for the three statuses keep the case tables below on one line each.
constexpr auto F = ToolCallStatus::Failed;
constexpr auto S = ToolCallStatus::Succeeded;
constexpr auto R = ToolCallStatus::Running;

// Fields are filled in the order name, summary, params, status. An omitted summary or params stays
// an empty optional.
ToolCallEntry call(const char* name, ToolCallStatus status, std::optional<std::string> summary = {},
                   std::optional<Json> params = {}) {
    return {name, std::move(summary), std::move(params), status};
}

// kUsers holds a collection key and kKeyed holds only q. The cases show that only the former gives
// calls matching signatures.
const Json kUsers = Json{{"collection", "users"}};
const Json kKeyed = Json{{"q", "x"}};

TEST(ToolCallsView, GroupsOnlyRepeatedFailuresFollowedByABatchOfTheSameShape) {
    struct Case {
        const char* name;
        std::vector<ToolCallEntry> calls;
        std::vector<Entry> entries;
    };
    // From the rows, an entry reads as first call index, number of calls covered, number of
    // failures, grouped flag. In "a later, shorter run", call 0 fails with "a" alone, calls 1 and
    // 2 fail with "b", then two successes follow. That gives {0,1,0,false} and then {1,4,2,true}.
    // A trailing Running call is never absorbed, and failures with no success after them stay
    // ungrouped.
    const Case cases[] = {
        {"two failures then a success, same collection",
         {call("q", F, "boom", kUsers), call("q", F, "boom", kUsers), call("q", S, "ok", kUsers)},
         {{0, 3, 2, true}}},
        {"same key other than collection: signatures differ",
         {call("q", F, "boom", kKeyed), call("q", F, "boom", kKeyed), call("q", S, "ok", kKeyed)},
         {{0, 1, 0, false}, {1, 1, 0, false}, {2, 1, 0, false}}},
        {"a single failure never groups",
         {call("q", F, "boom"), call("q", S, "ok")},
         {{0, 1, 0, false}, {1, 1, 0, false}}},
        {"different summaries never group",
         {call("q", F, "a"), call("q", F, "b"), call("q", S)},
         {{0, 1, 0, false}, {1, 1, 0, false}, {2, 1, 0, false}}},
        {"success of another tool",
         {call("q", F, "a"), call("q", F, "a"), call("other", S)},
         {{0, 1, 0, false}, {1, 1, 0, false}, {2, 1, 0, false}}},
        {"failures without parameters and a batch of two",
         {call("q", F, "a"), call("q", F, "a"), call("q", S), call("q", S), call("q", R)},
         {{0, 4, 2, true}, {4, 1, 0, false}}},
        {"a later, shorter run still groups",
         {call("q", F, "a"), call("q", F, "b"), call("q", F, "b"), call("q", S), call("q", S)},
         {{0, 1, 0, false}, {1, 4, 2, true}}},
        {"failures at the end",
         {call("q", F, "a"), call("q", F, "a")},
         {{0, 1, 0, false}, {1, 1, 0, false}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat::group_tool_calls(c.calls), c.entries);
    }
    const std::vector<ToolCallEntry> run = {call("q", F, "a", kKeyed), call("q", F, "a", kKeyed)};
    // For parameters without a collection, each key is tagged with the call's position. The two
    // failures therefore yield "keys:q#0" and "keys:q#1", which never match each other.
    EXPECT_EQ(chat::params_signature(run), (std::set<std::string>{"keys:q#0", "keys:q#1"}));
}

TEST(ToolCallsView, TextsAreShortenedByCharactersAndPreviewedByType) {
    EXPECT_EQ(chat::truncate_chars(std::string(120, 'a'), 120), std::nullopt);
    EXPECT_EQ(chat::truncate_chars(std::string(121, 'a'), 120), std::string(120, 'a'));
    EXPECT_EQ(chat::truncate_chars("h\u00e9llo", 2), "h\u00e9");

    // The part before the colon is dropped and server is set. "ordyn:" leaves an empty name, and a
    // name without a colon is not a server tool.
    EXPECT_EQ(chat::tool_display_name("ordyn:search").name, "search");
    EXPECT_TRUE(chat::tool_display_name("ordyn:search").server);
    EXPECT_EQ(chat::tool_display_name("ordyn:").name, "");
    EXPECT_FALSE(chat::tool_display_name("file_read").server);

    using Kind = chat::ParamPreview::Kind;
    struct Case {
        Json value;
        Kind kind;
        std::string text;
        bool tooltip;
    };
    const std::string forty(40, 's');
    // Traced rules: a string of up to 40 characters is quoted whole. At 41 it is cut to 40 with an
    // ellipsis and gets a tooltip. Arrays show five items, then "+N" with a tooltip. String items
    // inside arrays are cut at 20 characters without a tooltip. Objects show only their key count,
    // with a tooltip.
    const Case cases[] = {
        {Json(nullptr), Kind::Null, "null", false},
        {Json(true), Kind::Bool, "true", false},
        {Json(2.5), Kind::Number, "2.5", false},
        {Json(forty), Kind::String, "\"" + forty + "\"", false},
        {Json(forty + "t"), Kind::String, "\"" + forty + "\u2026\"", true},
        {Json{1, 2, 3, 4, 5}, Kind::Array, "[1, 2, 3, 4, 5]", false},
        {Json{1, 2, 3, 4, 5, 6}, Kind::Array, "[1, 2, 3, 4, 5, +1]", true},
        {Json::array({std::string(21, 'w'), "b"}), Kind::Array,
         "[" + std::string(20, 'w') + "\u2026, b]", false},
        {Json{{"a", 1}, {"b", 2}}, Kind::Object, "{2 keys}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const chat::ParamPreview p = chat::param_preview(c.value);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.tooltip.has_value(), c.tooltip);
    }
    // The tooltip holds the full, uncut string.
    EXPECT_EQ(chat::param_preview(Json(forty + "t")).tooltip, forty + "t");
}

TEST(ToolCallsView, SummariesAndGroupsExpandOnClick) {
    ordyn_testing::ImGuiHarness ui;
    const std::vector<ToolCallEntry> calls = {
        call("q", F, "boom", kUsers),
        call("q", F, "boom", kUsers),
        call("q", S, "ok", kUsers),
        call("ordyn:long", S, std::string(121, 'x'), Json::object()),
        call("short", S, std::string(120, 'y')),
    };
    // 7 is the message index that expand_id and group_expand_id combine with an index, so the
    // lookups below use the same 7.
    ui.set_draw([&] { chat::tool_calls_view(calls, 7); });
    ui.frames(2);

    // The 120-character summary has no button, the 121-character one has.
    EXPECT_FALSE(ui.find(chat::expand_id(7, 4)));
    // Index 3 is the call with the 121-character summary, one over the limit, so it gets a toggle.
    ASSERT_TRUE(ui.find(chat::expand_id(7, 3)));
    EXPECT_EQ(ui.find(chat::expand_id(7, 3))->label, "show more");
    ASSERT_TRUE(ui.click(chat::expand_id(7, 3)));
    ui.frame();
    EXPECT_EQ(ui.find(chat::expand_id(7, 3))->label, "show less");

    // The group hides its attempts until asked.
    const std::string group = chat::group_expand_id(7, 0);
    ASSERT_TRUE(ui.find(group));
    EXPECT_EQ(ui.find(group)->label, "show attempts");
    // The item count before expanding is the baseline that the expanded group must exceed.
    const std::size_t collapsed = ui.items().size();
    ASSERT_TRUE(ui.click(group));
    ui.frame();
    EXPECT_EQ(ui.find(group)->label, "hide attempts");
    EXPECT_GT(ui.items().size(), collapsed);
}

TEST(ToolCallsView, StatusLooksFollowTheTheme) {
    ordyn_testing::ImGuiHarness ui;  // a context for the theme
    // Each theme switch is followed by queries of that mode, since the looks are read from
    // whichever theme was applied last.
    kit::apply_theme(kit::ThemeMode::Dark);
    EXPECT_EQ(chat::tool_status_look(F).color, kit::rgb(0xf87171));
    EXPECT_EQ(chat::tool_status_look(S).tone, kit::BadgeTone::Success);
    EXPECT_EQ(chat::tool_call_colors().card_fill, kit::rgb(0x231937));
    kit::apply_theme(kit::ThemeMode::Retro);
    EXPECT_EQ(chat::tool_status_look(F).color, kit::rgb(0xff0000));
    EXPECT_EQ(chat::tool_status_look(R).color, kit::rgb(0xffd700));
    EXPECT_EQ(chat::tool_call_colors().card_stroke, kit::rgb(0x33ff33));
    kit::apply_theme(kit::ThemeMode::Light);
    EXPECT_EQ(chat::tool_call_colors().card_fill, kit::rgb(0xebe6f5));
    // Dark is reapplied so tests that follow see the same theme as before this one.
    kit::apply_theme(kit::ThemeMode::Dark);
}

// A command that ran and exited non-zero is a successful tool run that
// failed: its card says so in the warning tone instead of a green tick.
TEST(ToolCallsView, ShellCommandsThatExitedNonZeroShowTheirStatus) {
    struct Case {
        const char* name;
        ToolCallEntry call;
        std::optional<std::int64_t> exit;
    };
    const std::string output =
        R"({"exit_code":2,"stderr":"ls: cannot access 'x'","stderr_bytes":24,"stderr_truncated":false})";
    // failed_exit_status reports a code only for a Succeeded shell_exec call whose summary has a
    // non-zero integer exit_code at the top level. It reads this even from a summary cut short.
    // Exit 0, null, a Failed status, another tool, no summary, and an exit_code inside a quoted
    // string all give nullopt.
    const Case cases[] = {
        {"non-zero exit", call("shell_exec", S, output), 2},
        {"as the server shows it, cut short",
         call("shell_exec", S, R"({"exit_code": 127, "stderr": "sh: nope: not fo...)"), 127},
        {"exit 0 is success", call("shell_exec", S, R"({"exit_code":0,"stdout":"hi"})"),
         std::nullopt},
        {"a signal leaves no status", call("shell_exec", S, R"({"exit_code":null})"), std::nullopt},
        {"a quoted key in the output is not the status",
         call("shell_exec", S, R"({"exit_code":0,"stdout":"{\"exit_code\":9}"})"), std::nullopt},
        {"a failed run is already red", call("shell_exec", F, output), std::nullopt},
        {"another tool", call("file_read", S, output), std::nullopt},
        {"no summary", call("shell_exec", S), std::nullopt},
    };
    ordyn_testing::ImGuiHarness ui;
    kit::apply_theme(kit::ThemeMode::Dark);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat::failed_exit_status(c.call), c.exit);
        const std::vector<ToolCallEntry> calls = {c.call};
        // One harness is reused and its draw callback replaced per case, so items are read from
        // the current case's frames.
        ui.set_draw([&] { chat::tool_calls_view(calls, 1); });
        ui.frames(2);
        // A reported code appears as an "exit N" badge in the warning tone, in a colour different
        // from plain success.
        if (c.exit) {
            const auto badge = ui.find("exit " + std::to_string(*c.exit));
            ASSERT_TRUE(badge);
            EXPECT_EQ(chat::tool_status_look(c.call).tone, kit::BadgeTone::Warning);
            EXPECT_NE(chat::tool_status_look(c.call).color, chat::tool_status_look(S).color);
        } else {
            // Without a code, the call's look is just its status look, and no drawn item label
            // starts with "exit ".
            EXPECT_EQ(chat::tool_status_look(c.call).tone,
                      chat::tool_status_look(c.call.status).tone);
            for (const auto& item : ui.items())
                EXPECT_NE(item.label.rfind("exit ", 0), 0u) << item.label;
        }
    }
}

}  // namespace
