#pragma once
// Worker arms: the streamed chat turn, tool decisions and keepalives, stored chat messages and the tool-call history.
// Each arm is `void run_arm(Worker&, cmd::Kind&)`, defined in this area's
// sources; kinds without one fall to the template in worker/arms.hpp.

#include "worker/commands.hpp"

namespace ordyn_gui::worker {

class Worker;

}  // namespace ordyn_gui::worker
