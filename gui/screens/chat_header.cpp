/*
 * Draws the chat header row: the open chat's title or agent name with a short id on the left, and
 * on the right a context meter, a token total, the model badge with a switch button, and delete,
 * export, history and rename buttons. chat_header_host centres the row vertically using the row
 * height remembered from the previous frame, and asks for a repaint when that height changes.
 * chat_header copies what it needs from the shared state under the lock into a HeaderSnapshot,
 * lays out the row, then measures the span the right-hand actions took. The model popup is placed
 * under that span and closes on clicks outside it. The popup's open flag lives in the toolkit's
 * per-window state storage; the switch button toggles it, and the popup's entries send LoadModels
 * or SetModel to the worker.
 */
#include "screens/chat_header.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "components/kit.hpp"
#include "components/selectable.hpp"
#include "model/state_helpers.hpp"
#include "screens/chat.hpp"
#include "screens/chat_list.hpp"
#include "screens/window_state.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

// Colours of the context meter: green under 50 percent of the window, amber under 80, red from 80
// up.
constexpr ImU32 kGreen = kit::rgb(0x4ade80);
constexpr ImU32 kAmber = kit::rgb(0xfbbf24);
constexpr ImU32 kRed = kit::rgb(0xf87171);
// Lower bound for the popup's content width, used when the actions span is narrower than this.
constexpr float kPopupMinWidth = 220.0f;

// The model popup's open flag, kept in the toolkit's memory of the window.
ImGuiID popup_key() {
    // The id is hashed from the current ID stack, so every reader and writer of the flag has to
    // call this under the same scope to see the same bool.
    return ImGui::GetID("model_popup/open");
}

void provider_row(const std::string& provider, bool current,
                  worker::CommandSender& command_tx) {
    // The row id includes the provider name, so each provider's row gets its own id.
    kit::Row row("provider_row_" + provider);
    // The dot is green for the provider of the current model and dim for the others.
    row.item([&] { kit::text("\u25CF", 9, current ? kGreen : kit::palette().text_dim); });
    row.item([&] {
        const std::string shown = current ? provider + " [active]" : provider;
        // Clicking any provider, the active one included, sends LoadModels for it; the send's
        // result is ignored.
        if (kit::selectable_label(shown, current, kit::kDefaultTextSize, "provider_" + provider)) {
            (void)command_tx.send(worker::cmd::LoadModels{provider});
        }
    });
}

void model_popup_body(const app::SharedHandle& shared, worker::CommandSender& command_tx,
                      float min_width) {
    // Copies are taken inside the lock's scope, so the popup is drawn without holding it.
    std::vector<std::string> providers, models;
    std::optional<std::string> model;
    {
        auto s = app::expect_lock(shared);
        providers = s->providers;
        models = s->models;
        model = s->model;
    }
    // A zero-height dummy sets the popup's minimum width, since AlwaysAutoResize sizes the window
    // to its content.
    ImGui::Dummy(ImVec2(min_width, 0));
    // Empty when no model is set; then no provider row is marked current.
    const std::string provider = current_provider(model);
    kit::text("Provider", 11, kit::palette().text, kit::FontFace::Bold);
    for (const std::string& p : providers)
        provider_row(p, p == provider, command_tx);
    kit::space(8);
    kit::text("Model", 11, kit::palette().text, kit::FontFace::Bold);
    // Models are never drawn as selected, and each one gets the id "model_" plus its name.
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
void model_popup(const app::SharedHandle& shared, worker::CommandSender& command_tx,
                 const ImRect& actions) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // Nothing is drawn while the flag is false or unset.
    if (!storage->GetBool(popup_key(), false)) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    // Example: actions 300 wide with a window padding of 8 gives 284; actions 150 wide gives 134,
    // which is raised to 220.
    const float min_width = std::max(actions.GetWidth() - style.WindowPadding.x * 2, kPopupMinWidth);
    // Pinned each frame to the bottom-left corner of the actions span, so it follows the header
    // when the window resizes.
    ImGui::SetNextWindowPos(ImVec2(actions.Min.x, actions.Max.y), ImGuiCond_Always);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kit::palette().surface);
    // End is called below whether or not Begin reports the window visible, as the toolkit
    // requires.
    const bool visible = ImGui::Begin("##model_popup", nullptr, flags);
    // The colour only has to be on the stack while Begin sets up the window background.
    ImGui::PopStyleColor();
    if (visible) {
        // Raised every frame, so the popup stays above the panels drawn after the header.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        model_popup_body(shared, command_tx, min_width);
    }
    ImGui::End();
}

