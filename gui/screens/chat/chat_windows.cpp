/*
 * Draws the chat screen's Rename Chat, Merge Strategy and Chat History windows, each only while
 * its WindowState field is set (the rename chat id, the merge source chat id,
 * `history_window_open`), and closes each by clearing that field. Rename and Merge hand worker
 * commands to `app.send`; Merge reads the open chat id from the shared state under its lock. The
 * history window turns each stored JSON message into a `HistoryMessageView` and draws its body
 * through the transcript's Markdown cache, followed by its tool calls.
 */
#include "screens/chat/chat_windows.hpp"
#include "model/commands_chats.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "components/chat/markdown.hpp"
#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/deployment_window_frame.hpp"
#include "screens/form_answers.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;
namespace chat = components::chat;

namespace {

// Byte limit on a history message's content; the cut falls on a character boundary, so what is
// kept may be a little shorter.
constexpr std::size_t kHistoryContentBytes = 500;
// The history's messages share the transcript's Markdown cache under
// indices of their own.
constexpr std::uint64_t kHistoryIndexBase = std::uint64_t{1} << 48;

using ordyn_velk::utf8::trimmed;

using ordyn_velk::json_read::string_or;

// Accepts only integer JSON: an unsigned value is taken as is, a negative signed one is refused,
// and floats, strings and other types give nullopt. For example -3 gives nullopt and 12 gives 12.
std::optional<std::uint64_t> non_negative(const app::Json& v) {
    if (!v.is_number_integer()) return std::nullopt;
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    const auto n = v.get<std::int64_t>();
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
}

// Does nothing for a blank trimmed title, a missing chat id, or while a send is still marked as
// sending, so pressing Enter and then Save cannot send the title twice.
void send_rename(WindowState& app) {
    const std::string title = trimmed(app.rename_chat.rename_text);
    if (title.empty() || !app.rename_chat.rename_chat_id || app.rename_chat.submission.sending)
        return;
    // The window stays until the server has taken the title.
    app.send(worker::cmd::RenameChat{*app.rename_chat.rename_chat_id, title});
    app.rename_chat.submission.sent();
}

// Clearing the id makes `rename_chat_window` return early from the next frame on; resetting the
// submission drops its sending state and any refusal shown.
void close_rename(WindowState& app) {
    app.rename_chat.rename_chat_id.reset();
    app.rename_chat.submission = {};
}

void rename_title_row(WindowState& app) {
    kit::Row row("rename_title_row");
    row.item([] { kit::text("Title:", kit::text_scale::label, kit::palette().text_muted); });
    row.item([&] {
        ImGui::SetNextItemWidth(240);
        // Enter submits through the same `send_rename` as Save, with the same guards.
        if (kit::im::input_text("##rename_title", &app.rename_chat.rename_text,
                                ImGuiInputTextFlags_EnterReturnsTrue)) {
            send_rename(app);
        }
        kit::record_last_item("rename_title");
    });
}

void rename_actions(WindowState& app) {
    kit::Row row("rename_actions");
    const bool can_save =
        !trimmed(app.rename_chat.rename_text).empty() && !app.rename_chat.submission.sending;
    row.item([&] {
        if (kit::button("Save", kit::ButtonVariant::Primary, kit::ButtonSize::Small, can_save)) {
            send_rename(app);
        }
    });
    row.item([&] {
        if (kit::button("Cancel", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
            close_rename(app);
        }
    });
}

void rename_chat_body(WindowState& app) {
    rename_title_row(app);
    kit::space(4);
    if (app.rename_chat.rename_chat_id) rename_actions(app);
    refusal_line("rename_refusal", app.rename_chat.submission.refusal);
}

void rename_chat_window(WindowState& app) {
    if (!app.rename_chat.rename_chat_id) return;
    // A true return from `modal_window` closes the window the same way Cancel does.
    if (modal_window("Rename Chat", "rename_chat_window", ImVec2(0, 0),
                     [&] { rename_chat_body(app); })) {
        close_rename(app);
    }
}

void merge_actions(WindowState& app) {
    kit::Row row("merge_actions");
    row.item([&] {
        if (kit::button("Merge", kit::ButtonVariant::Primary, kit::ButtonSize::Small)) {
            // The open chat id is copied under the lock, and the lock is released before the
            // command is sent.
            std::optional<std::string> open_chat_id;
            {
                auto s = app::expect_lock(app.shared);
                open_chat_id = s->chat_id;
            }
            // With no chat open the merge is dropped without a message; in every case the source
            // id is reset, which closes the window.
            if (open_chat_id && app.merge_chat.merge_source_chat_id) {
                app.send(worker::cmd::MergeChats{
                    *open_chat_id, *app.merge_chat.merge_source_chat_id,
                    merge_strategy_request_name(app.merge_chat.merge_strategy)});
            }
            app.merge_chat.merge_source_chat_id.reset();
        }
    });
    row.item([&] {
        if (kit::button("Cancel##merge", kit::ButtonVariant::Ghost, kit::ButtonSize::Small)) {
            app.merge_chat.merge_source_chat_id.reset();
        }
    });
}

void merge_strategy_body(WindowState& app) {
    kit::text("How should messages be combined?", kit::text_scale::label,
              kit::palette().text_muted);
    kit::space(4);
    // `merge_strategy` holds an index into `kMergeStrategies`; clicking a radio button stores that
    // button's index.
    for (std::size_t i = 0; i < kMergeStrategies.size(); ++i) {
        const std::string label(kMergeStrategies[i]);
        if (kit::im::radio_button(label.c_str(), app.merge_chat.merge_strategy == i))
            app.merge_chat.merge_strategy = i;
        kit::record_last_item("merge_strategy/" + label, label);
    }
    kit::space(8);
    merge_actions(app);
}

void merge_strategy_window(WindowState& app) {
    if (!app.merge_chat.merge_source_chat_id) return;
    if (modal_window(
            "Merge Strategy", "merge_strategy_window", ImVec2(0, 0),
            [&] { merge_strategy_body(app); }, WindowPlacement::Pinned))
        app.merge_chat.merge_source_chat_id.reset();
}

// User is drawn in the accent colour and assistant in the text colour; any other role, including
// "unknown", is muted.
ImU32 role_color(std::string_view role) {
    const kit::Palette& pal = kit::palette();
    if (role == "user") return pal.accent;
    if (role == "assistant") return pal.text;
    return pal.text_muted;
}

void history_message_header(const HistoryMessageView& view, ImU32 color) {
    const kit::Palette& pal = kit::palette();
    kit::Row row("history_message_header");
    row.item([&] { kit::text(view.role, kit::text_scale::detail, color, kit::FontFace::Bold); });
    if (!view.time.empty())
        row.item([&] { kit::text(view.time, kit::text_scale::detail, pal.text_muted); });
    if (view.tokens) {
        row.item([&] {
            kit::text(std::to_string(*view.tokens) + " tokens", kit::text_scale::detail,
                      pal.text_muted);
        });
    }
    if (!view.model.empty())
        row.item([&] { kit::text(view.model, kit::text_scale::detail, pal.text_muted); });
}

void chat_history_list(const std::vector<app::Json>& history,
                       const std::vector<std::vector<app::ToolCallEntry>>& tool_calls,
                       chat::MarkdownCache& cache) {
    // An empty list used when `tool_calls` has fewer entries than `history`, so the lookup never
    // goes out of range.
    static const std::vector<app::ToolCallEntry> kNone;
    const kit::Palette& pal = kit::palette();
    if (history.empty()) {
        kit::text("No messages", kit::kDefaultTextSize, pal.text_muted);
        return;
    }
    for (std::size_t i = 0; i < history.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        const HistoryMessageView view = history_message_view(history[i]);
        const std::string role = string_or(history[i], "role", "unknown");
        history_message_header(view, role_color(role));
        // Keeps at least 40 of width so the Markdown layout never gets a zero or negative width.
        const float width = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
        const std::string& prepared = cache.prepared(view.content);
        ImGui::PushStyleColor(ImGuiCol_Text, pal.text);
        // The offset keeps these cache entries apart from the transcript's: history message 2 uses
        // index 2^48 + 2.
        chat::render_markdown(cache, prepared, kHistoryIndexBase + i, width);
        ImGui::PopStyleColor();
        // A check mark means succeeded, a cross means failed, and an arrow covers every other
        // status; only failures are drawn in the error colour.
        for (const app::ToolCallEntry& call : i < tool_calls.size() ? tool_calls[i] : kNone) {
            const char* symbol = call.status == app::ToolCallStatus::Succeeded ? "\u2713"
                                 : call.status == app::ToolCallStatus::Failed  ? "\u2717"
                                                                               : "\u2192";
            const ImU32 color = call.status == app::ToolCallStatus::Failed ? pal.error : pal.accent;
            kit::text(std::string("  ") + symbol + " " + call.name, kit::text_scale::detail, color);
        }
        kit::separator(6);
        ImGui::PopID();
    }
}

void chat_history_window(WindowState& app) {
    if (!app.history_window_open) return;
    bool close = false;
    const bool escape = modal_window("Chat History", "chat_history_window", ImVec2(600, 500), [&] {
        // The negative child height reserves this footer, so the Close button stays below the
        // scrolling list.
        const float footer = ImGui::GetFrameHeightWithSpacing() + 8.0f;
        ImGui::BeginChild("chat_history_body", ImVec2(0, -footer), false);
        chat_history_list(app.chat_history_window.chat_history,
                          app.chat_history_window.chat_history_tool_calls,
                          app.transcript_layout_cache);
        ImGui::EndChild();
        kit::space(4);
        close =
            kit::button("Close##chat_history", kit::ButtonVariant::Ghost, kit::ButtonSize::Small);
    });
    // Either the Close button or a true return from `modal_window` closes the window.
    if (close || escape) app.history_window_open = false;
}

}  // namespace

// An out-of-range index is clamped to the last strategy; ASCII capitals are lowered. For example
// index 7 gives "interleaved", and "LatestOnly" gives "latestonly".
std::string merge_strategy_request_name(std::size_t index) {
    std::string name(kMergeStrategies[std::min(index, kMergeStrategies.size() - 1)]);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

HistoryMessageView history_message_view(const app::Json& message) {
    HistoryMessageView view;
    view.role = kit::to_upper(string_or(message, "role", "unknown"));
    // "created_at" is used when present; otherwise "timestamp", and an empty string when neither
    // is there.
    view.time = string_or(message, "created_at", string_or(message, "timestamp", ""));
    if (message.is_object()) {
        const auto usage = message.find("token_usage");
        if (usage != message.end() && usage->is_object()) {
            const auto total = usage->find("total_tokens");
            // "total_tokens" wins whenever the key exists, even when its value is negative or not
            // an integer, which leaves tokens empty; "total" is read only when "total_tokens" is
            // absent.
            if (total != usage->end()) {
                view.tokens = non_negative(*total);
            } else if (const auto alt = usage->find("total"); alt != usage->end()) {
                view.tokens = non_negative(*alt);
            }
        }
    }
    view.model = string_or(message, "model", "");
    const std::string content = string_or(message, "content", "");
    // Longer content is cut at `floor_char_boundary`, so no UTF-8 sequence is split, and then the
    // three-byte ellipsis is appended. For example, 600 bytes with a character spanning bytes
    // 499–501 keeps 499 bytes plus the ellipsis.
    if (content.size() <= kHistoryContentBytes) {
        view.content = content;
    } else {
        view.content = content.substr(0, ordyn_velk::utf8::floor_char_boundary(
                                             content, kHistoryContentBytes)) +
                       "\u2026";
    }
    return view;
}

// Each window returns at once when its field says it is closed.
void chat_windows(WindowState& app) {
    rename_chat_window(app);
    merge_strategy_window(app);
    chat_history_window(app);
}

}  // namespace ordyn_gui::screens
