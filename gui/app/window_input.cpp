#include "app/window_input.hpp"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <iterator>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace ordyn_gui::app {
namespace {

constexpr int kKeys = 512;
constexpr int kButtons = 5;

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool is_modifier(int key) {
    switch (key) {
        case GLFW_KEY_LEFT_SHIFT:
        case GLFW_KEY_RIGHT_SHIFT:
        case GLFW_KEY_LEFT_CONTROL:
        case GLFW_KEY_RIGHT_CONTROL:
        case GLFW_KEY_LEFT_ALT:
        case GLFW_KEY_RIGHT_ALT:
        case GLFW_KEY_LEFT_SUPER:
        case GLFW_KEY_RIGHT_SUPER:
            return true;
        default:
            return false;
    }
}

// The modifier keys, left and right of each, with the bit the window
// system's mods give each pair.
struct ModifierPair {
    int left, right, bit;
};
constexpr ModifierPair kModifierPairs[] = {
    {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT, GLFW_MOD_SHIFT},
    {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL, GLFW_MOD_CONTROL},
    {GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT, GLFW_MOD_ALT},
    {GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER, GLFW_MOD_SUPER}};

// Where a modifier key is kept in WindowInput::modifier_down_, or -1.
int modifier_slot(int key) {
    for (int i = 0; i < 4; ++i) {
        if (key == kModifierPairs[i].left) return 2 * i;
        if (key == kModifierPairs[i].right) return 2 * i + 1;
    }
    return -1;
}

bool is_shift(int key) {
    return key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT;
}

bool down(const ImGuiIO& io, int a, int b) {
    return io.KeysDown[a] || io.KeysDown[b];
}

// A key whose press and release mean nothing but the text they come with:
// the toolkit reads only the keys of its key map (and the application only
// those, through the map), and of those the letters of its shortcuts only
// while Ctrl, Alt or Super is down. Space activates a widget only while no
// field takes text, and then the text is dropped whichever comes first.
bool types_text_only(const ImGuiIO& io, int key) {
    if (is_modifier(key)) return false;
    if (io.KeyCtrl || io.KeyAlt || io.KeySuper) {
        for (int k = 0; k < ImGuiKey_COUNT; ++k) {
            if (io.KeyMap[k] == key) return false;
        }
        return true;
    }
    for (const ImGuiKey k :
         {ImGuiKey_Tab, ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow,
          ImGuiKey_DownArrow, ImGuiKey_PageUp, ImGuiKey_PageDown, ImGuiKey_Home, ImGuiKey_End,
          ImGuiKey_Insert, ImGuiKey_Delete, ImGuiKey_Backspace, ImGuiKey_Enter, ImGuiKey_Escape,
          ImGuiKey_KeyPadEnter}) {
        if (io.KeyMap[k] == key) return false;
    }
    return true;
}

}  // namespace

WindowInput::WindowInput(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(steady_seconds)),
      mouse_x_(-FLT_MAX),
      mouse_y_(-FLT_MAX) {
    std::fill(std::begin(down_since_), std::end(down_since_), -1.0);
}

void WindowInput::map_keys(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
    io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
    io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
    io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
    io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
    io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
    io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
    io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
    io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
    io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
    io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
}

void WindowInput::on_key(int key, int /*scancode*/, int action, int mods) {
    // Repeats from the window system are not passed on: the toolkit repeats
    // a held key itself, from the time it has been held.
    if (key < 0 || key >= kKeys || (action != GLFW_PRESS && action != GLFW_RELEASE)) return;
    const bool press = action == GLFW_PRESS;
    const double now = clock_();
    if (const int slot = modifier_slot(key); slot >= 0) {
        modifier_down_[slot] = press;
    } else {
        // GLFW on X11 passes on only the first of two presses of one key
        // that carry the same time stamp: a tool typing Ctrl+A Ctrl+C with
        // no pause loses the second Ctrl. The key's own mods still say it
        // was held: the press is made here, and let go as soon as a key
        // comes without it.
        for (int i = 0; i < 4; ++i) {
            const ModifierPair& m = kModifierPairs[i];
            const bool held = modifier_down_[2 * i] || modifier_down_[2 * i + 1];
            if ((mods & m.bit) && !held) {
                queue_.push_back({Kind::Key, m.left, true, 0, 0, now});
                modifier_down_[2 * i] = true;
                supplied_mods_ |= m.bit;
            } else if (!(mods & m.bit) && held && (supplied_mods_ & m.bit)) {
                queue_.push_back({Kind::Key, m.left, false, 0, 0, now});
                modifier_down_[2 * i] = false;
            }
            if (!modifier_down_[2 * i]) supplied_mods_ &= ~m.bit;
        }
    }
    queue_.push_back({Kind::Key, key, press, 0, 0, now});
}

