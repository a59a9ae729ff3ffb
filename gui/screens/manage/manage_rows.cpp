#include "screens/manage/manage_rows.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "ordyn_velk/json_read.hpp"
#include "ordyn_velk/utf8.hpp"
#include "screens/manage/manage_format.hpp"

namespace ordyn_gui::screens {

namespace jr = ordyn_velk::json_read;
namespace utf8 = ordyn_velk::utf8;
using Json = nlohmann::json;

namespace {

// Printable ASCII without "#", the one character the toolkit reads in an id.
bool plain_id(std::string_view id) {
    if (id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(),
                       [](char c) { return c > ' ' && c < 0x7f && c != '#'; });
}

}  // namespace

const Json* items_or_empty(const Json& answer) {
    const Json* items = jr::items_of(answer);
    return items && !items->empty() ? items : nullptr;
}

std::string row_text(std::string_view raw, std::size_t max_chars, bool keep_lines) {
    return utf8::display_text(raw, max_chars, keep_lines);
}

std::string row_string(const Json& object, std::string_view key, std::string_view fallback,
                       std::size_t max_chars) {
    const Json* v = jr::string_member(object, key);
    return row_text(v ? std::string_view(v->get_ref<const std::string&>()) : fallback, max_chars);
}

std::optional<std::string> row_optional(const Json& object, std::string_view key) {
    const Json* v = jr::string_member(object, key);
    if (!v || v->get_ref<const std::string&>().empty()) return std::nullopt;
    return row_text(v->get_ref<const std::string&>());
}

std::string RowKeys::key(std::string_view id, std::size_t index) {
    std::string out = plain_id(id) ? std::string(id) : fmt::format("row{}", index);
    // "row3" may also be a plain id given by the server: the second comer
    // takes an index key that no plain id below can claim again.
    if (!taken_.insert(out).second) {
        out = fmt::format("row{}", index);
        while (!taken_.insert(out).second)
            out += "_";
    }
    return out;
}

}  // namespace ordyn_gui::screens
