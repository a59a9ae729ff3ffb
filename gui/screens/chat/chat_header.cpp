/*
 * Draws the chat header row and its model-switch popup. chat_header_host centres the row
 * vertically, using the height the row had in the previous frame. chat_header copies a
 * HeaderSnapshot under one lock, then places the right-hand items first with item_right, so the
 * title gets whatever width is left. After the row it draws the popup and checks for input that
 * closes it. Values that must last across frames are kept in ImGui's per-window storage under IDs:
 * the popup flag, the widest counter text, the full actions width and the row height.
 */
#include "screens/chat/chat_header.hpp"
#include "model/commands_chats.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "components/kit.hpp"
#include "components/menus.hpp"
#include "components/selectable.hpp"
#include "model/state_helpers.hpp"
#include "screens/chat/chat.hpp"
#include "screens/chat/chat_list.hpp"
#include "screens/window_state.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

// The popup's content is never narrower than this, even when the header's right part is narrower.
constexpr float kPopupMinWidth = 220.0f;
// The least the chat's title keeps before the actions fold into a menu.
constexpr float kTitleRoom = 160.0f;
// The widest the model badge text may be before it is elided; kModelCompactWidth applies in
// compact mode.
constexpr float kModelWidth = 180.0f;
constexpr float kModelCompactWidth = 110.0f;

// The model popup's open flag, kept in the toolkit's memory of the window.
ImGuiID popup_key() {
    // The ID is hashed against the current ID stack, so every reader and writer of the flag must
    // call this from the same scope.
    return ImGui::GetID("model_popup/open");
}

void provider_row(const std::string& provider, bool current, worker::CommandSink& command_tx) {
    // Putting the provider in the row ID keeps each provider's row distinct.
    kit::Row row("provider_row_" + provider);
    row.item([&] {
        kit::text("\u25CF", kit::text_scale::detail,
                  current ? kit::COLOR_SUCCESS : kit::palette().text_dim);
    });
    row.item([&] {
        const std::string shown = current ? provider + " [active]" : provider;
        // A click sends LoadModels even for the current provider; it does not itself change the
        // model.
        if (kit::selectable_label(shown, current, kit::kDefaultTextSize, "provider_" + provider)) {
            (void)command_tx.send(worker::cmd::LoadModels{provider});
        }
    });
}

void model_popup_body(const app::SharedHandle& shared, worker::CommandSink& command_tx,
                      float min_width) {
    std::vector<std::string> providers, models;
    std::optional<std::string> model;
    {
        auto s = app::expect_lock(shared);
        providers = s->providers;
        models = s->models;
        model = s->model;
    }
    // A zero-height spacer that forces the auto-resizing popup to be at least min_width wide.
    ImGui::Dummy(ImVec2(min_width, 0));
    // For example, "p/m" gives "p"; with no model the provider is empty, so no row is marked
    // active.
    const std::string provider = current_provider(model);
    kit::text("Provider", kit::text_scale::label, kit::palette().text, kit::FontFace::Bold);
    for (const std::string& p : providers)
        provider_row(p, p == provider, command_tx);
    kit::space(8);
    kit::text("Model", kit::text_scale::label, kit::palette().text, kit::FontFace::Bold);
    for (const std::string& m : models) {
        // Carries the current provider, whichever provider's list is shown.
        if (kit::selectable_label(m, false, kit::kDefaultTextSize, "model_" + m)) {
            (void)command_tx.send(worker::cmd::SetModel{provider, m});
        }
    }
}

// The popup under the header's right part; Escape or a click released
// outside that part closes it (a click inside the popup too, so a choice
// closes it).
void model_popup(const app::SharedHandle& shared, worker::CommandSink& command_tx,
                 const ImRect& actions) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // Nothing is drawn while the flag is unset.
    if (!storage->GetBool(popup_key(), false)) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The actions' width minus the popup's padding on both sides, but at least kPopupMinWidth; for
    // example, actions 300 wide with padding 8 give 284.
    const float min_width =
        std::max(actions.GetWidth() - style.WindowPadding.x * 2, kPopupMinWidth);
    // Repositioned every frame at the bottom-left corner of the actions rectangle.
    ImGui::SetNextWindowPos(ImVec2(actions.Min.x, actions.Max.y), ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kit::palette().surface);
    const bool visible = ImGui::Begin("##model_popup", nullptr, flags);
    ImGui::PopStyleColor();
    if (visible) {
        // Raised every frame so the popup stays above the panels drawn after the header.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        model_popup_body(shared, command_tx, min_width);
    }
    // ImGui requires End after every Begin, whether or not the window is visible.
    ImGui::End();
}

