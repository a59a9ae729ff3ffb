#include "screens/chat/tool_call_text.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <utf8proc.h>

#include "components/json_views.hpp"
#include "model/client_tools.hpp"
#include "ordyn_velk/utf8.hpp"

namespace ordyn_gui::screens {

namespace {

constexpr std::size_t kSummaryBytes = 120;

// How the prompt shows a call of this tool: a local tool's view from the
// tools' table, else none (summarised and shown as JSON).
const local_tools::ToolPromptView* local_tool_view(std::string_view tool) {
    const local_tools::ClientTool* local = local_tools::find_client_tool(tool);
    return local && local->prompt.summary ? &local->prompt : nullptr;
}

std::string pretty_json(const app::Json& value) {
    return value.dump(2, ' ', false, app::Json::error_handler_t::replace);
}

// Characters that draw nothing, draw as something else, or reorder what
// follows them.
bool is_invisible(char32_t c) {
    if (c == U' ') return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_CC:  // controls
        case UTF8PROC_CATEGORY_CF:  // format: zero-width, bidirectional, soft hyphen
        case UTF8PROC_CATEGORY_ZS:  // spaces other than the plain one
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
        case UTF8PROC_CATEGORY_CO:  // private use
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CN:  // unassigned
            return true;
        default:
            break;
    }
    // Shown blank by most fonts although they are letters or symbols.
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800;
}

class LineBuilder {
  public:
    void text(std::string_view bytes) {
        if (spans_.empty() || spans_.back().marker) spans_.push_back({});
        spans_.back().text.append(bytes);
    }
    void marker(std::string label) { spans_.push_back({std::move(label), true}); }
    ShownLine take() { return std::exchange(spans_, {}); }

  private:
    ShownLine spans_;
};

}  // namespace

std::string pending_tool_summary(const app::PendingToolCall& call) {
    if (const auto* view = local_tool_view(call.tool)) return view->summary(call.params);
    std::string json = components::compact_json(call.params);
    if (json.size() > kSummaryBytes) {
        json.resize(ordyn_velk::utf8::floor_char_boundary(json, kSummaryBytes));
        json += "...";
    }
    return json;
}

std::vector<ShownLine> shown_lines(std::string_view text, bool keep_lines) {
    std::vector<ShownLine> lines;
    LineBuilder line;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' && keep_lines) {
            lines.push_back(line.take());
            ++i;
            continue;
        }
        if (byte == '\n') {
            line.marker("<LF>");
            ++i;
            continue;
        }
        // A run of spaces or of tabs: one blank between words stays as it is.
        if (byte == ' ' || byte == '\t') {
            std::size_t end = i;
            while (end < text.size() && text[end] == text[i])
                ++end;
            const std::size_t n = end - i;
            if (byte == ' ' && n == 1) {
                line.text(" ");
            } else if (byte == ' ') {
                line.marker(fmt::format("<{} spaces>", n));
            } else {
                line.marker(n == 1 ? std::string("<tab>") : fmt::format("<{} tabs>", n));
            }
            i = end;
            continue;
        }
        utf8proc_int32_t c = -1;
        const auto len =
            utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                             static_cast<utf8proc_ssize_t>(text.size() - i), &c);
        if (len <= 0 || c < 0) {
            line.marker(fmt::format("<0x{:02X}>", byte));
            ++i;
            continue;
        }
        const auto size = static_cast<std::size_t>(len);
        const auto cp = static_cast<char32_t>(c);
        if (cp == U'\r') {
            line.marker("<CR>");
        } else if (is_invisible(cp)) {
            line.marker(fmt::format("<U+{:04X}>", static_cast<std::uint32_t>(cp)));
        } else {
            line.text(text.substr(i, size));
        }
        i += size;
    }
    lines.push_back(line.take());
    return lines;
}

std::vector<ShownSection> tool_call_sections(const app::PendingToolCall& call) {
    std::vector<ShownSection> sections;
    const app::Json& params = call.params;
    const local_tools::ToolPromptView* view = local_tool_view(call.tool);
    if (!view || !params.is_object()) {
        sections.push_back({"", shown_lines(pretty_json(params))});
        return sections;
    }
    auto add = [&](const std::string& key, const app::Json& value) {
        sections.push_back({key, shown_lines(value.is_string() ? value.get_ref<const std::string&>()
                                                               : pretty_json(value))});
    };
    for (const char* key : view->first) {
        if (!key) continue;
        if (const auto it = params.find(key); it != params.end()) add(key, *it);
    }
    for (const auto& item : params.items()) {
        const std::string& key = item.key();
        const bool shown = std::any_of(view->first.begin(), view->first.end(),
                                       [&](const char* k) { return k && key == k; });
        if (!shown) add(key, item.value());
    }
    if (sections.empty()) sections.push_back({"", shown_lines(pretty_json(params))});
    return sections;
}

std::vector<ShownRow> wrap_rows(const std::vector<ShownSection>& sections, float width,
                                const CharWidth& char_width) {
    std::vector<ShownRow> rows;
    auto span_width = [&](std::string_view text) {
        float w = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            utf8proc_int32_t c = 0;
            const auto len =
                utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                 static_cast<utf8proc_ssize_t>(text.size() - i), &c);
            w += char_width(static_cast<char32_t>(c));
            i += static_cast<std::size_t>(std::max<utf8proc_ssize_t>(len, 1));
        }
        return w;
    };
    auto wrap_line = [&](const ShownLine& line, bool label) {
        ShownRow row;
        row.label = label;
        float used = 0;
        auto new_row = [&] {
            rows.push_back(std::exchange(row, {}));
            row.label = label;
            used = 0;
        };
        for (const auto& span : line) {
            if (span.marker) {
                const float w = span_width(span.text);
                if (used > 0 && used + w > width) new_row();
                row.spans.push_back(span);
                used += w;
                continue;
            }
            // Text breaks between any two characters.
            std::size_t i = 0, start = 0;
            while (i < span.text.size()) {
                utf8proc_int32_t c = 0;
                const auto len = utf8proc_iterate(
                    reinterpret_cast<const utf8proc_uint8_t*>(span.text.data() + i),
                    static_cast<utf8proc_ssize_t>(span.text.size() - i), &c);
                const auto size = static_cast<std::size_t>(std::max<utf8proc_ssize_t>(len, 1));
                const float w = char_width(static_cast<char32_t>(c));
                if (used > 0 && used + w > width) {
                    if (i > start) row.spans.push_back({span.text.substr(start, i - start)});
                    new_row();
                    start = i;
                }
                used += w;
                i += size;
            }
            if (i > start) row.spans.push_back({span.text.substr(start, i - start)});
        }
        rows.push_back(std::move(row));
    };
    const bool labelled = sections.size() > 1;
    for (const auto& section : sections) {
        if (labelled) wrap_line(shown_lines(section.label + ":", false).front(), true);
        for (const auto& line : section.lines)
            wrap_line(line, false);
    }
    return rows;
}

}  // namespace ordyn_gui::screens
