#pragma once
// Shared by the fuzz targets: an input split into a plan (its first bytes)
// and a body, the body cut into pieces by that plan, as a stream would
// deliver it, and the state a target keeps from one input to the next.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ordyn_fuzz {

struct PlannedInput {
    std::string_view plan;  // 0 to 7 bytes
    std::string_view body;
};

// The first byte names how many plan bytes follow; none when the input is
// too short for them.
inline std::optional<PlannedInput> split_plan(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return std::nullopt;
    const std::size_t plan_len = data[0] % 8;
    if (size < 1 + plan_len) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(data);
    return PlannedInput{std::string_view(text + 1, plan_len),
                        std::string_view(text + 1 + plan_len, size - 1 - plan_len)};
}

// Piece lengths from 1 to 64 taken from the plan in turn; an empty plan
// gives the body whole.
inline std::vector<std::string_view> cut(std::string_view body, std::string_view plan) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0, k = 0;
    while (pos < body.size()) {
        std::size_t len = plan.empty()
                              ? body.size()
                              : 1 + static_cast<unsigned char>(plan[k++ % plan.size()]) % 64;
        if (len > body.size() - pos) len = body.size() - pos;
        pieces.push_back(body.substr(pos, len));
        pos += len;
    }
    return pieces;
}

// Made at the first call and never destroyed: a run ends with the process,
// and threads the state started may still be using it then.
template <class T>
T& kept() {
    static T* t = new T();
    return *t;
}

}  // namespace ordyn_fuzz
