#include "components/kit_state.hpp"

#include <atomic>
#include <map>

#include "components/layout_detail.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components {
namespace detail {
namespace {

std::map<ImGuiContext*, std::unique_ptr<KitState>>& states() {
    static std::map<ImGuiContext*, std::unique_ptr<KitState>> s;
    return s;
}

void on_new_frame(ImGuiContext* ctx, ImGuiContextHook*) {
    auto it = states().find(ctx);
    if (it != states().end()) it->second->items.clear();
}

void on_shutdown(ImGuiContext* ctx, ImGuiContextHook*) {
    states().erase(ctx);
}

}  // namespace

KitState& kit_state() {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    IM_ASSERT(ctx && "the kit draws into a Dear ImGui context");
    auto& map = states();
    auto it = map.find(ctx);
    if (it != map.end()) return *it->second;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Callback = on_new_frame;
    ImGui::AddContextHook(ctx, &hook);
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = on_shutdown;
    ImGui::AddContextHook(ctx, &hook);
    return *map.emplace(ctx, std::make_unique<KitState>()).first->second;
}

KitState::~KitState() {
    for (auto& [id, text] : temp_texts)
        wipe(text);
}

void wipe(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

}  // namespace detail

namespace {
std::atomic<bool> g_registry{false};
constexpr std::size_t kTextIdBytes = 40;

ImGuiID current_window_id() {
    const ImGuiContext* ctx = ImGui::GetCurrentContext();
    return ctx && ctx->CurrentWindow ? ctx->CurrentWindow->ID : 0;
}
}  // namespace

void set_item_registry_enabled(bool on) {
    g_registry.store(on);
}
bool item_registry_enabled() {
    return g_registry.load(std::memory_order_relaxed);
}

void record_item(std::string_view id, std::string_view label, ImVec2 min, ImVec2 max, bool enabled,
                 ItemKind kind) {
    if (!item_registry_enabled()) return;
    detail::kit_state().items.push_back(
        {std::string(id), std::string(label), min, max, enabled, kind, current_window_id()});
}

void record_text(std::string_view text) {
    if (!item_registry_enabled()) return;
    std::string id = "text:";
    id += text.substr(0, ordyn_velk::utf8::floor_char_boundary(text, kTextIdBytes));
    detail::kit_state().items.push_back({std::move(id),
                                         {},
                                         ImGui::GetItemRectMin(),
                                         ImGui::GetItemRectMax(),
                                         true,
                                         ItemKind::Text,
                                         current_window_id()});
}

void record_panel(std::string_view id, ImVec2 min, ImVec2 max) {
    if (!item_registry_enabled()) return;
    detail::kit_state().items.push_back({std::string(id), {}, min, max, true, ItemKind::Panel, 0});
}

void record_last_item(std::string_view id, std::string_view label, bool enabled) {
    if (!item_registry_enabled()) return;
    record_item(id, label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled);
}

const std::vector<ItemRecord>& recorded_items() {
    return detail::kit_state().items;
}

}  // namespace ordyn_gui::components