void close_model_popup_on_outside_click(const ImRect& actions) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (!storage->GetBool(popup_key(), false)) return;
    // With repeat set to false, a held Escape counts only once.
    bool close = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    for (int b = 0; b < ImGuiMouseButton_COUNT && !close; ++b) {
        // The popup sits below `actions`, so a release over the popup also lies outside the
        // rectangle and closes it.
        close = ImGui::IsMouseReleased(b) && !actions.Contains(ImGui::GetIO().MousePos);
    }
    if (close) storage->SetBool(popup_key(), false);
}

// Text on the right of the header whose width changes as it counts (tokens,
// context use) takes at least the width of `typical` and then the widest it
// has had, right-aligned, so the icons beside it stay under the pointer.
void steady_text(const char* id, const std::string& label, std::string_view typical, ImU32 color) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id);
    const float w = kit::text_size(label, kit::text_scale::detail, kit::FontFace::Mono).x;
    const float least = kit::text_size(typical, kit::text_scale::detail, kit::FontFace::Mono).x;
    // The held width never shrinks; it is the largest of the stored width, the current text and
    // the typical text. For example, a label 90 wide with a typical width of 120 and a stored 100
    // gives 120, so a 30-wide spacer comes before the text.
    const float held = std::max({storage->GetFloat(key, 0.0f), w, least});
    storage->SetFloat(key, held);
    ImGui::BeginGroup();
    if (held > w) {
        ImGui::Dummy(ImVec2(held - w, 1));
        ImGui::SameLine(0, 0);
    }
    kit::text(label, kit::text_scale::detail, color, kit::FontFace::Mono);
    ImGui::EndGroup();
}

enum class ChatAction { Rename, History, Export, Delete };

void run_chat_action(ChatAction action, const std::string& id, WindowState& app) {
    switch (action) {
        case ChatAction::Rename:
            // Rename only opens the rename state for this chat, with empty text and a cleared
            // submission.
            app.rename_chat.rename_chat_id = id;
            app.rename_chat.rename_text.clear();
            app.rename_chat.submission = {};
            break;
        case ChatAction::History:
            app.send(worker::cmd::LoadHistory{id});
            break;
        case ChatAction::Export:
            app.send(worker::cmd::ExportChat{id});
            break;
        case ChatAction::Delete: {
            // Its messages go with it on the server, with no way back.
            auto s = app::expect_lock(app.shared);
            // Delete only sets a confirmation built from the chat list, read while the lock is
            // held; nothing is sent yet.
            app.pending_confirm = delete_chat_confirm(s->chats, id);
            break;
        }
    }
}

struct ChatActionLook {
    ChatAction action;
    const char* icon;
    const char* label;
    kit::ButtonVariant variant;
};

// Right to left, as the header places them.
constexpr ChatActionLook kChatActions[] = {
    {ChatAction::Delete, kit::icons::kTrash, "Delete chat", kit::ButtonVariant::Destructive},
    {ChatAction::Export, kit::icons::kExport, "Export chat as JSON", kit::ButtonVariant::Ghost},
    {ChatAction::History, kit::icons::kHistory, "View message history", kit::ButtonVariant::Ghost},
    {ChatAction::Rename, kit::icons::kEdit, "Rename chat", kit::ButtonVariant::Ghost},
};

// The chat's actions folded into one menu, for a narrow header.
void chat_actions_menu(kit::Row& row, const std::string& id, WindowState& app) {
    row.item_right([&] {
        kit::DropdownMenu menu{"chat_header_menu", {}};
        // The menu lists the actions in reverse of kChatActions, which is left to right as the
        // wide header shows them.
        for (auto it = std::rbegin(kChatActions); it != std::rend(kChatActions); ++it) {
            menu.items.push_back(
                {it->icon, it->label, it->variant == kit::ButtonVariant::Destructive, true});
        }
        if (const auto picked = kit::dropdown_menu(menu)) {
            // The picked index counts into the same reversed order the items were pushed in, so it
            // maps back to the matching action.
            run_chat_action(std::rbegin(kChatActions)[static_cast<std::ptrdiff_t>(*picked)].action,
                            id, app);
        }
    });
}

