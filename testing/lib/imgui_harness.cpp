/*
 * Runs a Dear ImGui context off screen for tests. The constructor creates a context on the shared
 * baked font atlas, or on one of its own, sets up the IO for a headless run and turns the kit's
 * item registry on. The destructor undoes each of these. Every frame goes through run(), which
 * copies the queued mouse, wheel, key and text input into ImGuiIO, draws, renders and keeps the
 * kit's recorded items. find(), click() and rect() therefore work from the last frame drawn.
 */
#include "imgui_harness.hpp"

#include <stdexcept>

#include "components/fonts.hpp"
#include "components/glyph_fallback.hpp"
#include "components/theme.hpp"
#include "ui/syntax_highlight.hpp"

namespace ordyn_testing {
namespace {

namespace kit = ordyn_gui::components;

// The fonts are baked once per process and shared by every harness.
ImFontAtlas* baked_atlas() {
    // Throws when the kit's fonts fail to build. The caller owns the atlas it gets back.
    auto* a = new ImFontAtlas();
    if (!kit::build_fonts(a, 1.0f)) throw std::runtime_error("the kit's fonts did not build");
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the texture data makes the atlas build its texture, so glyph UVs exist before the
    // first frame. The pixels themselves are not used.
    a->GetTexDataAsRGBA32(&pixels, &w, &h);
    return a;
}
ImFontAtlas* shared_atlas() {
    // Built on the first call and never deleted. Every harness without own_fonts uses this one.
    static ImFontAtlas* atlas = baked_atlas();
    return atlas;
}

// Where each ImGuiKey sits in io.KeysDown.
constexpr int kKeyBase = 256;

}  // namespace

ImGuiHarness::ImGuiHarness() : ImGuiHarness(Options{}) {}

ImGuiHarness::ImGuiHarness(Options options) : options_(options) {
    // Saved so the destructor can put back whatever context was current before.
    previous_ = ImGui::GetCurrentContext();
    if (options_.own_fonts) own_atlas_ = baked_atlas();
    ImFontAtlas* atlas = own_atlas_ ? own_atlas_ : shared_atlas();
    // ImGui does not take ownership of an atlas passed here. That lets many contexts share one,
    // and it leaves own_atlas_ for the destructor to delete.
    ctx_ = ImGui::CreateContext(atlas);
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // No settings file or log file is written.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // As the GL backend does: a window may hold more than 65,536 vertices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.DisplaySize = options_.display_size;
    io.DeltaTime = options_.delta_time;
    // Maps ImGuiKey k to io.KeysDown[256 + k]; run() writes keys_[k] into that same slot.
    for (int k = 0; k < ImGuiKey_COUNT; ++k)
        io.KeyMap[k] = kKeyBase + k;
    io.FontDefault = kit::font(kit::kDefaultTextSize);
    kit::apply_theme(ctx_, kit::ThemeMode::Dark);
    // Restored in the destructor, so a harness does not leave the registry on for code that runs
    // after it.
    registry_was_on_ = kit::item_registry_enabled();
    kit::set_item_registry_enabled(true);
}

ImGuiHarness::~ImGuiHarness() {
    // A code block drawn in the test may have started the highlighter's
    // load; the test process must not reach exit() while it runs.
    ordyn_gui::ui::settle_highlighter();
    kit::set_item_registry_enabled(registry_was_on_);
    ImGui::DestroyContext(ctx_);
    // The context is destroyed before own_atlas_ is deleted, because it still refers to that
    // atlas.
    ImGui::SetCurrentContext(previous_ == ctx_ ? nullptr : previous_);
    delete own_atlas_;
}

void ImGuiHarness::set_draw(std::function<void()> draw) {
    draw_ = std::move(draw);
}

void ImGuiHarness::frame() {
    // With no drawing set, the frame still runs and holds only the root window, if that option is
    // on.
    run(draw_);
}

void ImGuiHarness::frames(int n) {
    for (int i = 0; i < n; ++i)
        run(draw_);
}

void ImGuiHarness::frame(const std::function<void()>& draw) {
    run(draw);
}

void ImGuiHarness::set_delta_time(float seconds) {
    options_.delta_time = seconds;
}
void ImGuiHarness::set_begin_frame(std::function<void()> begin_frame) {
    options_.begin_frame = std::move(begin_frame);
}
void ImGuiHarness::set_display_size(ImVec2 size) {
    options_.display_size = size;
}

double ImGuiHarness::time() const {
    return ctx_->Time;
}
int ImGuiHarness::frame_count() const {
    return ctx_->FrameCount;
}

void ImGuiHarness::run(const std::function<void()>& draw) {
    // Made current on every frame, so several harnesses can take turns.
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    // As the window does between frames: what the last frame met and the
    // fonts lacked is added before this one.
    kit::update_font_atlas(io.Fonts);
    // Applied every frame, so the setters take effect on the next frame.
    io.DisplaySize = options_.display_size;
    io.DeltaTime = options_.delta_time;
    if (options_.begin_frame) {
        // begin_frame replaces the harness input and NewFrame entirely. Queued mouse, key and text
        // input is not applied and stays queued.
        options_.begin_frame();
    } else {
        io.MousePos = mouse_;
        for (int b = 0; b < 5; ++b)
            io.MouseDown[b] = mouse_down_[b];
        io.MouseWheelH = wheel_.x;
        io.MouseWheel = wheel_.y;
        // The wheel is a one-frame event, while the pointer, buttons and keys keep their state
        // until changed.
        wheel_ = {0, 0};
        for (int k = 0; k < ImGuiKey_COUNT; ++k)
            io.KeysDown[kKeyBase + k] = keys_[k];
        if (!pending_text_.empty()) {
            io.AddInputCharactersUTF8(pending_text_.c_str());
            pending_text_.clear();
        }
        ImGui::NewFrame();
    }
    if (options_.root_window) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(vp->Pos);
        ImGui::SetNextWindowSize(vp->Size);
        ImGui::Begin("##harness_root", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
    }
    if (draw) draw();
    if (options_.root_window) ImGui::End();
    ImGui::Render();
    // The recorded items are read after Render. items_ keeps every kind except Text and Panel.
    all_items_ = kit::recorded_items();
    items_.clear();
    for (const auto& item : all_items_) {
        if (item.kind != kit::ItemKind::Text && item.kind != kit::ItemKind::Panel)
            items_.push_back(item);
    }
}

// Counts the vertices of the last draw data whose UV equals the top-left corner of a font's
// visible fallback glyph. Each font adds one mark, so a vertex can match more than once if two
// fonts share that corner.
int ImGuiHarness::replacement_glyphs() const {
    ImGui::SetCurrentContext(ctx_);
    std::vector<ImVec2> marks;  // the top left corner of each replacement glyph
    for (const ImFont* f : ImGui::GetIO().Fonts->Fonts) {
        if (f->FallbackGlyph && f->FallbackGlyph->Visible)
            marks.emplace_back(f->FallbackGlyph->U0, f->FallbackGlyph->V0);
    }
    const ImDrawData* data = ImGui::GetDrawData();
    int found = 0;
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            for (const ImVec2& m : marks)
                found += v.uv.x == m.x && v.uv.y == m.y;
        }
    }
    return found;
}

