#pragma once
// The worker's management results: Manage-panel caches in SharedState, the
// deployments screen's windows in App (filled only when still open for the
// deployment the answer is for), follow-up reloads after a change, the
// notices of deployment, key and backup operations, a direct tool run, and
// the live view of a running goal step. The entry point,
// apply_management_event, is declared with the event application.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ordyn_gui::app {

// The index of the first version that differs from the current one; 0 when
// there is none (an empty list included).
std::size_t first_other_version_index(const std::vector<std::string>& versions,
                                      std::string_view current_version);

}  // namespace ordyn_gui::app
