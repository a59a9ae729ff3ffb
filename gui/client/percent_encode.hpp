#pragma once
// Identifiers placed in a request path or query are encoded as one path
// segment, so "/" inside an id can never split the path.

#include <string>
#include <string_view>

namespace ordyn_gui::client {

// A–Z, a–z, 0–9, "-", ".", "_" and "~" stay; every other byte becomes "%"
// and two upper-case hex digits ("a/b c" -> "a%2Fb%20c").
std::string encode_path_segment(std::string_view text);

}  // namespace ordyn_gui::client
