/*
 * Draws JSON values with the toolkit: single leaves coloured by type, key labels, a tree flattened
 * into lines, and a metrics view of an object's top level. A tree takes the path json_tree, then
 * json_tree_lines (the recursive tree_lines builds JsonLine records with indent, bullet, key,
 * value and tone), then json_lines_view, which places each visible line by its index through a
 * list clipper. Every text drawn is recorded with the item registry when that is enabled, so tests
 * can find it. Keys and values in the tree are cut to kLineChars characters before layout.
 */
#include "components/json_views.hpp"

#include <string>

#include <imgui.h>

#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::components {

namespace {

// Null and empty strings show this dash, so they never draw as nothing.
constexpr const char* kDash = "\u2014";

bool is_container(const nlohmann::json& v) {
    return v.is_array() || v.is_object();
}

// Lines of a tree are recorded for tests by their text and position.
void record_line(std::string_view what) {
    if (item_registry_enabled()) record_last_item("json", what);
}

}  // namespace

std::string compact_json(const nlohmann::json& value) {
    // The library's dump throws for strings that are not valid UTF-8 under its default error
    // handling; such a value comes out as an empty string instead of letting the exception escape
    // a frame.
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

// Numbers go through dump, so 3 shows "3" and 1.5 shows "1.5". Containers give an empty string;
// callers check is_container first.
std::string json_leaf_text(const nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number()) return compact_json(v);
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        return s.empty() ? kDash : s;
    }
    if (v.is_null()) return kDash;
    return {};
}

bool json_value_leaf(const nlohmann::json& v) {
    if (is_container(v)) return false;
    const Palette& pal = palette();
    ImU32 color = pal.text;
    // True is drawn in the success colour; false, null and the empty string are dimmed.
    if (v.is_boolean()) color = v.get<bool>() ? COLOR_SUCCESS : pal.text_dim;
    if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) {
        color = pal.text_dim;
    }
    const std::string shown = json_leaf_text(v);
    text(shown, text_scale::label, color);
    record_line(shown);
    return true;
}

void json_key_label(std::string_view key) {
    const std::string shown = std::string(key) + ":";
    text(shown, text_scale::label, palette().text_muted, FontFace::Bold);
    record_line(shown);
}

namespace {

// The longest text a tree line keeps of one key or value, in characters.
constexpr std::size_t kLineChars = 400;

std::string line_text(std::string_view raw) {
    return ordyn_velk::utf8::display_text(raw, kLineChars);
}

// Gives the same colours as json_value_leaf, as tones, so the tree can be built without drawing
// anything.
JsonLine leaf_line(const nlohmann::json& v, int indent) {
    JsonLine line;
    line.indent = indent;
    line.value = line_text(json_leaf_text(v));
    if (v.is_boolean()) line.tone = v.get<bool>() ? JsonLine::Tone::True : JsonLine::Tone::Dim;
    if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()))
        line.tone = JsonLine::Tone::Dim;
    return line;
}

void tree_lines(const nlohmann::json& v, int depth, int indent, std::vector<JsonLine>& out) {
    // At the depth cap the whole subtree becomes one compact line of its dump, drawn smaller and
    // dimmed.
    if (depth >= JSON_TREE_MAX_DEPTH) {
        out.push_back({indent, false, {}, line_text(compact_json(v)), JsonLine::Tone::Compact});
        return;
    }
    if (!is_container(v)) {
        out.push_back(leaf_line(v, indent));
        return;
    }
    // An empty array or object still yields one line, so every call pushes at least one line and
    // out[first] below always exists.
    if (v.empty()) {
        out.push_back({indent, false, {}, "(empty)", JsonLine::Tone::Dim});
        return;
    }
    if (v.is_array()) {
        for (const auto& item : v) {
            // The element's first line carries the bullet; the rest of a
            // nested element lines up after it.
            const std::size_t first = out.size();
            // Example: the array [{"a":1,"b":2}] at indent 0 recurses with indent 1, giving "a: 1"
            // and "b: 2" at indent 1; the first is then moved to indent 0 with the bullet.
            if (is_container(item))
                tree_lines(item, depth + 1, indent + 1, out);
            else
                out.push_back(leaf_line(item, indent + 1));
            out[first].bullet = true;
            out[first].indent = indent;
        }
        return;
    }
    for (const auto& [key, value] : v.items()) {
        // A container value gets a line holding only its key, with its children one level deeper;
        // a leaf value shares its key's line.
        if (is_container(value)) {
            out.push_back({indent, false, line_text(key) + ":", {}, JsonLine::Tone::Plain});
            tree_lines(value, depth + 1, indent + 1, out);
        } else {
            JsonLine line = leaf_line(value, indent);
            line.key = line_text(key) + ":";
            out.push_back(std::move(line));
        }
    }
}

}  // namespace

