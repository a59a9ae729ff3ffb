/*
 * Builds the scripted content of the fake server's streams. chat_turn turns one fixed script name
 * into a list of TurnStep values: events, paced pauses, a wait for a tool decision, or an ending
 * such as Close, Abort, Hold or Flood. after_decision supplies the steps that follow once that
 * decision arrives, and goal_run plays a goal record as step events. Nothing here sleeps or
 * writes: the player acts on the steps later. script_for_message maps a user message onto the chat
 * table, and mark_steps and first_open_step keep a goal's step statuses consistent from one run to
 * the next.
 */
#include "fake_velk/turns.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

#include <fmt/format.h>

#include "fake_velk/replies.hpp"

namespace ordyn_testing::fake_velk {

using Json = nlohmann::json;

namespace {

// Every chat script name: is_chat_script checks against this table, so script_for_message can only
// pick a name listed here, and a new branch in chat_turn needs an entry here too. The second
// member is only a description and nothing in this file reads it. "reply" has no branch of its own
// in chat_turn; the final else plays it.
constexpr std::array kChatScripts = {
    ScriptInfo{"reply", "thinking, then a streamed Markdown reply (any other message)"},
    ScriptInfo{"markdown", "the long Markdown tour: tables, code, alerts, Mermaid, links"},
    ScriptInfo{"links", "a self-link and an address followed by \"?\""},
    ScriptInfo{"write", "asks to write fake-velk-note.md (relative: the app's working folder)"},
    ScriptInfo{"shell", "asks to run the shell command `ls -la`"},
    ScriptInfo{"tools", "server tools: a web search that succeeds, a query that fails"},
    ScriptInfo{"retry", "two retry notices, then the reply"},
    ScriptInfo{"error", "part of a reply, then an error event"},
    ScriptInfo{"drop", "part of a reply, then the connection is cut"},
    ScriptInfo{"close", "part of a reply, then the body ends without a final event"},
    ScriptInfo{"401", "the stream request is refused with 401"},
    ScriptInfo{"long", "a long reply in many small pieces, with heartbeats"},
    ScriptInfo{"silent", "the stream opens and never sends a byte"},
    ScriptInfo{"languages", "a streamed reply in several scripts, with an emoji"},
};

// goal_run tests only for "failure"; "success" and any other name play the successful run.
constexpr std::array kGoalScripts = {
    ScriptInfo{"success", "two steps with a tool call each, then done"},
    ScriptInfo{"failure", "one step whose tool fails, then an error"},
};

// Sent as context_window in every done event built by done_data.
constexpr int kContextWindow = 200000;

// Lower-cases byte by byte. The cast to unsigned char keeps bytes above 127, such as those of
// UTF-8 text, out of the negative range that std::tolower must not receive.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// An Event step; ticks stays 0 because only Pause steps use it.
TurnStep event(std::string name, Json data) {
    return TurnStep{TurnStep::Kind::Event, std::move(name), std::move(data), 0};
}

// A Pause step with no event name and null data.
TurnStep pause(int ticks) {
    return TurnStep{TurnStep::Kind::Pause, {}, nullptr, ticks};
}

// A step that needs no name or data; here it is used for Comment, Close, Abort and Hold.
TurnStep bare(TurnStep::Kind kind) {
    return TurnStep{kind, {}, nullptr, 0};
}

// Streams text as chunk events, each followed by a one-tick pause so the reply arrives piece by
// piece. With the default 48 bytes, 100 bytes of ASCII give pieces of 48, 48 and 4 bytes, so six
// steps.
void add_chunks(std::vector<TurnStep>& steps, std::string_view text, std::size_t size = 48) {
    for (auto& piece : stream_pieces(text, size)) {
        steps.push_back(event("chunk", {{"content", std::move(piece)}}));
        steps.push_back(pause(1));
    }
}

// The two fixed thoughts that open the reply and markdown scripts, two ticks apart.
void add_thinking(std::vector<TurnStep>& steps) {
    steps.push_back(event("thinking", {{"content", "The user wants a status overview. "}}));
    steps.push_back(pause(2));
    steps.push_back(event("thinking", {{"content", "I will check nodes, backups and webhooks."}}));
    steps.push_back(pause(2));
}

// Payload of a done event. total_tokens is derived, so done_data(id, 1450, 210, 2300) reports
// 1660.
Json done_data(const std::string& chat_id, int prompt, int completion, int ms) {
    return Json{{"chat_id", chat_id},
                {"token_usage",
                 {{"prompt_tokens", prompt},
                  {"completion_tokens", completion},
                  {"total_tokens", prompt + completion}}},
                {"execution_time_ms", ms},
                {"context_window", kContextWindow}};
}

// The confirm_tool payload. call_id and chat_id come from the turn context. The player waits on
// this call_id, and after_decision later reads the tool name from this same object.
Json confirmation(const std::string& tool, const TurnContext& c, Json params) {
    return Json{{"tool", tool},
                {"call_id", c.call_id},
                {"chat_id", c.chat_id},
                {"params", std::move(params)}};
}

// The confirmation, then the wait for the user's decision on it.
void ask(std::vector<TurnStep>& steps, const Json& confirmation) {
    steps.push_back(event("confirm_tool", confirmation));
    // The decision step carries the whole confirmation as data, so the player knows which call to
    // wait for and can hand it to after_decision. In every script that uses ask, this is the last
    // step; the rest of the stream comes from after_decision.
    steps.push_back(TurnStep{TurnStep::Kind::AwaitDecision, {}, confirmation, 0});
}

// The content the write script asks to save; after_decision's success text names the same
// fake-velk-note.md path.
constexpr const char* kNoteContent =
    "# Note from the fake velk server\n\nThis file was written after you approved it.\n";

}  // namespace

// Views of the static tables, valid for the whole run.
std::span<const ScriptInfo> chat_scripts() {
    return kChatScripts;
}

std::span<const ScriptInfo> goal_scripts() {
    return kGoalScripts;
}

// An exact, case-sensitive match. script_for_message lower-cases the message first, and every name
// in the table is lower-case letters or digits.
bool is_chat_script(std::string_view name) {
    return std::any_of(kChatScripts.begin(), kChatScripts.end(),
                       [&](const ScriptInfo& s) { return name == s.name; });
}

bool is_goal_script(std::string_view name) {
    return std::any_of(kGoalScripts.begin(), kGoalScripts.end(),
                       [&](const ScriptInfo& s) { return name == s.name; });
}

// Scans the lower-cased message as runs of letters and digits and returns the first run, in
// message order, that is a script name. "Please SHELL out, then write" gives "shell". "re-try"
// splits into "re" and "try", neither of which is a name, so it gives "reply", as an empty message
// does.
std::string script_for_message(std::string_view message) {
    const std::string text = lower(message);
    std::size_t i = 0;
    while (i < text.size()) {
        // Skips separators; afterwards i is at a word start or at the end.
        while (i < text.size() && !std::isalnum(static_cast<unsigned char>(text[i])))
            ++i;
        std::size_t j = i;
        while (j < text.size() && std::isalnum(static_cast<unsigned char>(text[j])))
            ++j;
        // An empty run only happens when trailing separators brought i to the end.
        if (j > i) {
            const std::string word = text.substr(i, j - i);
            if (is_chat_script(word)) return word;
        }
        i = j;
    }
    return "reply";
}

// Fills exactly `bytes` bytes by appending long_reply(120) over and over and cutting the last copy
// short. With 10000-byte paragraphs, 25000 bytes become 10000, 10000 and 5000. Zero bytes gives an
// empty string.
std::string flood_text(std::size_t bytes) {
    const std::string paragraphs = long_reply(120);
    std::string out;
    out.reserve(bytes);
    while (out.size() < bytes)
        out.append(paragraphs, 0, std::min(paragraphs.size(), bytes - out.size()));
    return out;
}

std::vector<std::string> stream_pieces(std::string_view text, std::size_t size) {
    std::vector<std::string> out;
    // The floor of 4 is the longest UTF-8 character, so the back-off below can always end on a
    // whole one.
    size = std::max<std::size_t>(size, 4);
    std::size_t at = 0;
    while (at < text.size()) {
        // Trace with size 4 and the bytes a, b, c, then a two-byte é. end is 4, which is é's
        // second byte, so end backs off to 3 and the piece is "abc"; the next piece is the whole
        // é.
        std::size_t end = std::min(text.size(), at + size);
        // Back off continuation bytes so a character is never split.
        while (end < text.size() && end > at &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        // end returns to at only if every byte in the window after at is a continuation byte.
        // Cutting at the full size then keeps the loop moving forward.
        if (end == at) end = std::min(text.size(), at + size);
        out.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// dump() without an indent writes the JSON on one line and escapes newlines inside strings, so the
// data fits a single data: line. The blank line ends the event.
std::string sse_block(std::string_view name, const Json& data) {
    return fmt::format("event: {}\ndata: {}\n\n", name, data.dump());
}

// Builds one scripted turn. Every branch that has steps appends them in play order and ends with
// its terminal step: done, error, Close, Abort, Hold or the wait from ask.
Turn chat_turn(std::string_view script, const TurnContext& c) {
    Turn turn;
    turn.script = std::string(script);
    auto& s = turn.steps;
    // 401 answers the request itself: status and body are set and steps stay empty, so no stream
    // opens.
    if (script == "401") {
        turn.status = 401;
        turn.body = R"({"error":"unauthorized","message":"session token expired"})";
        return turn;
    }
    if (script == "markdown") {
        add_thinking(s);
        // Uses larger 96-byte pieces for the long Markdown tour. The done numbers 3120, 1480 and
        // 8940 are the same as those of the stored tour reply in the seeded chats.
        add_chunks(s, tour_reply(), 96);
        s.push_back(event("done", done_data(c.chat_id, 3120, 1480, 8940)));
    } else if (script == "links") {
        add_chunks(s, self_link_reply());
        s.push_back(event("done", done_data(c.chat_id, 900, 60, 1200)));
    } else if (script == "write") {
        add_chunks(s, "I will save a short note in your working folder.\n\n");
        ask(s, confirmation("file_write", c,
                            {{"path", "fake-velk-note.md"}, {"content", kNoteContent}}));
    } else if (script == "shell") {
        add_chunks(s, "Let me look at the folder first.\n\n");
        // The command comes from the context and defaults to ls -la.
        ask(s, confirmation("shell_exec", c, {{"command", c.command}}));
    } else if (script == "tools") {
        // Two server tool calls with no confirmation. The first result succeeds; the second has
        // success false and an error, so a client shows both outcomes in one turn.
        s.push_back(event("tool_call", {{"tool", "web_search"},
                                        {"params", {{"query", "ordyn index created_at"}}}}));
        s.push_back(pause(6));
        s.push_back(event(
            "tool_result",
            {{"tool", "web_search"},
             {"result",
              {{"success", true},
               {"result",
                Json::array({{{"title", "Indexes"}, {"url", "https://docs.example.com/indexes"}},
                             {{"title", "Range queries"},
                              {"url", "https://docs.example.com/range-queries"}}})}}}}));
        s.push_back(event("tool_call", {{"tool", "query_collection"},
                                        {"params", {{"collection", "refunds"}, {"limit", 5}}}}));
        s.push_back(pause(6));
        s.push_back(event(
            "tool_result",
            {{"tool", "query_collection"},
             {"result", {{"success", false}, {"error", "collection 'refunds' does not exist"}}}}));
        add_chunks(s,
                   "The docs recommend an index for range queries. There is no `refunds` "
                   "collection; refunds are orders with status `refunded`.");
        s.push_back(event("done", done_data(c.chat_id, 2600, 180, 4100)));
    } else if (script == "retry") {
        // Two retry notices with growing delay_ms, each followed by a 20-tick pause, before the
        // reply streams.
        s.push_back(event(
            "retrying",
            {{"attempt", 1}, {"max_attempts", 3}, {"delay_ms", 2000}, {"reason", "rate_limited"}}));
        s.push_back(pause(20));
        s.push_back(event("retrying", {{"attempt", 2},
                                       {"max_attempts", 3},
                                       {"delay_ms", 4000},
                                       {"reason", "provider returned 529 overloaded"}}));
        s.push_back(pause(20));
        add_chunks(s, "Third time lucky: the provider answered.");
        s.push_back(event("done", done_data(c.chat_id, 700, 40, 6400)));
    } else if (script == "error") {
        add_chunks(s, "Let me check the ");
        // The error event ends the turn; no done event follows the partial chunk.
        s.push_back(event("error", {{"error",
                                     "Provider error: 500 Internal Server Error "
                                     "(upstream request failed)"}}));
    } else if (script == "drop") {
        add_chunks(s, "Looking at the nodes now, this may take a ");
        // Abort cuts the connection, while Close below ends the body normally. In both, the text
        // stops mid-sentence and neither done nor error is sent.
        s.push_back(bare(TurnStep::Kind::Abort));
    } else if (script == "close") {
        add_chunks(s, "Here is the first half of the answer, and then");
        s.push_back(bare(TurnStep::Kind::Close));
    } else if (script == "long" && c.flood_bytes > 0) {
        s.push_back(TurnStep{TurnStep::Kind::Flood,
                             {},
                             {{"bytes", c.flood_bytes},
                              {"chunk_bytes", c.flood_chunk_bytes},
                              {"events_per_second", c.flood_rate}},
                             0});
        s.push_back(event("done", done_data(c.chat_id, 5000, 9000, 61000)));
    } else if (script == "long") {
        const std::string text = long_reply(120);
        int n = 0;
        for (auto& piece : stream_pieces(text, 24)) {
            s.push_back(event("chunk", {{"content", std::move(piece)}}));
            s.push_back(pause(1));
            // Every 150th chunk is followed by a keep-alive comment and a heartbeat event; with
            // 24-byte pieces that is one pair per 3600 bytes of text.
            if (++n % 150 == 0) {
                s.push_back(bare(TurnStep::Kind::Comment));
                s.push_back(event("heartbeat", {{"idle_ms", 0}, {"idle_timeout_ms", 300000}}));
            }
        }
        s.push_back(event("done", done_data(c.chat_id, 5000, 9000, 61000)));
    } else if (script == "silent") {
        // Hold is the only step, so the stream opens and stays quiet.
        s.push_back(bare(TurnStep::Kind::Hold));
    } else if (script == "languages") {
        // Uses small 16-byte pieces over multi-byte text, which makes stream_pieces back off so no
        // character is split.
        add_chunks(s,
                   "Привет, Γειά σου, 你好, こんにちは, שלום, مرحبا, 😀\n\n"
                   "**Здравствуйте** and *καλημέρα*: 谢谢 · ありがとう · תודה · شكرا 🚀🎉\n",
                   16);
        s.push_back(event("done", done_data(c.chat_id, 800, 40, 900)));
    } else {
        turn.script = "reply";
        add_thinking(s);
        add_chunks(s, streamed_reply());
        s.push_back(event("done", done_data(c.chat_id, 1450, 210, 2300)));
    }
    return turn;
}

// Continues a turn after a confirm_tool decision with a tool_result event, the text explaining it,
// and then done. The case is chosen in this order: denied; approved with a successful client
// result; approved with a failed one; approved with no client result.
std::vector<TurnStep> after_decision(const Json& confirmation, const Decision& d,
                                     const std::string& chat_id) {
    std::vector<TurnStep> s;
    // A confirmation without a tool member is reported as "tool".
    const std::string tool = confirmation.value("tool", "tool");
    Json result;
    std::string text;
    if (!d.approved) {
        result = {{"success", false}, {"error", "denied by the user"}};
        text = fmt::format("Understood, I did not run `{}`.", tool);
    } else if (d.client_result && d.client_result->value("success", false)) {
        const Json& output = (*d.client_result)["output"];
        // A non-string output becomes empty text instead of an error.
        const std::string out = output.is_string() ? output.get<std::string>() : std::string();
        result = {{"success", true}, {"result", out}};
        text = tool == "file_write"
                   ? "Done: the note is saved as `fake-velk-note.md`."
                   : fmt::format("The command finished. First lines:\n\n```\n{}\n```",
                                 out.substr(0, 400));
    } else if (d.client_result) {
        const Json& error = (*d.client_result)["error"];
        const std::string why = error.is_string() ? error.get<std::string>() : "unknown error";
        result = {{"success", false}, {"error", why}};
        text = fmt::format("`{}` failed on your machine: {}", tool, why);
    } else {
        result = {{"success", true}, {"result", "approved"}};
        text = fmt::format("`{}` was approved.", tool);
    }
    s.push_back(event("tool_result", {{"tool", tool}, {"result", std::move(result)}}));
    add_chunks(s, text);
    s.push_back(event("done", done_data(chat_id, 1900, 120, 3300)));
    return s;
}

// Rewrites each object step's status from its position: with current 1 and three steps, they
// become Completed, `status`, Pending. Passing SIZE_MAX marks every step Completed. A goal without
// a steps array is left unchanged.
void mark_steps(Json& goal, std::size_t current, std::string_view status) {
    if (!goal.contains("steps") || !goal["steps"].is_array()) return;
    std::size_t i = 0;
    for (Json& step : goal["steps"]) {
        // Non-object entries still count toward the index but are not changed.
        if (step.is_object()) {
            step["status"] = i < current ? "Completed" : i == current ? status : "Pending";
            // An error from an earlier failure is dropped whenever the step is marked anything but
            // Failed, so a retried step does not keep the old error.
            if (i == current && status != "Failed") step.erase("error");
        }
        ++i;
    }
}

// Returns the index of the first step that is not an object with status Completed; Completed
// followed by Failed gives 1. When every step is Completed, or there are no steps, it returns 0,
// so a run starts over.
std::size_t first_open_step(const Json& goal) {
    if (!goal.contains("steps") || !goal["steps"].is_array()) return 0;
    const Json& steps = goal["steps"];
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].is_object() || steps[i].value("status", "") != "Completed") return i;
    }
    return 0;
}

Turn goal_run(std::string_view outcome, const Json& goal) {
    Turn turn;
    turn.script = std::string(outcome);
    auto& s = turn.steps;
    // A run goes on from the first step not yet completed.
    const std::size_t start = first_open_step(goal);
    // Each call copies the goal, so every event carries its own snapshot and the goal passed in is
    // left unchanged.
    const auto at = [&](std::size_t step, std::string_view status) {
        Json g = goal;
        g["status"] = "in_progress";
        mark_steps(g, step, status);
        return g;
    };
    // The failing run covers only the start step and ends with an error event. The step number in
    // the message is 1-based, so start 1 reads "Step 2".
    if (outcome == "failure") {
        s.push_back(
            event("step_start", {{"goal", at(start, "InProgress")}, {"step_index", start}}));
        s.push_back(pause(3));
        s.push_back(event("step_chunk", {{"content", "Running the report for one day... "}}));
        s.push_back(event("step_tool_call",
                          {{"tool", "run_function"}, {"params", {{"label", "nightly_report"}}}}));
        s.push_back(pause(10));
        s.push_back(event("step_tool_result", {{"tool", "run_function"},
                                               {"success", false},
                                               {"result_summary", "timed out after 30 s"}}));
        s.push_back(
            event("error",
                  {{"error", fmt::format("Step {} failed: nightly_report timed out", start + 1)}}));
        return turn;
    }
    turn.script = "success";
    // Runs exactly two steps from start, whatever the goal's step count: start 1 runs indexes 1
    // and 2. step_index is 0-based, while the chunk text counts from 1.
    for (std::size_t i = start; i < start + 2; ++i) {
        s.push_back(event("step_start", {{"goal", at(i, "InProgress")}, {"step_index", i}}));
        s.push_back(pause(3));
        s.push_back(event("step_chunk", {{"content", fmt::format("Working on step {}. ", i + 1)}}));
        s.push_back(event(
            "step_tool_call",
            {{"tool", "query_collection"}, {"params", {{"collection", "orders"}, {"limit", 3}}}}));
        s.push_back(pause(5));
        s.push_back(event(
            "step_tool_result",
            {{"tool", "query_collection"}, {"success", true}, {"result_summary", "3 records"}}));
        // After step i, the snapshot has everything before i + 1 Completed and i + 1 Pending. When
        // i + 1 is past the last step, every step comes out Completed.
        s.push_back(event("step", {{"goal", at(i + 1, "Pending")}, {"step_index", i}}));
    }
    // The done event's goal has status completed and every step Completed, even when the goal has
    // more steps than the run went through.
    Json finished = goal;
    finished["status"] = "completed";
    mark_steps(finished, SIZE_MAX, "Completed");
    s.push_back(event("done", {{"goal", std::move(finished)}}));
    return turn;
}

}  // namespace ordyn_testing::fake_velk
