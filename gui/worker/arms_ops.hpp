#pragma once
// Worker arms: goals, plans, tasks and goal templates; automation requests through server tools.
// Each arm is `void run_arm(Worker&, cmd::Kind&)`, defined in this area's
// sources; kinds without one fall to the template in worker/arms.hpp.

#include "worker/commands.hpp"

namespace ordyn_gui::worker {

class Worker;

}  // namespace ordyn_gui::worker
