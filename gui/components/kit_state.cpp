/*
 * Keeps one KitState per Dear ImGui context in a static map, created on first use by kit_state(),
 * which also installs four context hooks on that context. The frame-start hook empties the frame's
 * item list and moves this frame's backdrop into the previous-frame slot. The hook after frame
 * start keeps the keyboard away from windows behind the frontmost dimmed window. The end-frame
 * hook passes typed text to note_typed_text, and the shutdown hook drops the state. The record_*
 * functions append to the item list only while the process-wide registry flag is on, so
 * recorded_items() holds just the current frame's items.
 */
#include "components/kit_state.hpp"

#include <atomic>
#include <map>

#include "components/layout_detail.hpp"
#include "components/text_field.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components {
namespace detail {
namespace {

// A function-local static exists by its first use. The unique_ptr keeps each KitState at a fixed
// address, so references from kit_state() stay valid as other contexts are added.
std::map<ImGuiContext*, std::unique_ptr<KitState>>& states() {
    static std::map<ImGuiContext*, std::unique_ptr<KitState>> s;
    return s;
}

void on_new_frame(ImGuiContext* ctx, ImGuiContextHook*) {
    auto it = states().find(ctx);
    if (it == states().end()) return;
    KitState& s = *it->second;
    s.items.clear();
    // modal_escape reads backdrop_last, so the frontmost backdrop of the frame that just ended
    // becomes last; this frame's modal_backdrop calls then refill backdrop_now from empty.
    s.backdrop_last = s.backdrop_now;
    s.backdrop_now = {};
    // Read before any widget of the new frame opens or closes a popup.
    s.popup_open_last = ctx->OpenPopupStack.Size > 0;
}

// While a dimmed window is open nothing behind it takes the keyboard: a
// text field behind lets go, a request to focus one is dropped, and
// keyboard navigation no longer reaches the windows behind. Done as the
// frame starts, before any widget reads a key.
void keep_keyboard_in_front(ImGuiContext* ctx, ImGuiContextHook*) {
    auto it = states().find(ctx);
    if (it == states().end() || !it->second->backdrop_last.window) return;
    ImGuiContext& g = *ctx;
    // g.Windows runs back to front, so windows at lower indices than the backdrop's are behind it;
    // if the backdrop window is no longer listed, nothing changes.
    int front = -1;
    for (int i = 0; i < g.Windows.Size; ++i) {
        if (g.Windows[i] == it->second->backdrop_last.window) front = i;
    }
    if (front < 0) return;
    // Compares root windows, so a child window of a window behind also counts as behind.
    const auto behind = [&](const ImGuiWindow* w) {
        if (!w) return false;
        for (int i = 0; i < front; ++i) {
            if (g.Windows[i] == w->RootWindow) return true;
        }
        return false;
    };
    // Only when the active item is the text field being edited does clearing it release that
    // field.
    if (g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID && behind(g.ActiveIdWindow))
        ImGui::ClearActiveID();
    // A focus request (SetKeyboardFocusHere) moves the navigation to its
    // window and activates its field a frame or two later.
    if (behind(g.NavWindow)) {
        // Zeroing every navigation and activation id drops a pending focus request before it can
        // activate a field behind.
        g.NavId = 0;
        g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = 0;
        g.NavActivateInputId = g.NavNextActivateId = 0;
    }
}

void on_end_frame(ImGuiContext* ctx, ImGuiContextHook*) {
    auto it = states().find(ctx);
    if (it != states().end()) note_typed_text(*ctx, *it->second);
}

// Erasing runs ~KitState, which wipes the kept texts.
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
    // Reached only on the first call for a context, so each hook is added once; one hook struct is
    // reused, changing its type and callback each time.
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Callback = on_new_frame;
    ImGui::AddContextHook(ctx, &hook);
    hook.Type = ImGuiContextHookType_NewFramePost;
    hook.Callback = keep_keyboard_in_front;
    ImGui::AddContextHook(ctx, &hook);
    hook.Type = ImGuiContextHookType_EndFramePre;
    hook.Callback = on_end_frame;
    ImGui::AddContextHook(ctx, &hook);
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = on_shutdown;
    ImGui::AddContextHook(ctx, &hook);
    return *map.emplace(ctx, std::make_unique<KitState>()).first->second;
}

// Kept texts are overwritten before the map frees them.
KitState::~KitState() {
    for (auto& [id, text] : temp_texts)
        wipe(text);
}

void wipe(std::string& text) {
    // Writing through a volatile pointer keeps the zeroing from being dropped as dead stores
    // before clear().
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

}  // namespace detail

namespace {
// Stored with the default ordering and read relaxed.
std::atomic<bool> g_registry{false};
// A text's id keeps at most this many bytes of it, cut back to a character boundary: a 50-byte
// ASCII text gets "text:" plus its first 40 bytes.
constexpr std::size_t kTextIdBytes = 40;

ImGuiID current_window_id() {
    const ImGuiContext* ctx = ImGui::GetCurrentContext();
    // 0 when no context or no window is current.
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
    // Panels are recorded with window id 0.
    detail::kit_state().items.push_back({std::string(id), {}, min, max, true, ItemKind::Panel, 0});
}

void record_last_item(std::string_view id, std::string_view label, bool enabled) {
    // Called even while the registry is off.
    note_typed_field();
    if (!item_registry_enabled()) return;
    record_item(id, label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), enabled);
}

const std::vector<ItemRecord>& recorded_items() {
    return detail::kit_state().items;
}

}  // namespace ordyn_gui::components
