/*
 * Draws framed cards: a generic titled card around a caller's body, a server card with status
 * badges, an action button and a detail line, and the inside of a stat card. The generic and
 * server cards share `card_frame` and `card_border`. Each reads its hover animation value before
 * drawing and, after the frame ends, feeds back whether the pointer is over the finished
 * rectangle, so hover emphasis lags one frame and fades over `kHoverSeconds`. Both push a data id
 * for the card's duration, pop it at the end and record the frame as a container item. Status and
 * environment words map to badge tones by exact, case-sensitive comparison.
 */
#include "components/cards.hpp"
#include "components/data_id.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "components/buttons.hpp"
#include "components/layout.hpp"
#include "components/layout_detail.hpp"
#include "components/registry.hpp"

namespace ordyn_gui::components {

namespace {

// The duration passed to animate_bool for fading hover emphasis in and out.
constexpr float kHoverSeconds = 0.15f;

// Every card gets the same surface fill, 12 px rounding and 16 × 12 margins; only the border
// varies.
FrameStyle card_frame(Stroke border) {
    FrameStyle s;
    s.fill = palette().surface;
    s.stroke = border;
    s.rounding = 12;
    s.margin = Margin::symmetric(16, 12);
    return s;
}

// True only when this window or one of its children is hovered and the mouse is inside `r`. The
// window test keeps a popup or another window lying on top from lighting the card.
bool pointer_over(const ImRect& r) {
    return ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
           ImGui::IsMouseHoveringRect(r.Min, r.Max, false);
}

}  // namespace

// Selection wins over hover. Above the threshold, the width grows from 1 to 1.5 px and the colour
// moves from outline to accent with `h`. Example: at h = 0.5 the stroke is 1.25 px and halfway
// between the two colours.
Stroke card_border(bool selected, bool hoverable, float h, float threshold) {
    if (selected) return {1.5f, COLOR_ACCENT};
    if (hoverable && h > threshold) {
        return {1.0f + 0.5f * h, mix(palette().outline, COLOR_ACCENT, h)};
    }
    return palette().outline_stroke;
}

void card(const Card& c, const std::function<void()>& body) {
    const Palette& pal = palette();
    // A card that is not hoverable never reads or writes an animation, so its border is either the
    // plain outline or the selected one.
    const float h = c.hoverable ? animation_value(c.id) : 0.0f;
    push_data_id(c.id);
    // The border uses the previous frame's hover value, since this frame's rectangle is known only
    // after end_frame.
    begin_frame(card_frame(card_border(c.selected, c.hoverable, h)), FrameWidth::fill());
    if (c.title) {
        text(*c.title, text_scale::body, pal.text, FontFace::Bold);
        if (c.subtitle) text(*c.subtitle, text_scale::label, pal.text_dim);
        space(4);
    }
    if (body) body();
    // end_frame returns the rectangle used for both the hover test and the registry.
    const ImRect r = end_frame();
    if (c.hoverable) animate_bool(c.id, pointer_over(r), kHoverSeconds);
    // A card without a title gets an empty registry label.
    record_item(c.id, c.title.value_or(""), r.Min, r.Max, true, ItemKind::Container);
    ImGui::PopID();
}

// An exact, case-sensitive list; any other word, including a capitalised form, counts as not live.
bool is_live_status(std::string_view s) {
    return s == "ready" || s == "active" || s == "running" || s == "healthy";
}

// Unknown words fall to Muted. Example: "Running" is not "running", so it is Muted, not Success.
BadgeTone server_status_tone(std::string_view s) {
    if (is_live_status(s)) return BadgeTone::Success;
    if (s == "starting" || s == "deploying" || s == "provisioning") return BadgeTone::Warning;
    if (s == "error" || s == "failed" || s == "stopped" || s == "deleted") return BadgeTone::Error;
    return BadgeTone::Muted;
}

// Exact matches only; anything else is Muted.
BadgeTone environment_tone(std::string_view e) {
    if (e == "development") return BadgeTone::Success;
    if (e == "staging") return BadgeTone::Warning;
    if (e == "production") return BadgeTone::Error;
    if (e == "testing") return BadgeTone::Info;
    return BadgeTone::Muted;
}

// Counts characters by lead byte: 1 below 0x80, 2, 3 or 4 by the top bits, and 1 for a byte that
// leads nothing, clamped to the text's end. Ten one-byte characters and more give the first 10
// bytes; with one two-byte character among the first ten, the result is 11 bytes; a shorter text
// comes back whole.
std::string_view date_part(std::string_view t) {
    std::size_t bytes = 0;
    for (int chars = 0; chars < 10 && bytes < t.size(); ++chars) {
        const auto lead = static_cast<unsigned char>(t[bytes]);
        std::size_t len = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xe  ? 3
                          : (lead >> 3) == 0x1e ? 4
                                                : 1;
        bytes = std::min(bytes + len, t.size());
    }
    return t.substr(0, bytes);
}

bool server_card(const ServerCard& sc, std::string_view subtitle) {
    const Palette& pal = palette();
    // The action button appears only for a live status.
    const bool live = is_live_status(sc.status);
    // Both the animation and the data id derive from the name, so two cards with the same name
    // share hover state and id scope.
    const std::string anim_id = "server_card_" + std::string(sc.name);
    const float h = animation_value(anim_id);
    bool clicked = false;

    push_data_id(anim_id);
    // A higher threshold than the default keeps a barely started fade from changing the border.
    begin_frame(card_frame(card_border(false, true, h, 0.01f)), FrameWidth::fill());
    {
        Row header("header");
        // The status badge stands at the left. The right-hand items are added in the order action,
        // environment, instance type, zone, node count; the name is added last so that it is given
        // only what they leave.
        header.item([&] { badge({.text = sc.status, .tone = server_status_tone(sc.status)}); });
        if (live && !sc.action_label.empty()) {
            header.item_right([&] {
                const std::string shown = "  " + std::string(sc.action_label) + "  ";
                const std::string registry_id = std::string(sc.name) + "/action";
                detail::ButtonShape s;
                // The id is scoped under the card's pushed data id, so every card can use the same
                // string; the registry gets the name followed by "/action".
                s.id = "##action";
                s.shown = shown;
                s.font_size = 15;
                s.face = FontFace::Bold;
                s.text = COLOR_SUCCESS;
                s.fill = from_premultiplied(9, 27, 15, 31);
                s.stroke = from_premultiplied(30, 89, 51, 102);
                s.stroke_width = 1;
                s.rounding = 12;
                s.min_size = {100, 32};
                s.registry_id = registry_id;
                s.registry_label = sc.action_label;
                clicked = detail::draw_button(s);
            });
        }
        if (!sc.env_type.empty()) {
            header.item_right([&] {
                badge({.text = sc.env_type, .tone = environment_tone(sc.env_type), .small = true});
            });
        }
        if (!sc.instance_type.empty()) {
            header.item_right([&] {
                badge({.text = sc.instance_type, .tone = BadgeTone::Muted, .small = true});
            });
        }
        if (!sc.zone.empty()) {
            header.item_right(
                [&] { badge({.text = sc.zone, .tone = BadgeTone::Muted, .small = true}); });
        }
        // A single node or an unknown count shows no badge.
        if (sc.node_count && *sc.node_count > 1) {
            header.item_right([&] {
                const std::string nodes = std::to_string(*sc.node_count) + " nodes";
                badge({.text = nodes, .tone = BadgeTone::Info, .small = true});
            });
        }
        // After what stands at the right: a long name gives way to it.
        header.item([&] {
            // The name is never narrower than 40 px, even when the right-hand items leave less.
            text_elided(sc.name, std::max(header.remaining_width(), 40.0f), text_scale::subtitle,
                        pal.text, FontFace::Bold);
        });
    }
    // The detail row opens for an address, an IP or a creation time; when none of these is
    // present, the subtitle, if any, is drawn wrapped instead.
    if (!sc.url.empty() || !sc.external_ip.empty() || !sc.created_at.empty()) {
        space(4);
        Row details("details", RowOptions{.spacing = 12});
        if (!sc.url.empty()) {
            details.item([&] {
                // The link both shows and queues the full health address built from `url`.
                const std::string health = std::string(sc.url) + "/api/health";
                hyperlink(health, health, text_scale::detail, COLOR_ACCENT, "health_link");
            });
        }
        // Right-hand items are added in the order updated, created, IP; times keep only their date
        // part.
        if (!sc.updated_at.empty()) {
            details.item_right([&] {
                text("Updated: " + std::string(date_part(sc.updated_at)), text_scale::detail,
                     pal.text_dim);
            });
        }
        if (!sc.created_at.empty()) {
            details.item_right([&] {
                text("Created: " + std::string(date_part(sc.created_at)), text_scale::detail,
                     pal.text_dim);
            });
        }
        if (!sc.external_ip.empty()) {
            details.item_right([&] {
                text("IP: " + std::string(sc.external_ip), text_scale::detail, pal.text_dim);
            });
        }
    } else if (!subtitle.empty()) {
        text_wrapped(subtitle, text_scale::label, pal.text_dim);
    }
    const ImRect r = end_frame();
    // Written after drawing so that the next frame's border reflects this frame's hover.
    animate_bool(anim_id, pointer_over(r), kHoverSeconds);
    record_item(anim_id, sc.name, r.Min, r.Max, true, ItemKind::Container);
    ImGui::PopID();
    // The gap below each server card is added here, so callers stacking cards add none of their
    // own.
    space(8);
    return clicked;
}

// The row is as tall as the largest of the icon tile, the two text lines and 52 px. Each part is
// centred vertically, with floor so edges land on whole pixels; example: a 40 px text block in a
// 52 px row starts 6 px down. Afterwards the cursor returns to the start and a Dummy of the full
// width and height reserves the row as a single item.
void stat_card_row(std::string_view icon, ImU32 accent, std::string_view value,
                   std::string_view label) {
    const Palette& pal = palette();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const ImVec2 icon_size = icon.empty() ? ImVec2(0, 0) : text_size(icon, text_scale::title);
    // The tile is the icon plus its 6 px margins above and below.
    const float tile_h = icon.empty() ? 0.0f : icon_size.y + 12.0f;
    const float text_h = text_size(value, text_scale::headline, FontFace::Bold).y + spacing +
                         text_size(label, text_scale::label).y;
    const float height = std::max({52.0f, tile_h, text_h});
    float x = start.x;
    if (!icon.empty()) {
        ImGui::SetCursorScreenPos(ImVec2(x, start.y + std::floor((height - tile_h) * 0.5f)));
        FrameStyle tile;
        tile.fill = faded(accent, 0.15);
        tile.rounding = 6;
        tile.margin = Margin::same(6);
        const ImRect r =
            framed(tile, FrameWidth::fit(), [&] { text(icon, text_scale::title, accent); });
        // The text starts 8 px to the right of the tile, or at the left edge when there is no
        // icon.
        x = r.Max.x + 8.0f;
    }
    ImGui::SetCursorScreenPos(ImVec2(x, start.y + std::floor((height - text_h) * 0.5f)));
    ImGui::BeginGroup();
    text(value, text_scale::headline, pal.text, FontFace::Bold);
    text(label, text_scale::label, pal.text_muted);
    ImGui::EndGroup();
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, height));
}

}  // namespace ordyn_gui::components