void ImGuiHarness::move_mouse(ImVec2 pos) {
    mouse_ = pos;
}
void ImGuiHarness::mouse_down(int button) {
    // button indexes a five-slot array, so it must be 0 to 4; the same holds for mouse_up.
    mouse_down_[button] = true;
}
void ImGuiHarness::mouse_up(int button) {
    mouse_down_[button] = false;
}
void ImGuiHarness::wheel(float vertical, float horizontal) {
    // Replaces, not adds to, any wheel already queued. x holds horizontal and y holds vertical.
    wheel_ = {horizontal, vertical};
}

// The pointer moves first and a frame runs, so the widget is hovered before the press frame, as it
// is with a real mouse.
void ImGuiHarness::click_at(ImVec2 pos, int button) {
    move_mouse(pos);
    frame();
    mouse_down(button);
    frame();
    mouse_up(button);
    frame();
}

bool ImGuiHarness::click(std::string_view id_or_label, int button) {
    // The position comes from the last frame, so the widget must already have been drawn once.
    auto item = find(id_or_label);
    if (!item) return false;
    click_at(item->center(), button);
    return true;
}

bool ImGuiHarness::hover(std::string_view id_or_label) {
    auto item = find(id_or_label);
    if (!item) return false;
    move_mouse(item->center());
    frame();
    return true;
}

void ImGuiHarness::key_down(ImGuiKey key) {
    // keys_ is indexed by the key, so key must be below ImGuiKey_COUNT.
    keys_[key] = true;
}
void ImGuiHarness::key_up(ImGuiKey key) {
    keys_[key] = false;
}

void ImGuiHarness::press_key(ImGuiKey key) {
    key_down(key);
    frame();
    key_up(key);
    frame();
}

void ImGuiHarness::type_text(std::string_view utf8) {
    // Calls add up until the next frame, which hands all of the text to ImGui at once.
    pending_text_.append(utf8);
}

// Looks for an id match first and only then a label match, each from the newest record back. With
// two buttons labelled "Save", the one recorded later is returned.
std::optional<ordyn_gui::components::ItemRecord> ImGuiHarness::find(
    std::string_view id_or_label) const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->id == id_or_label) return *it;
    }
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->label == id_or_label) return *it;
    }
    return std::nullopt;
}

std::optional<ImRect> ImGuiHarness::rect(std::string_view id_or_label) const {
    auto item = find(id_or_label);
    if (!item) return std::nullopt;
    return ImRect(item->min, item->max);
}

}  // namespace ordyn_testing