// The right part, placed from the row's right edge leftwards.
void chat_header_actions(kit::Row& row, const HeaderSnapshot& snap, WindowState& app,
                         bool compact) {
    const kit::Palette& pal = kit::palette();
    // Placed first because item_right works from the right edge leftwards, so the meter ends up
    // rightmost.
    if (const auto meter = context_meter(snap.used, snap.context_window)) {
        row.item_right([&] {
            steady_text("chat_header/meter", meter->label, "ctx 000.0K/000K (00%)",
                        kit::legible(meter->color));
        });
    }
    // The token count is hidden when it is zero and in compact mode.
    if (snap.total != 0 && !compact) {
        row.item_right([&] {
            steady_text("chat_header/tokens", std::to_string(snap.total) + " tokens",
                        "000000 tokens", pal.text_dim);
        });
    }
    if (snap.model) {
        row.item_right([&] {
            const std::string shown = kit::elide_to_width(
                *snap.model, compact ? kModelCompactWidth : kModelWidth, kit::text_scale::detail);
            const kit::BadgeResponse r =
                kit::badge({.text = shown, .tone = kit::BadgeTone::Muted, .small = true});
            // The tooltip shows the full model name only when the badge text was shortened.
            if (shown != *snap.model && r.hovered) kit::im::set_tooltip(*snap.model);
        });
        row.item_right([&] {
            if (kit::icon_button(kit::icons::kSwitch, "Switch model", kit::ButtonVariant::Ghost)) {
                ImGuiStorage* storage = ImGui::GetStateStorage();
                // The button toggles the open flag; model_popup reads it later in the same frame.
                storage->SetBool(popup_key(), !storage->GetBool(popup_key(), false));
            }
        });
    }
    // With no open chat there are no chat actions to draw.
    if (!snap.chat_id) return;
    if (compact) {
        chat_actions_menu(row, *snap.chat_id, app);
        return;
    }
    // In wide mode each action gets its own icon button, with Delete rightmost.
    for (const ChatActionLook& a : kChatActions) {
        row.item_right([&] {
            if (kit::icon_button(a.icon, a.label, a.variant))
                run_chat_action(a.action, *snap.chat_id, app);
        });
    }
}

// Returns the row's height.
float chat_header(WindowState& app) {
    HeaderSnapshot snap;
    {
        auto s = app::expect_lock(app.shared);
        // header_snapshot copies every value it needs, so drawing happens without the lock.
        snap = header_snapshot(*s);
    }
    const kit::Palette& pal = kit::palette();
    const float right_edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    // The width the actions took when last shown whole decides whether they
    // fit beside a readable title.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID full_key = ImGui::GetID("chat_header/full_width");
    const float full_width = storage->GetFloat(full_key, 0.0f);
    // Compact when the width left after the last full actions width is under kTitleRoom; for
    // example, 500 available with actions 380 wide leaves 120, which is under 160, so the header
    // is compact. Before the first full layout full_width is 0, so the header starts wide.
    const bool compact = ImGui::GetContentRegionAvail().x - full_width < kTitleRoom;
    float actions_left = right_edge;
    ImRect row_rect;
    {
        kit::Row row("chat_header_row");
        const float before = row.remaining_width();
        chat_header_actions(row, snap, app, compact);
        // The actions' width is measured as how much the row's remaining width dropped.
        const float actions_width = before - row.remaining_width();
        actions_left = right_edge - actions_width;
        // Only the full width is stored, so the width of the folded menu never decides whether the
        // header switches back to wide.
        if (!compact && actions_width > 0) storage->SetFloat(full_key, actions_width);
        // Keeps an 8-pixel gap before the actions and never lets the room fall below 1.
        const float room = std::max(row.remaining_width() - 8.0f, 1.0f);
        if (snap.chat_id) {
            const std::string short_id = short_chat_id(*snap.chat_id);
            // With neither a title nor an agent name, the muted short ID stands alone.
            if (!snap.title && !snap.agent_name) {
                row.item([&] {
                    kit::text_elided(short_id, room, kit::text_scale::body, pal.text_muted,
                                     kit::FontFace::Mono);
                });
            } else {
                const std::string& name = snap.title ? *snap.title : *snap.agent_name;
                const std::string id_text = "(" + short_id + ")";
                const float id_w =
                    kit::text_size(id_text, kit::text_scale::label, kit::FontFace::Mono).x + 8.0f;
                // The ID is shown beside the name only if the name still keeps half of kTitleRoom;
                // for example, room 200 and id_w 70 leave 130, which is at least 80, so the ID is
                // shown.
                const bool with_id = room - id_w >= kTitleRoom * 0.5f;
                const float name_room = with_id ? room - id_w : room;
                row.item([&] {
                    kit::text_elided(name, name_room, kit::text_scale::body, pal.text,
                                     kit::FontFace::Bold);
                });
                if (with_id) {
                    row.item([&] {
                        kit::text(id_text, kit::text_scale::label, pal.text_dim,
                                  kit::FontFace::Mono);
                    });
                }
            }
        }
        row.end();
        row_rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    // The right part of the header: from its leftmost action to the edge.
    const ImRect actions(ImVec2(std::min(actions_left, right_edge), row_rect.Min.y),
                         ImVec2(right_edge, row_rect.Max.y));
    // The popup is drawn before the outside-click check, so a click on a choice is handled before
    // the flag is cleared.
    model_popup(app.shared, app.command_tx, actions);
    close_model_popup_on_outside_click(actions);
    return row_rect.GetHeight();
}

}  // namespace

