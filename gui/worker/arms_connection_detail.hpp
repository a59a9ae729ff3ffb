#pragma once
// What the sign-in, connection and restore arms share among themselves.

#include "worker/arms_connection.hpp"

namespace ordyn_gui::worker {

// The current sign-in environment (a copy: arms read it once per run).
SigninEnvironment signin_environment();

}  // namespace ordyn_gui::worker