void close_model_popup_on_outside_click(const ImRect& actions) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    if (!storage->GetBool(popup_key(), false)) return;
    // With repeat off, only the first frame of an Escape press counts.
    bool close = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // Each mouse button is checked until one closes the popup.
    for (int b = 0; b < ImGuiMouseButton_COUNT && !close; ++b) {
        // The popup lies below the actions span, so a release inside the popup also counts as
        // outside and closes it.
        close = ImGui::IsMouseReleased(b) && !actions.Contains(ImGui::GetIO().MousePos);
    }
    if (close) storage->SetBool(popup_key(), false);
}

// The right part, placed from the row's right edge leftwards.
void chat_header_actions(kit::Row& row, const HeaderSnapshot& snap, WindowState& app) {
    const kit::Palette& pal = kit::palette();
    // The meter is shown only when context_meter yields one.
    if (const auto meter = context_meter(snap.used, snap.context_window)) {
        // item_right places items from the right edge leftwards, so the meter is rightmost and
        // each later item sits to the left of the one before.
        row.item_right([&] { kit::text(meter->label, 9, meter->color, kit::FontFace::Mono); });
    }
    // A zero total hides the token count.
    if (snap.total != 0) {
        row.item_right([&] {
            kit::text(std::to_string(snap.total) + " tokens", 9, pal.text_dim, kit::FontFace::Mono);
        });
    }
    // The badge and the switch button are shown only when a model is set, so the popup can only be
    // opened then.
    if (snap.model) {
        row.item_right([&] {
            kit::badge({.text = *snap.model, .tone = kit::BadgeTone::Muted, .small = true});
        });
        row.item_right([&] {
            if (kit::icon_button(kit::icons::kSwitch, "Switch model", kit::ButtonVariant::Ghost)) {
                ImGuiStorage* storage = ImGui::GetStateStorage();
                // Toggles the flag, so a second click on the switch closes the popup; that release
                // is inside the actions span and is not treated as an outside click.
                storage->SetBool(popup_key(), !storage->GetBool(popup_key(), false));
            }
        });
    }
    // The chat buttons need an open chat; without one, the row ends after the model items.
    if (!snap.chat_id) return;
    const std::string& id = *snap.chat_id;
    row.item_right([&] {
        if (kit::icon_button(kit::icons::kTrash, "Delete chat", kit::ButtonVariant::Destructive)) {
            // Sent at once: deleting the open chat is not confirmed.
            app.send(worker::cmd::DeleteChat{id});
        }
    });
    row.item_right([&] {
        if (kit::icon_button(kit::icons::kExport, "Export chat as JSON")) {
            app.send(worker::cmd::ExportChat{id});
        }
    });
    row.item_right([&] {
        if (kit::icon_button(kit::icons::kHistory, "View message history")) {
            app.send(worker::cmd::LoadHistory{id});
        }
    });
    row.item_right([&] {
        if (kit::icon_button(kit::icons::kEdit, "Rename chat")) {
            // Only WindowState is changed here; whatever reads rename_chat_id starts from empty
            // text.
            app.rename_chat_id = id;
            app.rename_text.clear();
        }
    });
}

// Returns the row's height.
float chat_header(WindowState& app) {
    // Filled under the lock and then used without it for the rest of the frame.
    HeaderSnapshot snap;
    {
        auto s = app::expect_lock(app.shared);
        snap = header_snapshot(*s);
    }
    const kit::Palette& pal = kit::palette();
    // The row's right edge in screen coordinates, the anchor for the actions span.
    const float right_edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    float actions_left = right_edge;
    ImRect row_rect;
    {
        kit::Row row("chat_header_row");
        if (snap.chat_id) {
            const std::string short_id = short_chat_id(*snap.chat_id);
            // With neither title nor agent name, only the short id is shown, muted; otherwise the
            // name is shown in bold followed by the short id in brackets.
            if (!snap.title && !snap.agent_name) {
                row.item([&] { kit::text(short_id, 13, pal.text_muted, kit::FontFace::Mono); });
            } else {
                // A non-empty chat title wins over the agent name.
                const std::string& name = snap.title ? *snap.title : *snap.agent_name;
                row.item([&] { kit::text(name, 13, pal.text, kit::FontFace::Bold); });
                row.item([&] {
                    kit::text("(" + short_id + ")", 11, pal.text_dim, kit::FontFace::Mono);
                });
            }
        }
        // The drop in remaining width is what the right-hand items took. Example: right edge 1000,
        // 600 left before and 420 after, so actions_left is 820.
        const float before = row.remaining_width();
        chat_header_actions(row, snap, app);
        actions_left = right_edge - (before - row.remaining_width());
        row.end();
        // After end, the last item rectangle is taken as the row's bounds; its height is what the
        // host stores.
        row_rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    }
    // The right part of the header: from its leftmost action to the edge.
    const ImRect actions(ImVec2(std::min(actions_left, right_edge), row_rect.Min.y),
                         ImVec2(right_edge, row_rect.Max.y));
    // The popup is drawn after the row, so it uses this frame's actions span. The outside-click
    // check runs after it, so a click that opened it this frame is not undone.
    model_popup(app.shared, app.command_tx, actions);
    close_model_popup_on_outside_click(actions);
    return row_rect.GetHeight();
}

}  // namespace

