#pragma once
// The Manage lists as the frame draws them: each server answer is read once,
// when its cache changes, into small rows of plain text and numbers. Reading
// is where the server's data is made safe to draw: every text is valid
// UTF-8 without control characters and of bounded length, every count a
// number, and every row carries a widget key of our own, so no server text
// ever becomes part of a widget id.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "components/json_views.hpp"
#include "components/measured_list.hpp"
#include "model/shared_state.hpp"
#include "screens/cached_rows.hpp"

namespace ordyn_gui::screens {

// ---- Reading server text -------------------------------------------------

// The longest text a row keeps of one server value, in characters.
inline constexpr std::size_t kRowTextChars = 2000;

// `raw` fit to draw: ill-formed UTF-8 replaced, control characters (line
// breaks too, unless `keep_lines`) turned into spaces, at most `max_chars`
// characters and then "…".
std::string row_text(std::string_view raw, std::size_t max_chars = kRowTextChars,
                     bool keep_lines = false);
// The member `key` of `object` as row text when it is a string, else
// `fallback`.
std::string row_string(const nlohmann::json& object, std::string_view key,
                       std::string_view fallback = {}, std::size_t max_chars = kRowTextChars);
// The member's text when it is a string that is not empty.
std::optional<std::string> row_optional(const nlohmann::json& object, std::string_view key);

// The answer's items (jr::items_of) when there is at least one.
const nlohmann::json* items_or_empty(const nlohmann::json& answer);

// Keys for the widgets of one list's rows: the row's own id when it is
// plain (printable ASCII without "#", at most 64 bytes) and no earlier row
// of the list took it, else "row{index}". Plain ids keep widget keys
// stable while the list reorders; anything else can neither change a
// widget's id ("##", "###") nor give two rows one id.
class RowKeys {
  public:
    std::string key(std::string_view id, std::size_t index);

  private:
    std::unordered_set<std::string> taken_;
};

// ---- Long lists of cards --------------------------------------------------

// A long list of cards of differing heights, drawn at the cost of the
// cards in view (components::MeasuredList), brought to the rows each time
// they are read again.
struct CardList {
    components::MeasuredList list;
    std::uint64_t version = std::numeric_limits<std::uint64_t>::max();

    // `rows` (each with a widget `key`), as read at `rows_version`; cards
    // not drawn yet count `estimate` pixels.
    template <class Row>
    void sync(std::uint64_t rows_version, const std::vector<Row>& rows, float estimate) {
        if (rows_version == version) return;
        version = rows_version;
        std::vector<std::uint64_t> keys;
        keys.reserve(rows.size());
        for (const Row& row : rows)
            keys.push_back(std::hash<std::string>{}(row.key));
        list.sync(keys, [estimate](std::size_t) { return estimate; });
    }
};

}  // namespace ordyn_gui::screens
