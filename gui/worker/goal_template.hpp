#pragma once
// A goal template turned into a goal: "{{name}}" placeholders in its title,
// description and task descriptions replaced with the user's values.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ordyn_gui::worker {

using TemplateVariables = std::map<std::string, std::string>;

struct RenderedGoal {
    std::string title;
    std::string description;
    std::vector<nlohmann::json> steps;  // texts
    bool operator==(const RenderedGoal&) const = default;
};

// Every "{{key}}" of the text replaced with its value, one variable after
// the other in the map's order; a placeholder without a variable stays.
std::string render_template_description(std::string text, const TemplateVariables& variables);

// The rendered "description" texts of the template's "tasks" array, in
// order; an element that is no object with a text "description" is skipped.
std::vector<nlohmann::json> render_template_steps(const nlohmann::json& tmpl,
                                                  const TemplateVariables& variables);

// Title and description (a missing or non-text value counts as empty) and
// the steps.
RenderedGoal render_goal_template(const nlohmann::json& tmpl, const TemplateVariables& variables);

}  // namespace ordyn_gui::worker
