/*
 * Builds the fixed display text of a ToolError: a prefix chosen by kind followed by the detail, or
 * a plain phrase for the kinds that carry no detail.
 */
#include "ordyn_velk/error.hpp"

namespace ordyn_velk::error {

std::string ToolError::to_string() const {
    switch (kind_) {
        case Kind::ToolNotFound:
            return "tool not found: " + detail_;
        case Kind::ToolExecution:
            return "tool execution failed: " + detail_;
        case Kind::ConfigError:
            return "config error: " + detail_;
        case Kind::NoActiveChat:
            return "no active chat";
        case Kind::Serialization:
            return "serialization error: " + detail_;
        case Kind::Agent:
            return "agent error: " + detail_;
        case Kind::Unauthorized:
            return "unauthorized: session expired or invalid";
        case Kind::NotFound:
            return "not found";
        case Kind::ServiceUnavailable:
            return "service unavailable";
    }
    // Reached only when kind_ holds a value outside the enumerators, such as one cast from an
    // integer; then the bare detail is shown.
    return detail_;
}

}  // namespace ordyn_velk::error
