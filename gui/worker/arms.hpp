#pragma once
// The arms of the request worker, one per Command kind. An arm is declared
// as `void run_arm(Worker&, cmd::Kind&)` in its group's header and defined
// in that group's sources. There is no fallback: a kind without an arm does
// not compile where the worker dispatches it.

#include "model/commands.hpp"

// One header per group of commands.
#include "worker/arms_agents.hpp"
#include "worker/arms_automation.hpp"
#include "worker/arms_chat_turn.hpp"
#include "worker/arms_chats.hpp"
#include "worker/arms_connection.hpp"
#include "worker/arms_deployments.hpp"
#include "worker/arms_goals.hpp"
#include "worker/arms_insights.hpp"
#include "worker/arms_lessons.hpp"
#include "worker/arms_workspace.hpp"

namespace ordyn_gui::worker {

class Worker;

// True when `C` has an arm of its own.
template <class C>
concept HasArm = requires(Worker& worker, C& command) {
    run_arm(worker, command);
};

}  // namespace ordyn_gui::worker
