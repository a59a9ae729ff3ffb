#pragma once
// The key under which the tool calls of a finished reply are remembered, so
// that a transcript reloaded from the server can show them again. The event
// application stores under it and the worker's message conversion looks up
// with it; both must use this one function.

#include <cstdint>
#include <string_view>

namespace ordyn_velk::reply_hash {

// SipHash-1-3 with both keys zero over the text's UTF-8 bytes followed by
// the single byte 0xFF.
std::uint64_t reply_text_hash(std::string_view text);

}  // namespace ordyn_velk::reply_hash
