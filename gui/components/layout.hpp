#pragma once
// Layout pieces Dear ImGui lacks, written once for every screen: framed
// containers, rows (left to right, from the right edge, wrapping, centred),
// panels that take the window's edges, floating layers, a popup anchored
// below a widget, per-id animated values, text in a given size and colour,
// exact spacing, and links that queue their address for the application.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "components/fonts.hpp"
#include "components/text_scale.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

// ---- Text -----------------------------------------------------------------

// A label: `text` is data, never a format string. A colour of 0 means the
// palette's text colour.
void text(std::string_view text, float size = kDefaultTextSize, ImU32 color = 0,
          FontFace face = FontFace::Regular);
// The same, wrapping at the right edge of the available width.
void text_wrapped(std::string_view text, float size = kDefaultTextSize, ImU32 color = 0,
                  FontFace face = FontFace::Regular);
ImVec2 text_size(std::string_view text, float size = kDefaultTextSize,
                 FontFace face = FontFace::Regular);
// `text` cut at a character boundary and ended with "…" so that it fits
// `max_width` (whole when it fits; just the ellipsis when nothing else does).
std::string elide_to_width(std::string_view text, float max_width, float size = kDefaultTextSize,
                           FontFace face = FontFace::Regular);
// A label at most `max_width` wide: elided when longer, with the whole text
// shown while the pointer rests on it.
void text_elided(std::string_view text, float max_width, float size = kDefaultTextSize,
                 ImU32 color = 0, FontFace face = FontFace::Regular);
// The second half of `text_elided`, for a widget other than a plain label (a
// badge, a link, a tree node) that shows `shown`, cut from `whole` by
// `elide_to_width`: the whole text while the pointer rests on the last item,
// when it was cut.
void whole_on_hover(std::string_view shown, std::string_view whole,
                    FontFace face = FontFace::Regular);

// The part of a label that is shown: everything before "##".
std::string_view visible_label(std::string_view label);

// ---- Spacing --------------------------------------------------------------

// Exactly `px` more between the previous item and the next one, on top of
// the usual item spacing (vertical, or horizontal inside a `Row`).
void space(float px);
// A horizontal rule across the available width; `spacing` is the height it
// takes, the line in its middle.
void separator(float spacing = 6.0f);

// ---- Framed containers ----------------------------------------------------

struct Margin {
    float left = 0, right = 0, top = 0, bottom = 0;
    static constexpr Margin same(float v) { return {v, v, v, v}; }
    static constexpr Margin symmetric(float x, float y) { return {x, x, y, y}; }
};

struct Shadow {
    ImVec2 offset{0, 0};
    float blur = 0;
    float spread = 0;
    ImU32 color = 0;
};

struct FrameStyle {
    ImU32 fill = 0;
    Stroke stroke{0.0f, 0};
    float rounding = 0;
    Margin margin;
    std::optional<Shadow> shadow;
};

// How wide a frame's content is: as wide as what it holds, the whole width
// available, or exactly `width`.
struct FrameWidth {
    enum Kind { Fit, Fill, Exact } kind = Fit;
    float width = 0;
    static constexpr FrameWidth fit() { return {Fit, 0}; }
    static constexpr FrameWidth fill() { return {Fill, 0}; }
    static constexpr FrameWidth exact(float w) { return {Exact, w}; }
};

// Starts a frame at the cursor; the content drawn until `end_frame` sits
// inside the margins, and "the available width" inside it is the frame's.
// Frames nest.
void begin_frame(const FrameStyle& style, FrameWidth width = FrameWidth::fit());
// Paints the frame behind its content and lays it out as one item; returns
// the frame's outer rectangle.
ImRect end_frame();

template <class Body>
ImRect framed(const FrameStyle& style, FrameWidth width, Body&& body) {
    begin_frame(style, width);
    body();
    return end_frame();
}

// ---- Rows -----------------------------------------------------------------

struct RowOptions {
    float spacing = 8.0f;       // between items
    float line_spacing = 3.0f;  // between lines of a wrapping row
    bool center_vertically = true;
    bool wrap = false;  // start a new line when the width runs out
};

// One horizontal row. `item` places its drawing left to right; `item_right`
// places it from the right edge leftwards (the first such item is rightmost).
// Each item is measured when drawn and placed with the size it had in the
// previous frame; when a size changes the row asks for another frame. The
// row lays itself out as one item when it goes out of scope (or at `end`).
class Row {
  public:
    explicit Row(std::string_view id, RowOptions options = {});
    ~Row();
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    void item(const std::function<void()>& draw);
    void item_right(const std::function<void()>& draw);
    // Extra space before the next left-to-right (or right-to-left) item.
    void space(float px);
    void space_right(float px);
    // The width between the left and the right items still free.
    float remaining_width() const;
    // The width of a whole line of the innermost row being drawn when that
    // row wraps, else 0: the most an item that may move to the next line
    // can take.
    static float wrap_line_width();
    void end();

