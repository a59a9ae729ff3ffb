// The Manage window's Lessons tab: eval failures the velk server keeps as an
// "avoid these" block of an agent's system prompt, and their dismissal.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/commands_lessons.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage.hpp"
#include "screens/manage/manage_format.hpp"
#include "screens/manage/manage_lessons.hpp"
#include "screens/manage/manage_rows.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace cmd = worker::cmd;
namespace kit = components;
namespace jr = ordyn_velk::json_read;
using Json = nlohmann::json;
using ordyn_velk::utf8::trim;

namespace {

// One lesson; true when its Dismiss button was clicked.
bool lesson_card(std::size_t index, const LessonRow& lesson) {
    const kit::Palette& pal = kit::palette();
    // The card id comes from the row's position, so two lessons with the same title still get
    // distinct widget ids, and every recorded item name below is built from it.
    const std::string id = fmt::format("lesson_row_{}", index);
    bool dismiss = false;
    kit::card({.id = id}, [&] {
        kit::text_elided(lesson.title, ImGui::GetContentRegionAvail().x, kit::kDefaultTextSize,
                         pal.text, kit::FontFace::MonoBold);
        kit::record_last_item(id + "_title", lesson.title);
        kit::Row row(id + "_row", kit::RowOptions{.wrap = true});
        row.item([&] {
            // A dismissed lesson shows as "retired" in the default tone; any other lesson shows as
            // "active" in the warning tone.
            if (lesson.dismissed) {
                kit::badge({.text = "retired", .tone = kit::BadgeTone::Default, .small = true});
            } else {
                kit::badge({.text = "active", .tone = kit::BadgeTone::Warning, .small = true});
            }
        });
        row.item([&] {
            // Pushing the card id makes each card's "Dismiss" button a separate ImGui widget even
            // though all the labels are the same.
            ImGui::PushID(id.c_str());
            // The button stays clickable on a retired lesson and only changes to the Ghost style,
            // so a click there also returns true and sends a dismissal.
            dismiss = kit::button(
                "Dismiss",
                lesson.dismissed ? kit::ButtonVariant::Ghost : kit::ButtonVariant::Destructive,
                kit::ButtonSize::Small);
            kit::record_last_item(id + "_dismiss", "Dismiss");
            ImGui::PopID();
        });
        row.end();
        // The prompt line is drawn only when the server sent a non-empty prompt.
        if (!lesson.prompt.empty()) {
            kit::text_wrapped(lesson.prompt, kit::text_scale::detail, pal.text_dim,
                              kit::FontFace::Mono);
            kit::record_last_item(id + "_prompt", lesson.prompt);
        }
    });
    kit::space(2);
    return dismiss;
}

}  // namespace

// The member is first turned into text, so a number and a numeric string both pass through the
// same parse; a single leading '+' is dropped because from_chars does not accept it. For example,
// "+7" gives 7, "-3" gives -3, and "7x", "" and "+" all give 0.
std::int64_t lesson_case_index(const Json& item) {
    const std::string text = value_to_text(jr::member(item, "case_index"));
    std::string_view t = text;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The end check rejects a partial parse such as "12abc", which would otherwise return 12, and
    // an out-of-range value fails through ec. In every failure case the result is 0 and never an
    // error.
    if (ec != std::errc{} || end != t.data() + t.size() || t.empty()) return 0;
    return v;
}

// The counts are taken from the answer's own "count" and "active" fields, not counted from items,
// so the summary line can differ from the number of cards. When "items" is missing, the list keeps
// those counts but has no rows.
LessonList parse_lessons(const Json& answer) {
    LessonList list;
    list.count = jr::count_or_zero(answer, "count");
    list.active = jr::count_or_zero(answer, "active");
    const Json* items = jr::array_member(answer, "items");
    if (!items) return list;
    for (const Json& item : *items) {
        LessonRow row;
        row.eval_id = value_to_text(jr::member(item, "eval_id"));
        row.case_index = lesson_case_index(item);
        // For example, eval_id "e1" with case index 3 gives the title "e1#3", which row_text then
        // clips at 200.
        row.title = row_text(fmt::format("{}#{}", row.eval_id, row.case_index), 200);
        const Json* dismissed = jr::member(item, "dismissed");
        // "dismissed" may be a bare boolean or an object that holds it under "value". A missing
        // member, a string or a number counts as not dismissed.
        if (dismissed && dismissed->is_object()) dismissed = jr::member(*dismissed, "value");
        row.dismissed = dismissed && dismissed->is_boolean() && dismissed->get<bool>();
        row.prompt = row_text(to_single_line(value_to_text(jr::member(item, "prompt"))));
        list.items.push_back(std::move(row));
    }
    return list;
}

