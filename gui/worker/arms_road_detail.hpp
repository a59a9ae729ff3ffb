#pragma once
// What the sign-in, connection and restore arms share among themselves.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shared_state.hpp"
#include "worker/arms_road.hpp"

namespace ordyn_gui::worker::road {

using Json = nlohmann::json;

// The current sign-in environment (a copy: arms read it once per run).
SigninEnvironment signin_environment();

// The member when it is a JSON string, else nothing.
std::optional<std::string> text_member(const Json& value, const char* key);

// An id as log texts show it: its first 8 bytes, cut back to a character
// boundary; shorter ids whole.
std::string short_id(std::string_view id);


}  // namespace ordyn_gui::worker::road
