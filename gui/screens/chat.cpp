/*
 * Draws simple placeholder contents for the chat screen's panels: each function shows a bold title
 * and, when given, wrapped muted detail text. Only the header reads shared state, copying the
 * agent name under a short lock; the other functions ignore their extra arguments.
 */
#include "screens/chat.hpp"

#include <string>

#include "app/app.hpp"
#include "app/state_helpers.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {
void label(std::string_view title, std::string_view detail = {}) {
    kit::text(title, 13, kit::palette().text, kit::FontFace::Bold);
    // An empty detail draws nothing, so a title can stand alone.
    if (!detail.empty()) kit::text_wrapped(detail, 11, kit::palette().text_muted);
}
}  // namespace

void chat_side_panel(app::App& app) {
    (void)app;
    label("Chats");
}

void chat_header_host(app::App& app) {
    std::string agent;
    {
        auto s = app::expect_lock(app.shared);
        // A missing agent name becomes empty, which label treats as no detail line.
        agent = s->agent_name.value_or("");
    }
    label("Chat", agent);
}

void composer_frame(app::App& app) {
    (void)app;
    label("Message");
}

void tool_approval_host(const app::PendingToolCall& pending, const app::SharedHandle& shared,
                        worker::CommandSender& command_tx, std::string& message,
                        std::string_view summary) {
    (void)shared;
    (void)command_tx;
    (void)message;
    label(pending.tool, summary);
}

}  // namespace ordyn_gui::screens