  private:
    ImVec2 place(bool right, int index);
    void measure(bool right, int index, ImVec2 pos);

    RowOptions opt_;
    ImGuiID id_ = 0;
    ImVec2 start_;
    float left_x_, right_x_, limit_x_;
    float line_top_, line_height_ = 0, line_height_prev_ = 0;
    float max_x_ = 0;
    int left_count_ = 0, right_count_ = 0;
    bool ended_ = false, first_left_ = true, first_right_ = true;
};

// Draws an item centred horizontally in the available width (measured like
// row items: the previous frame's width).
void centered(std::string_view id, const std::function<void()>& draw);

// A vertical scroll area filling the room left, without a fill of its own.
template <class Body>
void scroll_area(const char* id, Body&& body) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(0, 0), false);
    body();
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// ---- Panels ---------------------------------------------------------------

enum class PanelSide { Left, Right, Top, Bottom };

struct PanelOptions {
    PanelSide side = PanelSide::Left;
    float default_size = 200;  // width of a side panel, height of a top/bottom one
    float min_size = 20;
    bool resizable = false;   // a side or bottom panel the user can resize by its inner edge
    FrameStyle frame;         // fill, border and inner margin
    bool auto_height = true;  // a non-resizable top/bottom panel fits its content
    // When > 0, the most the layout gives it this frame; the size the user
    // chose is kept for when there is room again.
    float max_size = 0;
};

// Panels take the window's edges in the order they are drawn; the central
// panel takes what is left. Each `begin_*` must be matched by `end_panel`.
// A resizable panel's size is kept with the toolkit's window settings.
void begin_panel(const char* id, const PanelOptions& options);
void begin_central_panel(const char* id, const FrameStyle& frame);
void end_panel();
// The size the user gave a resizable panel (its default until resized).
float panel_wanted_size(const char* id, PanelSide side, float fallback);
// The part of the screen no panel has taken yet in this frame.
ImRect remaining_screen_rect();

// ---- Floating layers and popups -------------------------------------------

// A borderless, backgroundless window above all others at `pos` (top-left),
// drawn at `alpha`; it senses the pointer unless `pass_through`. Must be
// matched by `end_layer`.
void begin_layer(const char* id, ImVec2 pos, float alpha = 1.0f, bool pass_through = false,
                 ImVec2 size = ImVec2(0, 0));
void end_layer();

// A full-screen layer that dims what is behind a window drawn just after
// it, and takes the clicks meant for what is behind unless `pass_clicks`.
// Returns where it was clicked.
std::optional<ImVec2> modal_backdrop(std::string_view id, bool pass_clicks = false);
// For a dimming layer drawn by its caller: called while that layer is the
// current window, it counts as the frontmost backdrop so far, as
// `modal_backdrop` does (nothing behind it takes the keyboard).
void mark_backdrop(std::string_view id);

// True when Escape was pressed for the dimmed window whose backdrop is
// `id`: it is the frontmost one and none of its popups was open. Such a
// window closes as its Cancel (or close) button would.
bool modal_escape(std::string_view id);
// The same for the current window, which has no backdrop: Escape while it
// (or a child of it) has the keyboard focus.
bool window_escape();

// The popup `popup_id` (open it with ImGui::OpenPopup) directly below
// `anchor`, aligned with its left edge, at least `min_width` wide. Only one
// popup is open at a time; Escape and a click elsewhere close it. True while
// it is open: draw its content and call ImGui::EndPopup.
bool begin_popup_below(const char* popup_id, ImVec2 anchor_min, ImVec2 anchor_max, float min_width);

// ---- Animation ------------------------------------------------------------

// A value that moves linearly towards 1 while `on` and towards 0 otherwise,
// covering the whole range in `seconds`; kept per id. Starts at its target
// the first time an id is seen. Asks for another frame while it moves.
float animate_bool(std::string_view id, bool on, float seconds);
// The current value of an id's animation without moving it (0 when unseen).
float animation_value(std::string_view id);

// ---- Links ----------------------------------------------------------------

// A text link: clicking it queues `url` for the application to open. The
// label is the id unless `id` is given (then the label is shown whole: the
// way to pass text that is not the program's own).
bool hyperlink(std::string_view label, std::string_view url, float size = kDefaultTextSize,
               ImU32 color = 0, std::string_view id = {});
// Links clicked so far, oldest first. The application takes at most one per
// frame and opens it; the kit never opens anything.
void queue_link(std::string_view url);
std::optional<std::string> take_link();
std::size_t pending_links();

}  // namespace ordyn_gui::components
