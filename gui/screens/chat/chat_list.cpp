/*
 * Draws the Chat screen's side panel: a header with refresh, a New Chat button, the open chat's
 * short id, and a scrolling list of chat cards built from a snapshot of the shared chat list.
 * chat_side_panel holds the shared-state lock only long enough to take that snapshot and the open
 * chat and agent ids, then draws without it. chat_list picks entries through next_listed_chat,
 * keys them by a hash of their id for app.chat_list_rows, and draws only the cards that row list
 * asks for. A card's click or menu choice is kept as one pending action, and only after the list
 * is drawn does chat_list send a command or set the rename, merge or delete-confirm state on app.
 * The JSON readers fall back to "?", "untitled" or no count when a member is missing or of another
 * type.
 */
#include "screens/chat/chat_list.hpp"
#include "model/commands_chats.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "components/kit.hpp"
#include "components/toolkit_widgets.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/chat/chat.hpp"
#include "screens/chat/chat_windows.hpp"
#include "screens/window_state.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

// How many characters chat_card_title keeps of a title before utf8::elide cuts it.
constexpr std::size_t kCardTitleChars = 16;
constexpr float kCardHoverSeconds = 0.15f;
constexpr float kCardHeightGuess = 40.0f;  // until a card has been drawn

// The member's text when it is a string.
const std::string* string_member(const app::Json& entry, std::string_view key) {
    // A null from the lookup gives nullptr, so callers test for absence and type with one check.
    const app::Json* m = ordyn_velk::json_read::string_member(entry, key);
    return m ? m->get_ptr<const std::string*>() : nullptr;
}

// Channel-wise blend with truncation, the card's hover look.
ImU32 blend_truncated(kit::Rgba from, kit::Rgba to, float t) {
    // The bytes are promoted to int, so b - a may be negative; the cast truncates rather than
    // rounds, e.g. a=10, b=11, t=0.5 gives 10.5 and then 10.
    auto m = [t](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::clamp(a + (b - a) * t, 0.0f, 255.0f));
    };
    return kit::pack({m(from.r, to.r), m(from.g, to.g), m(from.b, to.b), m(from.a, to.a)});
}

enum class ListAction { Switch, Rename, Delete, Merge };

// At most one per frame: each later choice overwrites the one before, and chat_list acts on it
// once drawing is done.
struct PendingListAction {
    ListAction action;
    std::string chat_id;
};

void chat_list_header(worker::CommandSink& command_tx) {
    kit::Row row("chat_list_header");
    row.item([] {
        kit::text("Chats", kit::text_scale::body, kit::palette().text, kit::FontFace::Bold);
    });
    row.item([&] {
        // The send result is dropped; the list changes only when the worker's reply updates shared
        // state.
        if (kit::icon_button(kit::icons::kRefresh, "Refresh chats", kit::ButtonVariant::Ghost)) {
            (void)command_tx.send(worker::cmd::LoadChats{});
        }
    });
}

void new_chat_button(worker::CommandSink& command_tx) {
    const ImU32 violet = kit::COLOR_PRIMARY;
    // Three style vars and five colours are pushed here; the PopStyleColor(5) and PopStyleVar(3)
    // below must keep these counts.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, kit::faded(violet, 0.22));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kit::faded(violet, 0.32));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kit::faded(violet, 0.42));
    ImGui::PushStyleColor(ImGuiCol_Border, kit::faded(violet, 0.55));
    ImGui::PushStyleColor(ImGuiCol_Text, kit::palette().text);
    bool clicked = false;
    {
        kit::FontScope font(kit::text_scale::label);
        const std::string label = std::string(kit::icons::kPlus) + "  New Chat##new_chat";
        // The button spans the full available width; the text after "##" is not shown.
        clicked = kit::im::button(label.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 32));
    }
    if (ImGui::IsItemHovered()) kit::im::set_tooltip("Start a new chat");
    kit::record_last_item("new_chat", "New Chat");
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
    // The command is sent only after the style stack is restored.
    if (clicked) (void)command_tx.send(worker::cmd::NewChat{});
}

