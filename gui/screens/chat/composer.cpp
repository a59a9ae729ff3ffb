#include "screens/chat/composer.hpp"
#include "model/commands_chat_turn.hpp"
#include "model/commands_chats.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "components/kit.hpp"
#include "components/text_field.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/chat/chat.hpp"
#include "screens/window_state.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kIdleNoticeMs = 30000;
constexpr float kInputMaxHeight = 160.0f;
// Below this the message field goes under the buttons: four icons and
// New/Stop/Send take about 300, and the field keeps 240 beside them.
constexpr float kOneLineWidth = 540.0f;
constexpr std::string_view kAttachPrefix = "/attach ";
// Where the panel keeps the message field's toolkit id (its window's storage).
const ImGuiID kFieldIdKey = ImHashStr("composer_input/field_id");

struct TurnSnapshot {
    bool streaming = false;
    bool has_last_user_message = false;
    bool has_messages = false;
    std::optional<std::string> chat_id;
};

void status_line(std::string_view id, const char* glyph, const std::string& text, ImU32 color) {
    kit::Row row(id);
    row.space(4);
    row.item([&] { kit::text(glyph, kit::text_scale::label, color); });
    row.item([&] { kit::text(text, kit::text_scale::label, color); });
    row.end();
    kit::record_last_item(id);
}

void queued_notice(std::size_t count) {
    status_line("queued_notice", kit::icons::kClock, queued_notice_text(count), kit::COLOR_WARNING);
    kit::space(2);
}

void retry_banner(const app::RetryStatus& retry) {
    status_line("retry_banner", kit::icons::kArrowCounterClockwise,
                retry_banner_text(retry, std::chrono::steady_clock::now()), kit::COLOR_WARNING);
    kit::space(2);
}

void idle_notice(const std::string& text) {
    status_line("idle_notice", kit::icons::kClock, text, kit::COLOR_INFO);
    kit::space(2);
}

void failure_hint_actions(kit::Row& row, const app::SharedHandle& shared) {
    // Kit buttons: the toolkit's small button has no room above and below
    // its label and cut the letters at this size.
    auto small = [](const char* label) {
        return kit::button(label, kit::ButtonVariant::Ghost, kit::ButtonSize::Small);
    };
    row.item_right([&] {
        if (small("dismiss")) app::expect_lock(shared)->last_chat_error.reset();
    });
    row.item_right([&] {
        if (!small("copy details")) return;
        std::optional<std::string> details;
        {
            auto s = app::expect_lock(shared);
            const auto it = std::find_if(s->messages.rbegin(), s->messages.rend(), [](auto& m) {
                return m.role == app::MessageRole::Assistant &&
                       m.content.find("Chat failed") != std::string::npos;
            });
            if (it != s->messages.rend()) details = it->content;
        }
        if (details) ImGui::SetClipboardText(details->c_str());
    });
}

void failure_hint(const std::string& label, const app::SharedHandle& shared) {
    {
        kit::Row row("failure_hint");
        row.space(4);
        row.item([] { kit::text(kit::icons::kWarning, kit::text_scale::label, kit::COLOR_ERROR); });
        // The actions keep their place; the message wraps before them.
        failure_hint_actions(row, shared);
        const float room = std::max(row.remaining_width() - 8.0f, 40.0f);
        row.item([&] {
            ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + room);
            kit::text(fmt::format("Last turn failed ({}). Retry, or send a new message to test "
                                  "the connection.",
                                  label),
                      kit::text_scale::label, kit::COLOR_ERROR);
            ImGui::PopTextWrapPos();
        });
        row.end();
        kit::record_last_item("failure_hint");
    }
    kit::space(2);
}

struct SendRow {
    bool send_clicked = false;
    bool field_active = false;
    bool enter_pressed = false;
};

