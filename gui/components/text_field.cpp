#include "components/text_field.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include <imgui_internal.h>

#include "components/glyph_fallback.hpp"
#include "components/kit_state.hpp"

namespace ordyn_gui::components {

namespace {
// Frames a form that opened asks for the keyboard while nothing has it.
constexpr int kFocusTries = 3;
}  // namespace

namespace {

// The cursor at the end, nothing selected, no undo history: the history's
// records point into the text it was kept for.
void start_over_at_end(ImGuiInputTextState& state, int end) {
    state.Stb.cursor = state.Stb.select_start = state.Stb.select_end = end;
    state.Stb.has_preferred_x = 0;
    state.Stb.undostate.undo_point = 0;
    state.Stb.undostate.undo_char_point = 0;
    state.Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    state.Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
}

}  // namespace

void replace_field_text(ImGuiID id, std::string_view text) {
    ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (!state) return;
    if (ImGui::GetActiveID() != id) {
        // The toolkit reads the text again when the field is next typed in
        // but keeps the cursor and the history it had: the cursor is then
        // cut back to the text's end.
        start_over_at_end(*state, std::numeric_limits<int>::max());
        return;
    }
    // As the toolkit fills its copy when the field becomes active.
    const int bytes = static_cast<int>(text.size());
    const char* end = text.data();
    state->TextW.resize(bytes + 1);
    state->CurLenW = ImTextStrFromUtf8(state->TextW.Data, state->TextW.Size, text.data(),
                                       text.data() + bytes, &end);
    state->CurLenA = static_cast<int>(end - text.data());
    state->TextA.resize(state->CurLenA + 1);
    std::memcpy(state->TextA.Data, text.data(), static_cast<std::size_t>(state->CurLenA));
    state->TextA[state->CurLenA] = '\0';
    state->TextAIsValid = true;
    // Escape goes back to this text, not to what was there before it.
    state->InitialTextA = state->TextA;
    start_over_at_end(*state, state->CurLenW);
    state->CursorFollow = true;
    state->CursorAnimReset();
}

void note_typed_field() {
    const ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx || ctx->ActiveId == 0 || ctx->ActiveId != ctx->InputTextState.ID ||
        ImGui::GetItemID() != ctx->ActiveId)
        return;
    detail::KitState::TypedField& typed = detail::kit_state().typed_now;
    typed.id = ctx->ActiveId;
    typed.font = ImGui::GetFont();
}

void focus_when_shown(std::string_view id) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID last_key = ImGui::GetID(id.data(), id.data() + id.size());
    const ImGuiID first_key = ImHashStr("first", 0, last_key);
    const int frame = ImGui::GetFrameCount();
    if (storage->GetInt(last_key, -2) != frame - 1) storage->SetInt(first_key, frame);
    storage->SetInt(last_key, frame);
    // A field of the screen left behind may still hold the keyboard in the
    // first frame and keep the request from landing: it is made again
    // while no widget has taken the keyboard since.
    const int shown_for = frame - storage->GetInt(first_key, frame);
    if (shown_for == 0 || (shown_for < kFocusTries && ImGui::GetActiveID() == 0))
        ImGui::SetKeyboardFocusHere();
}

namespace detail {

void note_typed_text(ImGuiContext& ctx, KitState& state) {
    const KitState::TypedField typed = std::exchange(state.typed_now, {});
    const ImGuiInputTextState& field = ctx.InputTextState;
    if (typed.id == 0 || typed.id != field.ID || ctx.ActiveId != typed.id ||
        (field.Flags & ImGuiInputTextFlags_Password) != 0)
        return;
    const KitState::TypedField& noted = state.typed_noted;
    if (noted.id == typed.id && noted.font == typed.font && noted.length == field.CurLenW &&
        !field.Edited)
        return;
    if (note_glyphs(field.TextW.Data, static_cast<std::size_t>(std::max(field.CurLenW, 0)),
                    typed.font))
        state.typed_noted = {typed.id, typed.font, field.CurLenW};
}

}  // namespace detail

}  // namespace ordyn_gui::components
