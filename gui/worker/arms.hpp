#pragma once
// The arms of the request worker, one per Command kind. An arm is declared
// as `void run_arm(Worker&, cmd::Kind&)` in its area's header and defined in
// that area's file. There is no fallback: a kind without an arm does not
// compile where the worker dispatches it.

#include "model/commands.hpp"

// The arms each area defines.
#include "worker/arms_admin.hpp"
#include "worker/arms_chat.hpp"
#include "worker/arms_insights.hpp"
#include "worker/arms_ops.hpp"
#include "worker/arms_road.hpp"

namespace ordyn_gui::worker {

class Worker;

// True when `C` has an arm of its own.
template <class C>
concept HasArm = requires(Worker& worker, C& command) { run_arm(worker, command); };

}  // namespace ordyn_gui::worker