void chat_list_empty() {
    const kit::Palette& pal = kit::palette();
    kit::centered("chat_list_empty/icon",
                  [&] { kit::text(kit::icons::kChat, kit::text_scale::title, pal.text_dim); });
    kit::space(2);
    kit::centered("chat_list_empty/title", [&] {
        kit::text("No chats yet", kit::text_scale::label, pal.text, kit::FontFace::Bold);
    });
    kit::record_last_item("chat_list_empty", "No chats yet");
    // Wrapped, not centred as one line: the list may be narrower than it.
    kit::text_wrapped("Type a message below to start your first chat.", kit::text_scale::detail,
                      pal.text_dim);
}

void chat_count_badge(std::uint64_t count, bool open) {
    const std::string text = std::to_string(count);
    // An open chat's count uses the Info tone, any other the Muted one.
    kit::badge(
        {.text = text, .tone = open ? kit::BadgeTone::Info : kit::BadgeTone::Muted, .small = true});
}

void chat_card_row(const std::string& title, ImU32 title_color, std::optional<std::uint64_t> count,
                   bool open) {
    kit::Row row("chat_card_row");
    // The count keeps its place; a narrow list elides the title before it.
    // Where the two would not both fit, the title wins: a count beside a
    // bare ellipsis names no chat.
    if (count) {
        const std::string digits = std::to_string(*count);
        // The badge is shown only if the row fits the badge, an 8-pixel gap and six letters plus
        // an ellipsis; with a 30-pixel badge and a 50-pixel least title, 88 pixels are needed.
        const float badge_w = kit::text_size(digits, kit::text_scale::detail).x + 12.0f;
        const float least_title = kit::text_size("Abcdef\u2026", kit::text_scale::label).x;
        if (ImGui::GetContentRegionAvail().x >= badge_w + 8.0f + least_title)
            row.item_right([&] { chat_count_badge(*count, open); });
    }
    // Clamped to 1 so the title is never elided to a zero or negative width.
    const float room = std::max(row.remaining_width() - 8.0f, 1.0f);
    row.item([&] { kit::text_elided(title, room, kit::text_scale::label, title_color); });
}

void chat_card_body(const std::string& title, ImU32 title_color, std::optional<std::uint64_t> count,
                    bool open) {
    chat_card_row(title, title_color, count, open);
}

// The card's context menu; a choice replaces the pending action.
void chat_context_menu(const std::string& id, bool open,
                       std::optional<PendingListAction>& pending) {
    // The popup belongs to the last item, the whole-card item that chat_card adds just before
    // calling this, so it must stay after ItemAdd.
    if (!ImGui::BeginPopupContextItem("chat_card_menu", ImGuiPopupFlags_MouseButtonRight)) return;
    const float w = std::max(ImGui::GetContentRegionAvail().x, 140.0f);
    if (kit::im::selectable("Rename##chat_menu", false, 0, ImVec2(w, 0))) {
        pending = PendingListAction{ListAction::Rename, id};
    }
    kit::record_last_item("chat_menu/Rename", "Rename");
    // Merging targets the current chat, so only cards of other chats offer it.
    if (!open) {
        if (kit::im::selectable("Merge into current##chat_menu", false, 0, ImVec2(w, 0))) {
            pending = PendingListAction{ListAction::Merge, id};
        }
        kit::record_last_item("chat_menu/Merge into current", "Merge into current");
    }
    // Only the Delete entry is coloured; the push and pop bracket just that selectable.
    ImGui::PushStyleColor(ImGuiCol_Text, kit::COLOR_ERROR);
    if (kit::im::selectable("Delete##chat_menu", false, 0, ImVec2(w, 0))) {
        pending = PendingListAction{ListAction::Delete, id};
    }
    ImGui::PopStyleColor();
    kit::record_last_item("chat_menu/Delete", "Delete");
    ImGui::EndPopup();
}

