/*
 * Reads the turn summary arguments and trims each text of Unicode white space at both ends.
 * Returns an object with understood, with next_steps (null when absent or blank) and with up to
 * five non-blank string options. A blank understood fails the outcome.
 */
#include "ordyn_velk/tools/turn_summary.hpp"

#include <string>

#include "ordyn_velk/tools/params.hpp"
#include "ordyn_velk/tools/text.hpp"

namespace ordyn_velk::tools {
using nlohmann::json;

ToolResult turn_summary(const json& args) {
    const std::string understood(
        text::trim_unicode(params::string(args, "understood").value_or("")));
    if (understood.empty()) {
        return ToolOutcome::fail(
            "turn_summary requires a non-empty `understood`: a one-line restatement of what the "
            "user asked for");
    }
    // Stays null unless next_steps is a string with something left after trimming, so the key is
    // always present in the result.
    json next_steps = nullptr;
    if (const auto steps = params::string(args, "next_steps")) {
        const auto trimmed = text::trim_unicode(*steps);
        if (!trimmed.empty()) next_steps = std::string(trimmed);
    }
    json options = json::array();
    if (const auto* list = params::find(args, "options"); list && list->is_array()) {
        for (const auto& element : *list) {
            // Non-string and blank entries are skipped without counting; the loop stops at the
            // fifth kept option and ignores the rest.
            if (!element.is_string()) continue;
            const auto trimmed = text::trim_unicode(element.get_ref<const std::string&>());
            if (trimmed.empty()) continue;
            options.push_back(std::string(trimmed));
            if (options.size() == 5) break;
        }
    }
    json data = json::object();
    data["understood"] = understood;
    data["next_steps"] = std::move(next_steps);
    data["options"] = std::move(options);
    return ToolOutcome::ok(std::move(data));
}

}  // namespace ordyn_velk::tools
