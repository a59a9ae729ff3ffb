/*
 * Draws the central panel as a "Transcript" heading followed by the open chat's message count; the
 * count is read under the shared-state lock, and the other parameters are cast to void.
 */
#include "screens/chat_transcript.hpp"

#include <string>

#include "app/state_helpers.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

void chat_view(bool show_thinking, const app::SharedHandle& shared,
               worker::CommandSender& command_tx,
               std::unordered_map<std::uint64_t, float>& layout_cache,
               std::unordered_map<std::uint64_t, float>& view_state) {
    (void)show_thinking;
    (void)command_tx;
    (void)layout_cache;
    (void)view_state;
    std::size_t messages = 0;
    {
        auto s = app::expect_lock(shared);
        // Only the size is copied, so the lock is released before any text is drawn.
        messages = s->messages.size();
    }
    kit::text("Transcript", 13, kit::palette().text, kit::FontFace::Bold);
    kit::text_wrapped(std::to_string(messages) + " messages", 11, kit::palette().text_muted);
}

}  // namespace ordyn_gui::screens