void chat_card(const app::Json& entry, const std::optional<std::string>& open_chat_id,
               std::optional<PendingListAction>& pending) {
    const kit::Palette& pal = kit::palette();
    const std::string id = chat_entry_id(entry);
    const bool open = open_chat_id && *open_chat_id == id;
    const std::string anim_id = "chat_card_" + id;
    // Read before this frame's animate_bool call, so the hover look follows the hover state with a
    // one-frame lag.
    const float t = kit::animation_value(anim_id);

    kit::FrameStyle style;
    style.rounding = 12;
    style.margin = kit::Margin{12, 12, 8, 8};
    ImU32 title_color = pal.text;
    // The open card keeps a fixed highlight; others blend outline and title colour toward the
    // hover look by t.
    if (open) {
        style.fill = kit::faded(kit::COLOR_PRIMARY, 0.12);
        style.stroke = {1.0f, kit::faded(kit::COLOR_PRIMARY, 0.60)};
    } else {
        style.stroke = {1.0f, blend_truncated(kit::unpack(pal.outline), {44, 20, 106, 128}, t)};
        title_color = blend_truncated(kit::unpack(pal.text_muted), kit::unpack(pal.text), t);
    }

    // Scopes the card's ids by its chat id, so "chat_card" and "chat_card_menu" differ per card;
    // the ImGui::PopID at the end closes it.
    kit::push_data_id(id);
    kit::begin_frame(style, kit::FrameWidth::fill());
    chat_card_body(chat_card_title(entry), title_color, chat_message_count(entry), open);
    const ImRect r = kit::end_frame();

    // The whole card is one clickable item on top of its contents.
    const ImGuiID card_id = ImGui::GetID("chat_card");
    // Added after the contents so the card rectangle is the last item, which the hover test and
    // the context menu both rely on.
    ImGui::ItemAdd(r, card_id);
    bool hovered = false, held = false;
    const bool clicked = ImGui::ButtonBehavior(r, card_id, &hovered, &held);
    kit::animate_bool(anim_id, ImGui::IsItemHovered(), kCardHoverSeconds);
    kit::record_item(anim_id, chat_card_title(entry), r.Min, r.Max);
    // Clicking the chat already open does nothing.
    if (clicked && !open) pending = PendingListAction{ListAction::Switch, id};
    chat_context_menu(id, open, pending);
    ImGui::PopID();
    kit::space(4);
}

}  // namespace

std::string chat_entry_id(const app::Json& entry) {
    if (const std::string* id = string_member(entry, "chat_id")) return *id;
    if (const std::string* id = string_member(entry, "id")) return *id;
    return "?";
}

std::string chat_card_title(const app::Json& entry) {
    const std::string* title = string_member(entry, "title");
    // A missing or empty title shows as "untitled"; any other is cut to 16 characters.
    if (title == nullptr || title->empty()) return "untitled";
    return ordyn_velk::utf8::elide(*title, kCardTitleChars);
}