// The message field: wrapped in a scroll area at most 160 high; its hint is
// drawn over it while it is empty.
void composer_input(WindowState& app, float width, bool streaming, bool focus, SendRow& out) {
    const float line = ImGui::GetTextLineHeight();
    const auto lines =
        1 + std::count(app.composer.composer_text.begin(), app.composer.composer_text.end(), '\n');
    const float height = std::min(static_cast<float>(lines) * line + 20.0f + 2.0f, kInputMaxHeight);
    // While the field is active the toolkit edits its own copy of the text;
    // a text changed elsewhere (a submission, queued messages put back) goes
    // into that copy, and the field keeps the keyboard: what is typed while
    // a reply streams lands in it.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID field_key = ImGui::GetID("composer_input/field");
    const ImGuiID seen_key = ImGui::GetID("composer_input/seen");
    const ImGuiID field_id = storage->GetInt(field_key, 0);
    const int text_hash = static_cast<int>(ImHashStr(app.composer.composer_text.c_str()));
    const int seen_hash = storage->GetInt(seen_key, ~text_hash);
    if (field_id != 0 && seen_hash != text_hash) {
        kit::replace_field_text(field_id, app.composer.composer_text);
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, 10));
    if (focus) ImGui::SetKeyboardFocusHere();
    const bool changed = ImGui::InputTextMultiline("##composer_input", &app.composer.composer_text,
                                                   ImVec2(std::max(width, 40.0f), height));
    ImGui::PopStyleVar();
    const int shown_hash = static_cast<int>(ImHashStr(app.composer.composer_text.c_str()));
    // A text not shown before: letters the fonts lack are added for the
    // next frame. An unchanged text costs nothing more.
    if (shown_hash != seen_hash) kit::note_glyphs(app.composer.composer_text);
    // The field keeps the keyboard between turns; it must not keep the
    // pointer from every other widget while it does.
    if (ImGui::IsItemActive()) ImGui::SetItemAllowOverlap();
    storage->SetInt(field_key, static_cast<int>(ImGui::GetItemID()));
    storage->SetInt(kFieldIdKey, static_cast<int>(ImGui::GetItemID()));
    storage->SetInt(seen_key, shown_hash);
    out.field_active = ImGui::IsItemActive();
    out.enter_pressed = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    kit::record_last_item("composer_input");
    if (changed) ui::request_repaint();
    if (app.composer.composer_text.empty()) {
        const char* hint = streaming ? "Type to queue\u2026 (Shift+Enter to send)"
                                     : "Type a message\u2026 (Shift+Enter to send)";
        const ImVec2 min = ImGui::GetItemRectMin();
        ImGui::GetWindowDrawList()->AddText(ImVec2(min.x + 12, min.y + 10), kit::palette().text_dim,
                                            hint);
    }
}

void send_buttons(kit::Row& row, WindowState& app, bool streaming, SendRow& out) {
    const bool can_send = !ordyn_velk::utf8::trim(app.composer.composer_text).empty();
    row.item_right([&] {
        out.send_clicked =
            kit::button("Send", kit::ButtonVariant::Primary, kit::ButtonSize::Small, can_send);
    });
    row.item_right([&] {
        if (kit::button("Stop", kit::ButtonVariant::Destructive, kit::ButtonSize::Small,
                        streaming)) {
            app.send(worker::cmd::StopChat{});
        }
    });
    row.item_right([&] {
        if (kit::button("New", kit::ButtonVariant::Secondary, kit::ButtonSize::Small)) {
            app.send(worker::cmd::NewChat{});
        }
    });
}

void composer_row(WindowState& app, const TurnSnapshot& turn, bool focus) {
    SendRow sent;
    // Too narrow for the field between the buttons, the field takes a line
    // of its own below them rather than shrinking.
    const float full_width = ImGui::GetContentRegionAvail().x;
    const bool field_below = full_width < kOneLineWidth;
    {
        kit::Row row("composer_row");
        const bool can_retry = !turn.streaming && turn.has_last_user_message;
        row.item([&] {
            if (kit::icon_button(kit::icons::kArrowCounterClockwise, "Retry last message",
                                 kit::ButtonVariant::Ghost, can_retry)) {
                app.send(worker::cmd::RetryMessage{});
            }
        });
        row.item([&] {
            if (kit::icon_button(kit::icons::kEdit, "Edit last message", kit::ButtonVariant::Ghost,
                                 can_retry)) {
                auto s = app::expect_lock(app.shared);
                if (s->last_user_message) app.composer.composer_text = *s->last_user_message;
            }
        });
        row.item([&] {
            if (kit::icon_button(kit::icons::kUndo, "Undo last turn", kit::ButtonVariant::Ghost,
                                 !turn.streaming && turn.has_messages) &&
                turn.chat_id) {
                // The messages are deleted on the server: asked first.
                std::uint64_t count = 0;
                {
                    auto s = app::expect_lock(app.shared);
                    count = undo_message_count(s->messages);
                }
                app.pending_confirm = app::confirm::UndoLastTurn{*turn.chat_id, count};
            }
        });
        row.item([&] {
            if (kit::icon_button(kit::icons::kAttach, "Attach file (type /attach <path>)",
                                 kit::ButtonVariant::Ghost, !turn.streaming)) {
                app.composer.composer_text = std::string(kAttachPrefix);
            }
        });
        send_buttons(row, app, turn.streaming, sent);
        if (!field_below) {
            const float width = row.remaining_width();
            row.item([&] { composer_input(app, width, turn.streaming, focus, sent); });
        }
    }
    if (field_below) {
        kit::space(2);
        composer_input(app, full_width, turn.streaming, focus, sent);
    }
    if (sent.field_active && sent.enter_pressed && ImGui::GetIO().KeyShift) {
        // The field has already taken the key as a line break.
        while (!app.composer.composer_text.empty() && app.composer.composer_text.back() == '\n')
            app.composer.composer_text.pop_back();
        submit_composer_text(app, std::string(app.composer.composer_text));
    } else if (sent.send_clicked) {
        submit_composer_text(app, std::string(app.composer.composer_text));
    }
}

