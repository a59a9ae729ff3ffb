#pragma once
// What the sign-in, connection and restore arms share among themselves.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/shared_state.hpp"
#include "model/state_helpers.hpp"
#include "worker/arms_connection.hpp"

namespace ordyn_gui::worker::road {

using Json = nlohmann::json;

// The current sign-in environment (a copy: arms read it once per run).
SigninEnvironment signin_environment();

using app::short_id;

}  // namespace ordyn_gui::worker::road
