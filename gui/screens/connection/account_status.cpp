/*
 * Draws the screen shown when the server refuses the account: a status icon and title centred in a
 * fixed column, a card with the message, and a Log Out button. The title's text, matched
 * case-sensitively by substring, picks the icon and which extra parts the card gets: an e-mail
 * line when one is given, a what-next card for "Pending", and a terms note with a dashboard button
 * for "Terms". Buttons either queue the dashboard address for the frame to open or send Logout to
 * the worker.
 */
#include "screens/connection/account_status.hpp"
#include "model/commands_connection.hpp"

#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "components/buttons.hpp"
#include "components/icons.hpp"
#include "components/layout.hpp"
#include "components/theme.hpp"
#include "ordyn_velk/discovery.hpp"
#include "ordyn_velk/url.hpp"
#include "screens/screen_widgets.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

constexpr float kCardContentWidth = 400.0f;
// The column is 32 wider than the card's content, 432 in all, which leaves room for the card's
// frame.
constexpr float kColumnWidth = kCardContentWidth + 32.0f;

// An empty part always counts as contained, since find returns 0 for it.
bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

void what_next_card() {
    const kit::Palette& pal = kit::palette();
    // This card is sized to its text, not to the fixed content width.
    form_card("what_next", kit::FrameWidth::fit(), [&] {
        label("what_next_title", "What happens next?", kit::text_scale::label, pal.text,
              kit::FontFace::Bold);
        kit::space(4);
        label("what_next_review", "  • Our team will review your account", kit::text_scale::label,
              pal.text_muted);
        label("what_next_email", "  • You'll receive an email notification when approved",
              kit::text_scale::label, pal.text_muted);
    });
}

}  // namespace

std::string_view account_status_icon(std::string_view title) {
    // Checked in order, so a title containing both "Pending" and "Blocked" gets the clock.
    if (contains(title, "Pending")) return kit::icons::kClockFace;
    if (contains(title, "Blocked")) return kit::icons::kProhibit;
    return kit::icons::kWarning;
}

void account_status_card_ui(std::string_view title, std::string_view message,
                            std::optional<std::string_view> email,
                            worker::CommandSink& command_tx) {
    const kit::Palette& pal = kit::palette();
    auto centre = [](std::string_view id, const std::function<void()>& draw) {
        center_in_column(id, kColumnWidth, draw);
    };
    // Holds the column at its full width so that its items do not move
    // when the widest of them comes or goes.
    ImGui::Dummy(ImVec2(kColumnWidth, 0));
    centre("account_status_icon", [&] {
        label("account_status_icon", account_status_icon(title), kit::text_scale::display_huge,
              kit::COLOR_WARNING);
    });
    kit::space(12);
    centre("account_status_title", [&] {
        label("account_status_title", title, kit::text_scale::headline, pal.text,
              kit::FontFace::Bold);
    });
    kit::space(8);

    form_card("account_status_card", kit::FrameWidth::exact(kCardContentWidth), [&] {
        auto inner = [](std::string_view id, const std::function<void()>& draw) {
            center_in_column(id, kCardContentWidth, draw);
        };
        inner("account_status_message", [&] {
            // Wraps at the content width from the current x, so a long message stays inside the
            // card.
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kCardContentWidth);
            label("account_status_message", message, kit::text_scale::body, pal.text_muted);
            ImGui::PopTextWrapPos();
        });
        // The e-mail line appears only when an address is passed.
        if (email) {
            kit::space(12);
            inner("account_status_email", [&] {
                label("account_status_email",
                      fmt::format("We'll notify {} when your account is ready.", *email),
                      kit::text_scale::label, pal.text_dim);
            });
        }
        // The what-next card is nested inside the status card, centred in the card's content
        // width.
        if (contains(title, "Pending")) {
            kit::space(12);
            inner("what_next", what_next_card);
        }
        // A title can match both "Pending" and "Terms"; both blocks are then drawn.
        if (contains(title, "Terms")) {
            kit::space(12);
            inner("account_status_terms", [&] {
                label("account_status_terms",
                      "Accept the terms in your browser, then log in again.",
                      kit::text_scale::label, pal.text_dim);
            });
            kit::space(8);
            inner("account_status_dashboard", [] {
                if (kit::button("Open Dashboard", kit::ButtonVariant::Primary,
                                kit::ButtonSize::Medium)) {
                    // Opened by the frame, which tells the user when it cannot.
                    kit::queue_link(ordyn_velk::discovery::app_url());
                }
            });
        }
    });

    kit::space(16);
    centre("account_status_logout", [&] {
        // Logout is sent on click; the send's result is ignored.
        if (kit::button("Log Out", kit::ButtonVariant::Destructive, kit::ButtonSize::Medium)) {
            (void)command_tx.send(worker::cmd::Logout{});
        }
    });
}

}  // namespace ordyn_gui::screens
