/*
 * Declares the request types for goals, their plans and runs, tasks, and goal templates, then
 * gathers them into one CommandGroup. Each struct pairs a kName string with its request fields and
 * a defaulted operator== over them. Goal requests mostly identify their target by goal_id, while
 * task requests use task_id. The closing command_group declaration maps each of these types to
 * GoalCommands at compile time.
 */
#pragma once
// Goals, their plans and runs, tasks, goal templates: the commands the screens send to this group
// of worker arms.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/command_sink.hpp"

namespace ordyn_gui::worker {

using Json = nlohmann::json;

namespace cmd {

// The task body is raw Json, so equality compares the whole document.
struct CreateTask {
    static constexpr std::string_view kName = "CreateTask";
    Json task;
    bool operator==(const CreateTask&) const = default;
};
struct LoadGoals {
    static constexpr std::string_view kName = "LoadGoals";
    bool operator==(const LoadGoals&) const = default;
};
struct CreateGoal {
    static constexpr std::string_view kName = "CreateGoal";
    std::string title;
    std::string description;
    bool operator==(const CreateGoal&) const = default;
};
struct CreateGoalWithSteps {
    static constexpr std::string_view kName = "CreateGoalWithSteps";
    std::string title;
    std::string description;
    // Steps keep their order, and equality compares them element by element, so the same steps in
    // a different order make a different command.
    std::vector<std::string> steps;
    bool operator==(const CreateGoalWithSteps&) const = default;
};
struct UpdateGoal {
    static constexpr std::string_view kName = "UpdateGoal";
    std::string goal_id;
    // Title and description are optional, so an UpdateGoal can carry either one, both or neither;
    // an empty optional never equals an empty string.
    std::optional<std::string> title;
    std::optional<std::string> description;
    bool operator==(const UpdateGoal&) const = default;
};
struct UpdateGoalPlan {
    static constexpr std::string_view kName = "UpdateGoalPlan";
    std::string goal_id;
    // The plan is an ordered vector of Json tasks, and equality compares lengths and then each
    // element in order.
    std::vector<Json> tasks;
    bool operator==(const UpdateGoalPlan&) const = default;
};
struct DeleteGoal {
    static constexpr std::string_view kName = "DeleteGoal";
    std::string goal_id;
    bool operator==(const DeleteGoal&) const = default;
};
struct ApproveGoal {
    static constexpr std::string_view kName = "ApproveGoal";
    std::string goal_id;
    bool operator==(const ApproveGoal&) const = default;
};
// The reason is a plain string and may be empty.
struct RejectGoal {
    static constexpr std::string_view kName = "RejectGoal";
    std::string goal_id;
    std::string reason;
    bool operator==(const RejectGoal&) const = default;
};
struct LoadTasks {
    static constexpr std::string_view kName = "LoadTasks";
    bool operator==(const LoadTasks&) const = default;
};
struct DeleteTask {
    static constexpr std::string_view kName = "DeleteTask";
    std::string task_id;
    bool operator==(const DeleteTask&) const = default;
};
struct PauseTask {
    static constexpr std::string_view kName = "PauseTask";
    std::string task_id;
    bool operator==(const PauseTask&) const = default;
};
struct ResumeTask {
    static constexpr std::string_view kName = "ResumeTask";
    std::string task_id;
    bool operator==(const ResumeTask&) const = default;
};
struct LoadGoalDetail {
    static constexpr std::string_view kName = "LoadGoalDetail";
    std::string goal_id;
    bool operator==(const LoadGoalDetail&) const = default;
};
struct LoadGoalTemplates {
    static constexpr std::string_view kName = "LoadGoalTemplates";
    bool operator==(const LoadGoalTemplates&) const = default;
};
struct UseGoalTemplate {
    static constexpr std::string_view kName = "UseGoalTemplate";
    // Named with a trailing underscore because template is a reserved word in C++.
    Json template_;
    // A std::map keeps keys sorted, so equality compares key and value pairs in key order, and two
    // maps filled in different orders are equal when they hold the same pairs.
    std::map<std::string, std::string> variables;
    bool operator==(const UseGoalTemplate&) const = default;
};
struct DeleteGoalTemplate {
    static constexpr std::string_view kName = "DeleteGoalTemplate";
    std::string template_id;
    bool operator==(const DeleteGoalTemplate&) const = default;
};
struct RunGoal {
    static constexpr std::string_view kName = "RunGoal";
    std::string goal_id;
    bool operator==(const RunGoal&) const = default;
};

}  // namespace cmd

// clang-format off
using GoalCommands = CommandGroup<5,
    cmd::CreateTask,
    cmd::LoadGoals,
    cmd::CreateGoal,
    cmd::CreateGoalWithSteps,
    cmd::UpdateGoal,
    cmd::UpdateGoalPlan,
    cmd::DeleteGoal,
    cmd::ApproveGoal,
    cmd::RejectGoal,
    cmd::LoadTasks,
    cmd::DeleteTask,
    cmd::PauseTask,
    cmd::ResumeTask,
    cmd::LoadGoalDetail,
    cmd::LoadGoalTemplates,
    cmd::UseGoalTemplate,
    cmd::DeleteGoalTemplate,
    cmd::RunGoal>;

namespace cmd {
// Declared but not defined, so it only serves decltype-style lookups. A const T* argument finds it
// through argument-dependent lookup in cmd, and the requires clause limits it to types listed in
// GoalCommands.
template <class T>
    requires GoalCommands::contains<T>
GoalCommands command_group(const T*);
// clang-format on
}  // namespace cmd

}  // namespace ordyn_gui::worker