// True when nothing else wants the keyboard or the pointer, so the message
// field may take the focus back (after a turn ends, say).
bool composer_may_take_focus(bool streaming) {
    const ImGuiIO& io = ImGui::GetIO();
    bool pressed = false;
    for (int b = 0; b < ImGuiMouseButton_COUNT; ++b)
        pressed = pressed || ImGui::IsMouseClicked(b);
    return !streaming && !pressed && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper &&
           ImGui::GetActiveID() == 0;
}

void chat_input_panel(WindowState& app) {
    TurnSnapshot turn;
    {
        auto s = app::expect_lock(app.shared);
        turn.streaming = s->streaming;
        turn.has_last_user_message = s->last_user_message.has_value();
        turn.has_messages = !s->messages.empty();
        turn.chat_id = s->chat_id;
    }
    if (!app.composer.queued_messages.empty()) queued_notice(app.composer.queued_messages.size());

    std::optional<app::HeartbeatStatus> heartbeat;
    std::optional<app::RetryStatus> retry;
    std::optional<std::string> failure;
    {
        auto s = app::expect_lock(app.shared);
        heartbeat = s->heartbeat;
        retry = s->retry_status;
        failure = s->last_chat_error;
    }
    if (retry) {
        retry_banner(*retry);
    } else {
        if (failure && !app::expect_lock(app.shared)->streaming) failure_hint(*failure, app.shared);
        if (const auto idle = idle_notice_text(heartbeat)) idle_notice(*idle);
    }

    // The focus decided in the previous frame is taken before the field.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID focus_key = ImGui::GetID("composer_input/focus");
    // The toolkit hands the focus over one frame after the request; while the
    // pointer rests on a widget that frame may be the one it is pressed in,
    // and the request would take the press away.
    // The pointer resting on the field itself (where it was clicked before
    // the message was sent) takes nothing away.
    const ImGuiID field_id = static_cast<ImGuiID>(storage->GetInt(kFieldIdKey, 0));
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool on_field = field_id != 0 && g.HoveredIdPreviousFrame == field_id &&
                          (g.HoveredId == 0 || g.HoveredId == field_id);
    const bool focus = storage->GetBool(focus_key, false) &&
                       composer_may_take_focus(turn.streaming) &&
                       (on_field || !ImGui::IsAnyItemHovered()) &&
                       !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    composer_row(app, turn, focus);
    storage->SetBool(focus_key, composer_may_take_focus(turn.streaming));
}

std::string system_error_text(int code) {
    return std::error_code(code, std::generic_category()).message();
}

}  // namespace

std::string queued_notice_text(std::size_t count) {
    return fmt::format("{} message{} queued - will send after current response", count,
                       count == 1 ? "" : "s");
}

std::string retry_banner_text(const app::RetryStatus& retry, app::MonoTime now) {
    std::string countdown;
    if (retry.retry_at && *retry.retry_at > now) {
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(*retry.retry_at - now);
        countdown = fmt::format(" in {}s", std::max<std::int64_t>(secs.count(), 1));
    }
    return fmt::format("Retrying ({}) attempt {}/{}{}", retry.reason, retry.attempt,
                       retry.max_attempts, countdown);
}

std::optional<std::string> idle_notice_text(const std::optional<app::HeartbeatStatus>& heartbeat) {
    if (!heartbeat || heartbeat->idle_ms < kIdleNoticeMs) return std::nullopt;
    return fmt::format("Still working\u2026 idle {}s of {}s before timeout",
                       heartbeat->idle_ms / 1000, heartbeat->idle_timeout_ms / 1000);
}

std::uint64_t undo_message_count(const app::MessageList& messages) {
    std::uint64_t count = 0;
    bool assistant_taken = false;
    for (std::size_t i = messages.size(); i-- > 0;) {
        // The undo deletes stored messages only; a note made here is not one.
        if (messages[i].unsaved) continue;
        const app::MessageRole role = messages[i].role;
        if (role == app::MessageRole::Assistant && !assistant_taken) {
            assistant_taken = true;
            ++count;
        } else if (role == app::MessageRole::User) {
            return count + 1;
        }
    }
    return count;
}

