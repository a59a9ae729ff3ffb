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
#include "screens/manage/manage_goals_state.hpp"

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

// ---- Automation ----------------------------------------------------------

struct TaskRow {
    std::string key;
    std::string id;
    std::string name;
    std::string status;
};

struct ToggleRow {  // a trigger or a schedule
    std::string key;
    std::string id;
    std::string name;
    bool enabled = true;
    std::string detail;  // "insert on orders → agent-12…" or "0 9 * * * → fn"
    std::string description;
    std::string timezone;
    std::uint64_t invocations = 0;
};

// Tasks: the "tasks" array; nullopt when the answer has none (nothing to
// show, not even "No scheduled tasks").
std::optional<std::vector<TaskRow>> parse_tasks(const nlohmann::json& answer);
std::vector<ToggleRow> parse_triggers(const nlohmann::json& answer);
std::vector<ToggleRow> parse_schedules(const nlohmann::json& answer);

// ---- Webhooks ------------------------------------------------------------

struct WebhookRow {
    std::string key;
    std::string id;
    std::string name;
    std::string event_type;
    std::string url;
    bool enabled = true;
    std::uint64_t deliveries = 0;
    std::uint64_t failures = 0;
};

struct ReceiverRow {
    std::string key;
    std::string id;  // as the server gave it (any JSON value, as text)
    std::string name;
    std::string detail;  // "fn: … • header: … • url: /api/webhook/{name}"
    bool enabled = true;
};

std::vector<WebhookRow> parse_webhooks(const nlohmann::json& answer);
std::vector<ReceiverRow> parse_receivers(const nlohmann::json& answer);

// ---- Memory --------------------------------------------------------------

struct MemoryRow {
    std::string key;    // the widget key
    std::string name;   // the memory key as the server gave it, for deletion
    std::string shown;  // the memory key as drawn
    std::string value;  // a string as itself, anything else as compact JSON
};

// Chat memory: the "memory" object's members; nullopt when there is none.
std::optional<std::vector<MemoryRow>> parse_chat_memory(const nlohmann::json& answer);
// Customer memory: the "memories" array of {key, value}.
std::vector<MemoryRow> parse_customer_memory(const nlohmann::json& answer);

// ---- Evals ---------------------------------------------------------------

struct EvalRow {
    std::string key;
    std::string id;
    std::string name;
    std::uint64_t case_count = 0;
};

struct EvalRunRow {
    double pass_rate = 0;  // a fraction of 1
    std::uint64_t passed = 0;
    std::uint64_t total_cases = 0;
    std::string when;  // "{started_at} · {agent_id, 12 characters}"
};

std::vector<EvalRow> parse_evals(const nlohmann::json& answer);
// The first `limit` runs.
std::vector<EvalRunRow> parse_eval_runs(const nlohmann::json& answer, std::size_t limit);

// ---- Collections ---------------------------------------------------------

struct CollectionName {
    std::string key;
    std::string name;  // whole, for the requests
    std::string shown;
};
struct CollectionLists {
    std::vector<CollectionName> active;
    std::vector<CollectionName> available;  // not active
};

// The records grid of one page. Columns past `kGridColumns` are left out of
// the grid (the toolkit's tables take at most 64) and counted in
// `hidden_columns`; every field stays in the record's detail window.
inline constexpr std::size_t kGridColumns = 16;
struct RecordPage {
    std::vector<std::string> columns;  // row text of the keys
    std::size_t hidden_columns = 0;
    std::vector<std::vector<std::string>> cells;  // per record, per column
    std::vector<nlohmann::json> records;          // for the detail window
    std::size_t size = 0;                         // records in the answer
};

CollectionLists parse_collection_lists(const nlohmann::json& info);
RecordPage parse_record_page(const std::optional<nlohmann::json>& schema,
                             const nlohmann::json& page);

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
    Parsed<std::optional<std::vector<TaskRow>>> tasks;
    Parsed<std::optional<std::vector<ToggleRow>>> triggers;
    Parsed<std::optional<std::vector<ToggleRow>>> schedules;
    Parsed<std::optional<std::vector<WebhookRow>>> webhooks;
    Parsed<std::optional<std::vector<ReceiverRow>>> receivers;
    Parsed<std::optional<std::vector<MemoryRow>>> chat_memory;
    Parsed<std::optional<std::vector<MemoryRow>>> customer_memory;
    Parsed<std::optional<std::vector<EvalRow>>> evals;
    Parsed<std::optional<std::vector<EvalRunRow>>> eval_runs;
    Parsed<std::optional<CollectionLists>> collections;
    Parsed<std::optional<RecordPage>> record_page;
    std::optional<nlohmann::json> record_page_schema;  // the schema its columns came from
    Parsed<GoalList> goals;
    Parsed<GoalDetail> goal_detail;
    Parsed<std::optional<GoalTemplateList>> goal_templates;
};

}  // namespace ordyn_gui::screens
