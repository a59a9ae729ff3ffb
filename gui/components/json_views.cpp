#include "components/json_views.hpp"

#include <imgui.h>

#include "components/layout.hpp"
#include "components/registry.hpp"
#include "components/theme.hpp"

namespace ordyn_gui::components {

namespace {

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
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
}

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

void json_tree(const nlohmann::json& v, int depth) {
    const Palette& pal = palette();
    if (depth >= JSON_TREE_MAX_DEPTH) {
        const std::string line = compact_json(v);
        text(line, text_scale::detail, pal.text_dim);
        record_line(line);
        return;
    }
    if (!is_container(v)) {
        json_value_leaf(v);
        return;
    }
    if (v.empty()) {
        text("(empty)", text_scale::label, pal.text_dim);
        record_line("(empty)");
        return;
    }
    if (v.is_array()) {
        for (const auto& item : v) {
            text("\u2022", text_scale::label, pal.text_muted);
            ImGui::SameLine();
            if (!json_value_leaf(item)) {
                ImGui::BeginGroup();
                json_tree(item, depth + 1);
                ImGui::EndGroup();
            }
        }
        return;
    }
    int position = 0;
    for (const auto& [key, value] : v.items()) {
        if (is_container(value)) {
            json_key_label(key);
            ImGui::PushID(key.c_str());
            ImGui::PushID(depth);
            ImGui::PushID(position);
            ImGui::Indent();
            json_tree(value, depth + 1);
            ImGui::Unindent();
            ImGui::PopID();
            ImGui::PopID();
            ImGui::PopID();
        } else {
            json_key_label(key);
            ImGui::SameLine();
            json_value_leaf(value);
        }
        ++position;
    }
}

void metrics_view(const nlohmann::json& v) {
    const Palette& pal = palette();
    if (!v.is_object()) {
        text("Unexpected response shape", kDefaultTextSize,
             current_theme() == ThemeMode::Retro ? rgb(0xffd700) : COLOR_WARNING);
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
        text(label, kDefaultTextSize, pal.text_muted, FontFace::Bold);
        record_line(label);
        ImGui::SameLine();
        if (value.is_null()) {
            text(kDash, text_scale::label, pal.text_dim);
            record_line(kDash);
        } else if (is_container(value)) {
            ImGui::BeginGroup();
            ImGui::PushID(key.c_str());
            json_tree(value, 0);
            ImGui::PopID();
            ImGui::EndGroup();
        } else {
            const std::string shown =
                value.is_string() ? value.get<std::string>() : json_leaf_text(value);
            text(shown, kDefaultTextSize, pal.text);
            record_line(shown);
        }
    }
}

}  // namespace ordyn_gui::components
