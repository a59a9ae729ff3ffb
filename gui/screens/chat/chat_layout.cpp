#include "screens/chat/chat_layout.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <imgui.h>
#include <imgui_internal.h>

#include "components/json_views.hpp"
#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "model/state_helpers.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/chat/chat.hpp"
#include "screens/screen_widgets.hpp"
#include "screens/window_state.hpp"
#include "ui/repaint.hpp"

namespace ordyn_gui::screens {

namespace kit = components;

namespace {

constexpr float kSideDefault = 320.0f;
constexpr float kSideMin = 96.0f;
constexpr float kSideMax = 340.0f;
// The chat list gives way down to this (or to the narrower width the user
// chose); below it its titles would be no more than an ellipsis.
constexpr float kSideNarrowest = 150.0f;
// The chat list narrows before the chat area drops below this.
constexpr float kChatAreaWidth = 420.0f;

struct PanelLook {
    ImU32 fill = 0;
    kit::Stroke stroke{0, 0};
    float rounding = 0;
    ImVec2 padding{0, 0};
};

PanelLook card_look() {
    const kit::Palette& pal = kit::palette();
    return {pal.surface, pal.outline_stroke, 12.0f, ImVec2(18, 12)};
}

// A child window at `pos` of the given size in the panel's look.
void panel(const char* id, ImVec2 pos, ImVec2 size, const PanelLook& look,
           const std::function<void()>& body) {
    ImGui::SetCursorScreenPos(pos);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, look.fill);
    ImGui::PushStyleColor(ImGuiCol_Border, look.stroke.color);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, look.rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, look.stroke.width);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, look.padding);
    ImGui::BeginChild(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)),
                      look.stroke.width > 0, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
    body();
    ImGui::EndChild();
}

// The height a panel's content took in the previous frame (at least
// `min_h`), kept in the parent window's memory under the panel's id; a
// change asks for another frame.
class RememberedHeight {
  public:
    RememberedHeight(const char* id, float min_h)
        : storage_(ImGui::GetStateStorage()), key_(ImGui::GetID(id)), min_(min_h) {}
    float get() const { return std::max(storage_->GetFloat(key_, min_), min_); }
    void set(float h) const {
        float* p = storage_->GetFloatRef(key_, -1.0f);
        if (std::fabs(*p - h) > 0.5f) {
            *p = h;
            ui::request_repaint();
        }
    }

  private:
    ImGuiStorage* storage_;
    ImGuiID key_;
    float min_;
};

// The content height of the current child window so far, padding included.
float content_height() {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    return w->DC.CursorMaxPos.y - w->Pos.y + w->WindowPadding.y;
}

}  // namespace

void chat_screen_layout(WindowState& app) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImVec2 avail = ImGui::GetContentRegionAvail();
    // The central panel's bottom margin is larger than its top one, which is
    // all the toolkit's window padding keeps free below.
    const kit::FrameStyle central = central_panel_frame();
    avail.y = std::max(avail.y - (central.margin.bottom - central.margin.top), 1.0f);
    const float bottom = origin.y + avail.y;

    // 1. The chat list, resizable by its right edge.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID width_key = ImGui::GetID("chat_side_panel/width");
    float side_w = std::clamp(storage->GetFloat(width_key, kSideDefault), kSideMin, kSideMax);
    side_w = std::min(side_w, std::max(avail.x - 8.0f - kChatAreaWidth, kSideNarrowest));
    side_w = std::min(side_w, std::max(avail.x - 8.0f, 1.0f));
    panel("chat_side_panel", origin, ImVec2(side_w, avail.y), card_look(),
          [&] { chat_side_panel(app); });
    {
        const ImRect grip(ImVec2(origin.x + side_w - 2, origin.y),
                          ImVec2(origin.x + side_w + 4, bottom));
        const ImGuiID grip_id = ImGui::GetID("chat_side_panel/resize");
        ImGui::ItemAdd(grip, grip_id);
        bool hovered = false, held = false;
        ImGui::ButtonBehavior(grip, grip_id, &hovered, &held);
        if (hovered || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (held) {
            storage->SetFloat(width_key,
                              std::clamp(ImGui::GetIO().MousePos.x - origin.x, kSideMin, kSideMax));
            ui::request_repaint();
        }
        kit::record_item("chat_side_panel/resize", {}, grip.Min, grip.Max);
    }
    const float x = origin.x + side_w + 8.0f;
    const float w = std::max(origin.x + avail.x - x, 1.0f);

    // 2. The header, 52 to 60 high, 8 above the rest.
    const RememberedHeight header_mem("chat_header/height", 52.0f);
    const float header_h = std::clamp(header_mem.get(), 52.0f, 60.0f);
    panel("chat_header", ImVec2(x, origin.y), ImVec2(w, header_h), card_look(), [&] {
        chat_header_host(app);
        header_mem.set(content_height());
    });
    float top = origin.y + header_h + 8.0f;

    // 3. The composer, as high as its content, at the bottom.
    const RememberedHeight composer_mem("chat_composer/height", 20.0f);
    const float composer_h = composer_mem.get();
    float floor_y = bottom - composer_h;
    panel("chat_composer", ImVec2(x, floor_y), ImVec2(w, composer_h), PanelLook{}, [&] {
        kit::space(8);
        composer_frame(app);
        composer_mem.set(content_height());
    });

    // 4. The tool approval prompt, above the composer, while a call waits.
    if (take_waiting_tool_call(app.shared, app.tool_prompt)) {
        const RememberedHeight prompt_mem("tool_prompt/height", 20.0f);
        const float prompt_h = prompt_mem.get();
        floor_y -= prompt_h;
        PanelLook look;
        look.fill = kit::backdrop_color();
        look.padding = ImVec2(8, 2);
        panel("tool_prompt", ImVec2(x, floor_y), ImVec2(w, prompt_h), look, [&] {
            tool_approval_host(app.shared, app.command_tx, app.tool_prompt);
            prompt_mem.set(content_height());
        });
    }

    // 5. The transcript in what is left.
    panel("chat_transcript", ImVec2(x, top), ImVec2(w, std::max(floor_y - top, 1.0f)), PanelLook{},
          [&] {
              chat_view(app.show_thinking, app.shared, app.command_tx, app.transcript_layout_cache,
                        app.transcript_view_state, app.transcript_rows);
          });

    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(avail);
}

}  // namespace ordyn_gui::screens
