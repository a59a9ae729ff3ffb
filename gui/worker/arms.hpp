#pragma once
// The arms of the request worker, one per Command kind. An arm is declared
// here as `void run_arm(Worker&, cmd::Kind&)` and defined in the file of its
// area; a kind without a declared arm falls to the template below, which
// logs that the request is not available yet and changes nothing else.

#include <string_view>

#include "model/commands.hpp"

// The arms each area defines; included before the fallback so that they
// are the better match.
#include "worker/arms_admin.hpp"
#include "worker/arms_chat.hpp"
#include "worker/arms_insights.hpp"
#include "worker/arms_ops.hpp"
#include "worker/arms_road.hpp"

namespace ordyn_gui::worker {

class Worker;

// Logs "{kind} is not available yet" at Warn level.
void arm_not_available(Worker& worker, std::string_view kind);

template <class C>
void run_arm(Worker& worker, C& /*command*/) {
    arm_not_available(worker, C::kName);
}

}  // namespace ordyn_gui::worker
