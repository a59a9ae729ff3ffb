#pragma once
// Worker arms: sign-in, discovery and logout; server connection and the deployment list; deployment and agent connection and the restore of a saved session.
// Each arm is `void run_arm(Worker&, cmd::Kind&)`, defined in this area's
// sources; kinds without one fall to the template in worker/arms.hpp.

#include "worker/commands.hpp"

namespace ordyn_gui::worker {

class Worker;

}  // namespace ordyn_gui::worker