HeaderSnapshot header_snapshot(const app::SharedState& state) {
    HeaderSnapshot snap;
    snap.chat_id = state.chat_id;
    if (state.chat_id) {
        for (const app::Json& entry : state.chats) {
            if (!entry.is_object()) continue;
            // The key "chat_id" is preferred, with "id" used only when an entry lacks "chat_id";
            // the first matching entry wins.
            const auto key = entry.contains("chat_id") ? "chat_id" : "id";
            const auto it = entry.find(key);
            if (it == entry.end() || !it->is_string() || it->get<std::string>() != *state.chat_id)
                continue;
            const auto title = entry.find("title");
            // A non-string or empty title leaves title unset, so the agent name is shown instead.
            if (title != entry.end() && title->is_string() && !title->get<std::string>().empty()) {
                snap.title = title->get<std::string>();
            }
            break;
        }
    }
    snap.agent_name = state.agent_name;
    snap.model = state.model;
    snap.context_window = state.context_window;
    // The used and total token counts come from the message store's running token counts.
    snap.used = state.messages.tokens().used;
    snap.total = state.messages.tokens().total;
    return snap;
}

std::optional<ContextMeter> context_meter(std::uint64_t used,
                                          std::optional<std::uint32_t> context_window) {
    if (!context_window || *context_window == 0 || used == 0) return std::nullopt;
    // The percentage is truncated; for example, 12345 of 128000 gives 9.64, shown as 9.
    const auto percent =
        static_cast<std::uint64_t>(static_cast<double>(used) / *context_window * 100.0);
    const std::string used_text =
        used < 1000 ? std::to_string(used) : fmt::format("{:.1f}K", used / 1000.0);
    const std::string window_text = *context_window < 1000
                                        ? std::to_string(*context_window)
                                        : std::to_string(*context_window / 1000) + "K";
    // The colour is success below 50%, warning below 80%, and error from 80% up.
    const ImU32 color = percent < 50   ? kit::COLOR_SUCCESS
                        : percent < 80 ? kit::COLOR_WARNING
                                       : kit::COLOR_ERROR;
    return ContextMeter{fmt::format("ctx {}/{} ({}%)", used_text, window_text, percent), color};
}

std::string current_provider(const std::optional<std::string>& model) {
    if (!model) return {};
    // With no slash, find returns npos and substr returns the whole string.
    return model->substr(0, model->find('/'));
}

void chat_header_host(WindowState& app) {
    // The row sits in the middle of the panel's height, measured by its
    // height in the previous frame.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID height_key = ImGui::GetID("chat_header/row_height");
    const float avail = ImGui::GetContentRegionAvail().y;
    // On the first frame the stored height defaults to avail, so the offset is 0.
    const float row_h = storage->GetFloat(height_key, avail);
    const float offset = std::max((avail - row_h) * 0.5f, 0.0f);
    if (offset > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + offset);
    const float h = chat_header(app);
    // The height is stored only when it changes by more than half a pixel, and a new frame is
    // requested so the centring catches up; a zero height keeps the old value.
    if (h > 0 && std::abs(h - row_h) > 0.5f) {
        storage->SetFloat(height_key, h);
        ui::request_repaint();
    }
}

}  // namespace ordyn_gui::screens