void WindowInput::on_char(unsigned int codepoint) {
    if (codepoint == 0) return;
    queue_.push_back({Kind::Char, static_cast<int>(codepoint), false, 0, 0, clock_()});
}

void WindowInput::on_mouse_button(int button, int action, int /*mods*/) {
    if (button < 0 || button >= kButtons || (action != GLFW_PRESS && action != GLFW_RELEASE))
        return;
    queue_.push_back({Kind::Button, button, action == GLFW_PRESS, 0, 0, clock_()});
}

void WindowInput::on_cursor_pos(double x, double y) {
    queue_.push_back({Kind::Move, 0, false, x, y, clock_()});
}

void WindowInput::on_cursor_enter(bool entered) {
    if (!entered) queue_.push_back({Kind::Leave, 0, false, 0, 0, clock_()});
}

void WindowInput::on_scroll(double dx, double dy) {
    queue_.push_back({Kind::Wheel, 0, false, dx, dy, clock_()});
}

void WindowInput::on_focus(bool focused) {
    if (!focused) {  // the toolkit lets go of every key held (release_all)
        std::fill(std::begin(modifier_down_), std::end(modifier_down_), false);
        supplied_mods_ = 0;
    }
    queue_.push_back({Kind::Focus, 0, focused, 0, 0, clock_()});
}

