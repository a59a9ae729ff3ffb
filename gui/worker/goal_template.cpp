/*
 * Turns a goal template's JSON into a goal by replacing "{{key}}" placeholders with the user's
 * values. It does this in the title, the description and each task description. Every text goes
 * through render_template_description, which applies the variables one after another with
 * replace_all. render_goal_template reads the title and description as text, defaulting to empty.
 * It then collects the steps with render_template_steps, which drops tasks that are not objects
 * with a text description.
 */
#include "worker/goal_template.hpp"

#include <utility>

#include "ordyn_velk/json_read.hpp"

namespace ordyn_gui::worker {

namespace {

// Replaces every occurrence, scanning on after each inserted value so that
// a value holding its own placeholder is not expanded again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    // `from` is never empty here, since even an empty key gives the four characters "{{}}".
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Scanning resumes after the inserted value. For "{{a}}" with the value "{{a}}x", this
        // yields "{{a}}x" once instead of looping forever.
        pos += to.size();
    }
}

}  // namespace

std::string render_template_description(std::string text, const TemplateVariables& variables) {
    // Variables apply in key order, so a value can be expanded by a later key but not by an
    // earlier one. With a = "{{b}}" and b = "x", "{{a}}" becomes "x". With b = "{{a}}", "{{b}}"
    // stays "{{a}}".
    for (const auto& [key, value] : variables)
        replace_all(text, "{{" + key + "}}", value);
    return text;
}

std::vector<nlohmann::json> render_template_steps(const nlohmann::json& tmpl,
                                                  const TemplateVariables& variables) {
    std::vector<nlohmann::json> steps;
    // A template that is not an object, or has no "tasks" array, gives no steps rather than an
    // error.
    if (!tmpl.is_object()) return steps;
    const auto tasks = tmpl.find("tasks");
    if (tasks == tmpl.end() || !tasks->is_array()) return steps;
    for (const auto& task : *tasks) {
        if (!task.is_object()) continue;
        const auto d = task.find("description");
        if (d == task.end() || !d->is_string()) continue;
        // Each step is stored as a JSON string holding the rendered text.
        steps.emplace_back(render_template_description(d->get<std::string>(), variables));
    }
    return steps;
}

RenderedGoal render_goal_template(const nlohmann::json& tmpl, const TemplateVariables& variables) {
    return RenderedGoal{
        render_template_description(ordyn_velk::json_read::string_or(tmpl, "title", ""), variables),
        render_template_description(ordyn_velk::json_read::string_or(tmpl, "description", ""),
                                    variables),
        render_template_steps(tmpl, variables),
    };
}

}  // namespace ordyn_gui::worker