std::optional<std::uint64_t> chat_message_count(const app::Json& entry) {
    // The object check comes first, so an array or scalar entry yields no count.
    if (!entry.is_object()) return std::nullopt;
    const auto it = entry.find("message_count");
    if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
    // Unsigned integers are read directly; signed ones are checked, so -3 gives no count and 5
    // gives 5, while a float such as 3.0 fails is_number_integer and gives none.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    const auto v = it->get<std::int64_t>();
    if (v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

app::confirm::DeleteChat delete_chat_confirm(const std::vector<app::Json>& chats,
                                             const std::string& chat_id) {
    // Defaults for an id not in the list; a found entry supplies its full, unelided title.
    app::confirm::DeleteChat out{chat_id, "untitled", std::nullopt};
    for (const app::Json& entry : chats) {
        if (!entry.is_object() || chat_entry_id(entry) != chat_id) continue;
        if (const std::string* title = string_member(entry, "title"); title && !title->empty())
            out.title = *title;
        out.message_count = chat_message_count(entry);
        // Only the first entry with this id is used.
        break;
    }
    return out;
}

std::string short_chat_id(std::string_view id) {
    return app::short_id(id);
}

std::optional<std::size_t> next_listed_chat(const std::vector<app::Json>& chats, std::size_t from,
                                            const std::optional<std::string>& open_chat_id,
                                            const std::optional<std::string>& agent_id) {
    // The open chat is checked first, so it is listed even with no messages or under another
    // agent.
    for (std::size_t i = from; i < chats.size(); ++i) {
        const app::Json& entry = chats[i];
        if (open_chat_id && chat_entry_id(entry) == *open_chat_id) return i;
        const auto count = chat_message_count(entry);
        if (!count || *count == 0) continue;
        if (!agent_id) return i;
        const std::string* agent = string_member(entry, "agent_id");
        // An entry without "agent_id" compares as the empty string.
        if ((agent ? *agent : std::string()) == *agent_id) return i;
    }
    return std::nullopt;
}

void chat_list(const std::vector<app::Json>& chats, const std::optional<std::string>& open_chat_id,
               const std::optional<std::string>& agent_id, WindowState& app) {
    std::optional<PendingListAction> pending;
    std::vector<std::size_t> listed;
    std::vector<std::uint64_t> keys;
    // Each search resumes one past the last hit, so the scan over chats is done once in total.
    for (auto i = next_listed_chat(chats, 0, open_chat_id, agent_id); i;
         i = next_listed_chat(chats, *i + 1, open_chat_id, agent_id)) {
        listed.push_back(*i);
        // The row list tells cards apart by this hash of the id rather than by position, so sync
        // can match each card across frames when the list changes.
        keys.push_back(std::hash<std::string>{}(chat_entry_id(chats[*i])));
    }
    // A long list draws the cards in view; a card is one line high unless
    // its title holds line breaks.
    app.chat_list_rows.sync(keys, [](std::size_t) { return kCardHeightGuess; });
    app.chat_list_rows.keep_anchor();
    app.chat_list_rows.draw(
        [&](std::size_t k) { chat_card(chats[listed[k]], open_chat_id, pending); });
    // Actions run after the list is drawn, so the state the cards read stays fixed for this frame.
    if (!pending) return;
    switch (pending->action) {
        case ListAction::Switch:
            app.send(worker::cmd::SwitchChat{pending->chat_id});
            break;
        case ListAction::Rename:
            app.rename_chat.rename_chat_id = pending->chat_id;
            // Opening the rename window starts with empty text and no earlier submission.
            app.rename_chat.rename_text.clear();
            app.rename_chat.submission = {};
            break;
        case ListAction::Delete:
            // Its messages go with it on the server, with no way back.
            app.pending_confirm = delete_chat_confirm(chats, pending->chat_id);
            break;
        case ListAction::Merge:
            app.merge_chat.merge_source_chat_id = pending->chat_id;
            // A merge always starts with strategy 0 selected.
            app.merge_chat.merge_strategy = 0;
            break;
    }
}

void chat_side_panel(WindowState& app) {
    chat_list_header(app.command_tx);
    kit::space(12);
    new_chat_button(app.command_tx);
    kit::space(8);

    // The list as it stands, shared rather than copied: a change made while
    // this frame holds it goes to a copy of its own.
    app::SharedList<app::Json>::Snapshot chats;
    std::optional<std::string> open_chat_id, agent_id;
    {
        // The lock lasts only for this block; drawing below works on the copies.
        auto s = app::expect_lock(app.shared);
        chats = s->chats.snapshot();
        open_chat_id = s->chat_id;
        agent_id = s->agent_id;
    }
    if (open_chat_id) {
        kit::text_elided("Current: " + short_chat_id(*open_chat_id),
                         std::max(ImGui::GetContentRegionAvail().x, 1.0f), kit::text_scale::detail,
                         kit::legible(kit::COLOR_SUCCESS), kit::FontFace::Mono);
        kit::space(4);
    }
    // The empty notice is drawn above the scroll region, which is still created so the row list is
    // synced and drawn as usual.
    if (chats->empty()) {
        chat_list_empty();
        kit::space(8);
    }
    // A zero size makes the child take all the height and width left in the panel.
    ImGui::BeginChild("chat_list_scroll", ImVec2(0, 0), false);
    chat_list(*chats, open_chat_id, agent_id, app);
    ImGui::EndChild();

    // Drawn after the scroll child closes, so the chat windows are not clipped to the list.
    chat_windows(app);
}

}  // namespace ordyn_gui::screens
