#pragma once
// The chat header: the open chat's name on the left; the context meter, the
// token total, the model with its switch popup and the chat's actions on
// the right.

#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

#include "model/shared_state.hpp"

namespace ordyn_gui::screens {

// What the header draws, copied under one lock.
struct HeaderSnapshot {
    std::optional<std::string> chat_id;
    std::optional<std::string> title;  // the open chat's non-empty title
    std::optional<std::string> agent_name;
    std::optional<std::string> model;
    std::optional<std::uint32_t> context_window;
    std::uint64_t used = 0;   // prompt tokens of the last reply that counted them
    std::uint64_t total = 0;  // total tokens of every reply
};
HeaderSnapshot header_snapshot(const app::SharedState& state);

struct ContextMeter {
    std::string label;  // "ctx 12.3K/128K (9%)"
    ImU32 color;
};
// None when the window is unknown or zero, or nothing was used yet.
std::optional<ContextMeter> context_meter(std::uint64_t used,
                                          std::optional<std::uint32_t> context_window);

// The part of "provider/model" before the first "/".
std::string current_provider(const std::optional<std::string>& model);

}  // namespace ordyn_gui::screens