ordyn_velk::Expected<Attachment, std::string> read_attachment(std::string_view path_text) {
    const fs::path path{std::string(path_text)};
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        return ordyn_velk::unexpected(fmt::format("File not found: {}", path_text));
    }
    // Only a regular file has a size to trust; a pipe or a device could
    // block the interface or never end.
    if (fs::is_directory(status)) {
        return ordyn_velk::unexpected(
            fmt::format("Failed to read file: {}", system_error_text(EISDIR)));
    }
    if (!fs::is_regular_file(status)) {
        return ordyn_velk::unexpected(std::string("Failed to read file: not a regular file"));
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return ordyn_velk::unexpected(fmt::format("File not found: {}", path_text));
    if (size > kAttachMaxBytes) {
        return ordyn_velk::unexpected(fmt::format("File too large ({}KB, max 50KB)", size / 1024));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ordyn_velk::unexpected(
            fmt::format("Failed to read file: {}", system_error_text(errno ? errno : EIO)));
    }
    // Read at most one byte past the limit: the file may have grown.
    std::string content(static_cast<std::size_t>(kAttachMaxBytes) + 1, '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    if (in.bad()) {
        return ordyn_velk::unexpected(
            fmt::format("Failed to read file: {}", system_error_text(EIO)));
    }
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > kAttachMaxBytes) {
        return ordyn_velk::unexpected(
            fmt::format("File too large ({}KB, max 50KB)", content.size() / 1024));
    }
    if (!ordyn_velk::utf8::is_valid(content)) {
        return ordyn_velk::unexpected(
            std::string("Failed to read file: stream did not contain valid UTF-8"));
    }
    std::string name = path.filename().string();
    if (name.empty() || !ordyn_velk::utf8::is_valid(name)) name = std::string(path_text);
    std::string text =
        fmt::format("Here is the content of `{}`:\n\n```\n{}\n```\n\n", name, content);
    return Attachment{std::move(name), std::move(text)};
}

void submit_composer_text(WindowState& app, std::string_view text) {
    const std::string t(ordyn_velk::utf8::trim(text));
    if (t.empty()) return;
    if (t.starts_with(kAttachPrefix) || t == "/attach") {
        const std::string path =
            t == "/attach" ? std::string() : std::string(ordyn_velk::utf8::trim(t.substr(8)));
        app.composer.composer_text.clear();
        if (path.empty()) {
            app.toasts.push_back(kit::Toast::make(kit::ToastKind::Error, "No file path provided"));
            return;
        }
        auto attached = read_attachment(path);
        if (!attached) {
            app.toasts.push_back(kit::Toast::make(kit::ToastKind::Error, attached.error()));
            return;
        }
        app.composer.composer_text = std::move(attached->message_text);
        app.toasts.push_back(
            kit::Toast::make(kit::ToastKind::Success, "Attached: " + attached->name));
        return;
    }
    bool streaming = false;
    std::optional<std::string> chat_id;
    {
        auto s = app::expect_lock(app.shared);
        streaming = s->streaming;
        if (!streaming) {
            s->last_user_message = t;
            app::ChatMessage message;
            message.role = app::MessageRole::User;
            message.content = t;
            message.set_time(std::chrono::system_clock::now());
            s->messages.push_back(std::move(message));
            chat_id = s->chat_id;
        }
    }
    if (streaming) {
        app.composer.queued_messages.push_back(t);
    } else {
        app.send(worker::cmd::SendMessage{t, chat_id});
    }
    app.composer.composer_text.clear();
}

void return_queued_messages(WindowState& app) {
    std::vector<std::string>& queued = app.composer.queued_messages;
    if (queued.empty()) return;
    std::string& text = app.composer.composer_text;
    for (const std::string& message : queued) {
        // One blank line between two texts, whatever line breaks the first
        // ends with.
        if (!text.empty()) {
            std::size_t breaks = 0;
            while (breaks < 2 && breaks < text.size() && text[text.size() - 1 - breaks] == '\n')
                ++breaks;
            text.append(2 - breaks, '\n');
        }
        text += message;
    }
    app.toasts.push_back(
        kit::Toast::make(kit::ToastKind::Info, returned_messages_text(queued.size())));
    queued.clear();
}

std::string returned_messages_text(std::size_t count) {
    return count == 1 ? std::string("1 queued message put back in the message field")
                      : fmt::format("{} queued messages put back in the message field", count);
}

void composer_frame(WindowState& app) {
    kit::FrameStyle style;
    style.fill = kit::palette().surface;
    style.stroke = kit::palette().outline_stroke;
    style.rounding = 12;
    style.margin = kit::Margin{18, 18, 4, 4};
    kit::begin_frame(style, kit::FrameWidth::fill());
    chat_input_panel(app);
    kit::end_frame();
}

}  // namespace ordyn_gui::screens