// Copies the open chat's header fields out of the shared state and attaches token figures that are
// cached across calls.
HeaderSnapshot header_snapshot(const app::SharedState& state) {
    HeaderSnapshot snap;
    snap.chat_id = state.chat_id;
    if (state.chat_id) {
        for (const app::Json& entry : state.chats) {
            if (!entry.is_object()) continue;
            // Entries keyed by "chat_id" use that key; other entries are matched on "id".
            const auto key = entry.contains("chat_id") ? "chat_id" : "id";
            const auto it = entry.find(key);
            // Entries without a matching string id are skipped.
            if (it == entry.end() || !it->is_string() || it->get<std::string>() != *state.chat_id)
                continue;
            const auto title = entry.find("title");
            // An empty or non-string title leaves snap.title unset, so the header falls back to
            // the agent name.
            if (title != entry.end() && title->is_string() &&
                !title->get<std::string>().empty()) {
                snap.title = title->get<std::string>();
            }
            // Only the first entry with a matching id is used.
            break;
        }
    }
    snap.agent_name = state.agent_name;
    snap.model = state.model;
    snap.context_window = state.context_window;
    // Summed once per version of the list, not every frame: a long chat
    // would cost a walk over all its messages.
    static std::uint64_t summed_version = 0;
    // Function-wide statics: one cache shared by every call, recomputed only when the list's
    // version differs from the last summed one.
    static std::uint64_t used = 0, total = 0;
    if (state.messages.version() != summed_version) {
        used = total = 0;
        for (const app::ChatMessage& m : state.messages) {
            if (!m.token_usage) continue;
            // used keeps the prompt tokens of the last message that reports them, while total adds
            // up every total. Example: prompts 100 then 250 with totals 150 and 300 give used 250
            // and total 450.
            if (m.token_usage->prompt_tokens) used = *m.token_usage->prompt_tokens;
            if (m.token_usage->total_tokens) total += *m.token_usage->total_tokens;
        }
        summed_version = state.messages.version();
    }
    snap.used = used;
    snap.total = total;
    return snap;
}

std::optional<ContextMeter> context_meter(std::uint64_t used,
                                          std::optional<std::uint32_t> context_window) {
    // A missing or zero window, or nothing used yet, gives no meter; this also keeps the division
    // below from dividing by zero.
    if (!context_window || *context_window == 0 || used == 0) return std::nullopt;
    // The percentage is truncated: 1500 used of 8000 is 18.75, giving 18.
    const auto percent =
        static_cast<std::uint64_t>(static_cast<double>(used) / *context_window * 100.0);
    // 999 shows as "999"; 1500 shows as "1.5K".
    const std::string used_text =
        used < 1000 ? std::to_string(used) : fmt::format("{:.1f}K", used / 1000.0);
    // The window is divided by 1000 as an integer, so 8192 shows as "8K".
    const std::string window_text = *context_window < 1000
                                        ? std::to_string(*context_window)
                                        : std::to_string(*context_window / 1000) + "K";
    const ImU32 color = percent < 50 ? kGreen : percent < 80 ? kAmber : kRed;
    // Example label: "ctx 1.5K/8K (18%)", in green.
    return ContextMeter{fmt::format("ctx {}/{} ({}%)", used_text, window_text, percent), color};
}

std::string current_provider(const std::optional<std::string>& model) {
    if (!model) return {};
    // Text before the first '/': "openai/gpt-4" gives "openai"; with no '/', find returns npos and
    // the whole name is returned.
    return model->substr(0, model->find('/'));
}

void chat_header_host(WindowState& app) {
    // The row sits in the middle of the panel's height, measured by its
    // height in the previous frame.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // Keyed under the current ID stack, so the stored height belongs to this panel's scope.
    const ImGuiID height_key = ImGui::GetID("chat_header/row_height");
    const float avail = ImGui::GetContentRegionAvail().y;
    // Before any height is stored, the row is taken to fill the panel, so the offset is 0 on the
    // first frame.
    const float row_h = storage->GetFloat(height_key, avail);
    // Example: 60 available and a row height of 28 give an offset of 16; a row taller than the
    // panel gives 0.
    const float offset = std::max((avail - row_h) * 0.5f, 0.0f);
    if (offset > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + offset);
    const float h = chat_header(app);
    // A half-pixel tolerance avoids repainting on float jitter. The repaint lets the next frame
    // centre the row with its new height.
    if (h > 0 && std::abs(h - row_h) > 0.5f) {
        storage->SetFloat(height_key, h);
        ui::request_repaint();
    }
}

}  // namespace ordyn_gui::screens