void WindowInput::set_key(ImGuiIO& io, int key, bool is_down, double time) {
    io.KeysDown[key] = is_down;
    down_since_[key] = is_down ? time : -1.0;
    io.KeyCtrl = down(io, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
    io.KeyShift = down(io, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
    io.KeyAlt = down(io, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
#ifdef _WIN32
    io.KeySuper = false;
#else
    io.KeySuper = down(io, GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
#endif
}

void WindowInput::release_all(ImGuiIO& io) {
    for (int k = 0; k < kKeys; ++k) {
        if (io.KeysDown[k]) set_key(io, k, false, 0);
    }
    std::fill(std::begin(buttons_), std::end(buttons_), false);
}

// Takes events from the front of the queue until one would hide another
// within this frame; the rest stays for the next frame.
//
// The toolkit reads a frame's text before its keys. So text and a key that
// edits or moves (Backspace, an arrow, Ctrl) keep their order only in
// separate frames; but a key that only types (a letter, Space, Shift) may
// share a frame with text on either side. Such a key pressed and let go
// within one frame is not seen at all, which is no loss when it typed a
// character meanwhile: the character is what it meant. So typed text comes
// as fast as it is sent, and a tap that typed nothing still gets its frame.
void WindowInput::apply(ImGuiIO& io) {
    bool keys_changed[kKeys] = {};
    bool typed_while_down[kKeys] = {};
    bool typed_taps[kKeys] = {};  // pressed and let go, typing, in this frame
    int held[kKeys];              // the keys pressed in this frame and still down
    int held_count = 0;
    bool key_changed = false;   // any key: a click waits for the next frame
    bool edit_changed = false;  // a key read with the text: text waits
    bool text = false;
    unsigned buttons_changed = 0;
    bool moved = false;
    bool wheeled = false;
    while (!queue_.empty()) {
        const Event& e = queue_.front();
        bool stop = false;
        switch (e.kind) {
            case Kind::Key: {
                if (io.KeysDown[e.code] == e.down) break;
                const bool typing = types_text_only(io, e.code) || is_shift(e.code);
                // Let go after typing within its frame (or pressed again
                // after that): only its text counts.
                const bool typed_tap =
                    typing && (e.down ? typed_taps[e.code] : typed_while_down[e.code]);
                // A modifier that changes after a key's press waits while
                // that key is down: the press is read with the modifiers as
                // they were (a sender may let Shift go before the Return it
                // came with).
                bool pressed_down = false;
                for (int i = 0; i < held_count; ++i)
                    pressed_down = pressed_down || !is_modifier(held[i]);
                if ((keys_changed[e.code] && !typed_tap) || (text && !typing) ||
                    buttons_changed != 0 || (pressed_down && is_modifier(e.code))) {
                    stop = true;
                    break;
                }
                set_key(io, e.code, e.down, e.time);
                keys_changed[e.code] = true;
                key_changed = true;
                edit_changed = edit_changed || !typing;
                if (e.down) {
                    typed_while_down[e.code] = false;
                    held[held_count++] = e.code;
                } else {
                    typed_taps[e.code] = typed_tap;
                    held_count =
                        static_cast<int>(std::remove(held, held + held_count, e.code) - held);
                }
                break;
            }
            case Kind::Char:
                if (edit_changed || buttons_changed != 0) {
                    stop = true;
                    break;
                }
                io.AddInputCharacter(static_cast<unsigned int>(e.code));
                text = true;
                for (int i = 0; i < held_count; ++i)
                    typed_while_down[held[i]] = true;
                break;
            case Kind::Button:
                if (buttons_[e.code] == e.down) break;
                if ((buttons_changed & (1u << e.code)) || moved || wheeled || text || key_changed) {
                    stop = true;
                    break;
                }
                buttons_[e.code] = e.down;
                buttons_changed |= 1u << e.code;
                break;
            case Kind::Move:
            case Kind::Leave:
                if (buttons_changed != 0 || wheeled || key_changed || text) {
                    stop = true;
                    break;
                }
                mouse_x_ = e.kind == Kind::Move ? static_cast<float>(e.x) : -FLT_MAX;
                mouse_y_ = e.kind == Kind::Move ? static_cast<float>(e.y) : -FLT_MAX;
                moved = true;
                break;
            case Kind::Wheel:
                if (moved || buttons_changed != 0) {
                    stop = true;
                    break;
                }
                io.MouseWheelH += static_cast<float>(e.x);
                io.MouseWheel += static_cast<float>(e.y);
                wheeled = true;
                break;
            case Kind::Focus:
                // Keys released while the window was not looking would
                // stay down: everything held is let go.
                if (!e.down) release_all(io);
                break;
        }
        if (stop) break;
        queue_.pop_front();
    }
    io.MousePos = ImVec2(mouse_x_, mouse_y_);
    for (int b = 0; b < kButtons; ++b)
        io.MouseDown[b] = buttons_[b];
}

// The toolkit counts a key's time down as the sum of its frame steps and
// repeats the key from that; here it is the time since the key went down,
// so a slow frame (or a step longer than the key was held) repeats nothing.
void WindowInput::hold_durations(ImGuiIO& io, double now) {
    for (int k = 0; k < kKeys; ++k) {
        // 0 is the frame the press was handed over in: one press.
        if (!io.KeysDown[k] || io.KeysDownDuration[k] <= 0.0f) continue;
        io.KeysDownDuration[k] = std::max(static_cast<float>(now - down_since_[k]), 1e-6f);
    }
}

void WindowInput::new_frame() {
    ImGuiIO& io = ImGui::GetIO();
    apply(io);
    // The toolkit moves the keyboard to a window's menu bar when Alt is
    // pressed and released alone, taking it from the text field being
    // typed in (Alt+Tab away and back does that too). No window here has
    // a menu bar: Alt alone does nothing.
    ImGui::GetCurrentContext()->NavWindowingToggleLayer = false;
    ImGui::NewFrame();
    hold_durations(io, clock_());
}

}  // namespace ordyn_gui::app
