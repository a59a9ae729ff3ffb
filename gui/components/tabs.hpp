#pragma once
// The tab bar and the breadcrumb of the current server, deployment and agent.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ordyn_gui::components {

// One tab per label in a framed row; returns the index of a tab clicked in
// this frame when it is not the selected one. The caller stores the choice.
std::optional<std::size_t> tab_bar(std::string_view id, std::span<const std::string_view> labels,
                                   std::size_t selected);
std::optional<std::size_t> tab_bar(std::string_view id,
                                   std::initializer_list<std::string_view> labels,
                                   std::size_t selected);
std::optional<std::size_t> tab_bar(std::string_view id, const std::vector<std::string>& labels,
                                   std::size_t selected);

enum class BreadcrumbSegment { Server = 0, Deployment = 1, Agent = 2, None = 3 };

// Chips for the segments present, "›" between them; the segment clicked in
// this frame, or None.
BreadcrumbSegment breadcrumb(std::optional<std::string_view> server,
                             std::optional<std::string_view> deployment,
                             std::optional<std::string_view> agent);

}  // namespace ordyn_gui::components