// Each frame, a Load click sends the request and raises panel_loading; the list is then drawn from
// the cached parse of the shared answer, unless loading is in progress.
void lessons_tab(WindowState& app) {
    LessonsTabState& state = app.tabs.get<LessonsTabState>();
    const kit::Palette& pal = kit::palette();
    kit::text_wrapped(
        "List per-agent eval failures (the \"avoid these\" block on the agent's system prompt). "
        "Dismissing a lesson removes it from the prompt; lessons are otherwise created by "
        "`/eval run` failures, not by hand.",
        kit::text_scale::label, pal.text_muted);
    kit::space(4);

    bool load = false;
    // An agent id that is only whitespace counts as no agent, so the Load button is disabled.
    const bool has_agent = !trim(state.agent_id).empty();
    {
        kit::Row row("lessons_form_row", kit::RowOptions{.wrap = true});
        row.item([&] { kit::text("Agent ID:", kit::text_scale::label, pal.text_muted); });
        row.item([&] {
            kit::FontScope mono(kit::kDefaultTextSize, kit::FontFace::Mono);
            fit_next_item_width(420);
            kit::im::input_text_with_hint("##lessons_agent_id", "paste agent id (from /agent list)",
                                          &state.agent_id);
            kit::record_last_item("lessons_agent_id", "paste agent id (from /agent list)");
        });
        row.item([&] {
            kit::im::checkbox("Include retired lessons##lessons", &state.include_retired);
            kit::record_last_item("lessons_include_retired", "Include retired lessons");
        });
        row.item([&] {
            load = kit::button("Load lessons", kit::ButtonVariant::Primary, kit::ButtonSize::Small,
                               has_agent);
        });
        row.end();
    }
    // has_agent is checked again because the button's return value alone is not relied on; the id
    // is trimmed before it is sent.
    if (load && has_agent) {
        app.send(cmd::LoadLessons{std::string(trim(state.agent_id)), state.include_retired});
        app::expect_lock(app.shared)->panel_loading = true;
    }
    kit::space(8);

    const auto& lessons = read_rows(app.shared, state.rows, &app::SharedState::lessons,
                                    [](const Json& answer) { return parse_lessons(answer); });
    bool loading = false;
    {
        // The lock is held only in this block, so it is released before anything is drawn.
        auto s = app::expect_lock(app.shared);
        loading = s->panel_loading;
    }
    // While a load is pending, nothing but this line is drawn, including any earlier list.
    if (loading) {
        kit::text("Loading\u2026", kit::text_scale::label, pal.text_muted);
        kit::record_last_item("lessons_loading", "Loading\u2026");
        return;
    }
    // nullopt means no answer has been parsed yet, which is different from an answer with no
    // items.
    if (!lessons) {
        kit::card({.id = "lessons_empty"}, [&] {
            kit::text("No lessons loaded.", kit::kDefaultTextSize, pal.text, kit::FontFace::Bold);
            kit::text_wrapped(
                "Enter an agent_id and click Load lessons. If the agent has had no eval failures, "
                "the list will be empty \u2014 that's the success state.",
                kit::text_scale::label, pal.text_muted);
        });
        return;
    }
    const std::string summary =
        fmt::format("{} lesson(s) \u2014 {} active", lessons->count, lessons->active);
    kit::text(summary, kit::text_scale::label, pal.text_muted);
    kit::record_last_item("lessons_summary", summary);
    kit::space(4);
    // An empty list for a loaded agent is the success case the hint above describes.
    if (lessons->items.empty()) {
        kit::text("No lessons for this agent.", kit::text_scale::label, pal.text_dim);
        kit::record_last_item("lessons_none", "No lessons for this agent.");
        return;
    }
    // The Manage window is itself a scroll area: the cards simply follow.
    for (std::size_t i = 0; i < lessons->items.size(); ++i) {
        const LessonRow& lesson = lessons->items[i];
        // The agent id is read from the text field at click time, not from the last load, and the
        // current include_retired flag goes with the lesson's eval_id and case index.
        if (lesson_card(i, lesson)) {
            app.send(cmd::DismissLesson{lesson.eval_id, std::string(trim(state.agent_id)),
                                        lesson.case_index, state.include_retired});
        }
    }
}

}  // namespace ordyn_gui::screens
