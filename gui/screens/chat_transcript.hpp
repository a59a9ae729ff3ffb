#pragma once
// The chat transcript: every message of the chat and the reply streaming in.

#include <cstdint>
#include <unordered_map>

#include "app/shared_state.hpp"
#include "worker/commands.hpp"

namespace ordyn_gui::screens {

void chat_view(bool show_thinking, const app::SharedHandle& shared,
               worker::CommandSender& command_tx,
               std::unordered_map<std::uint64_t, float>& layout_cache,
               std::unordered_map<std::uint64_t, float>& view_state);

}  // namespace ordyn_gui::screens