std::vector<JsonLine> json_tree_lines(const nlohmann::json& value, int depth) {
    std::vector<JsonLine> lines;
    tree_lines(value, depth, 0, lines);
    return lines;
}

// Lines are placed at absolute positions, so the list clipper's uniform row height must match how
// lines are drawn.
void json_lines_view(const std::vector<JsonLine>& lines) {
    const Palette& pal = palette();
    float line_height = 0;
    {
        // The row height is measured at the 11-pixel font the label scale is assumed to use; a
        // different size would make rows overlap or leave gaps.
        FontScope f(11);
        line_height = ImGui::GetTextLineHeightWithSpacing();
    }
    const float indent_width = ImGui::GetStyle().IndentSpacing;
    const float left = ImGui::GetCursorPosX();
    const float top = ImGui::GetCursorPosY();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(lines.size()), line_height);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const JsonLine& line = lines[static_cast<std::size_t>(i)];
            // Setting the cursor per row from the index keeps rows aligned however wide or tall
            // the previous item drew.
            ImGui::SetCursorPos(ImVec2(left + indent_width * static_cast<float>(line.indent),
                                       top + line_height * static_cast<float>(i)));
            ImGui::BeginGroup();
            if (line.bullet) {
                text("\u2022", text_scale::label, pal.text_muted);
                ImGui::SameLine();
            }
            // A key or value wider than the view is cut to it, whole on hover;
            // a key leaves its value at least half of the line.
            const float room = ImGui::GetContentRegionAvail().x;
            if (!line.key.empty()) {
                text_elided(line.key, line.value.empty() ? room : room * 0.5f, text_scale::label,
                            pal.text_muted, FontFace::Bold);
                // The line index in the id keeps equal keys on different lines apart.
                if (item_registry_enabled())
                    record_last_item("json_key_" + std::to_string(i), line.key);
                if (!line.value.empty()) ImGui::SameLine();
            }
            if (!line.value.empty()) {
                const float value_room = ImGui::GetContentRegionAvail().x;
                switch (line.tone) {
                    case JsonLine::Tone::Plain:
                        text_elided(line.value, value_room, text_scale::label, pal.text);
                        break;
                    case JsonLine::Tone::Dim:
                        text_elided(line.value, value_room, text_scale::label, pal.text_dim);
                        break;
                    case JsonLine::Tone::True:
                        text_elided(line.value, value_room, text_scale::label, COLOR_SUCCESS);
                        break;
                    case JsonLine::Tone::Compact:
                        text_elided(line.value, value_room, text_scale::detail, pal.text_dim);
                        break;
                }
                if (item_registry_enabled())
                    record_last_item("json_" + std::to_string(i), line.value);
            }
            ImGui::EndGroup();
        }
    }
    clipper.End();
}

void json_tree(const nlohmann::json& v, int depth) {
    json_lines_view(json_tree_lines(v, depth));
}

// Shows an object's top-level keys one per row, each with its value to the right. Any other shape
// gets a warning and the plain tree.
void metrics_view(const nlohmann::json& v) {
    const Palette& pal = palette();
    if (!v.is_object()) {
        text("Unexpected response shape", kDefaultTextSize, pal.warning);
        record_line("Unexpected response shape");
        json_tree(v, 0);
        return;
    }
    if (v.empty()) {
        text("No metrics yet.", text_scale::label, pal.text_dim);
        record_line("No metrics yet.");
        return;
    }
    for (const auto& [key, value] : v.items()) {
        const std::string label = key + ":";
        text_elided(label, ImGui::GetContentRegionAvail().x * 0.5f, kDefaultTextSize,
                    pal.text_muted, FontFace::Bold);
        record_line(label);
        ImGui::SameLine();
        if (value.is_null()) {
            text(kDash, text_scale::label, pal.text_dim);
            record_line(kDash);
        } else if (is_container(value)) {
            ImGui::BeginGroup();
            // Pushing the key as an id keeps the widget ids of two nested trees apart.
            ImGui::PushID(key.c_str());
            json_tree(value, 0);
            ImGui::PopID();
            ImGui::EndGroup();
        } else {
            // Top-level strings are shown whole, without the kLineChars cut, and are elided only
            // to the room left on the row.
            const std::string shown =
                value.is_string() ? value.get<std::string>() : json_leaf_text(value);
            text_elided(shown, ImGui::GetContentRegionAvail().x, kDefaultTextSize, pal.text);
            record_line(shown);
        }
    }
}

}  // namespace ordyn_gui::components
