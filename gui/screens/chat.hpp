#pragma once
// The chat screen's panel contents, which the chat screen layout hands out:
// the chat list (left), the header (top), the composer (bottom), the tool
// approval prompt (above the composer while a call waits) and the
// transcript (the rest).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/shared_records.hpp"
#include "app/shared_state.hpp"
#include "worker/commands.hpp"

namespace ordyn_gui::app {
class App;
}

namespace ordyn_gui::screens {

void chat_side_panel(app::App& app);
void chat_header_host(app::App& app);
void composer_frame(app::App& app);
// The prompt for the waiting call: its summary, the optional message to the
// agent (`message`) and Deny, Allow Always and Allow.
void tool_approval_host(const app::PendingToolCall& pending, const app::SharedHandle& shared,
                        worker::CommandSender& command_tx, std::string& message,
                        std::string_view summary);
void chat_view(bool show_thinking, const app::SharedHandle& shared,
               worker::CommandSender& command_tx,
               std::unordered_map<std::uint64_t, float>& layout_cache,
               std::unordered_map<std::uint64_t, float>& view_state);

}  // namespace ordyn_gui::screens
