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
#include "screens/manage/manage_config_state.hpp"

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

// ---- Backend templates ---------------------------------------------------

struct BackendTemplateRow {
    std::string name;  // as the server gave it (as text), for the requests
    std::string shown;
    std::string category;
    std::string description;  // on one line
};

// The "templates" array; empty when there is none.
std::vector<BackendTemplateRow> parse_backend_templates(const nlohmann::json& answer);

// ---- Customer sessions ---------------------------------------------------

struct SessionRow {
    std::string key;
    std::string customer_id;  // whole, for the requests; draw `customer_shown`
    std::string customer_shown;
    std::uint64_t message_count = 0;
    std::string last_activity;
};

struct TranscriptLine {
    std::size_t index = 0;  // in the whole transcript
    std::string role;
    std::string content;
};

std::vector<SessionRow> parse_sessions(const nlohmann::json& answer);
// The last `tail` messages; nullopt while there are none (still loading).
std::optional<std::vector<TranscriptLine>> parse_transcript(const nlohmann::json& answer,
                                                            std::size_t tail);

// ---- Tools ---------------------------------------------------------------

struct ToolParamRow {
    std::string key;  // the widget key, among the tool's parameters
    std::string name;
    std::string type;         // "?" when missing
    std::string description;  // "  {description}"; empty: no line
    bool required = false;
};

struct ToolRow {
    std::string key;  // the widget key: the name when plain
    // The name as the server gave it; none when the element has no string
    // name (the card then reads "?").
    std::optional<std::string> name;
    std::string shown;   // the name as drawn
    std::string source;  // empty or "unknown": no badge
    std::string description;
    // The "Parameters (n)" section; none without a `properties` object.
    std::optional<std::vector<ToolParamRow>> params;
    std::string params_label;  // "Parameters (n)"
    // The section's toolkit label: the text above, then an id of our own,
    // under which the toolkit keeps the section open across reloads.
    std::string params_node;
};

// The "tools" array, one row per element in order; empty when there is
// none.
std::vector<ToolRow> parse_tools(const nlohmann::json& answer);
// The description of the first tool named `name` (as the server gave it);
// empty when there is none.
std::string tool_description(const std::vector<ToolRow>& tools, std::string_view name);

// ---- Permissions ---------------------------------------------------------

// Levels are kept as the server gave them, for the requests that cycle
// them, and as shown.
struct PermissionToolRow {
    std::string key;
    std::string name;  // whole, for the requests
    std::string shown;
    std::string level;
    std::string level_shown;
};

inline constexpr std::size_t kPermissionOps = 3;  // read, write, delete

struct PermissionCollectionRow {
    std::string key;
    std::string name;  // whole, for the requests
    std::string shown;
    // What the collection sets itself, per operation.
    std::array<std::optional<std::string>, kPermissionOps> explicit_levels;
    // What applies (the resolved level, else the explicit one, else the
    // default), as shown.
    std::array<std::string, kPermissionOps> levels_shown;
};

struct PermissionsView {
    std::string fallback = "allow";  // the default level
    std::string fallback_shown = "allow";
    std::optional<std::vector<PermissionToolRow>> tools;  // none: no tools section
    std::vector<PermissionCollectionRow> collections;
    std::vector<std::string> approvals;  // as shown
};

PermissionsView parse_permissions(const nlohmann::json& answer);

// ---- The rows of every list, with the cache version they were read at ----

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

struct ManageRows {
    Parsed<std::optional<std::vector<BackendTemplateRow>>> backend_templates;
    Parsed<std::optional<std::string>> backend_result;  // indented JSON
    Parsed<std::optional<std::vector<SessionRow>>> sessions;
    Parsed<std::optional<std::vector<components::JsonLine>>> tool_result;
    Parsed<std::optional<std::vector<TranscriptLine>>> transcript;
    Parsed<std::optional<PermissionsView>> permissions;
    Parsed<ConfigView> config;
    Parsed<WebhookConfigList> webhook_configs;
    Parsed<std::optional<std::vector<ToolRow>>> tools;  // the Tools and Migration tabs
};

}  // namespace ordyn_gui::screens
