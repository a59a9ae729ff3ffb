#pragma once
// The Manage window's Lessons tab as one unit: what it keeps between frames,
// the rows it reads from the server's answer, and its body.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/cached_rows.hpp"

namespace ordyn_gui::screens {
struct WindowState;
}

namespace ordyn_gui::screens {

struct LessonRow {
    std::string eval_id;  // as the server gave it, for the dismissal
    std::string title;    // "{eval_id}#{case_index}"
    std::int64_t case_index = 0;
    bool dismissed = false;
    std::string prompt;  // on one line; empty: none
};

struct LessonList {
    std::uint64_t count = 0;
    std::uint64_t active = 0;
    std::vector<LessonRow> items;
};

// The index as the server writes it, a number or a numeric string; anything
// that is not a whole 64-bit number counts as 0.
std::int64_t lesson_case_index(const nlohmann::json& item);
LessonList parse_lessons(const nlohmann::json& answer);

// The agent filter, whether retired lessons are listed, and the list as last
// read from its cache.
struct LessonsTabState {
    std::string agent_id;
    bool include_retired = false;
    Parsed<std::optional<LessonList>> rows;
};

void lessons_tab(WindowState& app);

}  // namespace ordyn_gui::screens
