#pragma once
// Lessons: the commands the screens send to this group of worker arms (the
// Manage window's Lessons tab).

#include <cstdint>
#include <string>
#include <string_view>

#include "model/command_sink.hpp"

namespace ordyn_gui::worker {

namespace cmd {

struct LoadLessons {
    static constexpr std::string_view kName = "LoadLessons";
    std::string agent_id;
    bool include_dismissed = false;
    bool operator==(const LoadLessons&) const = default;
};
struct DismissLesson {
    static constexpr std::string_view kName = "DismissLesson";
    std::string eval_id;
    std::string agent_id;
    std::int64_t case_index = 0;
    bool include_dismissed = false;
    bool operator==(const DismissLesson&) const = default;
};

}  // namespace cmd

// clang-format off
using LessonCommands = CommandGroup<9,
    cmd::LoadLessons,
    cmd::DismissLesson>;

namespace cmd {
template <class T>
    requires LessonCommands::contains<T>
LessonCommands command_group(const T*);
// clang-format on
}  // namespace cmd

}  // namespace ordyn_gui::worker
